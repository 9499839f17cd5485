// The base64-run coding shared by UTF-7 and its IMAP mailbox-name form; the converters choose the
// form and keep (IMAP) or drop (UTF-7) the shift state between calls.
#ifndef VQ_CONVERSION_UTF7_CODEC_H
#define VQ_CONVERSION_UTF7_CODEC_H

enum class UTF7Form { kRfc2152, kImap };

// An open base64 run carried from one call to the next, so that text cut into pieces anywhere
// converts to exactly what it gives in one piece. Encoding: the bits not yet written (fewer
// than 6). Decoding: the bits not yet forming a unit, and what the run has seen so far.
struct UTF7Run {
    bool open = false;
    unsigned bits = 0;
    int count = 0;
    bool hadChars = false;  // decoding: a base64 character came after the shift character
    bool produced = false;  // decoding: the run has given a unit
};

// Ends the text: an open encoder run is closed by padding alone (at most one character, written
// when room is left); an open decoder run is checked (-1302 when malformed). Both leave the run
// closed. The bytes written go to *written.
long finishUTF7Encoding(UTF7Run* run, unsigned char* dst, unsigned* written, unsigned dstMax);
long finishUTF7Decoding(UTF7Run* run);

// UCS-2 -> UTF-7 form. Units whose bits could not be written are never counted as used: when the
// target fills, the open run is closed with "-" so the next call's output reads on correctly.
// With `carry` (UTF-7 only) an open run is neither closed at the end of the input nor when the
// target fills: its state goes to the next call.
long encodeUTF7Form(UTF7Form form, int* shiftState, unsigned char* dst, unsigned* written,
                    unsigned dstMax, const unsigned char* src, unsigned srcLen, unsigned* used,
                    UTF7Run* carry = nullptr);

// UTF-7 form -> UCS-2. A run is decoded whole or not at all when the target fills; the IMAP form
// also carries a run into the next call, consuming it only up to a point where no bits are pending.
// With `carry` (UTF-7 only) a run open at the end of the input, pending bits and all, goes on in
// the next call, and a full target stops before the byte that did not fit.
long decodeUTF7Form(UTF7Form form, int* shiftState, unsigned char* dst, unsigned* written,
                    unsigned dstMax, const unsigned char* src, unsigned srcLen, unsigned* used,
                    UTF7Run* carry = nullptr);

#endif
