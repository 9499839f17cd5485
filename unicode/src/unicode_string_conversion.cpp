// UnicodeString to and from text in named character sets, through the conversion library's
// EncodingConverter and its UCS-2 pivot (the string's own units in machine order).
#include <cstring>
#include <memory>
#include <new>

#include "encoding_converter.h"
#include "vquni/unicode_string.h"

namespace {

const char kPivot[] = "ISO-10646-UCS-2";
const long kConverted = 1;

}  // namespace

UnicodeString::UnicodeString(const char* text, const char* charset) : UnicodeString() {
    // An empty text is an empty string; the converters report nothing converted as a failure.
    if (text == nullptr || *text == '\0') return;
    const unsigned length = static_cast<unsigned>(std::strlen(text));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    {
        EncodingConverter converter(charset, kPivot);
        if (converter.status() == kConverted) {
            const unsigned n = EncodingConverter::resultBufferSize(bytes, length, charset, kPivot);
            std::unique_ptr<unsigned char[]> buffer(
                new (std::nothrow) unsigned char[2 * size_t(n) + 4]);
            if (buffer != nullptr) {
                std::memset(buffer.get(), 0, size_t(n) + 2);
                unsigned written = converter.convert(bytes, length, buffer.get(), n);
                // The text is whole: a converter that held something back ends it now.
                if (converter.status() == kConverted)
                    written += converter.finish(buffer.get() + written, n - written);
                if (converter.status() == kConverted) {
                    const int32_t units = static_cast<int32_t>(written / 2);
                    resize(units);
                    if (!isBogus() && units > 0)
                        std::memcpy(chars_, buffer.get(), size_t(units) * sizeof(unsigned short));
                    return;
                }
            }
        }
    }
    // Failure: the bytes widened one by one, marked bogus so that callers can tell.
    resize(static_cast<int32_t>(length));
    if (isBogus()) return;
    copy(text, chars_, static_cast<int32_t>(length));
    bogus_ = true;
}

char* UnicodeString::toCString(const char* charset) const {
    // The bogus flag is not consulted: a bogus string converts the units it holds.
    static const unsigned short kNothing = 0;
    const unsigned char* units =
        reinterpret_cast<const unsigned char*>(chars_ != nullptr ? chars_ : &kNothing);
    const unsigned byteLength = static_cast<unsigned>(length_) * 2u;
    EncodingConverter converter(kPivot, charset);
    if (converter.status() == kConverted) {
        const unsigned n = EncodingConverter::resultBufferSize(units, byteLength, kPivot, charset);
        char* result = new (std::nothrow) char[size_t(n) + 1];
        if (result != nullptr) {
            std::memset(result, 0, size_t(n) + 1);
            unsigned written =
                converter.convert(units, byteLength, reinterpret_cast<unsigned char*>(result), n);
            if (converter.status() == kConverted && written <= n) {
                written += converter.finish(reinterpret_cast<unsigned char*>(result) + written,
                                            n - written);
            }
            if (converter.status() == kConverted && written <= n) {
                result[written] = '\0';
                return result;
            }
            delete[] result;
        }
    }
    return toCStringTruncate();
}

char* UnicodeString::toCStringTruncate() const {
    char* result = new (std::nothrow) char[size_t(length_) + 1];
    if (result == nullptr) return nullptr;
    copy(chars_, result, length_);
    result[length_] = '\0';
    return result;
}
