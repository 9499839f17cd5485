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
        kUnassigned = 0,
        kUppercaseLetter = 1,
        kLowercaseLetter = 2,
        kTitlecaseLetter = 3,
        kModifierLetter = 4,
        kOtherLetter = 5,
        kNonSpacingMark = 6,
        kEnclosingMark = 7,
        kCombiningSpacingMark = 8,
        kDecimalDigitNumber = 9,
        kLetterNumber = 10,
        kOtherNumber = 11,
        kSpaceSeparator = 12,
        kLineSeparator = 13,
        kParagraphSeparator = 14,
        kControl = 15,
        kFormat = 16,
        kPrivateUse = 17,
        kSurrogate = 18,
        kDashPunctuation = 19,
        kStartPunctuation = 20,
        kEndPunctuation = 21,
        kConnectorPunctuation = 22,
        kOtherPunctuation = 23,
        kMathSymbol = 24,
        kCurrencySymbol = 25,
        kModifierSymbol = 26,
        kOtherSymbol = 27
    };
    // Bidirectional classes returned by characterDirection.
    enum {
        kLeftToRight = 0,
        kRightToLeft = 1,
        kEuropeanNumber = 2,
        kEuropeanNumberSeparator = 3,
        kEuropeanNumberTerminator = 4,
        kArabicNumber = 5,
        kCommonNumberSeparator = 6,
        kBlockSeparator = 7,
        kSegmentSeparator = 8,
        kWhiteSpaceNeutral = 9,
        kOtherNeutral = 10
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
