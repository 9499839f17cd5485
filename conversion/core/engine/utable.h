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
// Formats: 0 offset range (code - first + destination), 1 range into the mapping table
// (word[offsetToMappingTable + destination + code - first]), 2 single code (destination).
// `length` is the number of words, so that a malformed table is never read past its end.
struct uTable {
    const uint16_t* words;
    unsigned length;
};

// One cell of a kind-2 shift table (8 bytes, in this order).
struct UShiftCell {
    unsigned char subKind;   // 0..5, see uSubScanner / uSubGenerator in utable.cpp
    unsigned char length;    // bytes of one character
    unsigned char firstLow;  // range of first bytes that begin a character of this cell
    unsigned char firstHigh;
    unsigned char highLow;   // lowest high byte of a code
    unsigned char lowLow;    // lowest low byte of a code
    unsigned char highHigh;  // highest high byte
    unsigned char lowHigh;   // highest low byte
};

// How codes sit in the byte stream. Kinds: 0 one byte, 1 two bytes, 2 cells, 3 EUC pair,
// 4 0x8F triple, 5 0x8E 0xA2 quadruple. Tables of kinds other than 2 carry a count of 0 and one
// all-zero cell. The engine's own tables have at most four cells.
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
