// Small functions exported for programs that were linked against them; the library itself does
// not call them.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "nls_detect.h"

// Hands linked programs three fixed answers, two helpers that replace or extend a malloc'd string
// held through the caller's pointer, and a compare that ignores case by working on lowered copies.
extern "C" int UCS2_To_Other(void) {
    return 0;
}

extern "C" int PeekMetaCharsetTag(void) {
    return 1;
}

extern "C" const char* NLS_GetString(void) {
    return "hello";
}

extern "C" char* StrAllocCopy(char** dst, const char* src) {
    if (dst == nullptr) return nullptr;
    std::free(*dst);
    *dst = src != nullptr ? strdup(src) : nullptr;
    return *dst;
}

extern "C" char* StrAllocCat(char** dst, const char* src) {
    if (dst == nullptr) return nullptr;
    if (src == nullptr || src[0] == '\0') return *dst;
    if (*dst == nullptr) return *dst = strdup(src);
    std::size_t have = std::strlen(*dst);
    std::size_t add = std::strlen(src);
    // With "ab" held and "cd" to add, have and add are both 2, so 5 bytes are requested and
    // copying add + 1 bytes brings the terminator along.
    char* grown = static_cast<char*>(std::realloc(*dst, have + add + 1));
    if (grown == nullptr) return nullptr;  // *dst is still the old string
    std::memcpy(grown + have, src, add + 1);
    return *dst = grown;
}

namespace {

char* lowerCopy(const char* s) {
    char* copy = strdup(s != nullptr ? s : "");
    if (copy == nullptr) return nullptr;
    // tolower is defined only for EOF and values that fit unsigned char, so a negative char has to
    // be cast first.
    for (char* p = copy; *p != '\0'; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return copy;
}

}  // namespace

extern "C" int __strcmpi(const char* a, const char* b) {
    char* la = lowerCopy(a);
    char* lb = lowerCopy(b);
    int result = (la != nullptr && lb != nullptr) ? std::strcmp(la, lb) : 0;
    std::free(la);
    std::free(lb);
    return result;
}
