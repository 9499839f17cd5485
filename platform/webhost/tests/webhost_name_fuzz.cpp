// Fuzz target over the reading of certificate names from DER: the certificate's two names, each
// value's text and the name's RFC 4514 text. Every text must be one C string, and a value read as
// a string must be UTF-8 that glibc's iconv accepts (what is not comes in the hex form).
#include <iconv.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "certificate_name.h"

namespace {

bool iconvAccepts(const std::string& text) {
    static iconv_t utf8 = iconv_open("UTF-32LE", "UTF-8");
    if (utf8 == iconv_t(-1)) std::abort();
    iconv(utf8, nullptr, nullptr, nullptr, nullptr);
    std::string in = text;
    std::vector<char> out(4 * text.size() + 4);
    char* from = &in[0];
    size_t left = in.size();
    char* to = out.data();
    size_t room = out.size();
    return iconv(utf8, &from, &left, &to, &room) != size_t(-1) && left == 0;
}

void check(const unsigned char* der, size_t size) {
    vqhost::walkName(der, size, [](const vqhost::NameAttribute& a) {
        const std::string text = vqhost::attributeText(a);
        if (text.find('\0') != std::string::npos) std::abort();
        if ((text.empty() || text[0] != '#') && !iconvAccepts(text)) std::abort();
    });
    std::string text;
    if (vqhost::nameText(der, size, text) && text.find('\0') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    for (int which : {0, 1}) {
        const unsigned char* name = nullptr;
        size_t nameSize = 0;
        if (!vqhost::certificateName(data, size, which, name, nameSize)) continue;
        if (name < data || name + nameSize > data + size) std::abort();
        check(name, nameSize);
    }
    return 0;
}
