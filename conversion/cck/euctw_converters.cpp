// EUC-TW conversions over the three CNS 11643 plane tables: at most six array reads a character.
#include "euctw_converters.h"

#include <cstdint>
#include <cstring>

#include "double_byte_converter.h"
#include "ucs2_units.h"

namespace {
#include "tables/euctw.inc"

// Both directions go through the same two-step table lookup, one Plane for each CNS plane. The
// decoder picks the plane from the leading bytes, while the encoder tries the planes in order
// until one has the unit. Each loop moves its input position only past whole characters or
// sequences judged invalid, and reports that position on leaving, so a caller can go on from
// there.
constexpr const char* kEucTw = "EUC-TW";
constexpr uint16_t kNoRow = 0xFFFF;
constexpr uint16_t kReplacement = 0xFFFD;
// This is both the encoder's sign of a miss and the byte it writes for one. A table entry of 0x3F
// therefore also counts as a miss, and the search moves on to the next plane.
constexpr uint16_t kQuestionMark = 0x3F;
constexpr unsigned char kSingleShift2 = 0x8E;

// The rows array gives a block number for the first index byte, and the map holds blocks of 256
// units, so index ranges without characters need no block.
struct Plane {
    const uint16_t* rows;
    const uint16_t* map;
};

// Position is the plane number less one; both converters compute with that, so the order must
// stay.
const Plane kDecodePlanes[] = {{kEucTwPlane1ToUcs2Rows, kEucTwPlane1ToUcs2Map},
                               {kEucTwPlane2ToUcs2Rows, kEucTwPlane2ToUcs2Map},
                               {kEucTwPlane3ToUcs2Rows, kEucTwPlane3ToUcs2Map}};
const Plane kEncodePlanes[] = {{kEucTwPlane1FromUcs2Rows, kEucTwPlane1FromUcs2Map},
                               {kEucTwPlane2FromUcs2Rows, kEucTwPlane2FromUcs2Map},
                               {kEucTwPlane3FromUcs2Rows, kEucTwPlane3FromUcs2Map}};

// Row 3 with low byte 0x41 reads map entry 3 * 256 + 65 = 833. The value in missing is returned
// only when there is no block; a gap inside a block yields whatever the table stores there.
uint16_t lookup(const Plane& plane, unsigned index, unsigned low, uint16_t missing) {
    uint16_t row = plane.rows[index];
    return row == kNoRow ? missing : plane.map[row * 256u + low];
}

}  // namespace

// ---- EUC-TW to UCS-2 ----

TEUCTWToUnicodeEncodingConverter::TEUCTWToUnicodeEncodingConverter()
    : TEncodingConverter(kEucTw, kUCS2Name, nullptr, nullptr, nullptr, 0, 2, nullptr, 0,
                         kIntoUCS2) {}

long TEUCTWToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                               unsigned dstMax, const unsigned char* src,
                                               unsigned srcLen, unsigned* used) {
    if (missingArgumentsOrRoom(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    long result = kNlsOk;
    unsigned in = 0;
    unsigned out = 0;
    while (in < srcLen) {
        // One unit takes 2 bytes and 2 more stay free behind it. With dstMax 6, two units fit and
        // the third pass stops at out = 4. This test precedes those for a cut-off source, so short
        // room is reported first.
        if (dstMax - out < 4) {
            result = kNlsPartial;
            break;
        }
        unsigned char b = src[in];
        unsigned left = srcLen - in;
        uint16_t unit;
        if (b >= 0xA1 && b <= 0xFE) {
            if (left < 2) {
                // The lead byte is not counted as used, so the caller can pass it again together
                // with its second byte.
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            unit = lookup(kDecodePlanes[0], b, src[in + 1], kReplacement);
            in += unit == kReplacement ? invalidSequenceLength(src + in, 2) : 2;
        } else if (b == kSingleShift2) {
            // All four bytes are required before the plane byte is looked at, so even a sequence
            // with a bad plane byte counts as cut off near the end.
            if (left < 4) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            unsigned char plane = src[in + 1];
            // 0xA2 gives index 1 and 0xA3 index 2. Plane 1 written in this long form, with 0xA1,
            // is not accepted and becomes the replacement.
            unit = plane == 0xA2 || plane == 0xA3
                       ? lookup(kDecodePlanes[plane - 0xA1], src[in + 2], src[in + 3], kReplacement)
                       : kReplacement;
            in += unit == kReplacement ? invalidSequenceLength(src + in, 4) : 4;
        } else {
            unit = kDecodePlanes[0].map[b];  // block 0: the single bytes
            in += 1;
        }
        storeUnit(dst + out, unit);
        out += 2;
    }
    endUnits(dst, dstMax, out, written, in, used);
    return result;
}

// ---- UCS-2 to EUC-TW ----

TUnicodeToEUCTWEncodingConverter::TUnicodeToEUCTWEncodingConverter()
    : TEncodingConverter(kUCS2Name, kEucTw, nullptr, nullptr, nullptr, 0, 2, nullptr, 0,
                         kIntoUCS2) {}

long TUnicodeToEUCTWEncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen,
                                                        unsigned* size) {
    // A two-byte unit becomes at most four bytes, plus one for the terminator: 10 source bytes are
    // 5 units and need 21.
    if (size != nullptr) *size = 2 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToEUCTWEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                               unsigned dstMax, const unsigned char* src,
                                               unsigned srcLen, unsigned* used) {
    if (missingArgumentsOrRoom(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    unsigned in = 0;
    unsigned out = 0;
    // An odd last byte is never read: with srcLen 5 the loop ends at 4, and the final comparison
    // then returns kNlsPartial.
    while (srcLen - in >= 2) {
        uint16_t u = loadUnit(src + in);
        unsigned plane = 0;
        uint16_t code = kQuestionMark;
        // If no plane has the unit, plane ends as 3 and code is still the question mark, which
        // leads to the single-byte branch below.
        for (; plane < 3; ++plane) {
            code = lookup(kEncodePlanes[plane], u >> 8, u & 0xFF, kQuestionMark);
            if (code != kQuestionMark) break;
        }
        unsigned char bytes[4];
        unsigned length = 0;
        // Plane 1 also supplies the single bytes, so the size of the code tells a pair from a
        // single byte.
        if (plane == 0 && code > 0xFF) {
            bytes[length++] = static_cast<unsigned char>(code >> 8);
            bytes[length++] = static_cast<unsigned char>(code);
        } else if (plane == 1 || plane == 2) {
            bytes[length++] = kSingleShift2;
            bytes[length++] = static_cast<unsigned char>(0xA1 + plane);
            bytes[length++] = static_cast<unsigned char>(code >> 8);
            bytes[length++] = static_cast<unsigned char>(code);
        } else {
            bytes[length++] = static_cast<unsigned char>(code);  // a single byte, or "?"
        }
        // A four-byte character needs five bytes of room. Leaving before the input moves on keeps
        // this unit out of the used count.
        if (dstMax - out < length + 1) break;  // the character and the terminator
        std::memcpy(dst + out, bytes, length);
        out += length;
        in += 2;
    }
    endBytes(dst, dstMax, out, written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}
