// Pass-through seam for conversions between the local character set and UTF-8.
// The character-set layer installs real converters with vqSetCharsetConverters.
#include "setupkit/charset_seam.h"
#include "setupkit/kit_memory.h"

#include <cstdlib>
#include <cstring>

namespace {

VqCharsetConverter toUtf8Converter = nullptr;
VqCharsetConverter toLocalConverter = nullptr;

char* copyText(const char* text) {
    return vq::duplicate(text);
}

}  // namespace

extern "C" void vqSetCharsetConverters(VqCharsetConverter localToUtf8,
                                       VqCharsetConverter utf8ToLocal) {
    toUtf8Converter = localToUtf8;
    toLocalConverter = utf8ToLocal;
}

extern "C" char* vqCharsetToUTF8(const char* text) {
    if (text == nullptr) return nullptr;
    return toUtf8Converter != nullptr ? toUtf8Converter(text) : copyText(text);
}

extern "C" char* vqCharsetToLocal(const char* text) {
    if (text == nullptr) return nullptr;
    return toLocalConverter != nullptr ? toLocalConverter(text) : copyText(text);
}
