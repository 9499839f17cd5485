// string editing: append, prepend, insert, remove, replace, case conversion, tab expansion,
// padding and stripping. Each edit builds the complete new text before it lets the old one go, so
// a string may be edited with a range of itself.
#include <cctype>
#include <cstring>
#include <vector>

#include "string_rep.h"

namespace tessmer {

// Edits strings by building a fresh text and installing it, so other strings sharing the old
// representation keep their contents. Insertions, removals and replacements clip their ranges
// first and then meet in splice, which copies the head, the new bytes and the tail. Edits that
// would change nothing generally return early and keep the shared text. expand, fit and strip
// leave the string itself alone and return a new string or a view.
void string::splice(unsigned pos, unsigned len, const char* src, unsigned n) {
    unsigned own = length();
    // Callers guarantee pos + len <= own, so the subtraction cannot wrap, and size_t leaves room
    // for the sum. Replacing 2 bytes at 1 in "abcdef" by "XYZ" gives 6 - 2 + 3 = 7.
    size_t total = static_cast<size_t>(own) - len + n;
    if (total >= kRest) throw rangecheck{};
    StringRef* ref = strrep::make(static_cast<unsigned>(total));
    std::memcpy(ref->text, ref_->text, pos);
    if (n != 0) std::memcpy(ref->text + pos, src, n);
    std::memcpy(ref->text + pos + n, ref_->text + pos + len, own - pos - len);
    // This must come last: src may lie in the old text, which install can free.
    install(ref);
}

string& string::insertRange(unsigned at, const string& s, unsigned pos, unsigned n) {
    unsigned len = s.length();
    n = strrep::validate(len, pos, n);
    if (n == 0) return *this;
    // Inserting a whole string into an empty one can share its text instead of copying it.
    if (length() == 0 && pos == 0 && n == len) {
        install(strrep::retain(s.ref_));
        return *this;
    }
    splice(at, 0, s.ref_->text + pos, n);
    return *this;
}

string& string::insertRange(unsigned at, const char* s, unsigned pos, unsigned n) {
    n = strrep::validate(strrep::lengthOf(s), pos, n);
    if (n == 0) return *this;
    splice(at, 0, s + pos, n);
    return *this;
}

string& string::append(const string& s, unsigned pos, unsigned n) {
    return insertRange(length(), s, pos, n);
}

string& string::append(const char* s, unsigned pos, unsigned n) {
    return insertRange(length(), s, pos, n);
}

string& string::append(char c) {
    if (c == '\0') return *this;  // a NUL would end the text where it stands
    splice(length(), 0, &c, 1);
    return *this;
}

string& string::prepend(const string& s, unsigned pos, unsigned n) {
    return insertRange(0, s, pos, n);
}

string& string::prepend(const char* s, unsigned pos, unsigned n) {
    return insertRange(0, s, pos, n);
}

string& string::insert(unsigned at, const string& s, unsigned pos, unsigned n) {
    if (at > length()) throw rangecheck{};
    return insertRange(at, s, pos, n);
}

string& string::remove(unsigned pos, unsigned n) {
    n = strrep::validate(length(), pos, n);
    // With nothing to insert, splice never reads the null source.
    if (n != 0) splice(pos, n, nullptr, 0);
    return *this;
}

string& string::replace(unsigned pos, unsigned len, const string& s, unsigned spos, unsigned slen) {
    len = strrep::validate(length(), pos, len);
    slen = strrep::validate(s.length(), spos, slen);
    // Both ranges are already clipped, so an empty replacement is a plain removal and an empty
    // target range a plain insertion.
    if (slen == 0) return remove(pos, len);
    if (len == 0) return insert(pos, s, spos, slen);
    if (len == slen && std::memcmp(ref_->text + pos, s.ref_->text + spos, len) == 0) return *this;
    string source(s);  // keeps s's text alive when s is this string
    splice(pos, len, source.ref_->text + spos, slen);
    return *this;
}

namespace {

// The text converted byte by byte, or null when nothing changes.
StringRef* converted(const char* text, unsigned n, int (*convert)(int)) {
    unsigned i = 0;
    // The cast to unsigned char is required: toupper and tolower are undefined for negative values
    // other than EOF.
    while (i < n &&
           convert(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(text[i]))
        ++i;
    if (i == n) return nullptr;
    StringRef* ref = strrep::copy(text, n);
    // Bytes before i are known to stay the same, so conversion resumes at the first one that
    // changes.
    for (; i < n; ++i)
        ref->text[i] = static_cast<char>(convert(static_cast<unsigned char>(text[i])));
    return ref;
}

}  // namespace

string& string::upcase() {
    // Null means the text is already in upper case, and the shared representation stays in place.
    if (StringRef* ref = converted(ref_->text, length(), ::toupper)) install(ref);
    return *this;
}

string& string::lowcase() {
    if (StringRef* ref = converted(ref_->text, length(), ::tolower)) install(ref);
    return *this;
}

string upcase(const string& s) {
    string r(s);
    return r.upcase();
}

string lowcase(const string& s) {
    string r(s);
    return r.lowcase();
}

string string::fit(unsigned w) const {
    unsigned n = length();
    // A text already as wide as w is returned whole; nothing is cut off.
    if (n >= w) return *this;
    string r(*this);
    string pad(' ', w - n);
    r.append(pad);
    return r;
}

string string::expand(TabType t, unsigned n) const {
    std::vector<char> out;
    unsigned column = 0;
    for (const char* p = ref_->text; *p != '\0'; ++p) {
        if (*p == '\b') {
            if (column > 0) {
                // column and the size of out move together, so a backspace takes one byte off
                // both. After an expanded tab it removes a single space.
                --column;
                if (!out.empty()) out.pop_back();
            }
        } else if (*p == '\t') {
            // A zero width or another tab type drops the tab, which also keeps n out of the modulo
            // below when it is 0.
            if (n == 0 || (t != tabstops && t != fixed)) continue;
            // With tab stops every 8, a tab at column 2 adds 6 spaces and one at column 8 adds a
            // full 8; fixed adds n wherever it stands.
            unsigned spaces = t == fixed ? n : n - column % n;
            out.insert(out.end(), spaces, ' ');
            column += spaces;
        } else {
            out.push_back(*p);
            ++column;
        }
    }
    out.push_back('\0');
    return string(out.data());
}

SubString string::strip(StripType t, char c) const {
    unsigned start = 0;
    unsigned end = length();
    if (t == trailing || t == both)
        while (end > 0 && ref_->text[end - 1] == c) --end;
    // The trailing end is settled first, and start < end stops a text made up of c at an empty
    // view. Stripping '-' from both ends of "--a-" gives end 3 and start 2, so the view covers one
    // byte.
    if (t == leading || t == both)
        while (start < end && ref_->text[start] == c) ++start;
    // A view of a const string: the library only reads through it.
    return SubString(const_cast<string*>(this), start, end - start);
}

}  // namespace tessmer
