// Big-endian reads from font and table bytes, each checked against the bytes it may touch. Font
// files and CMaps come from outside, so nothing here overlays a struct or trusts a length.
#ifndef TESSMER_CONVERT_BE_BYTES_H
#define TESSMER_CONVERT_BE_BYTES_H

#include <cstddef>
#include <cstdint>

namespace tessmer {

// A run of bytes that reads may not leave.
struct ByteSpan {
    const unsigned char* data = nullptr;
    size_t size = 0;

    // Whether n bytes from off lie inside (no overflow for any off and n).
    bool has(size_t off, size_t n) const { return off <= size && n <= size - off; }

    // Unchecked reads, for positions the caller has checked with has().
    uint16_t u16(size_t off) const {
        return static_cast<uint16_t>((data[off] << 8) | data[off + 1]);
    }
    uint32_t u32(size_t off) const {
        return (uint32_t{data[off]} << 24) | (uint32_t{data[off + 1]} << 16) |
               (uint32_t{data[off + 2]} << 8) | data[off + 3];
    }
    int16_t i16(size_t off) const { return static_cast<int16_t>(u16(off)); }

    // Checked reads: false, and out untouched, when the bytes are not all inside.
    bool u16(size_t off, uint16_t& out) const {
        if (!has(off, 2)) return false;
        out = u16(off);
        return true;
    }
    bool u32(size_t off, uint32_t& out) const {
        if (!has(off, 4)) return false;
        out = u32(off);
        return true;
    }

    // The bytes from off on (empty when off is outside).
    ByteSpan from(size_t off) const {
        if (off >= size) return ByteSpan{};
        return ByteSpan{data + off, size - off};
    }
};

}  // namespace tessmer

#endif
