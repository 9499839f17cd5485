// The local character set and conversion between it and UTF-8. Each conversion starts the
// encoding conversion library with the three static converter sets, converts through
// UnicodeString and ends the library again, so nothing is kept between calls.
#include "setupkit/local_charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nls.h"
#include "setupkit/ascii_text.h"
#include "setupkit/kit_memory.h"
#include "vqcck31.h"
#include "vqjpn31.h"
#include "vqsb31.h"
#include "vquni/unicode_string.h"

extern "C" const char CHARCONVTABLE[] =
    "C:\t\t\tISO_8859-1:1987\n"
    "de:\t\t\tISO_8859-1:1987\n"
    "en_US:\t\t\tISO_8859-1:1987\n"
    "es:\t\t\tISO_8859-1:1987\n"
    "fr:\t\t\tISO_8859-1:1987\n"
    "iso_8859_1:\t\tISO_8859-1:1987\n"
    "it:\t\t\tISO_8859-1:1987\n"
    "ja:\t\t\tExtended_UNIX_Code_Packed_Format_for_Japanese\n"
    "ja_JP.EUC:\t\tExtended_UNIX_Code_Packed_Format_for_Japanese\n"
    "ja_JP.PCK:\t\tShift_JIS\n"
    "japanese:\t\tExtended_UNIX_Code_Packed_Format_for_Japanese\n"
    "ko:\t\t\tEUC-KR\n"
    "sv:\t\t\tISO_8859-1:1987\n"
    "zh:\t\t\tGB2312\n"
    "zh_TW:\t\t\tcns11643_1\n";

namespace {

const char kDefaultCharset[] = "ISO_8859-1:1987";
const char kUtf8[] = "UTF-8";

bool asciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One pass over the table for `name`; false when no line answers.
bool lookUp(const std::string& name, std::string& charset) {
    const char* line = CHARCONVTABLE;
    while (*line != '\0') {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) end = line + std::strlen(line);
        std::string text(line, end);
        line = *end != '\0' ? end + 1 : end;
        if (text.empty() || text[0] == '!') continue;
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos) return false;
        if (!vq::asciiCaseEqual(text.substr(0, colon).c_str(), name.c_str())) continue;
        std::size_t at = colon + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at >= text.size() || !asciiLetter(text[at])) return false;
        charset = text.substr(at);
        return true;
    }
    return false;
}

bool isUtf8Name(const char* codeset) {
    return codeset != nullptr &&
           (vq::asciiCaseEqual(codeset, "UTF-8") || vq::asciiCaseEqual(codeset, "utf8"));
}

// The table names the Korean set by its common name, which the conversion library knows only from
// the alias file of a data directory; a conversion started without one needs the canonical name.
const char* canonicalName(const char* charset) {
    return vq::asciiCaseEqual(charset, "EUC-KR") ? "KS_C_5601-1987" : charset;
}

// Starts the conversion library for one conversion and ends it again. An application's lock,
// which ending the library would release, is put back afterwards.
class ConversionSession {
  public:
    ConversionSession() {
        if (NLSMutex::fgImplementation != nullptr) {
            saved_ = *NLSMutex::fgImplementation;
            hadLock_ = true;
        }
        ready_ = NLS_EncInitialize(nullptr, nullptr) == 1 &&
                 NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_) == 1 &&
                 NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_) == 1 &&
                 NLS_RegisterStaticLibrary(_STATICLINK_VQSB_) == 1;
    }
    ~ConversionSession() {
        NLS_EncTerminate();
        if (hadLock_) NLSMutex::SetImplementation(&saved_);
    }
    ConversionSession(const ConversionSession&) = delete;
    ConversionSession& operator=(const ConversionSession&) = delete;
    bool ready() const { return ready_; }

  private:
    MutexImplementation saved_{};
    bool hadLock_ = false;
    bool ready_ = false;
};

char* convert(const char* text, bool toUtf8) {
    char* local = getLocalCharset();
    const bool identity = std::strcmp(local, kUtf8) == 0;
    std::string localName = canonicalName(local);
    std::free(local);
    if (identity) return vq::duplicate(text);

    const char* from = toUtf8 ? localName.c_str() : kUtf8;
    const char* to = toUtf8 ? kUtf8 : localName.c_str();
    ConversionSession session;
    if (!session.ready()) return vq::duplicate(text);
    char* converted = UnicodeString(text, from).toCString(to);
    char* result = vq::duplicate(converted != nullptr ? converted : text);
    delete[] converted;
    return result;
}

}  // namespace

extern "C" char* GetNormalizedLocaleName(void) {
    const char* name = std::setlocale(LC_CTYPE, "");
    return vq::duplicate(name != nullptr && *name != '\0' ? name : "C");
}

extern "C" char* GetCharsetFromLocale(char* locale) {
    std::string name = locale != nullptr ? locale : "C";
    std::string charset;
    for (;;) {
        if (lookUp(name, charset)) return vq::duplicate(charset.c_str());
        const std::size_t underscore = name.find('_');
        if (underscore == std::string::npos) return vq::duplicate(kDefaultCharset);
        name.erase(underscore);
    }
}

extern "C" char* getLocalCharset(void) {
    char* name = GetNormalizedLocaleName();
    if (isUtf8Name(nl_langinfo(CODESET))) {
        std::free(name);
        return vq::duplicate(kUtf8);
    }
    char* charset = GetCharsetFromLocale(name);
    std::free(name);
    return charset;
}

extern "C" char* localToUTF8(const char* text) {
    if (text == nullptr) return nullptr;
    if (*text == '\0') return vq::duplicate(text);
    return convert(text, true);
}

extern "C" char* UTF8ToLocal(const char* text) {
    if (text == nullptr) return nullptr;
    if (!hasHighBit(text)) return vq::duplicate(text);
    return convert(text, false);
}

extern "C" int hasHighBit(const char* text) {
    if (text == nullptr) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        if (*p >= 0x80) return 1;
    return 0;
}

extern "C" int isAsciiBuffer(const unsigned char* text) {
    return hasHighBit(reinterpret_cast<const char*>(text)) ? 0 : 1;
}
