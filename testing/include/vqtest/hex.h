// Bytes as lower-case hexadecimal digits, two a byte and nothing between, for comparing encoded
// bytes with a peer's hex output and for readable failure messages.
#ifndef VQTEST_HEX_H
#define VQTEST_HEX_H

#include <string>

namespace vqtest {

std::string hex(const std::string& bytes);

}  // namespace vqtest

#endif
