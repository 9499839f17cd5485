// The table formats of the table-driven engine: the mapping table uTable, the shift
// table uShiftTable, and the functions that run them (uMapCode, uScan, uGenerate) together with
// the table look-ups by character-set id. Every table is constant data shared by all converters.
#ifndef VQ_CONVERSION_UTABLE_H
#define VQ_CONVERSION_UTABLE_H

#include <cstdint>

#include "unicode_table_set.h"

// A mapping table: an array of 16-bit words, offsets counted in words from its start.
//   word 0 itemOfList (N cells), 1 offsetToFormatArray, 2 offsetToMapCellArray,
//   3 offsetToMappingTable; then 4-bit cell formats, N cells {first, last, destination}, and the
//   mapping table of the format-1 cells.
// Formats: UCellFormat below.
// `length` is the number of words, so that a malformed table is never read past its end.
struct uTable {
    const uint16_t* words;
    unsigned length;
};

// The cell formats of a mapping table (4 bits each in the format array).
enum UCellFormat : unsigned {
    kCellOffsetRange = 0,  // first..last: code - first + destination
    kCellMappedRange = 1,  // first..last: word[offsetToMappingTable + destination + code - first]
    kCellSingleCode = 2,   // code == first: destination
};

// The kinds of a shift table (uShiftTable::kind): how codes sit in the byte stream.
enum UShiftKind : uint16_t {
    kShiftOneByte = 0,       // one byte, the code's low byte
    kShiftTwoBytes = 1,      // high byte, low byte
    kShiftCells = 2,         // per the table's cells and their sub-kinds
    kShiftEucPair = 3,       // high | 0x80, low | 0x80
    kShiftEucTriple = 4,     // 0x8F, high | 0x80, low | 0x80
    kShiftEucQuadruple = 5,  // 0x8E 0xA2, high | 0x80, low | 0x80
};

// The sub-kinds of a kShiftCells table's cells (UShiftCell::subKind); b0, b1, b2 are the
// character's bytes.
enum USubKind : unsigned char {
    kSubOneByte = 0,      // b0
    kSubTwoBytes = 1,     // b0 b1
    kSubEucPair = 2,      // b0 and b1 with their top bits set
    kSubSs2Prefixed = 3,  // 0x8E, then the low byte
    kSubUtf8Two = 4,      // the two-byte UTF-8 form
    kSubUtf8Three = 5,    // the three-byte UTF-8 form
};

// One cell of a kShiftCells shift table (8 bytes, in this order).
struct UShiftCell {
    unsigned char subKind;   // a USubKind, see uSubScanner / uSubGenerator in utable.cpp
    unsigned char length;    // bytes of one character
    unsigned char firstLow;  // range of first bytes that begin a character of this cell
    unsigned char firstHigh;
    unsigned char highLow;   // lowest high byte of a code
    unsigned char lowLow;    // lowest low byte of a code
    unsigned char highHigh;  // highest high byte
    unsigned char lowHigh;   // highest low byte
};

// How codes sit in the byte stream, by its kind (a UShiftKind). Tables of kinds other than
// kShiftCells carry a count of 0 and one all-zero cell. The engine's own tables have at most four
// cells.
struct uShiftTable {
    uint16_t itemOfList;
    uint16_t kind;
    UShiftCell cells[4];
};

// Maps code through the first cell of table that holds it. True when a cell matched and the
// result is not 0xFFFD; *out is 0xFFFD when no cell matches (or table is null).
bool uMapCode(const uTable* table, uint16_t code, uint16_t* out);

// Reads one character code from src per the shift table's kind; *length receives the bytes it
// takes. remaining is the number of source bytes left, clamped by callers to 0xFFFF (a character
// takes at most 4 bytes, so the clamp never hides one). state is not used (callers pass null).
bool uScan(const uShiftTable* shift, int* state, const unsigned char* src, uint16_t* code,
           uint16_t remaining, uint16_t* length);

// Writes one character code into dst; fails without writing when room is short or no cell covers
// the code.
bool uGenerate(const uShiftTable* shift, int* state, uint16_t code, unsigned char* dst,
               unsigned room, uint16_t* length);

// The table of the first row of list with that id, or null (a row may hold a null table).
const uTable* FindUTable(unsigned short id, const UnicodeTableList* list);

// The from-UCS-2 name (direction 1) or the to-UCS-2 name (direction 0) of the row for id, or null.
const char* FindUTableName(unsigned short id, const resourceMapTable* map, char direction);

// The engine's shift table for a character-set id (id & 63 selects it), or null for none.
const uShiftTable* uShiftTableForId(unsigned short id);

// The nine built-in shift tables, for tests and for converters that name one directly.
extern const uShiftTable kSingleByteShiftTable;
extern const uShiftTable kTwoByteShiftTable;
extern const uShiftTable kEUCPairShiftTable;
extern const uShiftTable kJISX0212ShiftTable;
extern const uShiftTable kCNSPlane2ShiftTable;
extern const uShiftTable kShiftJISShiftTable;
extern const uShiftTable kBig5ShiftTable;
extern const uShiftTable kJISX0201EUCShiftTable;
extern const uShiftTable kUTF8ShiftTable;

#endif
