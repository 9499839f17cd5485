// Character properties of single units from the built-in compact tables, the digit and cell-width
// tables, and the counted-array operations of Unicode.
#include "vquni/unicode.h"

#include <new>

namespace {

// A wrapper over the constant built-in arrays, placed in static storage of the caller's choosing
// and never destroyed: a compact array frees its arrays when destroyed, and these are not heap
// arrays. Nothing writes through the wrappers.
template <typename T, typename V>
const CompactArray<T>* wrapBuiltIn(void* storage, const unsigned short* index, const V* values,
                                   int32_t count) {
    // The const_cast compiles only when V is the same type as T, so a table with another element
    // type is rejected instead of being reinterpreted. The storage must be aligned and large
    // enough for the object built in it.
    return new (storage)
        CompactArray<T>(const_cast<unsigned short*>(index), const_cast<T*>(values), count);
}

// Marks a unit without a case partner. The case table holds signed 16-bit values, so a stored -1
// becomes this value after the cast to unsigned short.
const unsigned short kNoCounterpart = 0xFFFF;

// Compares the units of two counted arrays after mapping each through `map`.
template <typename Map>
int32_t compareMapped(const unsigned short* a, int32_t aLength, const unsigned short* b,
                      int32_t bLength, Map map) {
    // A negative length counts as an empty array, so no unit is read for it.
    if (aLength < 0) aLength = 0;
    if (bLength < 0) bLength = 0;
    const int32_t n = aLength < bLength ? aLength : bLength;
    for (int32_t i = 0; i < n; ++i) {
        // Mapping happens before comparing, so the order is that of the mapped units: with
        // upper-casing, 'a' sorts before 'B' although its own code is larger.
        const unsigned short x = map(a[i]);
        const unsigned short y = map(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal common part the shorter array comes first: "ab" against "abc" gives -1.
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

// Does no range check. The callers keep at + patternLength within the text. An empty pattern
// matches wherever it is tried.
bool matchesAt(const unsigned short* s, const unsigned short* pattern, int32_t patternLength,
               int32_t at) {
    for (int32_t i = 0; i < patternLength; ++i)
        if (s[at + i] != pattern[i]) return false;
    return true;
}

}  // namespace

// The tables are built on first use through function-local statics: the compiler's once-only
// guard publishes them safely to every thread without the process-wide lock, so a caller that
// holds that lock (bundle parsing does) can still use them.
const CompactByteArray& Unicode::categoryTable() {
    alignas(CompactByteArray) static unsigned char storage[sizeof(CompactByteArray)];
    static const CompactByteArray* const kTable =
        wrapBuiltIn<int8_t>(storage, indicies, values, offsetCount);
    return *kTable;
}

// One table serves both directions. An entry holds just the partner, so toUpperCase and
// toLowerCase must look at the category first to know which way it leads.
const CompactShortArray& Unicode::caseTable() {
    alignas(CompactShortArray) static unsigned char storage[sizeof(CompactShortArray)];
    static const CompactShortArray* const kTable =
        wrapBuiltIn<int16_t>(storage, caseIndex, caseValues, caseCount);
    return *kTable;
}

const CompactByteArray& Unicode::directionTable() {
    alignas(CompactByteArray) static unsigned char storage[sizeof(CompactByteArray)];
    static const CompactByteArray* const kTable =
        wrapBuiltIn<int8_t>(storage, fCharDirIndices, fCharDirValues, fCharDirCount);
    return *kTable;
}

// ---- properties of one unit ----

int8_t Unicode::getType(unsigned short ch) {
    return categoryTable().get(ch);
}

bool Unicode::isDefined(unsigned short ch) {
    return getType(ch) != UNASSIGNED;
}
bool Unicode::isLowerCase(unsigned short ch) {
    return getType(ch) == LOWERCASE_LETTER;
}
bool Unicode::isUpperCase(unsigned short ch) {
    return getType(ch) == UPPERCASE_LETTER;
}
bool Unicode::isTitleCase(unsigned short ch) {
    return getType(ch) == TITLECASE_LETTER;
}

// Wider than the decimal digits, and independent of the table behind digitValue, so true here does
// not promise a value there.
bool Unicode::isDigit(unsigned short ch) {
    const int8_t t = getType(ch);
    return t == DECIMAL_DIGIT_NUMBER || t == LETTER_NUMBER || t == OTHER_NUMBER;
}

bool Unicode::isLetter(unsigned short ch) {
    // The category serves as a bit number: category 5 tests the bit worth 32. A new category
    // counts as a letter only if its bit is added to the mask.
    return ((1 << getType(ch)) & isLetterMask) != 0;
}

bool Unicode::isSpaceChar(unsigned short ch) {
    const int8_t t = getType(ch);
    return t == SPACE_SEPARATOR || t == LINE_SEPARATOR || t == PARAGRAPH_SEPARATOR;
}

bool Unicode::isControl(unsigned short ch) {
    const int8_t t = getType(ch);
    // Relies on the order of the category constants, as do isPrintable and isBaseForm. Renumbering
    // them or inserting one inside a range changes these answers without a compile error.
    return t >= LINE_SEPARATOR && t <= FORMAT;
}

bool Unicode::isPrintable(unsigned short ch) {
    const int8_t t = getType(ch);
    return (t >= UPPERCASE_LETTER && t <= PARAGRAPH_SEPARATOR) ||
           (t >= DASH_PUNCTUATION && t <= OTHER_SYMBOL);
}

bool Unicode::isBaseForm(unsigned short ch) {
    const int8_t t = getType(ch);
    return isLetter(ch) || (t >= NON_SPACING_MARK && t <= OTHER_NUMBER);
}

bool Unicode::isJavaIdentifierStart(unsigned short ch) {
    const int8_t t = getType(ch);
    return isLetter(ch) || t == CURRENCY_SYMBOL || t == CONNECTOR_PUNCTUATION;
}

// Differs from isUnicodeIdentifierPart only in also accepting currency symbols.
bool Unicode::isJavaIdentifierPart(unsigned short ch) {
    const int8_t t = getType(ch);
    return isLetter(ch) || t == NON_SPACING_MARK || t == COMBINING_SPACING_MARK ||
           t == DECIMAL_DIGIT_NUMBER || t == LETTER_NUMBER || t == CONNECTOR_PUNCTUATION ||
           t == CURRENCY_SYMBOL || isIdentifierIgnorable(ch);
}

bool Unicode::isUnicodeIdentifierStart(unsigned short ch) {
    return isLetter(ch);
}

bool Unicode::isUnicodeIdentifierPart(unsigned short ch) {
    const int8_t t = getType(ch);
    return isLetter(ch) || t == NON_SPACING_MARK || t == COMBINING_SPACING_MARK ||
           t == DECIMAL_DIGIT_NUMBER || t == LETTER_NUMBER || t == CONNECTOR_PUNCTUATION ||
           isIdentifierIgnorable(ch);
}

bool Unicode::isIdentifierIgnorable(unsigned short ch) {
    // Decided by code ranges without the category table. The units 0x0009 to 0x000D and 0x001C to
    // 0x001F are left out, so tabs and line ends do not count.
    return ch <= 0x0008 || (ch >= 0x000E && ch <= 0x001B) || (ch >= 0x007F && ch <= 0x009F) ||
           (ch >= 0x200A && ch <= 0x200F) || (ch >= 0x206A && ch <= 0x206F) || ch == 0xFEFF;
}

unsigned short Unicode::toUpperCase(unsigned short ch) {
    // The guard keeps the shared table from being followed the wrong way: an upper-case unit would
    // otherwise turn into its lower-case partner.
    if (!isLowerCase(ch)) return ch;
    const unsigned short other = static_cast<unsigned short>(caseTable().get(ch));
    return other == kNoCounterpart ? ch : other;
}

unsigned short Unicode::toLowerCase(unsigned short ch) {
    // These are the title-case digraphs. They are not of the upper-case category, so the test
    // below would return them unchanged.
    switch (ch) {
        case 0x01C5:
            return 0x01C6;
        case 0x01C8:
            return 0x01C9;
        case 0x01CB:
            return 0x01CC;
        case 0x01F2:
            return 0x01F3;
        default:
            break;
    }
    if (!isUpperCase(ch)) return ch;
    const unsigned short other = static_cast<unsigned short>(caseTable().get(ch));
    return other == kNoCounterpart ? ch : other;
}

unsigned short Unicode::toTitleCase(unsigned short ch) {
    // Such a digraph has three neighbouring codes, upper, title and lower, and each of them maps
    // to the middle one. For the rest, title case equals upper case.
    if (ch >= 0x01C4 && ch <= 0x01C6) return 0x01C5;
    if (ch >= 0x01C7 && ch <= 0x01C9) return 0x01C8;
    if (ch >= 0x01CA && ch <= 0x01CC) return 0x01CB;
    if (ch >= 0x01F1 && ch <= 0x01F3) return 0x01F2;
    return toUpperCase(ch);
}

int8_t Unicode::characterDirection(unsigned short ch) {
    return directionTable().get(ch);
}

// Scans the rows in order, so U+0665 is found as 0x0660 + 5 and gives 5. The closing row's value
// 15 is never returned, because the loop stops before comparing that row. A new row whose unit the
// category table calls unassigned would cut off the rows after it.
int16_t Unicode::digitValue(unsigned short ch) {
    // The table ends with U+FFFF, the first row whose unit is unassigned.
    for (const CodeDigit* row = fCodeDigitTable; isDefined(row->code); ++row)
        if (row->code == ch) return row->value;
    return -1;
}

unsigned short Unicode::getCellWidth(unsigned short ch) {
    // Units that take no cell are sorted out by category first, because the ranges below know
    // nothing of marks and controls inside them.
    switch (getType(ch)) {
        case UNASSIGNED:
        case NON_SPACING_MARK:
        case ENCLOSING_MARK:
        case LINE_SEPARATOR:
        case PARAGRAPH_SEPARATOR:
        case CONTROL:
        case FORMAT:
            return 0;
        default:
            break;
    }
    // Finds the last range that starts at or below the unit. U+4E00 lies between 0x3000 and
    // 0xD800, so i stops at 5 and the width is 2. The bound keeps i at 15 or less for units from
    // 0xFFF0 on.
    int32_t i = 0;
    while (i + 1 < 16 && ch >= cellWidthRanges[i + 1]) ++i;
    return cellWidthValues[i];
}

// ---- counted arrays ----

unsigned short* Unicode::toUpperCase(unsigned short* s, int32_t count) {
    // Works in place, one unit for one unit, so the length cannot change. Mappings that lengthen
    // the text are left to UnicodeString::caseMap.
    for (int32_t i = 0; s != nullptr && i < count; ++i) s[i] = toUpperCase(s[i]);
    return s;
}

unsigned short* Unicode::toLowerCase(unsigned short* s, int32_t count) {
    for (int32_t i = 0; s != nullptr && i < count; ++i) s[i] = toLowerCase(s[i]);
    return s;
}

int32_t Unicode::compare(const unsigned short* a, int32_t aLength, const unsigned short* b,
                         int32_t bLength) {
    return compareMapped(a, aLength, b, bLength, [](unsigned short u) { return u; });
}

int32_t Unicode::compareIgnoreCase(const unsigned short* a, int32_t aLength,
                                   const unsigned short* b, int32_t bLength) {
    return compareMapped(a, aLength, b, bLength, [](unsigned short u) { return toUpperCase(u); });
}

int32_t Unicode::fileNameCompare(const unsigned short* a, int32_t aLength, const unsigned short* b,
                                 int32_t bLength) {
    return compare(a, aLength, b, bLength);
}

int32_t Unicode::indexOf(const unsigned short* s, int32_t length, const unsigned short* pattern,
                         int32_t patternLength, int32_t start) {
    if (s == nullptr || pattern == nullptr || patternLength < 0) return -1;
    if (start < 0) start = 0;
    // The bound keeps matchesAt inside the text. An empty pattern is found at start itself, as
    // long as start does not exceed length.
    for (int32_t at = start; at + patternLength <= length; ++at)
        if (matchesAt(s, pattern, patternLength, at)) return at;
    return -1;
}

int32_t Unicode::lastIndexOf(const unsigned short* s, int32_t length, const unsigned short* pattern,
                             int32_t patternLength, int32_t start) {
    if (s == nullptr || pattern == nullptr || patternLength < 0) return -1;
    // Two bounds apply: the last unit, and the last place where the whole pattern fits. With
    // length 5, a pattern of 2 and start 10, at becomes 4 and then 3. A negative start finds
    // nothing.
    int32_t at = start < length - 1 ? start : length - 1;
    if (at > length - patternLength) at = length - patternLength;
    for (; at >= 0; --at)
        if (matchesAt(s, pattern, patternLength, at)) return at;
    return -1;
}

unsigned Unicode::length(const unsigned short* s) {
    unsigned n = 0;
    if (s != nullptr)
        while (s[n] != 0) ++n;
    return n;
}

unsigned short* Unicode::copy(const unsigned short* s) {
    if (s == nullptr) return nullptr;
    const unsigned n = length(s);
    unsigned short* result = new (std::nothrow) unsigned short[n + 1];
    if (result == nullptr) return nullptr;
    // Runs to n inclusive, so the closing zero is copied as well. The result belongs to the
    // caller, who can hand it to release.
    for (unsigned i = 0; i <= n; ++i) result[i] = s[i];
    return result;
}

void Unicode::release(unsigned short* s) {
    // Counterpart of copy and appendString, which allocate with new[].
    delete[] s;
}

unsigned short* Unicode::strchr(const unsigned short* s, unsigned count, unsigned short ch) {
    // The count alone ends the search; a zero unit inside the array does not stop it and can
    // itself be searched for.
    for (unsigned i = 0; s != nullptr && i < count; ++i)
        if (s[i] == ch) return const_cast<unsigned short*>(s + i);
    return nullptr;
}

unsigned short* Unicode::strrchr(const unsigned short* s, unsigned count, unsigned short ch) {
    // The index runs one ahead of the unit looked at, since an unsigned counter that went below
    // zero would wrap and never end the loop.
    for (unsigned i = count; s != nullptr && i > 0; --i)
        if (s[i - 1] == ch) return const_cast<unsigned short*>(s + i - 1);
    return nullptr;
}

unsigned short* Unicode::appendString(const unsigned short* a, unsigned aLength,
                                      const unsigned short* b, unsigned bLength) {
    // The two inputs are treated differently: a null first array gives null, a null second one
    // counts as empty.
    if (a == nullptr) return nullptr;
    if (b == nullptr) bLength = 0;
    unsigned short* result = new (std::nothrow) unsigned short[aLength + bLength + 1];
    if (result == nullptr) return nullptr;
    for (unsigned i = 0; i < aLength; ++i) result[i] = a[i];
    for (unsigned i = 0; i < bLength; ++i) result[aLength + i] = b[i];
    result[aLength + bLength] = 0;
    return result;
}

// ---- hand-kept data: decimal values of digits and numerals, and terminal cell widths ----

const Unicode::CodeDigit Unicode::fCodeDigitTable[] = {
#define VQ_DIGITS_0_9(first)                                                                  \
    {(first) + 0, 0}, {(first) + 1, 1}, {(first) + 2, 2}, {(first) + 3, 3}, {(first) + 4, 4}, \
        {(first) + 5, 5}, {(first) + 6, 6}, {(first) + 7, 7}, {(first) + 8, 8}, {             \
        (first) + 9, 9                                                                        \
    }
#define VQ_DIGITS_1_9(first)                                                                  \
    {(first) + 0, 1}, {(first) + 1, 2}, {(first) + 2, 3}, {(first) + 3, 4}, {(first) + 4, 5}, \
        {(first) + 5, 6}, {(first) + 6, 7}, {(first) + 7, 8}, {                               \
        (first) + 8, 9                                                                        \
    }
    VQ_DIGITS_0_9(0x0030),
    {0x00B2, 2},
    {0x00B3, 3},
    {0x00B9, 1},
    VQ_DIGITS_0_9(0x0660),
    VQ_DIGITS_0_9(0x06F0),
    VQ_DIGITS_0_9(0x0966),
    VQ_DIGITS_0_9(0x09E6),
    VQ_DIGITS_0_9(0x0A66),
    VQ_DIGITS_0_9(0x0AE6),
    VQ_DIGITS_0_9(0x0B66),
    VQ_DIGITS_1_9(0x0BE7),
    VQ_DIGITS_0_9(0x0C66),
    VQ_DIGITS_0_9(0x0CE6),
    VQ_DIGITS_0_9(0x0D66),
    VQ_DIGITS_0_9(0x0E50),
    VQ_DIGITS_0_9(0x0ED0),
    VQ_DIGITS_0_9(0x0F20),
    {0x2070, 0},
    {0x2074, 4},
    {0x2075, 5},
    {0x2076, 6},
    {0x2077, 7},
    {0x2078, 8},
    {0x2079, 9},
    VQ_DIGITS_0_9(0x2080),
    VQ_DIGITS_1_9(0x2460),
    VQ_DIGITS_1_9(0x2474),
    VQ_DIGITS_1_9(0x2488),
    VQ_DIGITS_1_9(0x2776),
    VQ_DIGITS_1_9(0x2780),
    VQ_DIGITS_1_9(0x278A),
    {0x24EA, 0},
    VQ_DIGITS_0_9(0xFF10),
    // The ideographic numerals zero to nine; four is U+56DB.
    {0x3007, 0},
    {0x4E00, 1},
    {0x4E8C, 2},
    {0x4E09, 3},
    {0x56DB, 4},
    {0x4E94, 5},
    {0x516D, 6},
    {0x4E03, 7},
    {0x516B, 8},
    {0x4E5D, 9},
    {0xFFFF, 15},
#undef VQ_DIGITS_0_9
#undef VQ_DIGITS_1_9
};

// Start codes of the ranges, ascending, with entry i ending just before entry i + 1. The first
// must stay 0 so that each unit falls into a range, and the order must match cellWidthValues.
const unsigned short Unicode::cellWidthRanges[16] = {
    0x0000, 0x1100, 0x1160, 0x1E00, 0x2000, 0x3000, 0xD800, 0xF900,
    0xFB00, 0xFE30, 0xFE70, 0xFF00, 0xFF60, 0xFFE0, 0xFFE8, 0xFFF0,
};

// The value 3 is not a width but marks units whose width depends on the terminal; numDisplayCells
// turns it into 1 or 2.
const unsigned short Unicode::cellWidthValues[16] = {
    1, 2, 0, 1, 3, 2, 3, 2, 1, 2, 1, 2, 1, 2, 1, 0,
};
