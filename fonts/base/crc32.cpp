// CRC-32 over a table made at compile time from the reflected polynomial.
#include "base/crc32.h"

#include <array>

namespace tessmer {
namespace {

// Each entry is its index after eight shift steps. For 128, seven shifts leave 1, and the eighth
// yields 0xEDB88320.
constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du, "standard CRC-32 table");

}  // namespace

uint32_t crc32(const void* p, unsigned n) {
    // The loop would also give 0 here; returning early means p is not touched and may be null.
    if (n == 0) return 0;
    auto bytes = static_cast<const unsigned char*>(p);
    uint32_t reg = 0xFFFFFFFFu;
    // The low register byte, mixed with the input byte, picks the entry: a first byte of 0x61
    // picks 0x9E.
    for (unsigned i = 0; i < n; ++i) reg = (reg >> 8) ^ kTable[(bytes[i] ^ reg) & 0xFF];
    return reg ^ 0xFFFFFFFFu;
}

}  // namespace tessmer
