// Request-path texts: percent-decoding, the check that keeps a decoded path inside the folder
// it is joined to, and the parser of urlencoded parameters.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vqapi.h"

namespace {

// The value 0 to 15 of a hex digit in either case, or -1 for another character.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A NUL-terminated copy of text[0..len) with '+' turned into spaces, then decoded.
char* decodeField(const char* text, size_t len, size_t* outLen) {
    // The extra byte is for the terminator. It also makes an empty field a real allocation, so a
    // null result means only that memory ran out.
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (copy == nullptr) return nullptr;
    // Plus signs are replaced before decoding, so that an escaped one survives: "a+b%2B" becomes
    // "a b+".
    for (size_t i = 0; i < len; ++i) copy[i] = text[i] == '+' ? ' ' : text[i];
    copy[len] = '\0';
    *outLen = INTutil_uri_unescape(copy, len);
    // Decoding never lengthens the text, so the terminator fits. Callers need outLen, since "%00"
    // puts a NUL inside the field.
    copy[*outLen] = '\0';
    return copy;
}

}  // namespace

// Decodes in place: out never passes i, so no unread byte is overwritten. The result is the new
// length; no terminator is written, which is left to the caller.
extern "C" size_t INTutil_uri_unescape(char* text, size_t len) {
    if (text == nullptr) return 0;
    size_t out = 0;
    for (size_t i = 0; i < len; ++i) {
        int hi = -1, lo = -1;
        // Both digits must lie inside len; a cut-off "%4" at the end is kept as it stands.
        if (text[i] == '%' && i + 2 < len) {
            hi = hexValue(static_cast<unsigned char>(text[i + 1]));
            lo = hexValue(static_cast<unsigned char>(text[i + 2]));
        }
        if (hi >= 0 && lo >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The result is not read again, so "%2541" ends
            // as "%41".
            text[out++] = char(hi * 16 + lo);
            i += 2;
        } else {
            text[out++] = text[i];
        }
    }
    return out;
}

// Expects decoded text, as an escaped dot is just ordinary characters here. Dots count only as a
// whole segment: "/a..b" passes, "/a/../b" does not.
extern "C" int INTutil_uri_is_evil(const char* path) {
    if (path == nullptr || path[0] != '/') return 1;
    if (std::strstr(path, "//") != nullptr || std::strstr(path, "/./") != nullptr ||
        std::strstr(path, "/../") != nullptr)
        return 1;
    // The searches above need a slash behind the dots, so a path ending in "/." or "/.." is caught
    // here.
    size_t n = std::strlen(path);
    if (n >= 2 && std::strcmp(path + n - 2, "/.") == 0) return 1;
    if (n >= 3 && std::strcmp(path + n - 3, "/..") == 0) return 1;
    return 0;
}

// The caller frees the list with INTutil_free_params. Null means that memory ran out; a null text
// gives an empty list.
extern "C" VqParamList* INTutil_parse_params(const char* text, size_t len) {
    VqParamList* list = static_cast<VqParamList*>(std::calloc(1, sizeof(VqParamList)));
    if (list == nullptr) return nullptr;
    if (text == nullptr) return list;
    int capacity = 0;
    size_t start = 0;
    while (start <= len) {
        const char* amp = static_cast<const char*>(std::memchr(text + start, '&', len - start));
        size_t end = amp == nullptr ? len : size_t(amp - text);
        size_t pieceLen = end - start;
        if (pieceLen > 0) {
            const char* piece = text + start;
            // Split at the first '=' and before decoding: "a=b=c" gives the name "a" and the value
            // "b=c", and an escaped '&' or '=' stays data.
            const char* eq = static_cast<const char*>(std::memchr(piece, '=', pieceLen));
            size_t nameLen = eq == nullptr ? pieceLen : size_t(eq - piece);
            const char* value = eq == nullptr ? piece + pieceLen : eq + 1;
            size_t valueLen = eq == nullptr ? 0 : pieceLen - nameLen - 1;
            if (list->count == capacity) {
                int grown = capacity == 0 ? 8 : capacity * 2;
                void* bigger = std::realloc(list->items, sizeof(VqParamItem) * size_t(grown));
                // Kept apart from list->items, because a failed realloc leaves the old block to be
                // freed.
                if (bigger == nullptr) {
                    INTutil_free_params(list);
                    return nullptr;
                }
                list->items = static_cast<VqParamItem*>(bigger);
                capacity = grown;
            }
            VqParamItem& item = list->items[list->count];
            item.name = decodeField(piece, nameLen, &item.nameLength);
            item.value = decodeField(value, valueLen, &item.valueLength);
            // Counted before the check, so that INTutil_free_params also frees the half that was
            // allocated.
            ++list->count;
            if (item.name == nullptr || item.value == nullptr) {
                INTutil_free_params(list);
                return nullptr;
            }
        }
        if (amp == nullptr) break;
        start = end + 1;
    }
    return list;
}

extern "C" void INTutil_free_params(VqParamList* list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->count; ++i) {
        std::free(list->items[i].name);
        std::free(list->items[i].value);
    }
    std::free(list->items);
    std::free(list);
}
