// A small converter library for the loader tests, built like the real converter libraries
// ("libvqtest31.so", linked against the shared core). X-VQ-TEST maps byte b to U+3000 + b.
#include <cstring>

#include "nls.h"
#include "t_encoding_converter.h"

namespace {

class TVqTestConverter : public TEncodingConverter {
  public:
    explicit TVqTestConverter(char direction)
        : TEncodingConverter(direction == kIntoUCS2 ? "X-VQ-TEST" : "ISO-10646-UCS-2",
                             direction == kIntoUCS2 ? "ISO-10646-UCS-2" : "X-VQ-TEST", nullptr,
                             nullptr, nullptr, 0, direction == kIntoUCS2 ? 2 : 1, nullptr, 0,
                             direction) {}

    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override {
        unsigned in = 0;
        unsigned out = 0;
        if (direction() == kIntoUCS2) {
            for (; in < srcLen && out + 2 <= dstMax; ++in, out += 2) {
                unsigned short unit = static_cast<unsigned short>(0x3000 + src[in]);
                std::memcpy(dst + out, &unit, 2);
            }
            if (out + 2 <= dstMax) std::memset(dst + out, 0, 2);
        } else {
            for (; in + 1 < srcLen && out < dstMax; in += 2, ++out) {
                unsigned short unit;
                std::memcpy(&unit, src + in, 2);
                dst[out] = (unit & 0xFF00) == 0x3000 ? static_cast<unsigned char>(unit) : '?';
            }
            if (out < dstMax) dst[out] = 0;
        }
        *written = out;
        *used = in;
        return in == srcLen ? 1 : 2;
    }
};

}  // namespace

extern "C" {

TEncodingConverter* NEWVQTESTTOUNICODEENCODINGCONVERTER() {
    return new TVqTestConverter(kIntoUCS2);
}
TEncodingConverter* NEWUNICODETOVQTESTENCODINGCONVERTER() {
    return new TVqTestConverter(kOutOfUCS2);
}

// The set under its registry names, one of which differs from its function's name on purpose:
// the registry-file generator must name the exported symbol, not the registry name.
NLS_StaticConverterEntry _EXPORT_STATICLINK_VQTEST_[] = {
    {"X-VQ-TEST", "ISO-10646-UCS-2", "NewVqTestToUnicodeEncodingConverter",
     NEWVQTESTTOUNICODEENCODINGCONVERTER},
    {"ISO-10646-UCS-2", "X-VQ-TEST", "NewUnicodeToVqTestConverter",
     NEWUNICODETOVQTESTENCODINGCONVERTER},
    {nullptr, nullptr, nullptr, nullptr},
};
NLS_StaticConverterEntry* _STATICLINK_VQTEST_ = _EXPORT_STATICLINK_VQTEST_;
}
