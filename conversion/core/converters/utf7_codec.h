// The base64-run coding shared by UTF-7 and its IMAP mailbox-name form; the converters choose the
// form and keep (IMAP) or drop (UTF-7) the shift state between calls.
#ifndef VQ_CONVERSION_UTF7_CODEC_H
#define VQ_CONVERSION_UTF7_CODEC_H

enum class UTF7Form { kRfc2152, kImap };

// UCS-2 -> UTF-7 form. Units whose bits could not be written are never counted as used: when the
// target fills, the open run is closed with "-" so the next call's output reads on correctly.
long EncodeUTF7Form(UTF7Form form, int* shiftState, unsigned char* dst, unsigned* written,
                    unsigned dstMax, const unsigned char* src, unsigned srcLen, unsigned* used);

// UTF-7 form -> UCS-2. A run is decoded whole or not at all when the target fills; the IMAP form
// also carries a run into the next call, consuming it only up to a point where no bits are pending.
long DecodeUTF7Form(UTF7Form form, int* shiftState, unsigned char* dst, unsigned* written,
                    unsigned dstMax, const unsigned char* src, unsigned srcLen, unsigned* used);

#endif
