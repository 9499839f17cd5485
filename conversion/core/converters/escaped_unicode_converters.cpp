// ESCAPED_UNICODE <-> UCS-2. The decoder reads escapes in either case and tolerates "\uu..."; an
// escape that the end of the input may have cut is left whole for the next call.
#include "escaped_unicode_converters.h"

#include "ucs2_units.h"

namespace {

constexpr const char* kEscapedName = "ESCAPED_UNICODE";

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool writtenAsItself(unsigned short unit) {
    return unit == '\t' || unit == '\n' || unit == '\r' || (unit >= 0x20 && unit <= 0x7E);
}

}  // namespace

TEUCSToUnicodeConverter::TEUCSToUnicodeConverter()
    : TEncodingConverter(kEscapedName, kUCS2Name, nullptr, nullptr, nullptr, 0, 2, nullptr, 0,
                         kIntoUCS2) {}

long TEUCSToUnicodeConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    unsigned in = 0, out = 0;
    while (in < srcLen && dstMax - out >= 3) {
        unsigned char c = src[in];
        if (c != '\\') {
            storeUnit(dst + out, c);
            out += 2;
            ++in;
            continue;
        }
        if (in + 1 == srcLen) break;  // a lone backslash may begin an escape in the next call
        if (src[in + 1] != 'u') {
            if (dstMax - out < 4) break;  // both units or neither
            storeUnit(dst + out, '\\');
            storeUnit(dst + out + 2, src[in + 1]);
            out += 4;
            in += 2;
            continue;
        }
        if (srcLen - (in + 2) < 3) break;  // too little after "\u" to tell: wait for more
        unsigned pos = in + 2;
        while (pos < srcLen && src[pos] == 'u') ++pos;
        unsigned short value = 0;
        int digits = 0;
        for (; digits < 4 && pos < srcLen; ++digits, ++pos) {
            int v = hexValue(src[pos]);
            if (v < 0) break;
            value = static_cast<unsigned short>(value * 16 + v);
        }
        // Digits running into the end of the input may go on in the next call ("\u00E" | "9"):
        // the escape waits whole rather than decode as U+000E.
        if (digits < 4 && pos == srcLen) break;
        storeUnit(dst + out, value);
        out += 2;
        in = pos;
    }
    if (dstMax - out >= 2) storeUnit(dst + out, 0);
    return finishConversion(written, out, used, in, srcLen);
}

TUnicodeToEUCSConverter::TUnicodeToEUCSConverter()
    : TEncodingConverter(kUCS2Name, kEscapedName, nullptr, nullptr, nullptr, 0, 8, nullptr, 0,
                         kOutOfUCS2) {}

char TUnicodeToEUCSConverter::toHex(unsigned short value) {
    return "0123456789ABCDEF"[value & 15];
}

long TUnicodeToEUCSConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    unsigned units = srcLen / 2;
    unsigned done = 0, out = 0;
    while (done < units && dstMax - out >= 8) {
        unsigned short unit = loadUnit(src + 2 * done);
        ++done;
        if (writtenAsItself(unit)) {
            dst[out++] = static_cast<unsigned char>(unit);
            continue;
        }
        dst[out++] = '\\';
        dst[out++] = 'u';
        for (int shift = 12; shift >= 0; shift -= 4) {
            dst[out++] =
                static_cast<unsigned char>(toHex(static_cast<unsigned short>(unit >> shift)));
        }
    }
    if (out < dstMax) dst[out] = 0;
    return finishConversion(written, out, used, 2 * done, srcLen);
}
