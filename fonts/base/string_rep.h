// Representation helpers shared by the string sources: making, sharing and releasing a text, and
// the range validation every (text, start, count) triple goes through.
#ifndef TESSMER_BASE_STRING_REP_H
#define TESSMER_BASE_STRING_REP_H

#include <cstring>

#include "base/string.h"

namespace tessmer {
namespace strrep {

// A new representation of len bytes (plus the NUL), count 1; the caller fills the bytes.
StringRef* make(unsigned len);
// A new representation holding a copy of n bytes (which hold no NUL).
StringRef* copy(const char* p, unsigned n);

inline StringRef* retain(StringRef* ref) {
    ref->count.fetch_add(1, std::memory_order_relaxed);
    return ref;
}

// The empty representation is shared by the whole process and is never released.
void release(StringRef* ref);

// Length of a C text, null counting as empty; a text too long for 32-bit positions is refused.
unsigned lengthOf(const char* s);

// Checks pos against the text length (beyond it raises string::rangecheck) and cuts n to the rest.
inline unsigned validate(unsigned textLength, unsigned pos, unsigned n) {
    if (pos > textLength) throw string::rangecheck{};
    unsigned left = textLength - pos;
    return n > left ? left : n;
}

}  // namespace strrep
}  // namespace tessmer

#endif
