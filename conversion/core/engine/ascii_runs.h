// Runs of ASCII widened into UCS-2 units or narrowed out of them in bulk, for the converters whose
// sets keep ASCII as it is: most text they see is mostly ASCII, and eight bytes (four units) are
// tested at once in plain C++ that the compiler vectorises.
#ifndef VQ_CONVERSION_ASCII_RUNS_H
#define VQ_CONVERSION_ASCII_RUNS_H

#include <cstdint>
#include <cstring>

#include "ucs2_units.h"

// Widens the bytes below 0x80 at the start of src[0, count) into units at dst; returns how many.
// dst needs room for 2 x count bytes.
inline unsigned widenAsciiRun(const unsigned char* src, unsigned count, unsigned char* dst) {
    unsigned n = 0;
    while (count - n >= 8) {
        std::uint64_t block;
        std::memcpy(&block, src + n, sizeof block);
        if ((block & 0x8080808080808080ull) != 0) break;
        for (unsigned i = 0; i < 8; ++i) storeUnit(dst + 2 * (n + i), src[n + i]);
        n += 8;
    }
    while (n < count && src[n] < 0x80) {
        storeUnit(dst + 2 * n, src[n]);
        ++n;
    }
    return n;
}

// The same over pointers: widens the run of ASCII at s (before end) to d and moves both past it.
inline void widenAsciiRunAt(const unsigned char*& s, const unsigned char* end, unsigned char*& d) {
    const unsigned n = widenAsciiRun(s, static_cast<unsigned>(end - s), d);
    s += n;
    d += 2 * n;
}

// Narrows the units below U+0080 at the start of `units` units at src into bytes at dst; returns
// how many. The mask tests each 16-bit lane whole, so it holds in either byte order.
inline unsigned narrowAsciiRun(const unsigned char* src, unsigned units, unsigned char* dst) {
    unsigned n = 0;
    while (units - n >= 4) {
        std::uint64_t block;
        std::memcpy(&block, src + 2 * n, sizeof block);
        if ((block & 0xFF80FF80FF80FF80ull) != 0) break;
        for (unsigned i = 0; i < 4; ++i)
            dst[n + i] = static_cast<unsigned char>(loadUnit(src + 2 * (n + i)));
        n += 4;
    }
    while (n < units) {
        unsigned short unit = loadUnit(src + 2 * n);
        if (unit >= 0x80) break;
        dst[n] = static_cast<unsigned char>(unit);
        ++n;
    }
    return n;
}

#endif
