// The font library's text type: a NUL-terminated byte string whose copies share one
// reference-counted representation, and SubString, a view of a range of one string that can be
// assigned to.
#ifndef TESSMER_BASE_STRING_H
#define TESSMER_BASE_STRING_H

#include <atomic>
#include <cstdint>

#include "base/object.h"

namespace tessmer {

class Regexp;
class string;

// The shared representation. Copies on several threads share it (the empty one is shared by the
// whole process), so the count is atomic; the text itself is never changed once made.
struct StringRef {
    std::atomic<unsigned> count;
    char* text;
};

// A range of a target string. Assigning a string to the view replaces that range of the target;
// a view without a target does nothing.
class SubString {
  public:
    SubString() = default;
    SubString(string* target, unsigned start, unsigned length)
        : target_(target), start_(start), length_(length) {}
    SubString(const SubString&) = default;
    SubString& operator=(const SubString&) = default;
    SubString& operator=(const string& s);

    string* target() const { return target_; }
    unsigned start() const { return start_; }
    unsigned length() const { return length_; }

  private:
    string* target_ = nullptr;
    unsigned start_ = 0;
    unsigned length_ = 0;
};

class string : public hashable {
  public:
    struct rangecheck {
        const char* text = "String range check error";
    };
    struct conversion {
        const char* text = "Unsupported radix";
    };
    enum StripType { leading = 0, trailing = 1, both = 2 };
    enum TabType { tabstops = 0, fixed = 1 };

    // Construction. A null text is the empty text; the counted forms take raw bytes, turning each
    // NUL among them into 0x02 so that the text keeps the given length.
    // NOLINTNEXTLINE(google-explicit-constructor): strings are made from C texts implicitly
    string(const char* s = nullptr);
    string(const char* s, unsigned pos, unsigned n = kRest);
    string(const string& s);
    string(const string& s, unsigned pos, unsigned n = kRest);
    string(char c, unsigned n);
    // NOLINTNEXTLINE(google-explicit-constructor): a view converts to the text it shows
    string(const SubString& sub);
    string(unsigned n, const char* bytes);
    string(unsigned n, const unsigned char* bytes);
    // The number's digits in radix 2, 8, 10 or 16 (a minus sign only in radix 10); another radix,
    // or a negative value that cannot be shown, raises conversion.
    string(long v, int radix, bool upper);
    ~string() override;

    string& operator=(const string& s) { return assign(s); }
    string& operator=(const char* s) { return assign(s); }
    string& assign(const string& s, unsigned pos = 0, unsigned n = kRest);
    string& assign(const char* s, unsigned pos = 0, unsigned n = kRest);
    string& assign(unsigned n, const char* bytes);
    string& assign(unsigned n, const unsigned char* bytes);
    string substr(unsigned pos, unsigned n = kRest) const { return string(*this, pos, n); }

    // Editing builds a new text and installs it; a shared representation is never changed.
    string& append(const string& s, unsigned pos = 0, unsigned n = kRest);
    string& append(const char* s, unsigned pos = 0, unsigned n = kRest);
    string& append(char c);
    string& prepend(const string& s, unsigned pos = 0, unsigned n = kRest);
    string& prepend(const char* s, unsigned pos = 0, unsigned n = kRest);
    string& insert(unsigned at, const string& s, unsigned pos = 0, unsigned n = kRest);
    string& remove(unsigned pos, unsigned n = kRest);
    string& replace(unsigned pos, unsigned len, const string& s, unsigned spos = 0,
                    unsigned slen = kRest);
    string& upcase();
    string& lowcase();

    // Access.
    unsigned length() const;
    const char* c_str() const { return ref_->text; }
    // The reference points into the shared representation; the library only reads through it.
    char& operator[](unsigned i);
    char operator[](unsigned i) const;
    SubString operator()(unsigned pos, unsigned n = kRest);
    SubString operator()(const Regexp& re, unsigned pos = 0);

    // Searches give notfound when nothing is found. The text searches, the character searches and
    // rfind follow the process-wide case switch (caseSensitive).
    unsigned find(const char* p, unsigned pos = 0) const;
    unsigned rfind(const char* p, unsigned pos = kRest) const;
    unsigned find(char c, unsigned pos = 0) const;
    unsigned rfind(char c, unsigned pos = kRest) const;
    bool contains(const char* p) const;
    unsigned find(const Regexp& re, unsigned* len, unsigned pos) const;
    unsigned find(const Regexp& re, unsigned pos = 0) const;
    unsigned find_first_of(const char* set, unsigned pos = 0) const;
    unsigned find_first_not_of(const char* set, unsigned pos = 0) const;
    // Searching from the end; pos is the lowest position considered.
    unsigned find_last_of(const char* set, unsigned pos = 0) const;
    unsigned find_last_not_of(const char* set, unsigned pos = 0) const;

    SubString strip(StripType t = both, char c = ' ') const;
    // Padded on the right with spaces to w characters; a longer text is not cut.
    string fit(unsigned w) const;
    string expand(TabType t = tabstops, unsigned n = 8) const;

    // Always case-sensitive: 0 for the same object, otherwise -1, 0 or 1 as strcmp orders.
    virtual int compare(const string& s) const;
    // This text against the range of s, byte by byte as signed chars.
    int compare(const string& s, unsigned pos, unsigned n = kRest) const;
    uint32_t crc32() const;
    uint32_t hash() const override { return crc32(); }

    // Switches every string search of the process between exact and case-blind matching.
    static void caseSensitive(bool on);
    static bool caseSensitive();
    // The process-wide empty representation, made once on first use and never released.
    static StringRef* emptyRef();

    // Whether two strings share one representation.
    bool shares(const string& s) const { return ref_ == s.ref_; }

  private:
    explicit string(StringRef* ref) : ref_(ref) {}
    void install(StringRef* ref);
    // Replaces [pos, pos + len) of this text by n bytes at src.
    void splice(unsigned pos, unsigned len, const char* src, unsigned n);
    string& insertRange(unsigned at, const string& s, unsigned pos, unsigned n);
    string& insertRange(unsigned at, const char* s, unsigned pos, unsigned n);

    StringRef* ref_;
};

string upcase(const string& s);
string lowcase(const string& s);
string operator+(const string& s, const char* p);

// The library's case-blind substring search (toupper of both sides): an empty text finds
// nothing, an empty pattern matches at the start. Namespaced so that it cannot clash with the C
// library's function of the same name.
const char* strcasestr(const char* text, const char* pattern);

}  // namespace tessmer

#endif
