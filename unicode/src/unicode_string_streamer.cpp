// The serialised form of UnicodeString: count and units, big-endian.
#include "vquni/unicode_string_streamer.h"

#include <cstdio>

namespace {

// Units are read in pieces of this many, so a damaged count cannot reserve more memory than
// about twice the bytes the stream really holds.
const int32_t kReadPiece = 4096;

}  // namespace

void UnicodeStringStreamer::streamOut(const UnicodeString* string, _FileStream* stream) {
    if (string == nullptr || T_FileStream_error(stream)) return;
    const uint32_t n = static_cast<uint32_t>(string->length());
    for (int shift = 24; shift >= 0; shift -= 8)
        T_FileStream_putc(stream, static_cast<int>((n >> shift) & 0xFF));
    for (int32_t i = 0; i < string->length() && !T_FileStream_error(stream); ++i) {
        const unsigned short u = (*string)[i];
        T_FileStream_putc(stream, u >> 8);
        T_FileStream_putc(stream, u & 0xFF);
    }
}

void UnicodeStringStreamer::streamIn(UnicodeString* string, _FileStream* stream) {
    if (string == nullptr) return;
    // Reading revives a bogus target, like assignment.
    *string = UnicodeString();
    if (T_FileStream_error(stream) || T_FileStream_eof(stream)) {
        string->setToBogus();
        return;
    }
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i) {
        const int byte = T_FileStream_getc(stream);
        if (byte == EOF) {
            string->setToBogus();
            return;
        }
        count = (count << 8) | static_cast<uint32_t>(byte);
    }
    const int32_t n = static_cast<int32_t>(count);
    if (n < 0 || T_FileStream_error(stream) || (n > 0 && T_FileStream_eof(stream))) {
        string->setToBogus();
        return;
    }
    int32_t read = 0;
    while (read < n) {
        if (read == string->length()) {
            const int32_t room = n - read < kReadPiece ? n - read : kReadPiece;
            string->resize(read + room);
            if (string->isBogus()) return;
        }
        if (T_FileStream_error(stream) || T_FileStream_eof(stream)) break;
        const int high = T_FileStream_getc(stream);
        const int low = T_FileStream_getc(stream);
        if (high == EOF || low == EOF) break;
        string->buffer()[read++] = static_cast<unsigned short>((high << 8) | low);
    }
    if (read < n) {
        string->setToBogus();
        return;
    }
    string->resize(n);
}
