// The double-byte base conversions: two array reads per character in each direction, and runs of
// ASCII in bulk where the set keeps ASCII; to and from UTF-8, blocks of 64 bytes where the
// processor compresses bytes in vectors.
#include "double_byte_converter.h"

#include <cstring>
#include <new>

#include "ascii_runs.h"
#include "ucs2_units.h"
#include "utf8_blocks.h"
#include "utf8_one_pass.h"

namespace {

constexpr uint16_t kNoRow = 0xFFFF;

// True when every byte below 0x80 is a character of its own that stands for the same code point.
bool asciiKeptInto(const int16_t* rows, const uint16_t* map) {
    if (rows == nullptr || map == nullptr) return false;
    for (unsigned b = 0; b < 0x80; ++b)
        if (rows[b] > 0 || map[b] != b) return false;
    return true;
}

// True when every unit below U+0080 is written as the one byte of the same value.
bool asciiKeptOutOf(const uint16_t* rows, const uint16_t* map) {
    if (rows == nullptr || map == nullptr || rows[0] == kNoRow) return false;
    for (unsigned u = 0; u < 0x80; ++u)
        if (map[rows[0] * 256u + u] != u) return false;
    return true;
}

// The output forms of the loop below: UCS-2 units, or UTF-8 (which leaves surrogates alone).
struct Ucs2Out {
    static void ascii(const unsigned char*& s, const unsigned char* end, unsigned char*& d) {
        widenAsciiRunAt(s, end, d);
    }
    static bool unit(unsigned char*& d, unsigned unit) {
        storeUnit(d, static_cast<unsigned short>(unit));
        d += 2;
        return true;
    }
};

struct Utf8Out {
    static void ascii(const unsigned char*& s, const unsigned char* end, unsigned char*& d) {
        copyAsciiRunAt(s, end, d);
    }
    static bool unit(unsigned char*& d, unsigned unit) {
        if (isSurrogateUnit(unit)) return false;
        appendUtf8Unit(d, unit);
        return true;
    }
};

// Every character of [s, end) over pointers, without room checks (the caller gives room for any
// result), moving s and d past what was done. The result, 1 or -1304 when a lead byte ends the
// text; false in *whole when Out refused a unit.
template <class Out>
long decodeAll(const int16_t* rows, const uint16_t* map, bool asciiKept, const unsigned char*& s,
               const unsigned char* end, unsigned char*& d, bool* whole) {
    *whole = true;
    while (s < end) {
        const unsigned b = *s;
        if (b < 0x80 && asciiKept) {
            Out::ascii(s, end, d);
            continue;
        }
        const int row = rows[b];
        unsigned unit;
        unsigned length = 1;
        if (row > 0) {
            if (end - s == 1) return NLS_CONVERSION_SOURCE_EXHAUSTED;  // the lead byte waits
            unit = map[row * 256 + s[1]];
            length = unit == 0xFFFD ? invalidSequenceLength(s, 2) : 2;
        } else {
            unit = map[b];
        }
        if (!Out::unit(d, unit)) {
            *whole = false;
            return kNlsOk;
        }
        s += length;
    }
    return kNlsOk;
}

// Into UTF-8 over the packed map: runs of ASCII eight bytes at a time, every other character one
// table read and one four-byte store, without a branch on its length. Stops before a character
// the table leaves to decodeAll (U+FFFD, a surrogate) and before a lead byte that ends the text.
// Room as for decodeAll.
void walkPackedUtf8(const int16_t* rows, const uint32_t* packed, bool asciiKept,
                    const unsigned char*& s, const unsigned char* end, unsigned char*& d) {
    while (s < end) {
        const unsigned b = *s;
        if (b < 0x80 && asciiKept) {
            copyAsciiPrefixAt(s, end, d);
            continue;
        }
        const int row = rows[b];
        uint32_t entry;
        unsigned length = 1;
        if (row > 0) {
            if (end - s < 2) return;
            entry = packed[row * 256 + s[1]];
            length = 2;
        } else {
            entry = packed[b];
        }
        if (entry == 0) return;
        putPackedUtf8(d, entry);
        s += length;
    }
}

// The length of a code in the form of directCodes(), by arithmetic: a branch would guess wrong
// wherever one-byte and two-byte characters mix.
inline unsigned codeLength(const uint8_t* code) {
    return 1 + ((code[1] + 0xFFu) >> 8);
}

// Stores the codes of the units in [units, end) at d, each as two bytes (the second overwritten by
// the next character when the code has one byte), and moves d past them. Four at a time, so that
// d waits for one sum of four lengths rather than for each.
inline void putCodes(const uint8_t* codes, const unsigned char* units, const unsigned char* end,
                     unsigned char*& d) {
    const unsigned char* p = units;
    for (; end - p >= 8; p += 8) {
        const uint8_t* c0 = codes + 2 * loadUnit(p);
        const uint8_t* c1 = codes + 2 * loadUnit(p + 2);
        const uint8_t* c2 = codes + 2 * loadUnit(p + 4);
        const uint8_t* c3 = codes + 2 * loadUnit(p + 6);
        const unsigned l0 = codeLength(c0);
        const unsigned l01 = l0 + codeLength(c1);
        const unsigned l012 = l01 + codeLength(c2);
        std::memcpy(d, c0, 2);
        std::memcpy(d + l0, c1, 2);
        std::memcpy(d + l01, c2, 2);
        std::memcpy(d + l012, c3, 2);
        d += l012 + codeLength(c3);
    }
    for (; p < end; p += 2) {
        const uint8_t* c = codes + 2 * loadUnit(p);
        std::memcpy(d, c, 2);
        d += codeLength(c);
    }
}

#ifdef VQ_UTF8_BLOCKS
// The same sixteen units at a time: their codes gathered (each read with the two bytes after it,
// for which the table has room), and the bytes that belong to them compressed together.
VQ_UTF8_WIDE_TARGET void putCodesWide(const uint8_t* codes, const unsigned char* units,
                                      const unsigned char* end, unsigned char*& d) {
    unsigned char* out = d;  // a local: the stores could otherwise alias d and reload it
    for (const unsigned char* p = units; p < end; p += 32) {
        const unsigned n = end - p >= 32 ? 16 : static_cast<unsigned>(end - p) / 2;
        const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
        // Unit k into the low half of lane k.
        const __m512i index = _mm512_maskz_permutexvar_epi16(
            0x55555555u,
            _mm512_set_epi16(0, 15, 0, 14, 0, 13, 0, 12, 0, 11, 0, 10, 0, 9, 0, 8, 0, 7, 0, 6, 0, 5,
                             0, 4, 0, 3, 0, 2, 0, 1, 0, 0),
            _mm512_maskz_loadu_epi16(lanes, p));
        const __m512i entries =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, index, codes, 2);
        // Each lane's first byte, and its second where not 0.
        const __mmask64 keep =
            (_mm512_test_epi8_mask(entries, _mm512_set1_epi32(0xFF00)) | 0x1111111111111111ull) &
            (n == 16 ? ~__mmask64{0} : (__mmask64{1} << (4 * n)) - 1);
        const unsigned bytes = static_cast<unsigned>(__builtin_popcountll(keep));
        _mm512_mask_storeu_epi8(out, (__mmask64{1} << bytes) - 1,
                                _mm512_maskz_compress_epi8(keep, entries));
        out += bytes;
    }
    d = out;
}
#endif

}  // namespace

TDoubleByteToUnicodeEncodingConverter::TDoubleByteToUnicodeEncodingConverter(
    const char* fromName, const char* toName, const int16_t* rowTable, const uint16_t* mappingTable,
    PackedUtf8Source utf8Table)
    : TEncodingConverter(fromName, toName, nullptr, nullptr, nullptr, 0, 2, nullptr, 0, kIntoUCS2),
      rowTable_(rowTable),
      mappingTable_(mappingTable),
      utf8Table_(utf8Table),
      asciiKept_(asciiKeptInto(rowTable, mappingTable)) {}

long TDoubleByteToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                    unsigned dstMax, const unsigned char* src,
                                                    unsigned srcLen, unsigned* used) {
    if (clearCountsAndCheck(dst, written, dstMax, src, srcLen, used) || rowTable_ == nullptr ||
        mappingTable_ == nullptr)
        return NLS_PARAM_ERROR;

    // Kept in locals: the stores into dst could otherwise alias the members and force a reload
    // of each per character.
    const int16_t* const rows = rowTable_;
    const uint16_t* const map = mappingTable_;
    const bool asciiKept = asciiKept_;
    long result = kNlsOk;
    unsigned in = 0;
    unsigned out = 0;
    // No character gives more than 2 bytes per source byte, so with room for all of them and the
    // 4 bytes asked before each one, no character can find the target short.
    const bool ample = dstMax >= 4 && (dstMax - 4) / 2 >= srcLen;
    if (ample) {
        // The same steps over pointers, without room checks: most text goes this way.
        const unsigned char* s = src;
        unsigned char* d = dst;
        bool whole = true;
        result = decodeAll<Ucs2Out>(rows, map, asciiKept, s, src + srcLen, d, &whole);
        in = static_cast<unsigned>(s - src);
        out = static_cast<unsigned>(d - dst);
    }
    while (!ample && in < srcLen) {
        if (dstMax - out < 4) {
            result = kNlsPartial;
            break;
        }
        unsigned char b = src[in];
        if (b < 0x80 && asciiKept) {
            unsigned left = srcLen - in;
            if ((dstMax - out - 2) / 2 < left) left = (dstMax - out - 2) / 2;
            unsigned n = widenAsciiRun(src + in, left, dst + out);
            in += n;
            out += 2 * n;
            continue;
        }
        int row = rows[b];
        uint16_t unit;
        if (row > 0) {
            if (in + 1 == srcLen) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;  // the lead byte waits for the next call
                break;
            }
            unit = map[row * 256 + src[in + 1]];
            in += unit == 0xFFFD ? invalidSequenceLength(src + in, 2) : 2;
        } else {
            unit = map[b];
            in += 1;
        }
        storeUnit(dst + out, unit);
        out += 2;
    }
    endUnits(dst, dstMax, out, written, in, used);
    status_ = result;
    return result;
}

// The set as blocks take it, made at the first pass into UTF-8: none without the packed map, when
// a byte below 0x80 begins a pair or a lead's block does not fit in a byte, or where the processor
// cannot take blocks.
const pairblocks::PairSet* TDoubleByteToUnicodeEncodingConverter::pairSet(const uint32_t* packed) {
    if (!pairsTried_) {
        pairsTried_ = true;
        bool usable = packed != nullptr && pairblocks::haveBlocks();
        for (unsigned b = 0; b < 0x80 && usable; ++b) usable = rowTable_[b] <= 0;
        for (unsigned b = 0x80; b < 0x100 && usable; ++b) {
            const bool lead = rowTable_[b] > 0;
            usable = rowTable_[b] <= 0xFF;
            pairs_.leads[b - 0x80] = lead ? 0xFF : 0;
            pairs_.rows[b - 0x80] = static_cast<uint8_t>(lead ? rowTable_[b] : 0);
        }
        if (usable) pairs_.packed = packed;
    }
    return pairs_.packed != nullptr ? &pairs_ : nullptr;
}

bool TDoubleByteToUnicodeEncodingConverter::convertIntoUtf8(unsigned char* dst, unsigned* written,
                                                            const unsigned char* src,
                                                            unsigned srcLen, unsigned* used,
                                                            long* result) {
    if (rowTable_ == nullptr || mappingTable_ == nullptr) return false;
    const int16_t* const rows = rowTable_;  // locals, as in Convert
    if (packedUtf8_ == nullptr && utf8Table_ != nullptr) packedUtf8_ = utf8Table_();
    const uint32_t* const packed = packedUtf8_;
    const unsigned char* s = src;
    const unsigned char* const end = src + srcLen;
    unsigned char* d = dst;
    long status = kNlsOk;
    const pairblocks::PairSet* const pairs = pairSet(packed);
    pairblocks::BlockPacer pacer;
    while (s < end) {
        const unsigned char* const walkEnd = pacer.step(s, end, d, pairs);
        if (walkEnd == s) continue;
        if (packed != nullptr) walkPackedUtf8(rows, packed, asciiKept_, s, walkEnd, d);
        if (s == end) break;
        if (s == walkEnd) continue;
        // What the table leaves (all of the text without a table) by the steps of Convert: with
        // a table one character, and then the walk goes on.
        const unsigned char* stop = end;
        if (packed != nullptr) stop = s + (rows[*s] > 0 && end - s >= 2 ? 2 : 1);
        bool whole = true;
        status = decodeAll<Utf8Out>(rows, mappingTable_, asciiKept_, s, stop, d, &whole);
        if (!whole) return false;
        if (status != kNlsOk) break;
    }
    *d = 0;
    *written = static_cast<unsigned>(d - dst);
    *used = static_cast<unsigned>(s - src);
    status_ = status;
    *result = status;
    return true;
}

TUnicodeToDoubleByteEncodingConverter::TUnicodeToDoubleByteEncodingConverter(
    const char* fromName, const char* toName, const uint16_t* rowTable,
    const uint16_t* mappingTable)
    : TEncodingConverter(fromName, toName, nullptr, nullptr, nullptr, 0, 2, nullptr, 0, kIntoUCS2),
      rowTable_(rowTable),
      mappingTable_(mappingTable),
      asciiKept_(asciiKeptOutOf(rowTable, mappingTable)) {}

long TUnicodeToDoubleByteEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                    unsigned dstMax, const unsigned char* src,
                                                    unsigned srcLen, unsigned* used) {
    if (clearCountsAndCheck(dst, written, dstMax, src, srcLen, used) || rowTable_ == nullptr ||
        mappingTable_ == nullptr)
        return NLS_PARAM_ERROR;

    const uint16_t* const rows = rowTable_;  // locals, as above
    const uint16_t* const map = mappingTable_;
    const bool asciiKept = asciiKept_;
    unsigned units = srcLen / 2;
    unsigned i = 0;
    unsigned out = 0;
    // At most 2 bytes a unit: with room for all of them and the terminator, no unit is refused.
    const bool ample = dstMax >= 1 && (dstMax - 1) / 2 >= units;
    while (i < units) {
        uint16_t u = loadUnit(src + 2 * i);
        if (u < 0x80 && asciiKept) {
            unsigned left = units - i;
            if (!ample && dstMax - out - 1 < left) left = dstMax - out - 1;
            if (left == 0) break;
            unsigned n = narrowAsciiRun(src + 2 * i, left, dst + out);
            i += n;
            out += n;
            continue;
        }
        uint16_t row = rows[u >> 8];
        uint16_t code = row == kNoRow ? uint16_t{'?'} : map[row * 256u + (u & 0xFF)];
        if (code > 0xFF) {
            if (!ample && dstMax - out < 3) break;
            dst[out++] = static_cast<unsigned char>(code >> 8);
            dst[out++] = static_cast<unsigned char>(code & 0xFF);
        } else {
            if (!ample && dstMax - out < 2) break;
            dst[out++] = static_cast<unsigned char>(code);
        }
        ++i;
    }
    endBytes(dst, dstMax, out, written, 2 * i, used);
    // An odd last byte is never consumed, and then the call did not use all of its input.
    long result = *used == srcLen ? kNlsOk : kNlsPartial;
    status_ = result;
    return result;
}

// The bytes of every unit's code, first byte first and the second 0 for a one-byte code, so that
// a character is one read and one two-byte store. Made at the first one-pass conversion from the
// two tables; left out (null) when memory is short or a two-byte code ends in a zero byte, which
// the form cannot tell from a one-byte code.
const uint8_t* TUnicodeToDoubleByteEncodingConverter::directCodes() {
    if (directTried_) return directCodes_.get();
    directTried_ = true;
    // Two bytes more, read with the last unit's code by putCodesWide.
    std::unique_ptr<uint8_t[]> codes(new (std::nothrow) uint8_t[2 * 65536 + 2]());
    if (codes == nullptr) return nullptr;
    for (unsigned u = 0; u < 65536; ++u) {
        const uint16_t row = rowTable_[u >> 8];
        const uint16_t code =
            row == kNoRow ? uint16_t{'?'} : mappingTable_[row * 256u + (u & 0xFF)];
        if (code > 0xFF && (code & 0xFF) == 0) return nullptr;
        codes[2 * u] = static_cast<uint8_t>(code > 0xFF ? code >> 8 : code);
        codes[2 * u + 1] = static_cast<uint8_t>(code > 0xFF ? code & 0xFF : 0);
    }
    directCodes_ = std::move(codes);
    return directCodes_.get();
}

bool TUnicodeToDoubleByteEncodingConverter::convertFromUtf8(unsigned char* dst, unsigned* written,
                                                            const unsigned char* src,
                                                            unsigned srcLen, unsigned* used,
                                                            long* result) {
    if (rowTable_ == nullptr || mappingTable_ == nullptr) return false;
    const uint16_t* const rows = rowTable_;  // locals, as in Convert
    const uint16_t* const map = mappingTable_;
    const bool asciiKept = asciiKept_;
    const uint8_t* const codes = directCodes();
    const unsigned char* s = src;
    const unsigned char* const end = src + srcLen;
    unsigned char* d = dst;
    while (s < end) {
        if (*s < 0x80 && asciiKept) {
            copyAsciiPrefixAt(s, end, d);
            continue;
        }
#ifdef VQ_UTF8_BLOCKS
        if (codes != nullptr && end - s >= 64 && utf8blocks::haveSsse3()) {
            // A window of characters decoded at once, then each unit's bytes stored two at a
            // time (the second overwritten by the next character when the code has one byte).
            unsigned char units[2 * 64 + 16];
            unsigned char* u = units;
            const unsigned char* const before = s;
            utf8blocks::decodeStep(s, end, u, false);
            if (utf8blocks::haveWideBlocks())
                putCodesWide(codes, units, u, d);
            else
                putCodes(codes, units, u, d);
            if (s != before) continue;
        }
#endif
        unsigned u;
        if (!nextCommonUtf8(s, end, &u)) return false;
        const uint16_t row = rows[u >> 8];
        const uint16_t code = row == kNoRow ? uint16_t{'?'} : map[row * 256u + (u & 0xFF)];
        if (code > 0xFF) *d++ = static_cast<unsigned char>(code >> 8);
        *d++ = static_cast<unsigned char>(code);
    }
    *d = 0;
    *written = static_cast<unsigned>(d - dst);
    *used = srcLen;
    status_ = kNlsOk;
    *result = kNlsOk;
    return true;
}
