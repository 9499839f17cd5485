// UTF-8 detection by byte classes: ASCII is skipped, a lead byte announces 1 to 3 continuation
// bytes, and the first contradiction ends the walk.
#include "utf8_detector.h"

#include <cstring>

void TUTF8Detector::DetectorEncoding(char* name) {
    // The caller's buffer needs at least 6 bytes: five characters and the terminator.
    if (name != nullptr) std::strcpy(name, "UTF_8");
}

long TUTF8Detector::DetectBufferEncoding(const char* buf, unsigned len,
                                         _NLS_AUTO_DETECT_RESULT* result) {
    if (buf == nullptr || result == nullptr) return kNlsOk;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buf);
    unsigned i = 0;
    while (i < len) {
        unsigned char lead = bytes[i++];
        if (lead < 0x80) continue;
        unsigned follow;
        if ((lead & 0xE0) == 0xC0) {
            follow = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
        } else {
            // A stray 0x80..0xBF or a byte from 0xF8 up lands here; the return value stays kNlsOk,
            // so only result->error tells.
            ++result->error;
            return kNlsOk;
        }
        for (unsigned k = 0; k < follow; ++k, ++i) {
            // The bound is tested first, so a sequence cut off by the end of the buffer counts as
            // an error without reading past it.
            if (i >= len || (bytes[i] & 0xC0) != 0x80) {
                ++result->error;
                return kNlsOk;
            }
        }
        // One per whole sequence: E2 82 AC adds 1, plain ASCII nothing.
        ++result->count;
    }
    return kNlsOk;
}
