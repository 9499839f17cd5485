// The server's text bytes as the UTF-16 units of a Java String: UTF-8 when the bytes are valid
// UTF-8 (shortest forms only, no surrogates, nothing above U+10FFFF), else ISO-8859-1.
#ifndef VQ_HOST_TEXT_H
#define VQ_HOST_TEXT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqjava {

// True when the bytes are valid UTF-8.
bool isValidUtf8(const unsigned char* bytes, size_t length);
// The UTF-16 units of the bytes, read as described above.
std::vector<uint16_t> hostTextToUtf16(const char* bytes, size_t length);

}  // namespace vqjava

#endif
