// UnicodeString: representation, growth, comparison, search, editing, case mapping and access.
// Conversion to and from character sets lives in unicode_string_conversion.cpp.
#include "vquni/unicode_string.h"

#include <cstring>
#include <new>
#include <ostream>

#include "vquni/unicode.h"
#include "vquni/unicode_locale.h"

namespace {

const unsigned short kNoUnits[1] = {0};

// Clamps a start into 0..total and a count into the units that remain after it.
void clampRange(int32_t total, int32_t& start, int32_t& count) {
    if (start < 0) start = 0;
    if (start > total) start = total;
    if (count < 0) count = 0;
    if (count > total - start) count = total - start;
}

// Clamps a start and a limit into 0..total; the units between them (none when the limit comes
// first).
int32_t clampBetween(int32_t total, int32_t& start, int32_t limit) {
    if (start < 0) start = 0;
    if (start > total) start = total;
    if (limit < 0) limit = 0;
    if (limit > total) limit = total;
    return limit > start ? limit - start : 0;
}

bool unitsEqual(const unsigned short* a, const unsigned short* b, int32_t count) {
    return count <= 0 ||
           std::memcmp(a, b, static_cast<size_t>(count) * sizeof(unsigned short)) == 0;
}

bool trimmable(unsigned short u) {
    return u <= 0x0020 || Unicode::getType(u) == Unicode::SPACE_SEPARATOR;
}

bool languageIs(const UnicodeString& language, const char* code) {
    return language.compare(code) == 0;
}

}  // namespace

// ---- construction, assignment, destruction ----

UnicodeString::UnicodeString(const UnicodeString& other)
    : fChars(nullptr),
      fLength(0),
      fCapacity(0),
      fHashCode(kInvalidHashCode),
      fNotOwned(false),
      fBogus(false) {
    if (other.fBogus) {
        fBogus = true;
        return;
    }
    // The source's capacity, with room for a terminator even when the source had none.
    int32_t capacity = other.fCapacity;
    if (capacity > 0 && capacity <= other.fLength) capacity = other.fLength + 1;
    if (capacity > 0) {
        fChars = new (std::nothrow) unsigned short[capacity];
        if (fChars == nullptr) {
            fBogus = true;
            return;
        }
        fCapacity = capacity;
        copy(other.fChars, fChars, other.fLength);
        fLength = other.fLength;
        terminateIfRoom();
    }
    fHashCode.store(other.fHashCode.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

UnicodeString::UnicodeString(const unsigned short* text) : UnicodeString(text, lengthOf(text)) {}

UnicodeString::UnicodeString(const unsigned short* text, int32_t count) : UnicodeString() {
    dropHash();
    if (text == nullptr || count < 0) count = 0;
    replaceUnits(0, 0, text, count);
}

UnicodeString::UnicodeString(const char* text) : UnicodeString() {
    dropHash();
    const int32_t count = lengthOf(text);
    if (count == 0) return;
    resize(count);
    if (!fBogus) copy(text, fChars, count);
}

UnicodeString::UnicodeString(unsigned short* buffer, int32_t length, int32_t capacity)
    : fChars(buffer),
      fLength(length),
      fCapacity(capacity),
      fHashCode(kInvalidHashCode),
      fNotOwned(true),
      fBogus(false) {
    if (buffer == nullptr || capacity < 0) fCapacity = 0;
    if (fLength < 0) fLength = 0;
    if (fLength > fCapacity) fLength = fCapacity;
}

UnicodeString& UnicodeString::operator=(const UnicodeString& other) {
    if (this == &other) return *this;
    if (other.fBogus) {
        setToBogus();
        return *this;
    }
    if (fBogus) {
        releaseBuffer();
        fBogus = false;
    }
    resize(other.fLength);
    if (fBogus) return *this;
    copy(other.fChars, fChars, other.fLength);
    fHashCode.store(other.fHashCode.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

UnicodeString::~UnicodeString() {
    releaseBuffer();
}

void UnicodeString::releaseBuffer() {
    if (!fNotOwned) delete[] fChars;
    fChars = nullptr;
    fCapacity = 0;
    fLength = 0;
    fNotOwned = false;
}

void UnicodeString::setToBogus() {
    releaseBuffer();
    dropHash();
    fBogus = true;
}

void UnicodeString::terminateIfRoom() {
    if (fChars != nullptr && fLength < fCapacity && fChars[fLength] != 0) fChars[fLength] = 0;
}

// ---- growth ----

UnicodeString& UnicodeString::resize(int32_t newLength) {
    if (fBogus) return *this;
    if (newLength < 0) newLength = 0;
    if (newLength < fCapacity) {
        fLength = newLength;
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
    copy(fChars, grown, fLength < newLength ? fLength : newLength);
    if (!fNotOwned) delete[] fChars;
    fNotOwned = false;
    fChars = grown;
    fCapacity = static_cast<int32_t>(capacity);
    fLength = newLength;
    dropHash();
    terminateIfRoom();
    return *this;
}

// ---- comparison ----

bool UnicodeString::operator==(const UnicodeString& other) const {
    return fLength == other.fLength && unitsEqual(fChars, other.fChars, fLength);
}

int8_t UnicodeString::compare(const UnicodeString& text) const {
    return static_cast<int8_t>(Unicode::compare(fChars, fLength, text.fChars, text.fLength));
}

int8_t UnicodeString::compare(int32_t start, int32_t length, const UnicodeString& text,
                              int32_t textStart, int32_t textLength) const {
    clampRange(fLength, start, length);
    clampRange(text.fLength, textStart, textLength);
    return static_cast<int8_t>(
        Unicode::compare(fChars + start, length, text.fChars + textStart, textLength));
}

int8_t UnicodeString::compareBetween(int32_t start, int32_t limit, const UnicodeString& text,
                                     int32_t textStart, int32_t textLimit) const {
    const int32_t length = clampBetween(fLength, start, limit);
    const int32_t textLength = clampBetween(text.fLength, textStart, textLimit);
    return compare(start, length, text, textStart, textLength);
}

int8_t UnicodeString::compare(const unsigned short* text) const {
    return compare(text, lengthOf(text));
}

int8_t UnicodeString::compare(const unsigned short* text, int32_t length) const {
    if (text == nullptr || length < 0) length = 0;
    return static_cast<int8_t>(Unicode::compare(fChars, fLength, text, length));
}

int8_t UnicodeString::compare(const char* text) const {
    const int32_t length = lengthOf(text);
    const int32_t n = fLength < length ? fLength : length;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned short b = static_cast<unsigned char>(text[i]);
        if (fChars[i] != b) return fChars[i] < b ? -1 : 1;
    }
    return fLength == length ? 0 : (fLength < length ? -1 : 1);
}

int32_t UnicodeString::compareIgnoreCase(const UnicodeString& text) const {
    return Unicode::compareIgnoreCase(fChars, fLength, text.fChars, text.fLength);
}

int32_t UnicodeString::compareIgnoreCase(const unsigned short* text) const {
    return compareIgnoreCase(text, lengthOf(text));
}

int32_t UnicodeString::compareIgnoreCase(const unsigned short* text, int32_t length) const {
    if (text == nullptr || length < 0) length = 0;
    return Unicode::compareIgnoreCase(fChars, fLength, text, length);
}

int32_t UnicodeString::compareIgnoreCase(const char* text) const {
    const int32_t length = lengthOf(text);
    const int32_t n = fLength < length ? fLength : length;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned short a = Unicode::toUpperCase(fChars[i]);
        const unsigned short b = Unicode::toUpperCase(static_cast<unsigned char>(text[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return fLength == length ? 0 : (fLength < length ? -1 : 1);
}

int32_t UnicodeString::compareIgnoreCase(const char* text, const char* charset) const {
    return compareIgnoreCase(UnicodeString(text, charset));
}

// ---- search ----

int32_t UnicodeString::indexOf(const UnicodeString& text, int32_t start, int32_t length) const {
    if (fBogus || text.fBogus) return -1;
    if (start < 0) start = 0;
    if (start > fLength) start = fLength;
    if (length < 0 || length > fLength - start) length = fLength - start;
    const int32_t last = start + length - text.fLength;
    for (int32_t at = start; at <= last; ++at)
        if (unitsEqual(fChars + at, text.fChars, text.fLength)) return at;
    return -1;
}

int32_t UnicodeString::indexOf(unsigned short unit, int32_t start, int32_t length) const {
    if (fBogus) return -1;
    if (start < 0) start = 0;
    if (start > fLength) start = fLength;
    if (length < 0 || length > fLength - start) length = fLength - start;
    for (int32_t at = start; at < start + length; ++at)
        if (fChars[at] == unit) return at;
    return -1;
}

int32_t UnicodeString::lastIndexOf(const UnicodeString& text, int32_t limit, int32_t length) const {
    if (fBogus || text.fBogus) return -1;
    if (limit < 0 || limit > fLength) limit = fLength;
    if (length < 0 || length > limit) length = limit;
    const int32_t first = limit - length;
    for (int32_t at = limit - text.fLength; at >= first; --at)
        if (unitsEqual(fChars + at, text.fChars, text.fLength)) return at;
    return -1;
}

int32_t UnicodeString::lastIndexOf(unsigned short unit, int32_t limit, int32_t length) const {
    if (fBogus) return -1;
    if (limit < 0 || limit > fLength) limit = fLength;
    if (length < 0 || length > limit) length = limit;
    for (int32_t at = limit - 1; at >= limit - length; --at)
        if (fChars[at] == unit) return at;
    return -1;
}

bool UnicodeString::startsWith(const UnicodeString& text) const {
    return !fBogus && !text.fBogus && text.fLength <= fLength &&
           unitsEqual(fChars, text.fChars, text.fLength);
}

bool UnicodeString::endsWith(const UnicodeString& text) const {
    return !fBogus && !text.fBogus && text.fLength <= fLength &&
           unitsEqual(fChars + fLength - text.fLength, text.fChars, text.fLength);
}

// ---- extraction ----

UnicodeString& UnicodeString::extract(int32_t start, int32_t length, UnicodeString& target) const {
    clampRange(fLength, start, length);
    // Through a copy, so that extracting into this string itself reads the old units.
    target = UnicodeString(fChars + start, length);
    return target;
}

UnicodeString& UnicodeString::extractBetween(int32_t start, int32_t limit,
                                             UnicodeString& target) const {
    const int32_t length = clampBetween(fLength, start, limit);
    return extract(start, length, target);
}

void UnicodeString::extract(int32_t start, int32_t length, unsigned short* dst) const {
    if (fBogus || dst == nullptr) return;
    clampRange(fLength, start, length);
    copy(fChars + start, dst, length);
}

void UnicodeString::extract(int32_t start, int32_t length, char* dst) const {
    if (fBogus || dst == nullptr) return;
    clampRange(fLength, start, length);
    copy(fChars + start, dst, length);
}

// ---- modification ----

UnicodeString& UnicodeString::replaceUnits(int32_t start, int32_t length,
                                           const unsigned short* units, int32_t count) {
    if (fBogus) return *this;
    clampRange(fLength, start, length);
    if (units == nullptr || count < 0) count = 0;
    if (length == 0 && count == 0) return *this;
    // Units taken from this string's own buffer would move under the edit: copy them first.
    if (count > 0 && fChars != nullptr && units >= fChars && units < fChars + fCapacity) {
        const UnicodeString own(units, count);
        if (own.fBogus) {
            setToBogus();
            return *this;
        }
        return replaceUnits(start, length, own.fChars, count);
    }
    const int64_t newLength = static_cast<int64_t>(fLength) - length + count;
    if (newLength > INT32_MAX) {
        setToBogus();
        return *this;
    }
    const int32_t oldLength = fLength;
    const int32_t tail = oldLength - start - length;
    if (newLength > oldLength) {
        resize(static_cast<int32_t>(newLength));
        if (fBogus) return *this;
        copy(fChars + start + length, fChars + start + count, tail);
    } else {
        copy(fChars + start + length, fChars + start + count, tail);
        resize(static_cast<int32_t>(newLength));
    }
    copy(units, fChars + start, count);
    dropHash();
    return *this;
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const UnicodeString& text,
                                      int32_t textStart, int32_t textLength) {
    clampRange(text.fLength, textStart, textLength);
    return replaceUnits(start, length, text.fChars + textStart, textLength);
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
    const int32_t length = clampBetween(fLength, start, limit);
    const int32_t textLength = clampBetween(text.fLength, textStart, textLimit);
    return replace(start, length, text, textStart, textLength);
}

UnicodeString& UnicodeString::operator+=(const UnicodeString& text) {
    return replace(fLength, 0, text, 0, text.fLength);
}

UnicodeString& UnicodeString::insert(int32_t position, const UnicodeString& text) {
    return replace(position, 0, text, 0, text.fLength);
}

UnicodeString& UnicodeString::remove(int32_t start, int32_t length) {
    return replaceUnits(start, length, nullptr, 0);
}

UnicodeString& UnicodeString::removeBetween(int32_t start, int32_t limit) {
    const int32_t length = clampBetween(fLength, start, limit);
    return remove(start, length);
}

void UnicodeString::findAndReplace(const UnicodeString& oldText, const UnicodeString& newText,
                                   int32_t start, int32_t length) {
    if (fBogus || oldText.fBogus || newText.fBogus || oldText.fLength == 0) return;
    if (&oldText == this || &newText == this) {
        const UnicodeString oldCopy(oldText);
        const UnicodeString newCopy(newText);
        findAndReplace(oldCopy, newCopy, start, length);
        return;
    }
    if (start < 0) start = 0;
    if (start > fLength) start = fLength;
    if (length < 0 || length > fLength - start) length = fLength - start;
    int64_t end = static_cast<int64_t>(start) + length;
    int32_t from = start;
    for (;;) {
        const int32_t at = indexOf(oldText, from, static_cast<int32_t>(end - from));
        if (at < 0) return;
        replace(at, oldText.fLength, newText, 0, newText.fLength);
        if (fBogus) return;
        from = at + newText.fLength;
        end += newText.fLength - oldText.fLength;
    }
}

UnicodeString& UnicodeString::trim() {
    if (fBogus) return *this;
    int32_t first = 0;
    while (first < fLength && trimmable(fChars[first])) ++first;
    int32_t limit = fLength;
    while (limit > first && trimmable(fChars[limit - 1])) --limit;
    if (first == 0 && limit == fLength) return *this;
    copy(fChars + first, fChars, limit - first);
    return resize(limit - first);
}

UnicodeString& UnicodeString::trim(UnicodeString& result) const {
    int32_t first = 0;
    while (first < fLength && trimmable(fChars[first])) ++first;
    int32_t limit = fLength;
    while (limit > first && trimmable(fChars[limit - 1])) --limit;
    if (first == 0 && limit == fLength) {
        result = *this;
        return result;
    }
    return extractBetween(first, limit, result);
}

bool UnicodeString::padLeading(int32_t targetLength, unsigned short pad) {
    if (fBogus || fLength >= targetLength) return false;
    const int32_t oldLength = fLength;
    resize(targetLength);
    if (fBogus) return false;
    const int32_t fill = targetLength - oldLength;
    copy(fChars, fChars + fill, oldLength);
    for (int32_t i = 0; i < fill; ++i) fChars[i] = pad;
    return true;
}

bool UnicodeString::padTrailing(int32_t targetLength, unsigned short pad) {
    if (fBogus || fLength >= targetLength) return false;
    const int32_t oldLength = fLength;
    resize(targetLength);
    if (fBogus) return false;
    for (int32_t i = oldLength; i < targetLength; ++i) fChars[i] = pad;
    return true;
}

bool UnicodeString::truncate(int32_t targetLength) {
    if (fBogus || fLength <= targetLength) return false;
    resize(targetLength);
    return true;
}

UnicodeString& UnicodeString::reverse() {
    return reverse(0, fLength);
}

UnicodeString& UnicodeString::reverse(int32_t start, int32_t limit) {
    if (fChars == nullptr) return *this;
    const int32_t length = clampBetween(fLength, start, limit);
    for (int32_t i = start, j = start + length - 1; i < j; ++i, --j) {
        const unsigned short u = fChars[i];
        fChars[i] = fChars[j];
        fChars[j] = u;
    }
    dropHash();
    return *this;
}

// ---- case mapping ----

UnicodeString& UnicodeString::toLower() {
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
    if (fBogus) return;
    UnicodeString language;
    locale.getLanguage(language);
    const bool turkish = languageIs(language, "tr");
    if (upper && languageIs(language, "de")) {
        // Each sharp s becomes "SS": grow by their number and rewrite from the end backwards.
        int32_t sharp = 0;
        for (int32_t i = 0; i < fLength; ++i)
            if (fChars[i] == 0x00DF) ++sharp;
        const int32_t oldLength = fLength;
        if (sharp > 0) resize(fLength + sharp);
        if (fBogus) return;
        for (int32_t i = oldLength - 1, j = fLength - 1; i >= 0; --i) {
            const unsigned short u = fChars[i];
            if (u == 0x00DF) {
                fChars[j--] = 0x0053;
                fChars[j--] = 0x0053;
            } else {
                fChars[j--] = Unicode::isLowerCase(u) ? Unicode::toUpperCase(u) : u;
            }
        }
    } else if (upper) {
        for (int32_t i = 0; i < fLength; ++i) {
            const unsigned short u = fChars[i];
            if (turkish && u == 0x0069)
                fChars[i] = 0x0130;
            else if (turkish && u == 0x0131)
                fChars[i] = 0x0049;
            else if (Unicode::isLowerCase(u))
                fChars[i] = Unicode::toUpperCase(u);
        }
    } else {
        const bool greek = languageIs(language, "el");
        for (int32_t i = 0; i < fLength; ++i) {
            const unsigned short u = fChars[i];
            if (turkish && u == 0x0049)
                fChars[i] = 0x0131;
            else if (turkish && u == 0x0130)
                fChars[i] = 0x0069;
            else if (greek && u == 0x03A3)
                // Final sigma unless a letter follows.
                fChars[i] = (i + 1 < fLength && Unicode::isLetter(fChars[i + 1])) ? 0x03C3 : 0x03C2;
            else if (Unicode::isUpperCase(u) || Unicode::isTitleCase(u))
                fChars[i] = Unicode::toLowerCase(u);
        }
    }
    dropHash();
}

// ---- access ----

const unsigned short* UnicodeString::getUniChars() const {
    if (fBogus) return nullptr;
    if (fChars == nullptr) return kNoUnits;
    if (fLength < fCapacity) {
        if (fChars[fLength] != 0) fChars[fLength] = 0;
        return fChars;
    }
    // A full buffer (an aliased one) grows by one unit for the terminator; the units, and so the
    // cached hash, stay as they were.
    UnicodeString* self = const_cast<UnicodeString*>(this);
    const int32_t hash = fHashCode.load(std::memory_order_relaxed);
    const int32_t length = fLength;
    self->resize(length + 1);
    if (fBogus) return nullptr;
    self->fLength = length;
    self->fChars[length] = 0;
    fHashCode.store(hash, std::memory_order_relaxed);
    return fChars;
}

unsigned short* UnicodeString::orphanStorage() {
    terminateIfRoom();
    unsigned short* storage = fChars;
    if (fNotOwned && fChars != nullptr) {
        // The caller's own buffer cannot be handed on to be freed: hand on a copy.
        storage = new (std::nothrow) unsigned short[fLength + 1];
        if (storage != nullptr) {
            copy(fChars, storage, fLength);
            storage[fLength] = 0;
        }
    }
    fChars = nullptr;
    fLength = 0;
    fCapacity = 0;
    fHashCode.store(kEmptyHashCode, std::memory_order_relaxed);
    fNotOwned = false;
    fBogus = false;
    return storage;
}

int32_t UnicodeString::hashCode() const {
    const int32_t cached = fHashCode.load(std::memory_order_relaxed);
    if (cached != kInvalidHashCode) return cached;
    // Unsigned arithmetic: the hash wraps, which signed overflow must not.
    uint32_t h = 0;
    const int32_t step = fLength < 128 ? 1 : fLength / 64;
    for (int32_t i = 0; i < fLength; i += step) h = h * 37u + fChars[i];
    int32_t hash = static_cast<int32_t>(h);
    if (hash == kInvalidHashCode) hash = kEmptyHashCode;
    fHashCode.store(hash, std::memory_order_relaxed);
    return hash;
}

int32_t UnicodeString::numDisplayCells(int32_t start, int32_t length, bool ambiguousIsWide) const {
    clampRange(fLength, start, length);
    int32_t cells = 0;
    for (int32_t i = start; i < start + length; ++i) {
        switch (Unicode::getCellWidth(fChars[i])) {
            case 1:
                cells += 1;
                break;
            case 2:
                cells += 2;
                break;
            case 3:
                cells += ambiguousIsWide ? 2 : 1;
                break;
            default:
                break;
        }
    }
    return cells;
}

std::ostream& operator<<(std::ostream& stream, const UnicodeString& text) {
    const std::ios_base::fmtflags base = stream.flags() & std::ios_base::basefield;
    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
        const unsigned short u = text[i];
        if ((u >= 0x0020 && u <= 0x007E) || u == 0x000A) {
            stream.put(static_cast<char>(u));
        } else {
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
    if (src == nullptr || dst == nullptr || count < 1) return;
    std::memmove(dst, src, static_cast<size_t>(count) * sizeof(unsigned short));
}

void UnicodeString::copy(const char* src, unsigned short* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return;
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<unsigned char>(src[i]);
}

void UnicodeString::copy(const unsigned short* src, char* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return;
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<char>(src[i] & 0xFF);
}
