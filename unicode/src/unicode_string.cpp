// UnicodeString: representation, growth, comparison, search, editing, case mapping and access.
// Conversion to and from character sets lives in unicode_string_conversion.cpp.
#include "vquni/unicode_string.h"

#include <cstring>
#include <new>
#include <ostream>

#include "vquni/unicode.h"
#include "vquni/unicode_locale.h"

namespace {

// What getUniChars returns for a string that has no buffer yet, so that callers still get a
// zero-terminated array. It is shared and must not be written.
const unsigned short kNoUnits[1] = {0};

// Clamps a start into 0..total and a count into the units that remain after it.
void clampRange(int32_t total, int32_t& start, int32_t& count) {
    // The start is settled first, so total - start cannot be negative, and comparing count with it
    // avoids the overflow of start + count. With total 10, start 8 and count INT32_MAX, the count
    // becomes 2.
    if (start < 0) start = 0;
    if (start > total) start = total;
    if (count < 0) count = 0;
    if (count > total - start) count = total - start;
}

// Clamps a start and a limit into 0..total; the units between them (none when the limit comes
// first).
int32_t clampBetween(int32_t total, int32_t& start, int32_t limit) {
    // Hands back the clamped start through the reference and the length as the result. With total
    // 10, start 7 and limit 3 the length is 0.
    if (start < 0) start = 0;
    if (start > total) start = total;
    if (limit < 0) limit = 0;
    if (limit > total) limit = total;
    return limit > start ? limit - start : 0;
}

bool unitsEqual(const unsigned short* a, const unsigned short* b, int32_t count) {
    // The early answer for no units matters: an empty string may have a null buffer, which memcmp
    // must not be given. The byte comparison serves for equality only, as its order would depend
    // on the machine's byte order.
    return count <= 0 ||
           std::memcmp(a, b, static_cast<size_t>(count) * sizeof(unsigned short)) == 0;
}

// A needle prepared for the two-way search: the text is scanned once, left to right, with
// shifts that never undo a comparison, so a search costs the text's length plus the needle's
// whatever their content (a plain scan costs their product on texts such as "aaa...ab").
class UnitSearch {
  public:
    // Keeps a pointer to the needle, not a copy, so the needle must stay unchanged while the
    // search is in use. Lengths 0 and 1 need no preparation because find treats them directly.
    UnitSearch(const unsigned short* needle, int32_t length) : needle_(needle), length_(length) {
        if (length_ < 2) return;
        int32_t period = 0, periodReversed = 0;
        const int32_t split = maximalSuffix(false, period);
        const int32_t splitReversed = maximalSuffix(true, periodReversed);
        // The later of the two maximal suffixes gives a critical factorization.
        split_ = split > splitReversed ? split : splitReversed;
        period_ = split > splitReversed ? period : periodReversed;
        // The suffix from split_ on repeats with period_. If the units before the split fit that
        // rhythm too, the whole needle is periodic. The period is no longer than the suffix, so
        // the comparison stays inside the needle. For "abab" the split is 1 and the period 2, and
        // 'a' equals the unit two places on.
        periodic_ = unitsEqual(needle_, needle_ + period_, split_);
        if (!periodic_) {
            // Without a common period, a full right half followed by a mismatch on the left allows
            // a shift of one more than the longer half. "abc" splits at 2, so the shift is 3.
            const int32_t longer = split_ > length_ - split_ ? split_ : length_ - split_;
            period_ = longer + 1;
        }
    }

    // The offset of the first occurrence in text[0, count), or -1.
    int32_t find(const unsigned short* text, int32_t count) const {
        // Comes before the length check so that an empty needle is found at 0 even in empty text.
        if (length_ == 0) return 0;
        if (count < length_) return -1;
        if (length_ == 1) {
            for (int32_t at = 0; at < count; ++at)
                if (text[at] == needle_[0]) return at;
            return -1;
        }
        return periodic_ ? findPeriodic(text, count) : findAperiodic(text, count);
    }

  private:
    // Start of the maximal suffix under unit order (or its reverse) and that suffix's period.
    int32_t maximalSuffix(bool reversed, int32_t& period) const {
        // The best suffix so far starts at before + 1 and its rival at at + 1. k is the offset of
        // the units being compared within both, and p is the period of the best suffix.
        int32_t before = -1, at = 0, k = 1, p = 1;
        while (at + k < length_) {
            const unsigned short a = needle_[at + k], b = needle_[before + k];
            if (reversed ? a > b : a < b) {
                // The rival is smaller and drops out together with the units just compared. The
                // best suffix now has no shorter period than the whole distance covered.
                at += k;
                k = 1;
                p = at - before;
            } else if (a == b) {
                if (k != p) {
                    ++k;
                } else {
                    // A full period matched, so the rival moves on by one period.
                    at += p;
                    k = 1;
                }
            } else {
                // The rival is larger and becomes the best suffix; the comparison starts afresh
                // behind it.
                before = at++;
                k = p = 1;
            }
        }
        period = p;
        return before + 1;
    }

    // Moves `at` to the first place, up to `last`, where the unit after the split can match.
    int32_t skipToSplitUnit(const unsigned short* text, int32_t at, int32_t last) const {
        // The index at + split_ stays inside the text, as at is at most last and split_ is less
        // than the needle's length. A result above last means that no place is left.
        const unsigned short unit = needle_[split_];
        while (at <= last && text[at + split_] != unit) ++at;
        return at;
    }

    // The needle is a repetition of its period: after a full right half the matched periods
    // are remembered, so no unit is compared twice.
    int32_t findPeriodic(const unsigned short* text, int32_t count) const {
        const int32_t last = count - length_;
        // memory counts the leading needle units already known to match at the current place.
        int32_t at = 0, memory = 0;
        while (at <= last) {
            // Skipping ahead is allowed only while nothing is remembered, because memory holds for
            // this one place.
            if (memory == 0 && (at = skipToSplitUnit(text, at, last)) > last) break;
            int32_t i = split_ > memory ? split_ : memory;
            while (i < length_ && needle_[i] == text[at + i]) ++i;
            if (i < length_) {
                // A mismatch in the right half moves the needle just past the unit that failed.
                // Searching "abaabab" for "abab", unit 3 fails at place 0, so the needle moves by
                // 3 - 1 + 1 = 3 and matches there.
                at += i - split_ + 1;
                memory = 0;
                continue;
            }
            i = split_;
            while (i > memory && needle_[i - 1] == text[at + i - 1]) --i;
            // The units below memory were matched before the last shift, so the left half is
            // complete without reading them again.
            if (i <= memory) return at;
            at += period_;
            // After a shift by one period the front of the needle lies over units that the right
            // half has just matched, and these need no second look.
            memory = length_ - period_;
        }
        return -1;
    }

    // The two halves differ: any mismatch allows the largest shift, and nothing is remembered.
    int32_t findAperiodic(const unsigned short* text, int32_t count) const {
        const int32_t last = count - length_;
        int32_t at = 0;
        while (at <= last) {
            if ((at = skipToSplitUnit(text, at, last)) > last) break;
            int32_t i = split_;
            while (i < length_ && needle_[i] == text[at + i]) ++i;
            if (i < length_) {
                at += i - split_ + 1;
                continue;
            }
            i = split_;
            while (i > 0 && needle_[i - 1] == text[at + i - 1]) --i;
            if (i == 0) return at;
            // period_ holds the enlarged shift set in the constructor, not a true period.
            at += period_;
        }
        return -1;
    }

    const unsigned short* needle_;
    int32_t length_;
    // Divides the needle into a left part before this index and a right part from it on. The right
    // part is compared first, left to right, then the left part backwards.
    int32_t split_ = 0;
    int32_t period_ = 1;
    bool periodic_ = false;
};

// What replacing every hit of a window will do, found before anything is written: the hits, the
// first of them, the new length, and the capacity that one replace per hit would end with (each
// growth past the buffer reallocating as resize does), or that one of them would fail.
struct ReplacePlan {
    int32_t hits = 0;
    // Meaningful only when hits is not 0.
    int32_t first = 0;
    int32_t length = 0;
    int32_t capacity = 0;
    bool reallocates = false;
    bool fails = false;
};

ReplacePlan planReplace(const UnitSearch& search, const unsigned short* chars, int32_t length,
                        int32_t capacity, int32_t oldCount, int32_t newCount, int32_t start,
                        int32_t end) {
    ReplacePlan plan;
    // 64-bit sums, since many hits can push the length past what int32_t holds before the check
    // below sees it.
    int64_t total = length, room = capacity;
    for (int32_t from = start;;) {
        const int32_t at = search.find(chars + from, end - from);
        if (at < 0) break;
        if (plan.hits++ == 0) plan.first = from + at;
        // Goes on behind the hit, so hits do not overlap: "aa" occurs once in "aaa". Text put in
        // by a replacement is not searched either.
        from += at + oldCount;
        total += newCount - oldCount;
        // resize reallocates once the length reaches the capacity, also for an equal length.
        if (newCount >= oldCount && total >= room) {
            // The same formula as in resize, and the two must change together. A length of 100
            // gives a capacity of 214.
            room = total * 3 / 2 + 64;
            plan.reallocates = true;
        }
        if (total > INT32_MAX || room > INT32_MAX) {
            plan.fails = true;
            return plan;
        }
    }
    plan.length = static_cast<int32_t>(total);
    plan.capacity = static_cast<int32_t>(room);
    return plan;
}

// Copies src[from, count) to dst from `from` on, with every hit inside the window (which ends at
// `end`) replaced. dst may be src itself, or lie before it, as long as writing stays behind
// reading.
struct Splice {
    // A reference, so the search must outlive the splice.
    const UnitSearch& search;
    int32_t oldCount;
    const unsigned short* newUnits;
    int32_t newCount;
    // Counted in units of src, so it stays right when run is given a source pointer that has been
    // moved along with the text.
    int32_t end;

    // Units before from are not touched; the caller has to have them in place in dst. newUnits
    // must not lie in the part of dst being written.
    void run(const unsigned short* src, int32_t from, int32_t count, unsigned short* dst) const {
        int32_t read = from, write = from;
        for (;;) {
            const int32_t at = search.find(src + read, end - read);
            if (at < 0) break;
            UnicodeString::copy(src + read, dst + write, at);
            write += at;
            UnicodeString::copy(newUnits, dst + write, newCount);
            write += newCount;
            read += at + oldCount;
        }
        // Copies what follows the last hit, including the units beyond the window, where no
        // replacing takes place.
        UnicodeString::copy(src + read, dst + write, count - read);
    }
};

bool trimmable(unsigned short u) {
    // The first test takes in the control units as well as the blank. The second adds wide and
    // no-break spaces, but not line or paragraph separators, which have categories of their own.
    return u <= 0x0020 || Unicode::getType(u) == Unicode::SPACE_SEPARATOR;
}

bool languageIs(const UnicodeString& language, const char* code) {
    return language.compare(code) == 0;
}

}  // namespace

// ---- construction, assignment, destruction ----

UnicodeString::UnicodeString(const UnicodeString& other)
    : chars_(nullptr),
      length_(0),
      capacity_(0),
      hashCode_(kInvalidHashCode),
      notOwned_(false),
      bogus_(false) {
    if (other.bogus_) {
        // The copy of a bogus string is bogus too and gets no buffer.
        bogus_ = true;
        return;
    }
    // The source's capacity, with room for a terminator even when the source had none.
    int32_t capacity = other.capacity_;
    if (capacity > 0 && capacity <= other.length_) capacity = other.length_ + 1;
    if (capacity > 0) {
        // The copy gets a buffer of its own even when the source only borrows one, so it does not
        // depend on the lifetime of the caller's array.
        chars_ = new (std::nothrow) unsigned short[capacity];
        if (chars_ == nullptr) {
            bogus_ = true;
            return;
        }
        capacity_ = capacity;
        copy(other.chars_, chars_, other.length_);
        length_ = other.length_;
        terminateIfRoom();
    }
    // Equal units give an equal hash, so a cached value can be taken over. Relaxed order is enough
    // because the number stands alone and publishes no other data.
    hashCode_.store(other.hashCode_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

UnicodeString::UnicodeString(const unsigned short* text) : UnicodeString(text, lengthOf(text)) {}

UnicodeString::UnicodeString(const unsigned short* text, int32_t count) : UnicodeString() {
    // replaceUnits returns early when there are no units and leaves the hash as it is, so it is
    // dropped here.
    dropHash();
    if (text == nullptr || count < 0) count = 0;
    replaceUnits(0, 0, text, count);
}

UnicodeString::UnicodeString(const char* text) : UnicodeString() {
    dropHash();
    const int32_t count = lengthOf(text);
    if (count == 0) return;
    resize(count);
    if (!bogus_) copy(text, chars_, count);
}

// Borrows the caller's buffer: nothing is copied, edits write into it, and it is not freed here.
// It must live as long as the string uses it. The string moves to memory of its own when resize
// has to grow.
UnicodeString::UnicodeString(unsigned short* buffer, int32_t length, int32_t capacity)
    : chars_(buffer),
      length_(length),
      capacity_(capacity),
      hashCode_(kInvalidHashCode),
      notOwned_(true),
      bogus_(false) {
    // A null buffer forces capacity 0, and the checks below then force length 0.
    if (buffer == nullptr || capacity < 0) capacity_ = 0;
    if (length_ < 0) length_ = 0;
    if (length_ > capacity_) length_ = capacity_;
}

UnicodeString& UnicodeString::operator=(const UnicodeString& other) {
    if (this == &other) return *this;
    if (other.bogus_) {
        setToBogus();
        return *this;
    }
    if (bogus_) {
        // resize does nothing on a bogus string, so the flag has to be cleared first. This is how
        // assignment makes a bogus string usable again.
        releaseBuffer();
        bogus_ = false;
    }
    // Reuses the present buffer when it has room, also a borrowed one, which is then overwritten.
    resize(other.length_);
    if (bogus_) return *this;
    copy(other.chars_, chars_, other.length_);
    // Follows resize, which dropped the hash.
    hashCode_.store(other.hashCode_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

UnicodeString::~UnicodeString() {
    releaseBuffer();
}

// Leaves the hash and the bogus flag to the caller.
void UnicodeString::releaseBuffer() {
    if (!notOwned_) delete[] chars_;
    chars_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    notOwned_ = false;
}

// A bogus string has no buffer and length 0, so code that does not test the flag sees an empty
// string. The old text is gone.
void UnicodeString::setToBogus() {
    releaseBuffer();
    dropHash();
    bogus_ = true;
}

void UnicodeString::terminateIfRoom() {
    if (chars_ != nullptr && length_ < capacity_ && chars_[length_] != 0) chars_[length_] = 0;
}

// ---- growth ----

UnicodeString& UnicodeString::resize(int32_t newLength) {
    if (bogus_) return *this;
    if (newLength < 0) newLength = 0;
    // Strictly less, which keeps one unit free for the terminator. With capacity 64, length 63
    // stays in place, while 64 moves to a new buffer of 64 * 3 / 2 + 64 = 160 units.
    if (newLength < capacity_) {
        length_ = newLength;
        dropHash();
        terminateIfRoom();
        return *this;
    }
    // Computed in 64 bits: the growth formula overflows 32 bits above about 1.43 G units.
    const int64_t capacity = static_cast<int64_t>(newLength) * 3 / 2 + 64;
    unsigned short* grown =
        capacity > INT32_MAX ? nullptr : new (std::nothrow) unsigned short[capacity];
    if (grown == nullptr) {
        setToBogus();
        return *this;
    }
    copy(chars_, grown, length_ < newLength ? length_ : newLength);
    // A borrowed buffer is left to its owner; from here on the string owns what it points to.
    if (!notOwned_) delete[] chars_;
    notOwned_ = false;
    chars_ = grown;
    capacity_ = static_cast<int32_t>(capacity);
    length_ = newLength;
    dropHash();
    terminateIfRoom();
    return *this;
}

// ---- comparison ----

bool UnicodeString::operator==(const UnicodeString& other) const {
    return length_ == other.length_ && unitsEqual(chars_, other.chars_, length_);
}

int8_t UnicodeString::compare(const UnicodeString& text) const {
    return static_cast<int8_t>(Unicode::compare(chars_, length_, text.chars_, text.length_));
}

int8_t UnicodeString::compare(int32_t start, int32_t length, const UnicodeString& text,
                              int32_t textStart, int32_t textLength) const {
    clampRange(length_, start, length);
    clampRange(text.length_, textStart, textLength);
    return static_cast<int8_t>(
        Unicode::compare(chars_ + start, length, text.chars_ + textStart, textLength));
}

int8_t UnicodeString::compareBetween(int32_t start, int32_t limit, const UnicodeString& text,
                                     int32_t textStart, int32_t textLimit) const {
    const int32_t length = clampBetween(length_, start, limit);
    const int32_t textLength = clampBetween(text.length_, textStart, textLimit);
    return compare(start, length, text, textStart, textLength);
}

int8_t UnicodeString::compare(const unsigned short* text) const {
    return compare(text, lengthOf(text));
}

int8_t UnicodeString::compare(const unsigned short* text, int32_t length) const {
    if (text == nullptr || length < 0) length = 0;
    return static_cast<int8_t>(Unicode::compare(chars_, length_, text, length));
}

int8_t UnicodeString::compare(const char* text) const {
    const int32_t length = lengthOf(text);
    const int32_t n = length_ < length ? length_ : length;
    for (int32_t i = 0; i < n; ++i) {
        // Through unsigned char, since a negative char would widen to a large unit: byte 0xE9 must
        // compare as 0x00E9, not as 0xFFE9.
        const unsigned short b = static_cast<unsigned char>(text[i]);
        if (chars_[i] != b) return chars_[i] < b ? -1 : 1;
    }
    return length_ == length ? 0 : (length_ < length ? -1 : 1);
}

int32_t UnicodeString::compareIgnoreCase(const UnicodeString& text) const {
    return Unicode::compareIgnoreCase(chars_, length_, text.chars_, text.length_);
}

int32_t UnicodeString::compareIgnoreCase(const unsigned short* text) const {
    return compareIgnoreCase(text, lengthOf(text));
}

int32_t UnicodeString::compareIgnoreCase(const unsigned short* text, int32_t length) const {
    if (text == nullptr || length < 0) length = 0;
    return Unicode::compareIgnoreCase(chars_, length_, text, length);
}

int32_t UnicodeString::compareIgnoreCase(const char* text) const {
    const int32_t length = lengthOf(text);
    const int32_t n = length_ < length ? length_ : length;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned short a = Unicode::toUpperCase(chars_[i]);
        const unsigned short b = Unicode::toUpperCase(static_cast<unsigned char>(text[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return length_ == length ? 0 : (length_ < length ? -1 : 1);
}

int32_t UnicodeString::compareIgnoreCase(const char* text, const char* charset) const {
    return compareIgnoreCase(UnicodeString(text, charset));
}

// ---- search ----

int32_t UnicodeString::indexOf(const UnicodeString& text, int32_t start, int32_t length) const {
    if (bogus_ || text.bogus_) return -1;
    if (start < 0) start = 0;
    if (start > length_) start = length_;
    // A negative length means up to the end here, unlike in clampRange, where it means nothing at
    // all.
    if (length < 0 || length > length_ - start) length = length_ - start;
    const int32_t at = UnitSearch(text.chars_, text.length_).find(chars_ + start, length);
    // find counts from the window's start, while callers get an offset in the whole string.
    return at < 0 ? -1 : start + at;
}

int32_t UnicodeString::indexOf(unsigned short unit, int32_t start, int32_t length) const {
    if (bogus_) return -1;
    if (start < 0) start = 0;
    if (start > length_) start = length_;
    if (length < 0 || length > length_ - start) length = length_ - start;
    for (int32_t at = start; at < start + length; ++at)
        if (chars_[at] == unit) return at;
    return -1;
}

// Searches backwards in the length units that end before limit, and a hit must lie fully inside
// them. "abc" in "abcabc" is first tried at 6 - 3 = 3. A text longer than the window starts below
// first, so the loop does not run.
int32_t UnicodeString::lastIndexOf(const UnicodeString& text, int32_t limit, int32_t length) const {
    if (bogus_ || text.bogus_) return -1;
    if (limit < 0 || limit > length_) limit = length_;
    if (length < 0 || length > limit) length = limit;
    const int32_t first = limit - length;
    for (int32_t at = limit - text.length_; at >= first; --at)
        if (unitsEqual(chars_ + at, text.chars_, text.length_)) return at;
    return -1;
}

int32_t UnicodeString::lastIndexOf(unsigned short unit, int32_t limit, int32_t length) const {
    if (bogus_) return -1;
    if (limit < 0 || limit > length_) limit = length_;
    if (length < 0 || length > limit) length = limit;
    for (int32_t at = limit - 1; at >= limit - length; --at)
        if (chars_[at] == unit) return at;
    return -1;
}

bool UnicodeString::startsWith(const UnicodeString& text) const {
    return !bogus_ && !text.bogus_ && text.length_ <= length_ &&
           unitsEqual(chars_, text.chars_, text.length_);
}

bool UnicodeString::endsWith(const UnicodeString& text) const {
    return !bogus_ && !text.bogus_ && text.length_ <= length_ &&
           unitsEqual(chars_ + length_ - text.length_, text.chars_, text.length_);
}

// ---- extraction ----

UnicodeString& UnicodeString::extract(int32_t start, int32_t length, UnicodeString& target) const {
    clampRange(length_, start, length);
    // Through a copy, so that extracting into this string itself reads the old units.
    target = UnicodeString(chars_ + start, length);
    return target;
}

UnicodeString& UnicodeString::extractBetween(int32_t start, int32_t limit,
                                             UnicodeString& target) const {
    const int32_t length = clampBetween(length_, start, limit);
    return extract(start, length, target);
}

// dst must have room for the clamped number of units. No terminator is written, and a bogus string
// leaves dst as it was.
void UnicodeString::extract(int32_t start, int32_t length, unsigned short* dst) const {
    if (bogus_ || dst == nullptr) return;
    clampRange(length_, start, length);
    copy(chars_ + start, dst, length);
}

void UnicodeString::extract(int32_t start, int32_t length, char* dst) const {
    if (bogus_ || dst == nullptr) return;
    clampRange(length_, start, length);
    copy(chars_ + start, dst, length);
}

// ---- modification ----

UnicodeString& UnicodeString::replaceUnits(int32_t start, int32_t length,
                                           const unsigned short* units, int32_t count) {
    if (bogus_) return *this;
    clampRange(length_, start, length);
    if (units == nullptr || count < 0) count = 0;
    // Nothing changes, so the cached hash and the buffer are left alone.
    if (length == 0 && count == 0) return *this;
    // Units taken from this string's own buffer would move under the edit: copy them first.
    if (count > 0 && chars_ != nullptr && units >= chars_ && units < chars_ + capacity_) {
        // own has a separate buffer, so the call below passes this test and goes no deeper. The
        // test spans the whole capacity, because the pointer may lie behind the current length.
        const UnicodeString own(units, count);
        if (own.bogus_) {
            setToBogus();
            return *this;
        }
        return replaceUnits(start, length, own.chars_, count);
    }
    const int64_t newLength = static_cast<int64_t>(length_) - length + count;
    if (newLength > INT32_MAX) {
        setToBogus();
        return *this;
    }
    const int32_t oldLength = length_;
    const int32_t tail = oldLength - start - length;
    if (newLength > oldLength) {
        resize(static_cast<int32_t>(newLength));
        if (bogus_) return *this;
        // Growing needs the room first, then the tail moves right.
        copy(chars_ + start + length, chars_ + start + count, tail);
    } else {
        // Shrinking moves the tail first, because resize writes a terminator at the new length.
        // Removing two units at 1 from "abcdef" would otherwise put a zero over the 'e' before it
        // is moved.
        copy(chars_ + start + length, chars_ + start + count, tail);
        resize(static_cast<int32_t>(newLength));
    }
    copy(units, chars_ + start, count);
    dropHash();
    return *this;
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const UnicodeString& text,
                                      int32_t textStart, int32_t textLength) {
    clampRange(text.length_, textStart, textLength);
    return replaceUnits(start, length, text.chars_ + textStart, textLength);
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const unsigned short* text) {
    return replaceUnits(start, length, text, lengthOf(text));
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const unsigned short* text,
                                      int32_t count) {
    return replaceUnits(start, length, text, count);
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const char* text) {
    const UnicodeString widened(text);
    return replace(start, length, widened);
}

UnicodeString& UnicodeString::replaceBetween(int32_t start, int32_t limit,
                                             const UnicodeString& text, int32_t textStart,
                                             int32_t textLimit) {
    const int32_t length = clampBetween(length_, start, limit);
    const int32_t textLength = clampBetween(text.length_, textStart, textLimit);
    return replace(start, length, text, textStart, textLength);
}

// A bogus text has length 0 and so appends nothing, without making this string bogus. Callers that
// must notice the loss test for it, as getStringToken does.
UnicodeString& UnicodeString::operator+=(const UnicodeString& text) {
    return replace(length_, 0, text, 0, text.length_);
}

// A position beyond the end is clamped, which makes the insertion an append.
UnicodeString& UnicodeString::insert(int32_t position, const UnicodeString& text) {
    return replace(position, 0, text, 0, text.length_);
}

UnicodeString& UnicodeString::remove(int32_t start, int32_t length) {
    return replaceUnits(start, length, nullptr, 0);
}

UnicodeString& UnicodeString::removeBetween(int32_t start, int32_t limit) {
    const int32_t length = clampBetween(length_, start, limit);
    return remove(start, length);
}

// Plans the whole job first and then writes the text once, so the cost does not grow with hits
// times length. A negative length reaches to the end.
void UnicodeString::findAndReplace(const UnicodeString& oldText, const UnicodeString& newText,
                                   int32_t start, int32_t length) {
    if (bogus_ || oldText.bogus_ || newText.bogus_ || oldText.length_ == 0) return;
    // The search and the splice read both texts while this buffer is being rewritten, so neither
    // may be this string itself.
    if (&oldText == this || &newText == this) {
        const UnicodeString oldCopy(oldText);
        const UnicodeString newCopy(newText);
        findAndReplace(oldCopy, newCopy, start, length);
        return;
    }
    if (start < 0) start = 0;
    if (start > length_) start = length_;
    if (length < 0 || length > length_ - start) length = length_ - start;
    const UnitSearch search(oldText.chars_, oldText.length_);
    const ReplacePlan plan = planReplace(search, chars_, length_, capacity_, oldText.length_,
                                         newText.length_, start, start + length);
    if (plan.hits == 0) return;
    if (plan.fails) {
        setToBogus();
        return;
    }
    const Splice splice{search, oldText.length_, newText.chars_, newText.length_, start + length};
    if (plan.reallocates) {
        // The text outgrows its buffer: build it in the buffer a run of single replacements
        // would have ended in.
        auto* grown = new (std::nothrow) unsigned short[plan.capacity];
        if (grown == nullptr) {
            setToBogus();
            return;
        }
        // The splice starts at the first hit, so the units before it are brought over here.
        copy(chars_, grown, plan.first);
        // Reads the old buffer, which must therefore be freed after this call.
        splice.run(chars_, plan.first, length_, grown);
        if (!notOwned_) delete[] chars_;
        notOwned_ = false;
        chars_ = grown;
        capacity_ = plan.capacity;
    } else {
        // In place: a growing text first moves its rest to the end of the new length, so that
        // writing never overtakes reading.
        const int32_t shift = plan.length > length_ ? plan.length - length_ : 0;
        // Replacing x by yy in "axbx" gives length 6, so the shift is 2 and "xbx" moves to index
        // 3. The splice then reads from there and writes from index 1 on, ending as "ayybyy". A
        // text that shrinks or keeps its length needs no shift.
        copy(chars_ + plan.first, chars_ + plan.first + shift, length_ - plan.first);
        splice.run(chars_ + shift, plan.first, length_, chars_);
    }
    // Set directly, since the plan has already made sure that the buffer has room.
    length_ = plan.length;
    dropHash();
    terminateIfRoom();
}

UnicodeString& UnicodeString::trim() {
    if (bogus_) return *this;
    int32_t first = 0;
    while (first < length_ && trimmable(chars_[first])) ++first;
    int32_t limit = length_;
    while (limit > first && trimmable(chars_[limit - 1])) --limit;
    if (first == 0 && limit == length_) return *this;
    // Moved before resize, whose terminator could fall on units still needed. A string of blanks
    // only ends with length 0.
    copy(chars_ + first, chars_, limit - first);
    return resize(limit - first);
}

UnicodeString& UnicodeString::trim(UnicodeString& result) const {
    int32_t first = 0;
    while (first < length_ && trimmable(chars_[first])) ++first;
    int32_t limit = length_;
    while (limit > first && trimmable(chars_[limit - 1])) --limit;
    if (first == 0 && limit == length_) {
        result = *this;
        return result;
    }
    return extractBetween(first, limit, result);
}

bool UnicodeString::padLeading(int32_t targetLength, unsigned short pad) {
    if (bogus_ || length_ >= targetLength) return false;
    const int32_t oldLength = length_;
    resize(targetLength);
    if (bogus_) return false;
    const int32_t fill = targetLength - oldLength;
    // The ranges may overlap, which copy allows. Padding "7" to 3 with '0' moves it by 2 and gives
    // "007".
    copy(chars_, chars_ + fill, oldLength);
    for (int32_t i = 0; i < fill; ++i) chars_[i] = pad;
    return true;
}

bool UnicodeString::padTrailing(int32_t targetLength, unsigned short pad) {
    if (bogus_ || length_ >= targetLength) return false;
    const int32_t oldLength = length_;
    resize(targetLength);
    if (bogus_) return false;
    for (int32_t i = oldLength; i < targetLength; ++i) chars_[i] = pad;
    return true;
}

// True only when something was cut off. A negative target empties the string, as resize takes it
// for 0.
bool UnicodeString::truncate(int32_t targetLength) {
    if (bogus_ || length_ <= targetLength) return false;
    resize(targetLength);
    return true;
}

UnicodeString& UnicodeString::reverse() {
    return reverse(0, length_);
}

UnicodeString& UnicodeString::reverse(int32_t start, int32_t limit) {
    if (chars_ == nullptr) return *this;
    const int32_t length = clampBetween(length_, start, limit);
    // limit is exclusive. For an empty range j starts below i and nothing is swapped.
    for (int32_t i = start, j = start + length - 1; i < j; ++i, --j) {
        const unsigned short u = chars_[i];
        chars_[i] = chars_[j];
        chars_[j] = u;
    }
    dropHash();
    return *this;
}

// ---- case mapping ----

UnicodeString& UnicodeString::toLower() {
    // The result depends on the process's default locale, since caseMap has rules of its own for
    // some languages. Text that must not vary needs the overload with a locale.
    return toLower(Locale::getDefault());
}

UnicodeString& UnicodeString::toUpper() {
    return toUpper(Locale::getDefault());
}

UnicodeString& UnicodeString::toLower(const Locale& locale) {
    caseMap(locale, false);
    return *this;
}

UnicodeString& UnicodeString::toUpper(const Locale& locale) {
    caseMap(locale, true);
    return *this;
}

void UnicodeString::caseMap(const Locale& locale, bool upper) {
    if (bogus_) return;
    UnicodeString language;
    locale.getLanguage(language);
    const bool turkish = languageIs(language, "tr");
    if (upper && languageIs(language, "de")) {
        // Each sharp s becomes "SS": grow by their number and rewrite from the end backwards.
        int32_t sharp = 0;
        for (int32_t i = 0; i < length_; ++i)
            if (chars_[i] == 0x00DF) ++sharp;
        // Taken before resize changes length_: the old units end here, the new ones at the grown
        // length.
        const int32_t oldLength = length_;
        if (sharp > 0) resize(length_ + sharp);
        if (bogus_) return;
        // The write index stays at or behind the read index, so no unread unit is overwritten. In
        // "Maß", i = 2 fills places 3 and 2 with S, and the 'a' goes to place 1.
        for (int32_t i = oldLength - 1, j = length_ - 1; i >= 0; --i) {
            const unsigned short u = chars_[i];
            if (u == 0x00DF) {
                chars_[j--] = 0x0053;
                chars_[j--] = 0x0053;
            } else {
                chars_[j--] = Unicode::isLowerCase(u) ? Unicode::toUpperCase(u) : u;
            }
        }
    } else if (upper) {
        for (int32_t i = 0; i < length_; ++i) {
            const unsigned short u = chars_[i];
            // Turkish pairs the dotted i with U+0130 and the dotless U+0131 with I, so these must
            // be handled before the general mapping joins i and I.
            if (turkish && u == 0x0069)
                chars_[i] = 0x0130;
            else if (turkish && u == 0x0131)
                chars_[i] = 0x0049;
            else if (Unicode::isLowerCase(u))
                chars_[i] = Unicode::toUpperCase(u);
        }
    } else {
        const bool greek = languageIs(language, "el");
        for (int32_t i = 0; i < length_; ++i) {
            const unsigned short u = chars_[i];
            if (turkish && u == 0x0049)
                chars_[i] = 0x0131;
            else if (turkish && u == 0x0130)
                chars_[i] = 0x0069;
            else if (greek && u == 0x03A3)
                // Final sigma unless a letter follows.
                chars_[i] = (i + 1 < length_ && Unicode::isLetter(chars_[i + 1])) ? 0x03C3 : 0x03C2;
            else if (Unicode::isUpperCase(u) || Unicode::isTitleCase(u))
                chars_[i] = Unicode::toLowerCase(u);
        }
    }
    dropHash();
}

// ---- access ----

const unsigned short* UnicodeString::getUniChars() const {
    if (bogus_) return nullptr;
    if (chars_ == nullptr) return kNoUnits;
    if (length_ < capacity_) {
        // Written only when needed, so a repeated call on an unchanged string does not store into
        // the buffer.
        if (chars_[length_] != 0) chars_[length_] = 0;
        return chars_;
    }
    // A full buffer (an aliased one) grows by one unit for the terminator; the units, and so the
    // cached hash, stay as they were.
    UnicodeString* self = const_cast<UnicodeString*>(this);
    // resize drops the hash and changes the length, so both are kept here and put back. With
    // length and capacity 5, asking for 6 moves the text to an owned buffer of 73 units.
    const int32_t hash = hashCode_.load(std::memory_order_relaxed);
    const int32_t length = length_;
    self->resize(length + 1);
    if (bogus_) return nullptr;
    self->length_ = length;
    self->chars_[length] = 0;
    hashCode_.store(hash, std::memory_order_relaxed);
    return chars_;
}

// Hands the buffer to the caller, who has to free it with delete[], as Unicode::release does. The
// string is left empty and usable, even if it was bogus. The result is null when there was no
// buffer or the copy could not be allocated.
unsigned short* UnicodeString::orphanStorage() {
    terminateIfRoom();
    unsigned short* storage = chars_;
    if (notOwned_ && chars_ != nullptr) {
        // The caller's own buffer cannot be handed on to be freed: hand on a copy.
        storage = new (std::nothrow) unsigned short[length_ + 1];
        if (storage != nullptr) {
            copy(chars_, storage, length_);
            storage[length_] = 0;
        }
    }
    chars_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    hashCode_.store(kEmptyHashCode, std::memory_order_relaxed);
    notOwned_ = false;
    bogus_ = false;
    return storage;
}

int32_t UnicodeString::hashCode() const {
    const int32_t cached = hashCode_.load(std::memory_order_relaxed);
    if (cached != kInvalidHashCode) return cached;
    // Unsigned arithmetic: the hash wraps, which signed overflow must not.
    uint32_t h = 0;
    // Long strings are sampled: 1000 units give step 15 and 67 units read. Equal strings still
    // hash alike, but strings that differ only in skipped units collide, so a match must be
    // confirmed by comparing.
    const int32_t step = length_ < 128 ? 1 : length_ / 64;
    for (int32_t i = 0; i < length_; i += step) h = h * 37u + chars_[i];
    int32_t hash = static_cast<int32_t>(h);
    // A real hash equal to the marker for "not computed" would be worked out again on each call,
    // so it is replaced.
    if (hash == kInvalidHashCode) hash = kEmptyHashCode;
    // Threads that get here together store the same number, so no lock is needed.
    hashCode_.store(hash, std::memory_order_relaxed);
    return hash;
}

int32_t UnicodeString::numDisplayCells(int32_t start, int32_t length, bool ambiguousIsWide) const {
    clampRange(length_, start, length);
    int32_t cells = 0;
    for (int32_t i = start; i < start + length; ++i) {
        switch (Unicode::getCellWidth(chars_[i])) {
            case 1:
                cells += 1;
                break;
            case 2:
                cells += 2;
                break;
            case 3:
                // Width 3 is the ambiguous class, settled by the caller's choice.
                cells += ambiguousIsWide ? 2 : 1;
                break;
            default:
                break;
        }
    }
    return cells;
}

std::ostream& operator<<(std::ostream& stream, const UnicodeString& text) {
    // The hex output below changes the number base of the stream, so the caller's setting is saved
    // and put back at the end.
    const std::ios_base::fmtflags base = stream.flags() & std::ios_base::basefield;
    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
        const unsigned short u = text[i];
        if ((u >= 0x0020 && u <= 0x007E) || u == 0x000A) {
            stream.put(static_cast<char>(u));
        } else {
            // Units outside printable ASCII, except the line feed, are written by code: with
            // default flags U+00E9 appears as [$e9].
            stream << "[$";
            stream.width(0);
            stream << std::hex << static_cast<unsigned>(u) << "]";
        }
    }
    stream.flush();
    stream.setf(base, std::ios_base::basefield);
    return stream;
}

// ---- helpers on plain arrays ----

int32_t UnicodeString::lengthOf(const unsigned short* text) {
    return static_cast<int32_t>(Unicode::length(text));
}

int32_t UnicodeString::lengthOf(const char* text) {
    return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text));
}

void UnicodeString::copy(const unsigned short* src, unsigned short* dst, int32_t count) {
    // Null is accepted because an empty string may have no buffer. memmove is needed, as
    // replaceUnits, trim and padLeading move units within one buffer.
    if (src == nullptr || dst == nullptr || count < 1) return;
    std::memmove(dst, src, static_cast<size_t>(count) * sizeof(unsigned short));
}

void UnicodeString::copy(const char* src, unsigned short* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return;
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<unsigned char>(src[i]);
}

void UnicodeString::copy(const unsigned short* src, char* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return;
    // Keeps the low byte only, so units above 0xFF lose information: U+0141 becomes 0x41.
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<char>(src[i] & 0xFF);
}
