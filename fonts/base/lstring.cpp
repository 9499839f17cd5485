// lstring: shared length-counted byte strings.
#include "base/lstring.h"

#include <cstring>

namespace tessmer {
namespace {

// A relaxed increment is enough, because the caller already reaches rep through a live reference
// or through the static empty one.
LStringRep* retain(LStringRep* rep) {
    rep->count.fetch_add(1, std::memory_order_relaxed);
    return rep;
}

// The empty representation is never counted down, although retain counts it up, so it can never
// reach the deletes below.
void release(LStringRep* rep) {
    if (rep == lstring::emptyRep()) return;
    // The holder that takes the count from 1 to 0 frees both blocks; acquire-release ordering
    // makes the other threads' earlier use of the bytes finish first.
    if (rep->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete[] rep->data;
        delete rep;
    }
}

// The caller receives one reference. With n of 0, p is not read, so it may be null.
LStringRep* copyOf(const unsigned char* p, unsigned n) {
    if (n == 0) return retain(lstring::emptyRep());
    auto* data = new unsigned char[n];
    std::memcpy(data, p, n);
    try {
        return new LStringRep{{1}, n, data};
    } catch (...) {
        // The bytes have no owner yet when allocating the representation throws.
        delete[] data;
        throw;
    }
}

// The range [pos, pos + n) of a C text, cut at its end; empty when pos is at or beyond the end.
LStringRep* textRange(const char* s, unsigned pos, unsigned n) {
    if (s == nullptr) return retain(lstring::emptyRep());
    size_t len = std::strlen(s);
    // For "abcdef" with pos 4 and n 10, left is 2 and the copy holds "ef".
    if (pos >= len || n == 0) return retain(lstring::emptyRep());
    size_t left = len - pos;
    if (n > left) n = static_cast<unsigned>(left);
    return copyOf(reinterpret_cast<const unsigned char*>(s + pos), n);
}

}  // namespace

LStringRep* lstring::emptyRep() {
    static LStringRep* const kEmpty = new LStringRep{{1}, 0, nullptr};
    return kEmpty;
}

lstring::lstring() : rep_(retain(emptyRep())) {}

lstring::lstring(const lstring& s) : rep_(retain(s.rep_)) {}

lstring::lstring(const string& s)
    : rep_(copyOf(reinterpret_cast<const unsigned char*>(s.c_str()), s.length())) {}

lstring::lstring(const char* s, unsigned pos, unsigned n) : rep_(textRange(s, pos, n)) {}

lstring::lstring(unsigned n, const char* p)
    : rep_(p == nullptr ? retain(emptyRep())
                        : copyOf(reinterpret_cast<const unsigned char*>(p), n)) {}

lstring::~lstring() {
    release(rep_);
}

// Takes over the caller's reference to rep and gives up the one held before.
void lstring::install(LStringRep* rep) {
    LStringRep* old = rep_;
    rep_ = rep;
    release(old);
}

lstring& lstring::assign(const lstring& s, unsigned pos, unsigned n) {
    if (pos >= s.length() || n == 0) {
        install(retain(emptyRep()));
        return *this;
    }
    unsigned left = s.length() - pos;
    install(copyOf(s.rep_->data + pos, n > left ? left : n));  // made before the old one goes
    return *this;
}

lstring& lstring::assign(const char* s, unsigned pos, unsigned n) {
    install(textRange(s, pos, n));
    return *this;
}

lstring& lstring::assign(unsigned n, const unsigned char* p) {
    install(p == nullptr ? retain(emptyRep()) : copyOf(p, n));
    return *this;
}

// Bytes compare as signed chars and the first difference is returned as it is: 0xFF against 0x01
// gives -1 - 1 = -2. After an equal common part the longer side is greater.
int lstring::compare(const lstring& s, unsigned pos, unsigned n) const {
    unsigned rlen = 0;
    if (pos < s.length()) {
        unsigned left = s.length() - pos;
        rlen = n > left ? left : n;
    }
    unsigned own = length();
    if (own == 0 && rlen == 0) return 0;
    if (own == 0) return -1;
    if (rlen == 0) return 1;
    const unsigned char* range = s.rep_->data + pos;
    unsigned common = own < rlen ? own : rlen;
    for (unsigned i = 0; i < common; ++i) {
        auto a = static_cast<signed char>(rep_->data[i]);
        auto b = static_cast<signed char>(range[i]);
        if (a != b) return a - b;
    }
    return own == rlen ? 0 : own > rlen ? 1 : -1;
}

unsigned char& lstring::operator[](unsigned i) {
    if (i >= length()) throw rangecheck{i};
    return rep_->data[i];
}

unsigned char lstring::operator[](unsigned i) const {
    if (i >= length()) throw rangecheck{i};
    return rep_->data[i];
}

// Keeps the length, but string's counted constructor turns each NUL byte into 0x02.
string lstring::getstring() const {
    return string(length(), rep_->data);
}

// A null s equals the empty lstring; testing n first keeps memcmp away from null pointers.
bool lstring::equals(const char* s) const {
    size_t n = s == nullptr ? 0 : std::strlen(s);
    return n == length() && (n == 0 || std::memcmp(rep_->data, s, n) == 0);
}

}  // namespace tessmer
