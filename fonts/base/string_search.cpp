// string searches and the process-wide case switch. The switch selects one of two tables of
// matching functions at once, so a search never sees half of a switch.
#include <strings.h>
#include <cctype>
#include <cstring>

#include "base/regexp.h"
#include "string_rep.h"

namespace tessmer {

// Searches texts for substrings, characters, regular expressions and members of byte sets.
// Substring and character searches take their comparison functions from a table reached through
// one atomic pointer, which caseSensitive(bool) redirects for the whole process. Regular
// expression and set searches do not consult that table. Positions returned count from the start
// of the whole text, and kNotFound stands for no hit.
const char* strcasestr(const char* text, const char* pattern) {
    if (*text == '\0') return nullptr;
    if (*pattern == '\0') return text;
    for (; *text != '\0'; ++text) {
        const char* t = text;
        const char* p = pattern;
        while (*p != '\0' && *t != '\0' &&
               std::toupper(static_cast<unsigned char>(*t)) ==
                   std::toupper(static_cast<unsigned char>(*p))) {
            ++t;
            ++p;
        }
        if (*p == '\0') return text;
        // The text ran out before the pattern did, and later starts have even less text left, so
        // the search can stop.
        if (*t == '\0') return nullptr;
    }
    return nullptr;
}

namespace {

// The members of one table must agree on what is equal: rfind uses equal on the first byte to
// decide whether block is worth calling.
struct CaseSlots {
    const char* (*search)(const char* text, const char* pattern);
    bool (*equal)(char a, char b);
    int (*block)(const char* a, const char* b, size_t n);
};

const char* exactSearch(const char* text, const char* pattern) {
    return std::strstr(text, pattern);
}
bool exactEqual(char a, char b) {
    return a == b;
}
int exactBlock(const char* a, const char* b, size_t n) {
    return std::memcmp(a, b, n);
}

bool blindEqual(char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
}
int blindBlock(const char* a, const char* b, size_t n) {
    return ::strncasecmp(a, b, n);
}

constexpr CaseSlots kExactSlots{exactSearch, exactEqual, exactBlock};
constexpr CaseSlots kBlindSlots{tessmer::strcasestr, blindEqual, blindBlock};

std::atomic<const CaseSlots*> slots{&kExactSlots};

const CaseSlots& current() {
    // Relaxed order is enough because the tables are constants and the pointer publishes no other
    // data. A search should call this once and keep the reference, so that a switch during its
    // loop does not mix tables.
    return *slots.load(std::memory_order_relaxed);
}

bool inSet(const char* set, char c) {
    // strchr also finds the terminating NUL, so c must not be NUL; callers pass bytes from before
    // the end of the text.
    return std::strchr(set, c) != nullptr;
}

}  // namespace

void string::caseSensitive(bool on) {
    slots.store(on ? &kExactSlots : &kBlindSlots);
}

bool string::caseSensitive() {
    return slots.load(std::memory_order_relaxed) == &kExactSlots;
}

unsigned string::find(const char* p, unsigned pos) const {
    // At or past the end nothing is found, not even an empty p.
    if (p == nullptr || pos >= length()) return kNotFound;
    const char* hit = current().search(ref_->text + pos, p);
    return hit == nullptr ? kNotFound : static_cast<unsigned>(hit - ref_->text);
}

unsigned string::rfind(const char* p, unsigned pos) const {
    if (p == nullptr) return kNotFound;
    unsigned len = length();
    // pos is an exclusive end here: the whole match must lie before it. Searching "abcabc" for
    // "abc" with pos 5 gives 0, because the match at 3 would end at 6.
    unsigned end = pos > len ? len : pos;
    unsigned plen = strrep::lengthOf(p);
    // An empty p is found at the end of the searched part.
    if (plen == 0) return end;
    if (plen > end) return kNotFound;
    const CaseSlots& cs = current();
    // The test reads start before lowering it, so the body runs from end - plen down to 0 and the
    // unsigned counter does not wrap inside it.
    for (unsigned start = end - plen + 1; start-- > 0;) {
        if (cs.equal(ref_->text[start], p[0]) && cs.block(ref_->text + start, p, plen) == 0)
            return start;
    }
    return kNotFound;
}

unsigned string::find(char c, unsigned pos) const {
    unsigned len = length();
    const CaseSlots& cs = current();
    for (unsigned i = pos; i < len; ++i)
        if (cs.equal(ref_->text[i], c)) return i;
    return kNotFound;
}

unsigned string::rfind(char c, unsigned pos) const {
    unsigned len = length();
    unsigned end = pos > len ? len : pos;
    const CaseSlots& cs = current();
    for (unsigned i = end; i-- > 0;)
        if (cs.equal(ref_->text[i], c)) return i;
    return kNotFound;
}

bool string::contains(const char* p) const {
    return p != nullptr && current().search(ref_->text, p) != nullptr;
}

unsigned string::find(const Regexp& re, unsigned* len, unsigned pos) const {
    if (pos >= length()) return kNotFound;
    unsigned start = 0;
    unsigned n = 0;
    // The expression sees the text from pos as a complete one, so '^' matches at pos even in the
    // middle of the string.
    if (!re.find(ref_->text + pos, start, n)) return kNotFound;
    // The length is written just on a hit, and the two-argument overload passes null to leave it
    // out.
    if (len != nullptr) *len = n;
    return pos + start;
}

unsigned string::find(const Regexp& re, unsigned pos) const {
    return find(re, nullptr, pos);
}

SubString string::operator()(const Regexp& re, unsigned pos) {
    // Unlike find, which returns kNotFound, a start at or past the end raises rangecheck, so an
    // empty string raises it for any pos.
    if (pos >= length()) throw rangecheck{};
    unsigned n = 0;
    unsigned start = find(re, &n, pos);
    if (start == kNotFound) return SubString(this, 0, 0);
    return SubString(this, start, n);
}

unsigned string::find_first_of(const char* set, unsigned pos) const {
    unsigned len = length();
    if (set == nullptr || pos >= len) return kNotFound;
    for (unsigned i = pos; i < len; ++i)
        if (inSet(set, ref_->text[i])) return i;
    return kNotFound;
}

unsigned string::find_first_not_of(const char* set, unsigned pos) const {
    unsigned len = length();
    if (set == nullptr || pos >= len) return kNotFound;
    // An empty set contains no byte, so the result is then pos itself.
    for (unsigned i = pos; i < len; ++i)
        if (!inSet(set, ref_->text[i])) return i;
    return kNotFound;
}

unsigned string::find_last_of(const char* set, unsigned pos) const {
    unsigned len = length();
    if (set == nullptr || pos >= len) return kNotFound;
    // pos is the lower bound here, not the end as in rfind: the scan runs from the last byte down
    // to pos. For "a/b/c" and "/", pos 2 gives 3 and pos 4 finds nothing.
    for (unsigned i = len; i-- > pos;)
        if (inSet(set, ref_->text[i])) return i;
    return kNotFound;
}

unsigned string::find_last_not_of(const char* set, unsigned pos) const {
    unsigned len = length();
    if (set == nullptr || pos >= len) return kNotFound;
    for (unsigned i = len; i-- > pos;)
        if (!inSet(set, ref_->text[i])) return i;
    return kNotFound;
}

}  // namespace tessmer
