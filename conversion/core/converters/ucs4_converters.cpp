// UCS-4 <-> UCS-2. Both directions keep the machine byte order of their words and units.
#include "ucs4_converters.h"

#include <cstdint>
#include <cstring>

#include "ucs2_units.h"

namespace {
constexpr const char* kUCS4Name = "ISO-10646-UCS-4";
constexpr unsigned short kUCS4Id = 801;
}  // namespace

TUCS4ToUnicodeConverter::TUCS4ToUnicodeConverter()
    : TEncodingConverter(kUCS4Name, kUCS2Name, nullptr, nullptr, nullptr, kUCS4Id, 2, nullptr, 0,
                         kIntoUCS2) {}

long TUCS4ToUnicodeConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    unsigned in = 0, out = 0;
    while (srcLen - in >= 4) {
        uint32_t word;
        std::memcpy(&word, src + in, 4);
        unsigned short units[2];
        unsigned count = 1;
        if (word <= 0xFFFF) {
            units[0] = static_cast<unsigned short>(word);
        } else if (word <= 0x10FFFF) {
            units[0] = static_cast<unsigned short>(0xD800 + ((word - 0x10000) >> 10));
            units[1] = static_cast<unsigned short>(0xDC00 + ((word - 0x10000) & 0x3FF));
            count = 2;
        } else {
            units[0] = 0xFFFD;
        }
        // Room for the character's units and at least part of the terminator.
        if (dstMax - out < 2 * count + 1) break;
        for (unsigned i = 0; i < count; ++i) storeUnit(dst + out + 2 * i, units[i]);
        out += 2 * count;
        in += 4;
    }
    if (dstMax - out >= 2) storeUnit(dst + out, 0);
    return finishConversion(written, out, used, in, srcLen);
}

TUnicodeToUCS4Converter::TUnicodeToUCS4Converter()
    : TEncodingConverter(kUCS2Name, kUCS4Name, nullptr, nullptr, nullptr, kUCS4Id, 4, nullptr, 0,
                         kOutOfUCS2) {}

long TUnicodeToUCS4Converter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    unsigned units = srcLen / 2;
    unsigned done = 0, out = 0;
    while (done < units) {
        // A word needs room for itself and the terminator, except the last one: the terminator
        // comes only when room remains, so a buffer sized 4n + 2 still takes every word.
        bool last = done + 1 == units;
        unsigned room = dstMax - out;
        if (room < 8 && !(last && room >= 4)) break;
        uint32_t word = loadUnit(src + 2 * done);
        std::memcpy(dst + out, &word, 4);
        out += 4;
        ++done;
    }
    if (dstMax - out >= 4) std::memset(dst + out, 0, 4);
    return finishConversion(written, out, used, 2 * done, srcLen);
}
