// Fuzz target over the request-path texts: decoding, the check that keeps a path inside its
// folder, and the urlencoded parameter parser. A path the check accepts must be safe to join.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vqapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded = text;
    decoded.resize(INTutil_uri_unescape(&decoded[0], decoded.size()));
    if (decoded.size() > text.size()) std::abort();
    if (decoded.find('\0') == std::string::npos && !INTutil_uri_is_evil(decoded.c_str())) {
        const std::string& p = decoded;
        bool unsafe = p.empty() || p[0] != '/' || p.find("//") != std::string::npos ||
                      p.find("/./") != std::string::npos || p.find("/../") != std::string::npos ||
                      p == "/." || p == "/.." ||
                      (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0) ||
                      (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0);
        if (unsafe) std::abort();
    }
    VqParamList* list = INTutil_parse_params(text.data(), text.size());
    if (list == nullptr) std::abort();
    size_t total = 0;
    for (int i = 0; i < list->count; ++i) {
        const VqParamItem& item = list->items[i];
        if (item.name[item.nameLength] != '\0' || item.value[item.valueLength] != '\0')
            std::abort();
        total += item.nameLength + item.valueLength;
    }
    if (total > size) std::abort();
    INTutil_free_params(list);
    return 0;
}
