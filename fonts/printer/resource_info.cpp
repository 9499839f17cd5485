// Reading the name and the CIDSystemInfo of CIDFont and CMap resource files: by lines for the
// download jobs, with the PostScript scanner for the font parser natives.
#include "printer/resource_info.h"

#include <functional>
#include <string>
#include <vector>

#include "base/ps_scanner.h"
#include "base/reader.h"
#include "ps_text.h"

namespace tessmer {
namespace {

bool blank(char c) {
    return static_cast<signed char>(c) <= 32;
}

// The text inside the first parentheses at or after start, nested parentheses kept; backslash
// escapes are not interpreted.
std::string ExtractPSString(const std::string& text, size_t start) {
    size_t open = text.find('(', start);
    if (open == std::string::npos) return {};
    std::string out;
    int depth = 1;
    for (size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) break;
        out += c;
    }
    return out;
}

// The blank-delimited token at or after start.
std::string ExtractPSToken(const std::string& text, size_t start) {
    size_t p = start;
    while (p < text.size() && blank(text[p])) ++p;
    size_t end = p;
    while (end < text.size() && !blank(text[end])) ++end;
    return p < text.size() ? text.substr(p, end - p) : std::string();
}

// The literal name at or after start, without its slash; empty when the next text is not one.
// The name ends where PostScript ends it, so that it stays one path element on the printer.
std::string ExtractPSName(const std::string& text, size_t start) {
    size_t p = start;
    while (p < text.size() && blank(text[p])) ++p;
    if (p >= text.size() || text[p] != '/') return {};
    size_t end = ++p;
    while (end < text.size() && !pstext::endsName(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(p, end - p);
}

bool startsWith(const std::string& text, const char* head) {
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

string toString(const std::string& s) {
    return string(static_cast<unsigned>(s.size()), s.data());
}

bool resourceInfo(file f, const char* key, string& registry, string& ordering, string& supplement,
                  string& name) {
    f.setreadpos(0);
    linereader lines(f);
    bool haveRegistry = false, haveOrdering = false, haveSupplement = false, haveName = false;
    const size_t keyLength = std::char_traits<char>::length(key);
    while (!lines.ateof()) {
        string read = lines.readline();
        string stripped = read.strip();
        std::string line = stripped.c_str();
        if (startsWith(line, "/Registry")) {
            registry = toString(ExtractPSString(line, 10));
            haveRegistry = true;
        } else if (startsWith(line, "/Ordering")) {
            ordering = toString(ExtractPSString(line, 10));
            haveOrdering = true;
        } else if (startsWith(line, "/Supplement")) {
            supplement = toString(ExtractPSToken(line, 12));
            haveSupplement = true;
        } else if (startsWith(line, key)) {
            name = toString(ExtractPSName(line, keyLength));
            haveName = true;
        }
        if (haveRegistry && haveOrdering && haveSupplement && haveName) return true;
    }
    return false;
}

// The token readers behind the keys; each throws its code when the token is not the one asked.
class PropsReader {
  public:
    explicit PropsReader(const filename& n) : scanner_(n) {}

    int next() { return kind_ = scanner_.getToken(token_); }
    int kind() const { return kind_; }
    bool isName(const char* text) const {
        return kind_ == PSScanner::kTokName && token_.text.equals(text);
    }
    string text() const { return token_.text.getstring(); }

    string ReadName() {
        if (next() != PSScanner::kTokSlash) throw 2;
        if (next() != PSScanner::kTokName) throw 1;
        return text();
    }
    string ReadString() {
        if (next() != PSScanner::kTokString) throw 4;
        return text();
    }
    int ReadInteger() {
        if (next() != PSScanner::kTokInteger) throw 3;
        return token_.integer;
    }

  private:
    PSScanner scanner_;
    PSScanner::psToken token_;
    int kind_ = 0;
};

// One key of a resource and how its value is read.
struct Key {
    const char* name;
    std::function<void(PropsReader&)> read;
    bool found = false;
};

// Reads keys until every one was found or the end; stopAt, when given, also ends the reading.
// True when every key was found.
bool readKeys(const filename& n, const char* stopAt, std::vector<Key> keys) {
    PropsReader r(n);
    size_t missing = keys.size();
    bool afterSlash = false;
    while (missing > 0 && r.next() != PSScanner::kTokEnd) {
        if (stopAt != nullptr && r.isName(stopAt)) break;
        if (r.kind() == PSScanner::kTokName && afterSlash) {
            for (Key& key : keys) {
                if (!r.isName(key.name)) continue;
                key.read(r);
                if (!key.found) --missing;
                key.found = true;
                break;
            }
        }
        afterSlash = r.kind() == PSScanner::kTokSlash;
    }
    return missing == 0;
}

}  // namespace

bool GetCMapInfo(file f, string& registry, string& ordering, string& supplement, string& name) {
    return resourceInfo(f, "/CMapName", registry, ordering, supplement, name);
}

bool GetCIDInfo(file f, string& registry, string& ordering, string& supplement, string& name) {
    return resourceInfo(f, "/CIDFontName", registry, ordering, supplement, name);
}

bool GetCIDProps(const filename& n, string& name, string& registry, string& ordering,
                 int& supplement, string& notice) {
    return readKeys(n, "StartData",
                    {{"CIDFontName", [&](PropsReader& r) { name = r.ReadName(); }},
                     {"Registry", [&](PropsReader& r) { registry = r.ReadString(); }},
                     {"Ordering", [&](PropsReader& r) { ordering = r.ReadString(); }},
                     {"Supplement", [&](PropsReader& r) { supplement = r.ReadInteger(); }},
                     {"Notice", [&](PropsReader& r) { notice = r.ReadString(); }}});
}

bool GetCMapProps(const filename& n, string& name, string& registry, string& ordering,
                  int& supplement, string& copyright) {
    bool all = readKeys(n, nullptr,
                        {{"CMapName", [&](PropsReader& r) { name = r.ReadName(); }},
                         {"Registry", [&](PropsReader& r) { registry = r.ReadString(); }},
                         {"Ordering", [&](PropsReader& r) { ordering = r.ReadString(); }},
                         {"Supplement", [&](PropsReader& r) { supplement = r.ReadInteger(); }}});
    std::string text;
    linereader lines(n);
    while (!lines.ateof()) {
        string line = lines.readline();
        if (!startsWith(line.c_str(), "%%Copyright:")) continue;
        string piece(line.c_str() + 12);
        string stripped = piece.strip();
        text += stripped.c_str();
        text += "\r\n";
    }
    copyright = toString(text);
    return all;
}

}  // namespace tessmer
