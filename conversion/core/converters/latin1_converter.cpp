// ISO 8859-1 <-> UCS-2: every byte is the unit of the same value; units beyond the set become "?".
#include "latin1_converter.h"

#include "ucs2_units.h"

// Converts by plain arithmetic on values, so the base class gets null for its tables. Each
// direction copies until the source or the target room ends, adds a terminator if one fits, and
// hands finishConversion the counts without that terminator.
TLatin1EncodingConverter::TLatin1EncodingConverter(const char* fromName, const char* toName,
                                                   unsigned short bufferFactor, char direction)
    : TEncodingConverter(fromName, toName, nullptr, nullptr, nullptr, 2, bufferFactor, nullptr, 0,
                         direction) {}

long TLatin1EncodingConverter::ConvertToUnicode(unsigned char* dst, unsigned* written,
                                                unsigned dstMax, const unsigned char* src,
                                                unsigned srcLen, unsigned* used) {
    // An empty source is an error in this direction only; the counts are zeroed under null checks
    // because a null pointer may be what failed.
    if (badConversionArguments(dst, written, src, used) || srcLen == 0) {
        if (written != nullptr) *written = 0;
        if (used != nullptr) *used = 0;
        return NLS_PARAM_ERROR;
    }
    // Room for one unit and at least part of the terminator, as every decoder here demands.
    unsigned units = 0;
    // Each pass needs 3 bytes and takes 2, so the subtraction cannot wrap. With dstMax 6 two units
    // and a terminator fit; with 5, two units and no terminator.
    while (units < srcLen && dstMax - 2 * units >= 3) {
        storeUnit(dst + 2 * units, src[units]);
        ++units;
    }
    unsigned out = 2 * units;
    if (dstMax - out >= 2) storeUnit(dst + out, 0);
    return finishConversion(written, out, used, units, srcLen);
}

long TLatin1EncodingConverter::ConvertFromUnicode(unsigned char* dst, unsigned* written,
                                                  unsigned dstMax, const unsigned char* src,
                                                  unsigned srcLen, unsigned* used) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    // An odd last byte is left unconsumed: srcLen 5 gives 2 units and at most 4 bytes used.
    unsigned units = srcLen / 2;
    unsigned out = 0;
    // Asking for 2 bytes while writing 1 keeps a byte for the terminator, so dstMax 4 takes at
    // most 3 characters.
    while (out < units && dstMax - out >= 2) {
        unsigned short unit = loadUnit(src + 2 * out);
        dst[out] = unit <= 0xFF ? static_cast<unsigned char>(unit) : '?';
        ++out;
    }
    if (out < dstMax) dst[out] = 0;
    return finishConversion(written, out, used, 2 * out, srcLen);
}
