// The character classes and base64 tables of UTF-7 and of its IMAP mailbox-name form, built once
// per process on the first construction of a converter of each kind.
#ifndef VQ_CONVERSION_UTF7_SETS_H
#define VQ_CONVERSION_UTF7_SETS_H

extern const char kUTF7Base64[65];          // "A..Za..z0..9+/"
extern const char kModifiedUTF7Base64[65];  // "A..Za..z0..9+,"

// UTF-7: 1 where a character must be base64-encoded when only the direct and space sets are
// written as themselves (mustshiftsafe), or also the optional set (mustshiftopt, what the
// encoder uses); invbase64 maps an alphabet character to its index, others to -1.
extern char mustshiftsafe[128];
extern char mustshiftopt[128];
extern short invbase64[128];
void InitializeUTF7();

// IMAP form: 0x20..0x7E except "&" are direct, everything else must shift.
extern char directlyEncodable[128];
extern char requiresShift[128];
extern int modified_invbase64[128];
void InitializeModifiedUTF7();

#endif
