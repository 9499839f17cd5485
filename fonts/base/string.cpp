// string: representation sharing, construction and assignment, number formatting, comparison and
// hashing. Editing and searching live in string_edit.cpp and string_search.cpp.
#include <climits>
#include <cstring>
#include <new>

#include "base/crc32.h"
#include "string_rep.h"

namespace tessmer {
namespace strrep {

// Implements a string as a pointer to a counted, NUL-terminated text that copies share.
// Constructors and assignments clip their range, then either retain an existing representation or
// make a new one, and install swaps it in and releases the old. Length is not stored but measured
// up to the NUL, so no text may contain one. Empty results here usually share emptyRef, but an
// empty text can also have its own representation, so emptiness is tested by length and not by
// pointer.
StringRef* make(unsigned len) {
    char* text = new char[static_cast<size_t>(len) + 1];
    text[len] = '\0';
    try {
        return new StringRef{{1}, text};
    } catch (...) {
        // The text is not yet owned by a StringRef, so it must be freed here if that allocation
        // fails.
        delete[] text;
        throw;
    }
}

StringRef* copy(const char* p, unsigned n) {
    StringRef* ref = make(n);
    if (n != 0) std::memcpy(ref->text, p, n);
    return ref;
}

void release(StringRef* ref) {
    // The empty text lives in a static array that delete[] must not touch, so it is recognized by
    // address before its count matters.
    if (ref == string::emptyRef()) return;
    // fetch_sub returns the previous count, so 1 means this was the last owner. The
    // acquire-release order makes other owners' earlier accesses complete before the delete.
    if (ref->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete[] ref->text;
        delete ref;
    }
}

unsigned lengthOf(const char* s) {
    if (s == nullptr) return 0;
    size_t n = std::strlen(s);
    if (n >= kRest) throw string::rangecheck{};
    return static_cast<unsigned>(n);
}

}  // namespace strrep

namespace {

// Raw bytes as a text: each NUL becomes 0x02 so that the text keeps its length.
StringRef* rawBytes(unsigned n, const char* bytes) {
    if (bytes == nullptr || n == 0) return strrep::retain(string::emptyRef());
    StringRef* ref = strrep::make(n);
    // The bytes 'A', 0, 'B' become 'A', 2, 'B' and keep length 3; a kept zero would cut the text
    // to "A".
    for (unsigned i = 0; i < n; ++i) ref->text[i] = bytes[i] == '\0' ? '\x02' : bytes[i];
    return ref;
}

StringRef* rangeOf(const char* s, unsigned pos, unsigned n) {
    // Null counts as length 0, so it gives an empty string at pos 0 and raises rangecheck at any
    // later pos.
    unsigned len = strrep::lengthOf(s);
    n = strrep::validate(len, pos, n);
    if (n == 0) return strrep::retain(string::emptyRef());
    return strrep::copy(s + pos, n);
}

}  // namespace

StringRef* string::emptyRef() {
    // Made once, thread-safely, and never released: every empty string of the process shares it.
    static StringRef* const kEmpty = [] {
        static char text[1] = {'\0'};
        return new StringRef{{1}, text};
    }();
    return kEmpty;
}

string::string(const char* s) : ref_(rangeOf(s, 0, kRest)) {}

string::string(const char* s, unsigned pos, unsigned n) : ref_(rangeOf(s, pos, n)) {}

string::string(const string& s) : hashable(), ref_(strrep::retain(s.ref_)) {}

string::string(const string& s, unsigned pos, unsigned n) : ref_(nullptr) {
    unsigned len = s.length();
    n = strrep::validate(len, pos, n);
    // The whole text is shared by raising its count; a proper part needs its own copy because a
    // representation has no start offset.
    if (pos == 0 && n == len)
        ref_ = strrep::retain(s.ref_);
    else
        ref_ = n == 0 ? strrep::retain(emptyRef()) : strrep::copy(s.ref_->text + pos, n);
}

string::string(char c, unsigned n) : ref_(nullptr) {
    // A run of NULs would measure as length 0 anyway, so it takes the shared empty text.
    if (n == 0 || c == '\0') {
        ref_ = strrep::retain(emptyRef());
        return;
    }
    ref_ = strrep::make(n);
    std::memset(ref_->text, c, n);
}

string::string(const SubString& sub) : ref_(nullptr) {
    if (sub.target() == nullptr) {
        ref_ = strrep::retain(emptyRef());
        return;
    }
    const string& t = *sub.target();
    // The view's range is checked again because its target may have become shorter since the view
    // was made.
    unsigned n = strrep::validate(t.length(), sub.start(), sub.length());
    ref_ = n == 0 ? strrep::retain(emptyRef()) : strrep::copy(t.ref_->text + sub.start(), n);
}

string::string(unsigned n, const char* bytes) : ref_(rawBytes(n, bytes)) {}

string::string(unsigned n, const unsigned char* bytes)
    : ref_(rawBytes(n, reinterpret_cast<const char*>(bytes))) {}

string::string(long v, int radix, bool upper) : ref_(nullptr) {
    if (radix != 2 && radix != 8 && radix != 10 && radix != 16) throw conversion{};
    bool negative = false;
    // LONG_MIN has no positive counterpart, so it is left negative and the next test rejects it.
    // Negative values in the other radixes are rejected there too.
    if (radix == 10 && v < 0 && v != LONG_MIN) {
        negative = true;
        v = -v;
    }
    if (v < 0) throw conversion{};
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[72];
    unsigned n = 0;
    // Digits come out lowest first, and the do loop gives zero its one digit. For -42 the buffer
    // holds "24-", which the final loop reverses.
    do {
        text[n++] = digits[v % radix];
        v /= radix;
    } while (v != 0);
    if (negative) text[n++] = '-';
    ref_ = strrep::make(n);
    for (unsigned i = 0; i < n; ++i) ref_->text[i] = text[n - 1 - i];
}

string::~string() {
    strrep::release(ref_);
}

// Takes over a count the caller already holds, so a shared text must be retained before it is
// passed in.
void string::install(StringRef* ref) {
    StringRef* old = ref_;
    ref_ = ref;
    strrep::release(old);
}

unsigned string::length() const {
    return static_cast<unsigned>(std::strlen(ref_->text));
}

string& string::assign(const string& s, unsigned pos, unsigned n) {
    if (&s == this && pos == 0 && n == kRest) return *this;
    unsigned len = s.length();
    n = strrep::validate(len, pos, n);
    bool whole = pos == 0 && n == len;
    unsigned own = length();
    // Equal text needs no new copy. If all of s is meant, its representation is adopted so that
    // two equal texts become one.
    if (own != 0 && own == n && std::memcmp(ref_->text, s.ref_->text + pos, n) == 0) {
        if (whole && ref_ != s.ref_) install(strrep::retain(s.ref_));
        return *this;
    }
    if (whole)
        install(strrep::retain(s.ref_));
    else
        install(n == 0 ? strrep::retain(emptyRef()) : strrep::copy(s.ref_->text + pos, n));
    return *this;
}

string& string::assign(const char* s, unsigned pos, unsigned n) {
    if (s == nullptr) {
        install(strrep::retain(emptyRef()));
        return *this;
    }
    unsigned len = strrep::lengthOf(s);
    n = strrep::validate(len, pos, n);
    unsigned own = length();
    if (own != 0 && own == n && std::memcmp(ref_->text, s + pos, n) == 0) return *this;
    // The copy is finished before install releases the old text, so s may point into this string.
    install(n == 0 ? strrep::retain(emptyRef()) : strrep::copy(s + pos, n));
    return *this;
}

string& string::assign(unsigned n, const char* bytes) {
    install(rawBytes(n, bytes));
    return *this;
}

string& string::assign(unsigned n, const unsigned char* bytes) {
    install(rawBytes(n, reinterpret_cast<const char*>(bytes)));
    return *this;
}

char& string::operator[](unsigned i) {
    if (i >= length()) throw rangecheck{};
    return ref_->text[i];
}

char string::operator[](unsigned i) const {
    if (i >= length()) throw rangecheck{};
    return ref_->text[i];
}

SubString string::operator()(unsigned pos, unsigned n) {
    n = strrep::validate(length(), pos, n);
    return SubString(this, pos, n);
}

int string::compare(const string& s) const {
    if (&s == this) return 0;
    int c = std::strcmp(ref_->text, s.ref_->text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int string::compare(const string& s, unsigned pos, unsigned n) const {
    n = strrep::validate(s.length(), pos, n);
    const char* own = ref_->text;
    const char* other = s.ref_->text + pos;
    unsigned i = 0;
    for (; i < n; ++i) {
        auto a = static_cast<signed char>(own[i]);
        auto b = static_cast<signed char>(other[i]);
        if (a != b) return a < b ? -1 : 1;
        // own[i] equals a byte of s's range, which is never NUL: own's text goes on.
    }
    // The range is used up with all bytes equal, so a longer own text sorts after it: "abc"
    // against the range "ab" gives 1.
    return own[i] != '\0' ? 1 : 0;
}

uint32_t string::crc32() const {
    return tessmer::crc32(ref_->text, length());
}

SubString& SubString::operator=(const string& s) {
    // A view without a target ignores the assignment.
    if (target_ != nullptr) target_->replace(start_, length_, s);
    return *this;
}

string operator+(const string& s, const char* p) {
    string r(s);
    // r shares s's text until append installs a new one, so s is unchanged.
    r.append(p);
    return r;
}

}  // namespace tessmer
