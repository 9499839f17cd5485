// The server's text bytes and the UTF-16 units of a Java String, in both directions. The server's
// own texts are UTF-8 in which U+0000 is written as the two bytes C0 80, as the JVM's own modified
// UTF-8 does, so that every text stays one C string; what the server received from outside (a
// request's line and fields, a certificate's names) never holds that form, so C0 80 there is an
// overlong form like any other. Bytes that are not such UTF-8 (shortest forms only, no
// surrogates, nothing above U+10FFFF) are read as ISO-8859-1.
#ifndef VQ_HOST_TEXT_H
#define VQ_HOST_TEXT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqjava {

// Where a text comes from, which decides whether C0 80 stands for U+0000 in it.
enum class TextOrigin {
    kServer,    // the server's own text: C0 80 is U+0000
    kReceived,  // received from outside: C0 80 is an overlong form, refused
};

// True when the bytes are valid UTF-8 (with C0 80 standing for U+0000 in the server's own texts).
bool isValidUtf8(const unsigned char* bytes, size_t length, TextOrigin origin);
// The UTF-16 units of the bytes, read as described above.
std::vector<uint16_t> hostTextToUtf16(const char* bytes, size_t length, TextOrigin origin);

// The most bytes utf16ToHostText writes for count units, the closing NUL included.
constexpr size_t hostTextRoom(size_t count) {
    return 3 * count + 1;
}
// Writes the UTF-8 of the units into out (hostTextRoom(count) bytes) and ends it with a NUL: a
// surrogate pair becomes its character, a surrogate without its partner U+FFFD, U+0000 the bytes
// C0 80. The number of bytes before the NUL.
size_t utf16ToHostText(const uint16_t* units, size_t count, char* out);

}  // namespace vqjava

#endif
