// TIntoUtf8 and TOutOfUtf8: what a converter into or out of UCS-2 offers when it can also write
// or read UTF-8 itself, so that a conversion to or from UTF-8 through the pivot needs one pass
// instead of two (the UCS-2 text between the stages cost as much as either stage); and the UTF-8
// forms such a pass writes and reads.
#ifndef VQ_CONVERSION_UTF8_ONE_PASS_H
#define VQ_CONVERSION_UTF8_ONE_PASS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

class TIntoUtf8 {
  public:
    // In one pass, what the converter's Convert followed by the UCS-2 to UTF-8 converter gives,
    // terminator, counts, result and the converter's own status included, into dst of at least
    // 3 x srcLen + 1 bytes (no source byte gives more). False, with nothing decided, for a text
    // the two stages must convert.
    virtual bool convertIntoUtf8(unsigned char* dst, unsigned* written, const unsigned char* src,
                                 unsigned srcLen, unsigned* used, long* result) = 0;

  protected:
    ~TIntoUtf8() = default;
};

class TOutOfUtf8 {
  public:
    // In one pass, what the UTF-8 to UCS-2 converter followed by this converter's Convert gives,
    // as above, into dst of at least 3 x srcLen + 1 bytes. False, with nothing decided, for a text
    // that is not all common characters (see nextCommonUtf8), which the two stages convert.
    virtual bool convertFromUtf8(unsigned char* dst, unsigned* written, const unsigned char* src,
                                 unsigned srcLen, unsigned* used, long* result) = 0;

  protected:
    ~TOutOfUtf8() = default;
};

// Copies the run of ASCII at s (before end) to d and moves both past it.
inline void copyAsciiRunAt(const unsigned char*& s, const unsigned char* end, unsigned char*& d) {
    while (end - s >= 8) {
        std::uint64_t block;
        std::memcpy(&block, s, sizeof block);
        if ((block & 0x8080808080808080ull) != 0) break;
        std::memcpy(d, &block, sizeof block);
        s += 8;
        d += 8;
    }
    while (s < end && *s < 0x80) *d++ = *s++;
}

// Copies the run of ASCII at s (before end) to d and moves both past it, eight bytes at a time
// whatever they hold: a run shorter than eight costs one step rather than one per byte. Needs
// room for 8 bytes at d while 8 source bytes remain (what lies past the run is overwritten by
// the next character or lies past the terminator).
inline void copyAsciiPrefixAt(const unsigned char*& s, const unsigned char* end,
                              unsigned char*& d) {
    while (end - s >= 8) {
        std::uint64_t block;
        std::memcpy(&block, s, sizeof block);
        std::memcpy(d, &block, sizeof block);
        const std::uint64_t high = block & 0x8080808080808080ull;
        if (high != 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            const unsigned n = static_cast<unsigned>(__builtin_ctzll(high)) / 8;
#else
            const unsigned n = static_cast<unsigned>(__builtin_clzll(high)) / 8;
#endif
            s += n;
            d += n;
            return;
        }
        s += 8;
        d += 8;
    }
    while (s < end && *s < 0x80) *d++ = *s++;
}

// A unit's UTF-8 form packed for a table walk: its bytes in the low bytes, first byte lowest, and
// their count in the top byte; 0 for U+FFFD and the surrogates, which the careful steps take.
constexpr std::uint32_t packedUtf8(unsigned unit) {
    if (unit == 0xFFFD || (unit >= 0xD800 && unit <= 0xDFFF)) return 0;
    if (unit < 0x80) return unit | (1u << 24);
    if (unit < 0x800) return (0xC0 | (unit >> 6)) | ((0x80 | (unit & 0x3F)) << 8) | (2u << 24);
    return (0xE0 | (unit >> 12)) | ((0x80 | ((unit >> 6) & 0x3F)) << 8) |
           ((0x80 | (unit & 0x3F)) << 16) | (3u << 24);
}

// A mapping array of UCS-2 units in packed UTF-8, entry for entry. A set makes it the first time
// a conversion into UTF-8 asks for it (a function-local static: once, whatever the threads), so
// that only the programs that convert into UTF-8 give it memory.
template <std::size_t N>
struct PackedUtf8Map {
    std::uint32_t entries[N];
};

template <std::size_t N>
PackedUtf8Map<N> packedUtf8Map(const std::uint16_t (&units)[N]) {
    PackedUtf8Map<N> map;
    for (std::size_t i = 0; i < N; ++i) map.entries[i] = packedUtf8(units[i]);
    return map;
}

// What a set hands its converter: the function that gives its packed map.
using PackedUtf8Source = const std::uint32_t* (*)();

// Writes a packed entry (not 0) at d, four bytes whatever its count (room for 4 needed), and
// moves d past its bytes.
inline void putPackedUtf8(unsigned char*& d, std::uint32_t packed) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(d, &packed, 4);
#else
    d[0] = static_cast<unsigned char>(packed);
    d[1] = static_cast<unsigned char>(packed >> 8);
    d[2] = static_cast<unsigned char>(packed >> 16);
#endif
    d += packed >> 24;
}

// Writes a unit outside the surrogates as UTF-8 at d and moves d past it.
inline void appendUtf8Unit(unsigned char*& d, unsigned unit) {
    if (unit < 0x80) {
        *d++ = static_cast<unsigned char>(unit);
    } else if (unit < 0x800) {
        d[0] = static_cast<unsigned char>(0xC0 | (unit >> 6));
        d[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        d += 2;
    } else {
        d[0] = static_cast<unsigned char>(0xE0 | (unit >> 12));
        d[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
        d[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        d += 3;
    }
}

inline bool isSurrogateUnit(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Reads the character at s (before end) when it is a common one, in which the UTF-8 decoder and a
// one-pass conversion agree: ASCII, or a well-formed two- or three-byte form of a unit outside
// the surrogates. Moves s past it and gives its unit; false (s unmoved) for anything else.
inline bool nextCommonUtf8(const unsigned char*& s, const unsigned char* end, unsigned* unit) {
    const unsigned lead = s[0];
    if (lead < 0x80) {
        *unit = lead;
        ++s;
        return true;
    }
    if (end - s < 2 || (s[1] & 0xC0) != 0x80) return false;
    if (lead >= 0xC2 && lead <= 0xDF) {
        *unit = ((lead & 0x1F) << 6) | (s[1] & 0x3F);
        s += 2;
        return true;
    }
    if ((lead & 0xF0) != 0xE0 || end - s < 3 || (s[2] & 0xC0) != 0x80) return false;
    const unsigned value = ((lead & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    if (value < 0x800 || isSurrogateUnit(value)) return false;
    *unit = value;
    s += 3;
    return true;
}

#endif
