// The length-grouped filter table and the deciding-entry walk over a name's ancestors.
#include "filter_table.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "memory.h"

namespace {

// Equal lengths are a precondition: only names of one group are ever compared. From the last
// character towards the first, a word at a time, since the names of a deep tree are long.
bool sameName(const char* a, const char* b, size_t length) {
    // `i` is the number of leading bytes still to compare. For length 11 the word loop covers
    // bytes 3 to 10, and the byte loop then covers 2 down to 0.
    size_t i = length;
    for (; i >= sizeof(uint64_t); i -= sizeof(uint64_t)) {
        uint64_t x;
        uint64_t y;
        // Copied rather than read through a cast pointer, because the address need not be aligned
        // for a 64-bit word.
        memcpy(&x, a + i - sizeof x, sizeof x);
        memcpy(&y, b + i - sizeof y, sizeof y);
        if (x != y) return false;
    }
    for (; i > 0; --i) {
        if (a[i - 1] != b[i - 1]) return false;
    }
    return true;
}

}  // namespace

FilterTable::~FilterTable() {
    clear();
    free(entries_);
}

void FilterTable::clear() {
    // Only the names are freed; the array and its capacity stay for later inserts.
    for (size_t i = 0; i < count_; ++i) free(entries_[i].name);
    count_ = 0;
}

// Finds the first position whose length is not above `length`, or count_ if all are longer. With
// lengths 9, 5, 5, 2, groupStart(5) is 1 and groupStart(4) is 3, so the group of length 5 is
// positions 1 and 2.
size_t FilterTable::groupStart(size_t length) const {
    size_t low = 0;
    size_t high = count_;
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (entries_[middle].length > length) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void FilterTable::insert(std::string_view name, char type) {
    if (count_ == capacity_) {
        capacity_ = capacity_ == 0 ? 32 : capacity_ * 2;
        entries_ = static_cast<Entry*>(xrealloc(entries_, capacity_ * sizeof *entries_));
    }
    size_t at = groupStart(name.size());
    // Entries from `at` on move up by one, so positions obtained before an insert may no longer
    // name the same entries.
    memmove(entries_ + at + 1, entries_ + at, (count_ - at) * sizeof *entries_);
    entries_[at] = Entry{xstrndup(name.data(), name.size()), name.size(), type};
    ++count_;
}

size_t FilterTable::find(std::string_view name) const {
    size_t begin = groupStart(name.size());
    // The group ends where the next shorter length would begin. An empty name has no shorter
    // length, and size() - 1 would wrap round, so its group runs to the end.
    size_t end = name.empty() ? count_ : groupStart(name.size() - 1);
    for (size_t pos = begin; pos < end; ++pos) {
        if (sameName(entries_[pos].name, name.data(), name.size())) return pos;
    }
    return kNotFound;
}

FilterTable::Decision FilterTable::decide(std::string_view name) const {
    Decision decision;
    decision.pos = find(name);
    decision.own = decision.found();
    std::string_view current = name;
    // "/usr/lib/x" tries itself, then "/usr/lib", "/usr" and "/". A relative "a/b" tries "a" and
    // stops, never reaching "/".
    while (!decision.found()) {
        size_t slash = current.rfind('/');
        // "/" would be cut to itself again, so the loop has to end there.
        if (slash == std::string_view::npos || current == "/") break;
        current = slash == 0 ? std::string_view("/") : current.substr(0, slash);
        decision.pos = find(current);
    }
    return decision;
}

void FilterTable::moveToFront(size_t pos) {
    // Swapping inside one length group keeps the descending order that groupStart searches by.
    size_t front = groupStart(entries_[pos].length);
    Entry moved = entries_[pos];
    entries_[pos] = entries_[front];
    entries_[front] = moved;
}
