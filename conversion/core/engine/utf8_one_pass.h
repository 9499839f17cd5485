// TIntoUtf8 and TOutOfUtf8: what a converter into or out of UCS-2 offers when it can also write
// or read UTF-8 itself, so that a conversion to or from UTF-8 through the pivot needs one pass
// instead of two (the UCS-2 text between the stages cost as much as either stage); and the UTF-8
// forms such a pass writes and reads.
#ifndef VQ_CONVERSION_UTF8_ONE_PASS_H
#define VQ_CONVERSION_UTF8_ONE_PASS_H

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
