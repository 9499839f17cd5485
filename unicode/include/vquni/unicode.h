// Unicode: character properties of single UTF-16 units (general category, case, bidirectional
// class, digit value, terminal cell width) from built-in Unicode 2.1 tables, and operations on
// counted UTF-16 arrays.
#ifndef VQUNI_UNICODE_H
#define VQUNI_UNICODE_H

#include <cstdint>

#include "compact_array.h"

class Unicode {
  public:
    // General categories returned by getType.
    enum {
        UNASSIGNED = 0,
        UPPERCASE_LETTER = 1,
        LOWERCASE_LETTER = 2,
        TITLECASE_LETTER = 3,
        MODIFIER_LETTER = 4,
        OTHER_LETTER = 5,
        NON_SPACING_MARK = 6,
        ENCLOSING_MARK = 7,
        COMBINING_SPACING_MARK = 8,
        DECIMAL_DIGIT_NUMBER = 9,
        LETTER_NUMBER = 10,
        OTHER_NUMBER = 11,
        SPACE_SEPARATOR = 12,
        LINE_SEPARATOR = 13,
        PARAGRAPH_SEPARATOR = 14,
        CONTROL = 15,
        FORMAT = 16,
        PRIVATE_USE = 17,
        SURROGATE = 18,
        DASH_PUNCTUATION = 19,
        START_PUNCTUATION = 20,
        END_PUNCTUATION = 21,
        CONNECTOR_PUNCTUATION = 22,
        OTHER_PUNCTUATION = 23,
        MATH_SYMBOL = 24,
        CURRENCY_SYMBOL = 25,
        MODIFIER_SYMBOL = 26,
        OTHER_SYMBOL = 27
    };
    // Bidirectional classes returned by characterDirection.
    enum {
        LEFT_TO_RIGHT = 0,
        RIGHT_TO_LEFT = 1,
        EUROPEAN_NUMBER = 2,
        EUROPEAN_NUMBER_SEPARATOR = 3,
        EUROPEAN_NUMBER_TERMINATOR = 4,
        ARABIC_NUMBER = 5,
        COMMON_NUMBER_SEPARATOR = 6,
        BLOCK_SEPARATOR = 7,
        SEGMENT_SEPARATOR = 8,
        WHITE_SPACE_NEUTRAL = 9,
        OTHER_NEUTRAL = 10
    };

    struct CodeDigit {
        unsigned short code;
        int16_t value;
    };

    static constexpr unsigned short MIN_VALUE = 0;
    static constexpr unsigned short MAX_VALUE = 0xFFFF;
    // Category bits of the letters (categories 1 to 5).
    static constexpr int32_t isLetterMask = 0x3E;

    // ---- properties of one unit ----
    static int8_t getType(unsigned short ch);
    static bool isDefined(unsigned short ch);
    static bool isLowerCase(unsigned short ch);
    static bool isUpperCase(unsigned short ch);
    static bool isTitleCase(unsigned short ch);
    static bool isDigit(unsigned short ch);
    static bool isLetter(unsigned short ch);
    static bool isSpaceChar(unsigned short ch);
    // Line and paragraph separators count as controls, and as printable, as in the original data.
    static bool isControl(unsigned short ch);
    static bool isPrintable(unsigned short ch);
    static bool isBaseForm(unsigned short ch);
    static bool isJavaIdentifierStart(unsigned short ch);
    static bool isJavaIdentifierPart(unsigned short ch);
    static bool isUnicodeIdentifierStart(unsigned short ch);
    static bool isUnicodeIdentifierPart(unsigned short ch);
    static bool isIdentifierIgnorable(unsigned short ch);
    static unsigned short toUpperCase(unsigned short ch);
    static unsigned short toLowerCase(unsigned short ch);
    static unsigned short toTitleCase(unsigned short ch);
    static int8_t characterDirection(unsigned short ch);
    static int16_t digitValue(unsigned short ch);
    // 0, 1, 2 or 3 (ambiguous: one or two cells by the caller's choice).
    static unsigned short getCellWidth(unsigned short ch);

    // ---- counted UTF-16 arrays ----
    static unsigned short* toUpperCase(unsigned short* s, int32_t count);
    static unsigned short* toLowerCase(unsigned short* s, int32_t count);
    static int32_t compare(const unsigned short* a, int32_t aLength, const unsigned short* b,
                           int32_t bLength);
    static int32_t compareIgnoreCase(const unsigned short* a, int32_t aLength,
                                     const unsigned short* b, int32_t bLength);
    static int32_t fileNameCompare(const unsigned short* a, int32_t aLength,
                                   const unsigned short* b, int32_t bLength);
    static int32_t indexOf(const unsigned short* s, int32_t length, const unsigned short* pattern,
                           int32_t patternLength, int32_t start);
    static int32_t lastIndexOf(const unsigned short* s, int32_t length,
                               const unsigned short* pattern, int32_t patternLength, int32_t start);
    static unsigned length(const unsigned short* s);
    // New NUL-terminated arrays, freed with release.
    static unsigned short* copy(const unsigned short* s);
    static void release(unsigned short* s);
    static unsigned short* strchr(const unsigned short* s, unsigned count, unsigned short ch);
    static unsigned short* strrchr(const unsigned short* s, unsigned count, unsigned short ch);
    static unsigned short* appendString(const unsigned short* a, unsigned aLength,
                                        const unsigned short* b, unsigned bLength);
    // Whole-text match of a shell expression (RegExp::search): 1 or 0. The second form takes
    // the pattern as Latin-1 bytes.
    static signed char regularExpressionSearch(const unsigned short* text, unsigned length,
                                               const unsigned short* pattern,
                                               unsigned patternLength);
    static signed char regularExpressionSearch(const unsigned short* text, unsigned length,
                                               const char* pattern);

    // ---- built-in data (generated into unicode_tables.cpp, except the last two rows) ----
    static const unsigned short indicies[512];
    static const int8_t values[];
    static const int32_t offsetCount;
    static const unsigned short caseIndex[512];
    // The other-case unit, stored as its 16-bit pattern; -1 (0xFFFF) when there is none.
    static const int16_t caseValues[];
    static const int32_t caseCount;
    static const unsigned short fCharDirIndices[512];
    static const int8_t fCharDirValues[];
    static const int32_t fCharDirCount;
    static const CodeDigit fCodeDigitTable[];
    static const unsigned short cellWidthRanges[16];
    static const unsigned short cellWidthValues[16];

  private:
    Unicode() = delete;
    // The compact arrays over the built-in data: built once on first use, never destroyed, and
    // safe to reach from any thread (no process-wide lock is taken, so callers holding it may
    // use them).
    static const CompactByteArray& categoryTable();
    static const CompactShortArray& caseTable();
    static const CompactByteArray& directionTable();
};

#endif
