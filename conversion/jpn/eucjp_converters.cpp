// EUC-JP to and from UCS-2, byte by byte and unit by unit over the EUC-JP tables.
#include "eucjp_converters.h"

#include "ascii_runs.h"
#include "double_byte_converter.h"
#include "japanese_tables.h"
#include "pair_blocks.h"
#include "ucs2_units.h"
#include "utf8_one_pass.h"

namespace {

constexpr const char* kEucJpName = "Extended_UNIX_Code_Packed_Format_for_Japanese";
constexpr uint16_t kReplacement = 0xFFFD;
constexpr uint16_t kQuestionMark = 0x3F;

uint16_t lookup(const uint16_t* rows, const uint16_t* map, unsigned index, unsigned low,
                uint16_t none) {
    uint16_t row = rows[index];
    return row == vqjpn::kNoRow ? none : map[row * 256u + low];
}

// Whether ASCII passes both ways unchanged, so that runs of it can be copied in bulk; the tables
// decide, once.
bool asciiKeptInto(const vqjpn::EucJpTables& t) {
    for (unsigned b = 0; b < 0x80; ++b)
        if (t.toUcs2Map[b] != b) return false;
    return true;
}

bool asciiKeptOutOf(const vqjpn::EucJpTables& t) {
    for (unsigned u = 0; u < 0x80; ++u) {
        if (lookup(t.fromUcs2Rows, t.fromUcs2Map, 0, u, kQuestionMark) != u) return false;
        if (u == kQuestionMark && lookup(t.jis0212FromUcs2Rows, t.jis0212FromUcs2Map, 0, u,
                                         kQuestionMark) != kQuestionMark)
            return false;
    }
    return true;
}

// The unit of the character at s (before end) by the steps of Convert's careful path, moving s past
// the bytes it takes; false, s unmoved, when the end cuts the character.
bool nextEucJpUnit(const vqjpn::EucJpTables& t, const unsigned char*& s, const unsigned char* end,
                   uint16_t* unit) {
    const unsigned b = *s;
    if (b == 0x8F) {
        if (end - s < 3) return false;
        *unit = lookup(t.jis0212ToUcs2Rows, t.jis0212ToUcs2Map, s[1], s[2], kReplacement);
        s += *unit == kReplacement ? invalidSequenceLength(s, 3) : 3;
    } else if (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) {
        if (end - s < 2) return false;
        *unit = lookup(t.toUcs2Rows, t.toUcs2Map, b, s[1], kReplacement);
        s += *unit == kReplacement ? invalidSequenceLength(s, 2) : 2;
    } else {
        *unit = t.toUcs2Map[b];
        s += 1;
    }
    return true;
}

// Into UTF-8 over the packed map: runs of ASCII eight bytes at a time, the kana and kanji of
// JIS X 0208 and the single bytes one table read and one four-byte store each. Stops before what
// the table leaves to nextEucJpUnit: JIS X 0212, a row without characters, U+FFFD, a character
// cut by the end. Room as for convertIntoUtf8.
void walkPackedUtf8(const vqjpn::EucJpTables& t, bool asciiKept, const unsigned char*& s,
                    const unsigned char* end, unsigned char*& d) {
    const uint16_t* const rows = t.toUcs2Rows;
    const uint32_t* const packed = t.toUtf8Map();
    while (s < end) {
        const unsigned b = *s;
        if (b < 0x80 && asciiKept) {
            copyAsciiPrefixAt(s, end, d);
            continue;
        }
        uint32_t entry = 0;
        unsigned length = 1;
        if (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) {
            const unsigned row = rows[b];
            if (end - s < 2 || row == vqjpn::kNoRow) return;
            entry = packed[row * 256u + s[1]];
            length = 2;
        } else if (b != 0x8F) {
            entry = packed[b];
        }
        if (entry == 0) return;
        putPackedUtf8(d, entry);
        s += length;
    }
}

// The pairs a block takes: JIS X 0208 and the kana of 0x8E, over the packed map; JIS X 0212 and
// the leads of rows without characters are left to the careful steps, as the walk leaves them.
pairblocks::PairSet makePairSet(const vqjpn::EucJpTables& t) {
    pairblocks::PairSet set{};
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const bool leadByte = b == 0x8E || (b >= 0xA1 && b <= 0xFE);
        const bool lead = leadByte && t.toUcs2Rows[b] != vqjpn::kNoRow;
        if (lead && t.toUcs2Rows[b] > 0xFF) return {};
        set.leads[b - 0x80] = lead ? 0xFF : 0;
        set.stops[b - 0x80] = b == 0x8F || (leadByte && !lead) ? 0xFF : 0;
        set.rows[b - 0x80] = static_cast<uint8_t>(lead ? t.toUcs2Rows[b] : 0);
    }
    set.packed = t.toUtf8Map();
    return set;
}

}  // namespace

TEUCJPToUnicodeEncodingConverter::TEUCJPToUnicodeEncodingConverter()
    : TEncodingConverter(kEucJpName, kUCS2Name, nullptr, nullptr, nullptr, 0, 2, nullptr, 0,
                         kIntoUCS2) {}

long TEUCJPToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                               unsigned dstMax, const unsigned char* src,
                                               unsigned srcLen, unsigned* used) {
    if (clearCountsAndCheck(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    const vqjpn::EucJpTables& t = vqjpn::eucJp();
    static const bool kAsciiKept = asciiKeptInto(t);
    long result = kNlsOk;
    unsigned in = 0;
    unsigned out = 0;
    // No character gives more than 2 bytes per source byte, so with room for all of them and the
    // 4 bytes asked before each one, no character can find the target short.
    const bool ample = dstMax >= 4 && (dstMax - 4) / 2 >= srcLen;
    while (in < srcLen) {
        if (ample) {
            // The kana and kanji of JIS X 0208 and ASCII over pointers without room checks;
            // anything else (an invalid pair too) takes one step below and then comes back here.
            const uint16_t* const rows = t.toUcs2Rows;
            const uint16_t* const map = t.toUcs2Map;
            const unsigned char* s = src + in;
            const unsigned char* const end = src + srcLen;
            unsigned char* d = dst + out;
            while (s < end) {
                const unsigned b = *s;
                if (b < 0x80 && kAsciiKept) {
                    widenAsciiRunAt(s, end, d);
                    continue;
                }
                if (b < 0xA1 || b > 0xFE || end - s < 2) break;
                const uint16_t unit = lookup(rows, map, b, s[1], kReplacement);
                if (unit == kReplacement) break;  // how many bytes it takes is decided below
                storeUnit(d, unit);
                s += 2;
                d += 2;
            }
            in = static_cast<unsigned>(s - src);
            out = static_cast<unsigned>(d - dst);
            if (in == srcLen) break;
        }
        if (!ample && dstMax - out < 4) {
            result = kNlsPartial;
            break;
        }
        if (src[in] < 0x80 && kAsciiKept) {
            unsigned left = srcLen - in;
            if (!ample && (dstMax - out - 2) / 2 < left) left = (dstMax - out - 2) / 2;
            unsigned n = widenAsciiRun(src + in, left, dst + out);
            in += n;
            out += 2 * n;
            continue;
        }
        const unsigned char* s = src + in;
        uint16_t unit;
        if (!nextEucJpUnit(t, s, src + srcLen, &unit)) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        in = static_cast<unsigned>(s - src);
        storeUnit(dst + out, unit);
        out += 2;
    }
    endUnits(dst, dstMax, out, written, in, used);
    return result;
}

bool TEUCJPToUnicodeEncodingConverter::convertIntoUtf8(unsigned char* dst, unsigned* written,
                                                       const unsigned char* src, unsigned srcLen,
                                                       unsigned* used, long* result) {
    const vqjpn::EucJpTables& t = vqjpn::eucJp();
    static const bool kAsciiKept = asciiKeptInto(t);
    long status = kNlsOk;
    const unsigned char* s = src;
    const unsigned char* const end = src + srcLen;
    unsigned char* d = dst;
    static const pairblocks::PairSet kPairs = makePairSet(t);
    const bool blocks = kPairs.packed != nullptr && pairblocks::haveBlocks();
    pairblocks::BlockPacer pacer;
    while (s < end) {
        const unsigned char* const walkEnd = pacer.step(s, end, d, blocks ? &kPairs : nullptr);
        if (walkEnd == s) continue;
        walkPackedUtf8(t, kAsciiKept, s, walkEnd, d);
        if (s == end) break;
        if (s == walkEnd) continue;
        uint16_t unit;
        if (!nextEucJpUnit(t, s, end, &unit)) {
            status = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        if (isSurrogateUnit(unit)) return false;
        appendUtf8Unit(d, unit);
    }
    *d = 0;
    *written = static_cast<unsigned>(d - dst);
    *used = static_cast<unsigned>(s - src);
    *result = status;
    return true;
}

TUnicodeToEUCJPEncodingConverter::TUnicodeToEUCJPEncodingConverter()
    : TEncodingConverter(kUCS2Name, kEucJpName, nullptr, nullptr, nullptr, 0, 2, nullptr, 0,
                         kIntoUCS2) {}

long TUnicodeToEUCJPEncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen,
                                                        unsigned* size) {
    if (size != nullptr) *size = 2 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToEUCJPEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                               unsigned dstMax, const unsigned char* src,
                                               unsigned srcLen, unsigned* used) {
    if (clearCountsAndCheck(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    const vqjpn::EucJpTables& t = vqjpn::eucJp();
    static const bool kAsciiKept = asciiKeptOutOf(t);
    unsigned units = srcLen / 2;
    unsigned i = 0;
    unsigned out = 0;
    for (; i < units; ++i) {
        uint16_t u = loadUnit(src + 2 * i);
        if (u < 0x80 && kAsciiKept) {
            // Each byte needs one more of room after it, as below; the run holds at least u.
            unsigned left = units - i;
            if (dstMax - out - 1 < left) left = dstMax - out - 1;
            if (left == 0) break;
            unsigned n = narrowAsciiRun(src + 2 * i, left, dst + out);
            i += n - 1;
            out += n;
            continue;
        }
        uint16_t code = lookup(t.fromUcs2Rows, t.fromUcs2Map, u >> 8, u & 0xFF, kQuestionMark);
        if (code != kQuestionMark) {
            if (code < 0x100) {
                if (dstMax - out < 2) break;
                dst[out++] = static_cast<unsigned char>(code);
            } else {
                if (dstMax - out < 3) break;
                dst[out++] = static_cast<unsigned char>(code >> 8);
                dst[out++] = static_cast<unsigned char>(code & 0xFF);
            }
            continue;
        }
        code = lookup(t.jis0212FromUcs2Rows, t.jis0212FromUcs2Map, u >> 8, u & 0xFF, kQuestionMark);
        if (code != kQuestionMark) {
            if (dstMax - out < 4) break;
            dst[out++] = 0x8F;
            dst[out++] = static_cast<unsigned char>(code >> 8);
            dst[out++] = static_cast<unsigned char>(code & 0xFF);
        } else {
            if (dstMax - out < 2) break;
            dst[out++] = '?';
        }
    }
    endBytes(dst, dstMax, out, written, 2 * i, used);
    return *used == srcLen ? kNlsOk : kNlsPartial;
}
