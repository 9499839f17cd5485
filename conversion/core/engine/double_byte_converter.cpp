// The double-byte base conversions: two array reads per character in each direction.
#include "double_byte_converter.h"

#include "ucs2_units.h"

namespace {

constexpr uint16_t kNoRow = 0xFFFF;

}  // namespace

TDoubleByteToUnicodeEncodingConverter::TDoubleByteToUnicodeEncodingConverter(
    const char* fromName, const char* toName, const int16_t* rowTable, const uint16_t* mappingTable)
    : TEncodingConverter(fromName, toName, nullptr, nullptr, nullptr, 0, 2, nullptr, 0, kIntoUCS2),
      fRowTable(rowTable),
      fMappingTable(mappingTable) {}

long TDoubleByteToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                    unsigned dstMax, const unsigned char* src,
                                                    unsigned srcLen, unsigned* used) {
    if (ClearCountsAndCheck(dst, written, dstMax, src, srcLen, used) || fRowTable == nullptr ||
        fMappingTable == nullptr)
        return NLS_PARAM_ERROR;

    long result = kNlsOk;
    unsigned in = 0;
    unsigned out = 0;
    while (in < srcLen) {
        if (dstMax - out < 4) {
            result = kNlsPartial;
            break;
        }
        unsigned char b = src[in];
        int row = fRowTable[b];
        uint16_t unit;
        if (row > 0) {
            if (in + 1 == srcLen) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;  // the lead byte waits for the next call
                break;
            }
            unit = fMappingTable[row * 256 + src[in + 1]];
            in += 2;
        } else {
            unit = fMappingTable[b];
            in += 1;
        }
        StoreUnit(dst + out, unit);
        out += 2;
    }
    EndUnits(dst, dstMax, out, written, in, used);
    fStatus = result;
    return result;
}

TUnicodeToDoubleByteEncodingConverter::TUnicodeToDoubleByteEncodingConverter(
    const char* fromName, const char* toName, const uint16_t* rowTable,
    const uint16_t* mappingTable)
    : TEncodingConverter(fromName, toName, nullptr, nullptr, nullptr, 0, 2, nullptr, 0, kIntoUCS2),
      fRowTable(rowTable),
      fMappingTable(mappingTable) {}

long TUnicodeToDoubleByteEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                    unsigned dstMax, const unsigned char* src,
                                                    unsigned srcLen, unsigned* used) {
    if (ClearCountsAndCheck(dst, written, dstMax, src, srcLen, used) || fRowTable == nullptr ||
        fMappingTable == nullptr)
        return NLS_PARAM_ERROR;

    unsigned units = srcLen / 2;
    unsigned i = 0;
    unsigned out = 0;
    for (; i < units; ++i) {
        uint16_t u = LoadUnit(src + 2 * i);
        uint16_t row = fRowTable[u >> 8];
        uint16_t code = row == kNoRow ? uint16_t{'?'} : fMappingTable[row * 256u + (u & 0xFF)];
        if (code > 0xFF) {
            if (dstMax - out < 3) break;
            dst[out++] = static_cast<unsigned char>(code >> 8);
            dst[out++] = static_cast<unsigned char>(code & 0xFF);
        } else {
            if (dstMax - out < 2) break;
            dst[out++] = static_cast<unsigned char>(code);
        }
    }
    EndBytes(dst, dstMax, out, written, 2 * i, used);
    // An odd last byte is never consumed, and then the call did not use all of its input.
    long result = *used == srcLen ? kNlsOk : kNlsPartial;
    fStatus = result;
    return result;
}
