// VqString: reference-counted byte string.
// Lengths are clamped with strnlen so that a buffer without a NUL is never over-read.
#include "setupkit/vq_string.h"

#include <cstring>

namespace {

// Stops at the first NUL or after n bytes, whichever comes first: "abc" gives 3 for n = 10 and 2
// for n = 2. Null text or a non-positive n counts as empty.
long clampedLength(const char* s, long n) {
    if (s == nullptr || n <= 0) return 0;
    return static_cast<long>(strnlen(s, static_cast<size_t>(n)));
}

// A new representation holding a followed by b (both already clamped), count 1.
VqStringRep* makeRep(const char* a, long na, const char* b, long nb) {
    VqStringRep* rep = new VqStringRep;
    rep->data = new char[na + nb + 1];
    if (na > 0) memcpy(rep->data, a, static_cast<size_t>(na));
    if (nb > 0) memcpy(rep->data + na, b, static_cast<size_t>(nb));
    rep->data[na + nb] = '\0';
    // The size includes the NUL, so the length is always taken as size - 1: "ab" and "c" give size
    // 4 and length 3.
    rep->size = static_cast<int>(na + nb + 1);
    rep->refCount = 1;
    return rep;
}

}  // namespace

// The empty string has no representation at all: rep and text are null and len is 0, so data()
// returns null, not "".
VqString::VqString() : rep(nullptr), text(nullptr), len(0) {}

VqString::VqString(const char* s) : rep(nullptr), text(nullptr), len(0) {
    if (s != nullptr) init(s, static_cast<int>(strlen(s)));
}

VqString::VqString(const char* s, int n) : rep(nullptr), text(nullptr), len(0) {
    init(s, n);
}

VqString::VqString(const char* a, long na, const char* b, long nb)
    : rep(nullptr), text(nullptr), len(0) {
    na = clampedLength(a, na);
    nb = clampedLength(b, nb);
    if (na + nb == 0) return;
    rep = makeRep(a, na, b, nb);
    text = rep->data;
    len = rep->size - 1;
}

VqString::VqString(const VqString& other) : rep(nullptr), text(nullptr), len(0) {
    assign(other);
}

VqString::~VqString() {
    clear();
}

const char* VqString::data() const {
    return text;
}

long VqString::length() const {
    return len;
}

void VqString::init(const char* s, int n) {
    long m = clampedLength(s, n);
    // Built before the old representation goes, so s may point into this string's own text.
    VqStringRep* fresh = m > 0 ? makeRep(s, m, nullptr, 0) : nullptr;
    clear();
    if (fresh == nullptr) return;
    rep = fresh;
    text = rep->data;
    len = rep->size - 1;
}

// Shares the other's representation instead of copying bytes. An empty source changes nothing
// here, which is why operator= clears first.
void VqString::assign(const VqString& other) {
    if (other.rep == nullptr) return;
    // Counted up before the old one is released, so a representation that both strings already
    // share cannot drop to zero in between.
    other.rep->refCount++;
    VqStringRep* old = rep;
    rep = other.rep;
    text = rep->data;
    len = rep->size - 1;
    if (old != nullptr && --old->refCount <= 0) {
        delete[] old->data;
        delete old;
    }
}

// Gives up this string's share; the bytes are freed only with the last one.
void VqString::clear() {
    if (rep != nullptr && --rep->refCount <= 0) {
        delete[] rep->data;
        delete rep;
    }
    rep = nullptr;
    text = nullptr;
    len = 0;
}

VqString& VqString::operator=(const char* s) {
    if (s != nullptr && s == text) return *this;
    if (s == nullptr) {
        clear();
        return *this;
    }
    init(s, static_cast<int>(strlen(s)));
    return *this;
}

VqString& VqString::operator=(const VqString& other) {
    // Without this check, clear() would drop the text before assign() could share it.
    if (&other == this) return *this;
    clear();
    assign(other);
    return *this;
}

int VqString::operator==(const char* s) const {
    if (s == nullptr) return len == 0;
    size_t n = strlen(s);
    if (n != static_cast<size_t>(len)) return 0;
    // An empty string has a null text, so memcmp must not be reached for n == 0.
    return n == 0 || memcmp(text, s, n) == 0;
}

int VqString::operator==(const VqString& other) const {
    // An empty other passes null here, which the overload above treats as equal to length 0.
    return *this == other.data();
}

VqString operator+(const VqString& a, const VqString& b) {
    return VqString(a.data(), a.length(), b.data(), b.length());
}

VqString operator+(const VqString& a, const char* s) {
    return VqString(a.data(), a.length(), s, s != nullptr ? static_cast<long>(strlen(s)) : 0);
}

VqString operator+(const char* s, const VqString& a) {
    return VqString(s, s != nullptr ? static_cast<long>(strlen(s)) : 0, a.data(), a.length());
}
