// Bytes as hexadecimal digits.
#include "vqtest/hex.h"

namespace vqtest {

// Writes each byte high half first; reading it as unsigned keeps 0xff from becoming a negative
// index.
std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

}  // namespace vqtest
