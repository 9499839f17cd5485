// The seam between the info tree and the local character-set layer: conversions go to
// localToUTF8 and UTF8ToLocal unless a caller installs others with vqSetCharsetConverters.
#include "setupkit/charset_seam.h"

#include "setupkit/local_charset.h"

namespace {

VqCharsetConverter toUtf8Converter = nullptr;
VqCharsetConverter toLocalConverter = nullptr;

}  // namespace

extern "C" void vqSetCharsetConverters(VqCharsetConverter localToUtf8,
                                       VqCharsetConverter utf8ToLocal) {
    toUtf8Converter = localToUtf8;
    toLocalConverter = utf8ToLocal;
}

extern "C" char* vqCharsetToUTF8(const char* text) {
    if (text == nullptr) return nullptr;
    return toUtf8Converter != nullptr ? toUtf8Converter(text) : localToUTF8(text);
}

extern "C" char* vqCharsetToLocal(const char* text) {
    if (text == nullptr) return nullptr;
    return toLocalConverter != nullptr ? toLocalConverter(text) : UTF8ToLocal(text);
}
