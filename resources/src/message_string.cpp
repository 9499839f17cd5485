// MessageString: the export text (escaping, packing and unpacking of the arguments) and its
// formatting through a bundle's pattern.
#include "message_string.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "field_position.h"
#include "formattable.h"
#include "message_format.h"
#include "nls_locale_spec.h"
#include "nls_resource.h"
#include "property_resource_bundle.h"
#include "res_status.h"
#include "unicode_locale.h"
#include "unicode_string.h"

namespace {

// Stores a message as one line of text: the escaped bundle name, the escaped key, then the packed
// arguments. Escaping takes spaces and '#' out of the fields, which lets word() split at spaces
// and lets unpacking find each item by its '#'. Formatting goes the other way: name and key are
// cut off and unescaped, the arguments are rebuilt, and the bundle's value for the key becomes the
// pattern of a MessageFormat. The getString overloads for a locale and for an Accept-Language text
// open a bundle themselves and end in the overload that takes one.
const char kEscaped[] = "% ?#:+&*\"<>\r\n";
const char kUtf8[] = "UTF-8";
// Argument indexes of a format stop below this, so more arguments are never read.
const int kMaxUnpacked = 10000;

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%" PRIx32, value);
    return text;
}

// Writes the raw bits as two hex words, low half first, so the value comes back exactly, without
// decimal rounding. 1.0 has the bits 3ff0000000000000 and gives " 0 3ff00000"; doubleOfWords takes
// the halves in the same order.
void appendDoubleWords(std::string& out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out += " " + hex(static_cast<uint32_t>(bits)) + " " + hex(static_cast<uint32_t>(bits >> 32));
}

// The word at `p` up to the next space or the end, and `p` moved past it and one space.
std::string word(const char*& p) {
    // From "k #count 2" this gives "k" and leaves p at "#count 2". At the end of the text it gives
    // an empty word and p stays on the terminator, so repeated calls cannot run past it.
    const char* end = std::strchr(p, ' ');
    if (end == nullptr) end = p + std::strlen(p);
    std::string text(p, end);
    p = *end == ' ' ? end + 1 : end;
    return text;
}

uint32_t hexWord(const char*& p) {
    const std::string text = word(p);
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

double doubleOfWords(uint32_t low, uint32_t high) {
    const uint64_t bits = uint64_t{high} << 32 | low;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string unescaped(std::string text) {
    // Unescaping shortens the text in place but not the std::string: "a%20b" keeps size 5 with a
    // terminator after "a b". Rebuilding from c_str() drops the leftover tail.
    MessageString::util_unescape(&text[0]);
    return std::string(text.c_str());
}

// The count after "#count" at the first '#', bounded to what a format can reach.
int countOf(const char* text, const char** after) {
    const char* hash = std::strchr(text, '#');
    int count = 0;
    if (hash != nullptr && std::strncmp(hash, "#count ", 7) == 0) {
        const long value = std::strtol(hash + 7, nullptr, 10);
        // A negative count becomes 0 and 20000 becomes 10000, which bounds the array
        // util_unpack_formattable allocates from it.
        count = value < 0 ? 0 : value > kMaxUnpacked ? kMaxUnpacked : static_cast<int>(value);
    }
    // Stepping past this '#' keeps the count's own mark from being found again as the first item.
    if (after != nullptr) *after = hash != nullptr ? hash + 1 : text + std::strlen(text);
    return count;
}

}  // namespace

MessageString::MessageString(const char* bundleName, const char* key, const Formattable* arguments,
                             int count)
    : status_(NLS_MEMORY_ALLOCATION_FAILED), exportText_(nullptr) {
    // A null name or key becomes an empty field, but both separating spaces are still written, so
    // word() finds the fields in their places.
    char* name = util_escape(nullptr, bundleName != nullptr ? bundleName : "");
    char* escapedKey = util_escape(nullptr, key != nullptr ? key : "");
    char* items = util_pack_formattable(arguments, count);
    if (name != nullptr && escapedKey != nullptr && items != nullptr) {
        const std::string text = std::string(name) + " " + escapedKey + " " + items;
        exportText_ = strdup(text.c_str());
        // status_ starts as the memory failure and changes only here, so a null from any step
        // above leaves that code standing.
        if (exportText_ != nullptr) status_ = kResSuccess;
    }
    std::free(name);
    std::free(escapedKey);
    std::free(items);
}

MessageString::MessageString(const char* exportText)
    : status_(NLS_MEMORY_ALLOCATION_FAILED),
      exportText_(strdup(exportText != nullptr ? exportText : "")) {
    if (exportText_ != nullptr) status_ = kResSuccess;
}

MessageString::~MessageString() {
    std::free(exportText_);
}

char* MessageString::util_escape(char* out, const char* in) {
    if (in == nullptr) in = "";
    if (out == nullptr) {
        // Each input byte grows to at most three ("%xx"), plus one byte for the terminator.
        out = static_cast<char*>(std::malloc(std::strlen(in) * 3 + 1));
        if (out == nullptr) return nullptr;
    }
    char* p = out;
    for (; *in != '\0'; ++in) {
        if (std::strchr(kEscaped, *in) != nullptr) {
            // '%' is escaped as well, so a literal "%20" in the input becomes "%2520" and survives
            // the round trip. The terminator sprintf adds is overwritten by the next byte.
            p += std::sprintf(p, "%%%02x", static_cast<unsigned char>(*in));
        } else {
            *p++ = *in;
        }
    }
    *p = '\0';
    return out;
}

// A digit counts as its code minus '0'; from 'A' on, letters of either case give 10 and up.
void MessageString::util_unescape(char* text) {
    if (text == nullptr) return;
    // Clearing bit 0x20 folds lower case to upper: 'a' (97) becomes 65 and gives 65 - 55 = 10. So
    // "%2a" is 2 * 16 + 10 = 42, the byte '*'.
    auto value = [](unsigned char c) { return c >= 'A' ? (c & ~0x20) - 55 : c - '0'; };
    char* out = text;
    for (const char* in = text; *in != '\0';) {
        // Both following bytes must exist, or the '%' is copied as it stands; a text ending in
        // "%2" is therefore not read past its terminator.
        if (in[0] == '%' && in[1] != '\0' && in[2] != '\0') {
            const int byte = value(static_cast<unsigned char>(in[1])) * 16 +
                             value(static_cast<unsigned char>(in[2]));
            *out++ = static_cast<char>(byte);
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

char* MessageString::util_pack_formattable(const Formattable* arguments, int count) {
    // A null array or a negative count packs as "#count 0".
    if (count < 0 || arguments == nullptr) count = 0;
    std::string text = "#count " + std::to_string(count);
    for (int i = 0; i < count; ++i) {
        const Formattable& argument = arguments[i];
        switch (argument.getType()) {
            case Formattable::kDate:
                text += " #date";
                appendDoubleWords(text, argument.getDate());
                break;
            case Formattable::kDouble:
                text += " #double";
                appendDoubleWords(text, argument.getDouble());
                break;
            case Formattable::kLong:
                // The cast keeps the 32 bits of a negative value: -1 is written as ffffffff, and
                // the int32_t cast in util_unpack_formattable turns it back into -1.
                text += " #long " + hex(static_cast<uint32_t>(argument.getLong()));
                break;
            case Formattable::kString: {
                char* utf8 = argument.getString().toCString(kUtf8);
                char* escaped = util_escape(nullptr, utf8);
                // The two buffers have different allocators: toCString's text goes to delete[],
                // util_escape's to free.
                delete[] utf8;
                if (escaped == nullptr) return nullptr;
                text += std::string(" #string ") + escaped;
                std::free(escaped);
                break;
            }
        }
    }
    return strdup(text.c_str());
}

Formattable* MessageString::util_unpack_formattable(const char* exportText, int& count) {
    const char* p = exportText != nullptr ? exportText : "";
    count = countOf(p, &p);
    Formattable* arguments = new (std::nothrow) Formattable[static_cast<size_t>(count) + 1];
    if (arguments == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        const char* hash = std::strchr(p, '#');
        // With fewer items than the count promised, the remaining elements keep their default
        // value and count is not lowered, so the array still matches it.
        if (hash == nullptr) break;
        p = hash;
        const std::string tag = word(p);
        if (tag == "#date" || tag == "#double") {
            // Separate statements fix the reading order, low word first; as two arguments of one
            // call they could be evaluated in either order.
            const uint32_t low = hexWord(p);
            const uint32_t high = hexWord(p);
            const double value = doubleOfWords(low, high);
            arguments[i] =
                tag == "#date" ? Formattable(value, Formattable::kIsDate) : Formattable(value);
        } else if (tag == "#long") {
            arguments[i] = Formattable(static_cast<int32_t>(hexWord(p)));
        } else if (tag == "#string") {
            arguments[i] = Formattable(UnicodeString(unescaped(word(p)).c_str(), kUtf8));
        }
    }
    return arguments;
}

int MessageString::validate_resource(const char* text) const {
    if (text == nullptr) return 0;
    const size_t length = std::strlen(text) + 1;
    // Each buffer can hold the whole text and its terminator, so the unbounded %s below cannot
    // overrun it.
    std::string name(length, '\0');
    std::string key(length, '\0');
    int count = 0;
    const int read = std::sscanf(text, "%s %s #count %d", &name[0], &key[0], &count);
    if (read < 3 && name[0] == '\0' && key[0] == '\0') return 0;
    size_t hashes = 0;
    for (const char* p = text; *p != '\0'; ++p) hashes += *p == '#';
    // One '#' belongs to "#count" and one to each item: "a.b k #count 2 #long a #string x%20y" has
    // three, which equals 2 + 1.
    return count >= 0 && hashes == static_cast<size_t>(count) + 1 ? 1 : 0;
}

// Records the code and returns an empty string, so a caller normally has an object to read and
// delete even after a failure; the result is null only when that allocation fails too.
UnicodeString* MessageString::fail(long status) {
    status_ = status;
    return new (std::nothrow) UnicodeString();
}

UnicodeString* MessageString::getString(PropertyResourceBundle* bundle, const Locale* locale) {
    if (bundle == nullptr) return fail(NLS_PARAM_ERROR);
    const char* p = exportText_;
    word(p);  // the bundle name: the bundle is open already
    const std::string key = unescaped(word(p));
    int count = 0;
    Formattable* arguments = util_unpack_formattable(exportText_, count);
    if (arguments == nullptr) return fail(NLS_MEMORY_ALLOCATION_FAILED);
    const UnicodeString* pattern = bundle->getString(key.c_str());
    // This check has to come before *pattern is dereferenced below, because a failed lookup need
    // not have a value.
    if (bundle->status() != kResSuccess && bundle->status() != kResFallback) {
        delete[] arguments;
        return fail(bundle->status());
    }
    short status = 0;
    MessageFormat* format = new (std::nothrow) MessageFormat(*pattern, status);
    if (format == nullptr || status != 0) {
        delete format;
        delete[] arguments;
        // A format that could not be allocated is reported as NLS_PARAM_ERROR, a pattern it
        // rejects as NLS_MESSAGE_FORMAT_ERROR.
        return fail(format == nullptr ? NLS_PARAM_ERROR : NLS_MESSAGE_FORMAT_ERROR);
    }
    // Set before format() runs, so that it applies to the arguments; with null the format keeps
    // the locale it was built with.
    if (locale != nullptr) format->setLocale(*locale);
    UnicodeString* result = new (std::nothrow) UnicodeString();
    FieldPosition position(0);
    if (result != nullptr) format->format(arguments, count, *result, position, status);
    delete format;
    delete[] arguments;
    if (result == nullptr) return fail(NLS_MEMORY_ALLOCATION_FAILED);
    if (status != 0) {
        // An argument of the wrong kind for its element: the pattern cannot be used with it.
        delete result;
        return fail(NLS_MESSAGE_FORMAT_ERROR);
    }
    return result;
}

UnicodeString* MessageString::getString(const Locale* locale) {
    const char* p = exportText_;
    const std::string name = unescaped(word(p));
    PropertyResourceBundle bundle(name.c_str(), locale);
    // kResFallback is accepted too: a more general bundle that serves instead is still usable.
    if (bundle.status() != kResSuccess && bundle.status() != kResFallback)
        return fail(bundle.status());
    if (locale == nullptr) return getString(&bundle, nullptr);
    const Locale copy(*locale);
    return getString(&bundle, &copy);
}

UnicodeString* MessageString::getString(const char* acceptLanguage) {
    char tags[NLS_ACCEPT_LANG_MAX][NLS_ACCEPT_LANG_TAG_SIZE];
    // No language came out of the text, so the overload for a locale does the whole job with the
    // default one.
    if (NLS_AcceptLangList(acceptLanguage, 1, tags) == 0) return getString(&Locale::getDefault());
    const char* p = exportText_;
    const std::string name = unescaped(word(p));
    PropertyResourceBundle bundle(name.c_str(), static_cast<const char*>(tags[0]));
    if (bundle.status() != kResSuccess && bundle.status() != kResFallback)
        return fail(bundle.status());
    // The tag as a locale id ("de-CH" is de_CH), so that the format sees its language.
    Locale* locale = NLS_NewNamedLocaleFromLocaleSpec(tags[0]);
    UnicodeString* result = getString(&bundle, locale);
    NLS_DeleteLocale(locale);
    return result;
}
