// The engine's table functions: the cell search of uMapCode, reading and writing a
// character per shift table (uScan, uGenerate and their sub-kinds), the nine built-in shift tables
// and the look-ups by character-set id.
#include "utable.h"

namespace {

// Serves both as the result when no cell matches and as a value a cell can produce. uMapCode fails
// on either, so a mapping table can mark a hole inside a range by storing this value there.
constexpr uint16_t kNoMapping = 0xFFFD;

// Tests whether cell i of table holds code and maps it (uHit and uMap).
bool uHit(unsigned format, uint16_t first, uint16_t last, uint16_t code) {
    // Both bounds are inclusive. An unknown format matches nothing, so the search in uMapCode
    // moves on to the next cell.
    switch (format) {
        case kCellOffsetRange:
        case kCellMappedRange:
            return first <= code && code <= last;
        case kCellSingleCode:
            return code == first;
        default:
            return false;
    }
}

// Relies on uHit having accepted the code for the same cell, which keeps code - first from going
// negative in the range formats.
uint16_t uMap(const uTable* table, unsigned format, uint16_t first, uint16_t destination,
              uint16_t code) {
    switch (format) {
        case kCellOffsetRange:
            // With first 0x00A1 and destination 0xFF61, code 0x00A5 gives 0xFF65. The cast wraps
            // to 16 bits, so the destination may also lie below first.
            return static_cast<uint16_t>(code - first + destination);
        case kCellMappedRange: {
            // Here destination is an offset within the mapping table, not a code. With words[3] =
            // 20, destination 5 and first 0x30, code 0x32 reads word 27. An index beyond the table
            // counts as no mapping.
            unsigned index = table->words[3] + static_cast<unsigned>(destination) + (code - first);
            return index < table->length ? table->words[index] : kNoMapping;
        }
        default:
            return destination;
    }
}

// The sub-kinds of kind-2 cells: b[0..2] are the character's bytes.
bool uSubScanner(unsigned subKind, const unsigned char* b, uint16_t* code) {
    // Has no byte count of its own: uScan compares the remaining bytes with the cell's length
    // first, so that length must cover every byte the sub-kind reads.
    switch (subKind) {
        case kSubOneByte:
            *code = b[0];
            return true;
        case kSubTwoBytes:
            *code = static_cast<uint16_t>(b[0] << 8 | b[1]);
            return true;
        case kSubEucPair:
            *code = static_cast<uint16_t>((b[0] & 0x7F) << 8 | (b[1] & 0x7F));
            return true;
        case kSubSs2Prefixed:
            *code = b[1];
            return true;
        // The bytes C3 A9 give 3 << 6 | 0x29 = 0x00E9.
        case kSubUtf8Two:
            *code = static_cast<uint16_t>((b[0] & 0x1F) << 6 | (b[1] & 0x3F));
            return true;
        // The bytes E2 82 AC give 2 << 12 | 2 << 6 | 0x2C = 0x20AC.
        case kSubUtf8Three:
            *code = static_cast<uint16_t>((b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
            return true;
        default:
            return false;
    }
}

// Writes code per sub-kind; returns the bytes written, 0 for an unknown sub-kind.
unsigned uSubGenerator(unsigned subKind, uint16_t code, unsigned char* out) {
    unsigned char high = static_cast<unsigned char>(code >> 8);
    unsigned char low = static_cast<unsigned char>(code & 0xFF);
    switch (subKind) {
        case kSubOneByte:
            out[0] = low;
            return 1;
        case kSubTwoBytes:
            out[0] = high;
            out[1] = low;
            return 2;
        case kSubEucPair:
            out[0] = high | 0x80;
            out[1] = low | 0x80;
            return 2;
        // The code's high byte is dropped, so the cell's code range must admit only a high byte of
        // 0.
        case kSubSs2Prefixed:
            out[0] = 0x8E;
            out[1] = low;
            return 2;
        case kSubUtf8Two:
            out[0] = static_cast<unsigned char>(0xC0 | ((code >> 6) & 0x1F));
            out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            return 2;
        // A 16-bit code shifted right by 12 is at most 0xF, so the lead byte needs no mask, unlike
        // the two-byte form above.
        case kSubUtf8Three:
            out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            return 3;
        default:
            return 0;
    }
}

// Bytes a sub-kind writes; a cell whose length disagrees writes nothing.
unsigned subKindLength(unsigned subKind) {
    // Indexed by the USubKind values in their order. A new sub-kind needs an entry here and a
    // larger bound, as well as a case in both switches above.
    static const unsigned char kLengths[6] = {1, 2, 2, 2, 2, 3};
    return subKind < 6 ? kLengths[subKind] : 0;
}

}  // namespace

bool uMapCode(const uTable* table, uint16_t code, uint16_t* out) {
    *out = kNoMapping;
    // The four header words must exist before w[0] to w[2] are read here and words[3] in uMap.
    if (table == nullptr || table->words == nullptr || table->length < 4) return false;
    const uint16_t* w = table->words;
    unsigned cells = w[0];
    // The search is linear and the first match wins, so a cell for an exception must come before a
    // wider range that also holds its code.
    for (unsigned i = 0; i < cells; ++i) {
        // Each word packs four formats, lowest bits first, and each cell takes three words. Cell 6
        // has its format in word w[1] + 1 at bit 8, and its data starts at w[2] + 18.
        unsigned formatWord = w[1] + i / 4;
        unsigned cell = w[2] + 3 * i;
        // Both offsets grow with i, so once one leaves the table no later cell can fit either and
        // the search ends.
        if (formatWord >= table->length || cell + 2 >= table->length) return false;
        unsigned format = (w[formatWord] >> (4 * (i % 4))) & 0xF;
        if (!uHit(format, w[cell], w[cell + 1], code)) continue;
        *out = uMap(table, format, w[cell], w[cell + 2], code);
        // A matching cell settles the result even when it yields 0xFFFD; later cells are not
        // tried.
        return *out != kNoMapping;
    }
    return false;
}

bool uScan(const uShiftTable* shift, int*, const unsigned char* src, uint16_t* code,
           uint16_t remaining, uint16_t* length) {
    // Rejecting zero remaining bytes here lets every case below read src[0]. On failure, code and
    // length keep their former values.
    if (shift == nullptr || remaining == 0) return false;
    switch (shift->kind) {
        case kShiftOneByte:
            *code = src[0];
            *length = 1;
            return true;
        case kShiftTwoBytes:
            if (remaining < 2) return false;
            *code = static_cast<uint16_t>(src[0] << 8 | src[1]);
            *length = 2;
            return true;
        case kShiftCells:
            for (unsigned i = 0; i < shift->itemOfList && i < 4; ++i) {
                const UShiftCell& c = shift->cells[i];
                // The first cell whose range holds the first byte decides. If its character is cut
                // short, the scan fails without trying later cells.
                if (src[0] < c.firstLow || src[0] > c.firstHigh) continue;
                if (remaining < c.length || c.length == 0) return false;
                if (!uSubScanner(c.subKind, src, code)) return false;
                *length = c.length;
                return true;
            }
            return false;
        case kShiftEucPair:
            // One mask clears the top bit of both bytes: B0 A1 becomes 0x3021.
            if (remaining < 2) return false;
            *code = static_cast<uint16_t>((src[0] << 8 | src[1]) & 0x7F7F);
            *length = 2;
            return true;
        case kShiftEucTriple:
            // The prefix is tested because it does not survive in the code: 8F B0 A1 also gives
            // 0x3021, so the code alone does not tell which set it came from.
            if (remaining < 3 || src[0] != 0x8F) return false;
            *code = static_cast<uint16_t>((src[1] << 8 | src[2]) & 0x7F7F);
            *length = 3;
            return true;
        case kShiftEucQuadruple:
            if (remaining < 4 || src[0] != 0x8E || src[1] != 0xA2) return false;
            *code = static_cast<uint16_t>((src[2] << 8 | src[3]) & 0x7F7F);
            *length = 4;
            return true;
        default:
            return false;
    }
}

bool uGenerate(const uShiftTable* shift, int*, uint16_t code, unsigned char* dst, unsigned room,
               uint16_t* length) {
    if (shift == nullptr) return false;
    unsigned char high = static_cast<unsigned char>(code >> 8);
    unsigned char low = static_cast<unsigned char>(code & 0xFF);
    switch (shift->kind) {
        case kShiftOneByte:
            if (room < 1) return false;
            dst[0] = low;
            *length = 1;
            return true;
        case kShiftTwoBytes:
            if (room < 2) return false;
            dst[0] = high;
            dst[1] = low;
            *length = 2;
            return true;
        case kShiftCells:
            for (unsigned i = 0; i < shift->itemOfList && i < 4; ++i) {
                const UShiftCell& c = shift->cells[i];
                // High and low bytes are tested separately, so a cell covers a rectangle, not a
                // numeric range. In the Shift-JIS table 0x8210 lies between 0x8140 and 0x9FFC, yet
                // is refused because its low byte is under 0x40.
                if (high < c.highLow || high > c.highHigh || low < c.lowLow || low > c.lowHigh)
                    continue;
                // Room and length are checked before the call because uSubGenerator writes without
                // knowing the room.
                if (room < c.length || subKindLength(c.subKind) != c.length) return false;
                *length = static_cast<uint16_t>(uSubGenerator(c.subKind, code, dst));
                return true;
            }
            return false;
        case kShiftEucPair:
            if (room < 2) return false;
            dst[0] = high | 0x80;
            dst[1] = low | 0x80;
            *length = 2;
            return true;
        case kShiftEucTriple:
            if (room < 3) return false;
            dst[0] = 0x8F;
            dst[1] = high | 0x80;
            dst[2] = low | 0x80;
            *length = 3;
            return true;
        case kShiftEucQuadruple:
            if (room < 4) return false;
            dst[0] = 0x8E;
            dst[1] = 0xA2;
            dst[2] = high | 0x80;
            dst[3] = low | 0x80;
            *length = 4;
            return true;
        default:
            return false;
    }
}

const uTable* FindUTable(unsigned short id, const UnicodeTableList* list) {
    if (list == nullptr) return nullptr;
    // Id 0 ends the list, so looking it up gives null. A null result can mean either no such row
    // or a row holding a null table.
    for (; list->id != 0; ++list)
        if (list->id == id) return list->table;
    return nullptr;
}

const char* FindUTableName(unsigned short id, const resourceMapTable* map, char direction) {
    if (map == nullptr) return nullptr;
    // The result points into the map's own row and lives as long as the map. Every direction other
    // than 1 selects the to-UCS-2 name.
    for (; map->id != 0; ++map)
        if (map->id == id) return direction == 1 ? map->fromName : map->toName;
    return nullptr;
}

// Cells: {sub-kind, length, first bytes low..high, code high byte low, low byte low,
// high byte high, low byte high}.
const uShiftTable kSingleByteShiftTable = {0, kShiftOneByte, {}};
// uShiftTableForId returns this table for no id; it has to be named directly.
const uShiftTable kTwoByteShiftTable = {0, kShiftTwoBytes, {}};
const uShiftTable kEUCPairShiftTable = {0, kShiftEucPair, {}};
const uShiftTable kJISX0212ShiftTable = {0, kShiftEucTriple, {}};
const uShiftTable kCNSPlane2ShiftTable = {0, kShiftEucQuadruple, {}};
// The two-byte characters need two cells because first bytes A1 to DF, lying between their ranges,
// stand for single-byte characters.
const uShiftTable kShiftJISShiftTable = {4,
                                         kShiftCells,
                                         {{kSubOneByte, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
                                          {kSubOneByte, 1, 0xA1, 0xDF, 0x00, 0xA1, 0x00, 0xDF},
                                          {kSubTwoBytes, 2, 0x81, 0x9F, 0x81, 0x40, 0x9F, 0xFC},
                                          {kSubTwoBytes, 2, 0xE0, 0xFC, 0xE0, 0x40, 0xFC, 0xFC}}};
const uShiftTable kBig5ShiftTable = {2,
                                     kShiftCells,
                                     {{kSubOneByte, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
                                      {kSubTwoBytes, 2, 0xA1, 0xFE, 0xA1, 0x40, 0xFE, 0xFE}}};
// Code 0x00B1 is written as 8E B1, and a scan turns it back into 0x00B1.
const uShiftTable kJISX0201EUCShiftTable = {
    2,
    kShiftCells,
    {{kSubOneByte, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
     {kSubSs2Prefixed, 2, 0x8E, 0x8E, 0x00, 0xA1, 0x00, 0xDF}}};
// Cell order matters when writing: the second cell's code range also covers 0x0000 to 0x007F, so
// the one-byte cell must come first to keep those codes to one byte. First bytes from F0 up match
// no cell and fail to scan.
const uShiftTable kUTF8ShiftTable = {3,
                                     kShiftCells,
                                     {{kSubOneByte, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F},
                                      {kSubUtf8Two, 2, 0xC0, 0xDF, 0x00, 0x00, 0x07, 0xFF},
                                      {kSubUtf8Three, 3, 0xE0, 0xEF, 0x08, 0x00, 0xFF, 0xFF}}};

// Ids that differ by a multiple of 64 share a shift table: 98 & 63 is 34, which selects UTF-8. For
// a null result, uScan and uGenerate simply return false.
const uShiftTable* uShiftTableForId(unsigned short id) {
    unsigned n = id & 63;
    switch (n) {
        case 0:
        case 1:
        case 2:
        case 6:
        case 10:
        case 11:
        case 29:
        case 31:
            return &kSingleByteShiftTable;
        case 4:
            return &kShiftJISShiftTable;
        case 7:
        case 37:
            return &kBig5ShiftTable;
        case 8:
        case 12:
        case 24:
        case 26:
        case 28:
            return &kEUCPairShiftTable;
        case 25:
            return &kCNSPlane2ShiftTable;
        case 27:
            return &kJISX0201EUCShiftTable;
        case 30:
            return &kJISX0212ShiftTable;
        case 34:
            return &kUTF8ShiftTable;
        default:
            break;
    }
    // These runs hold only single-byte sets. Numbers in neither the switch nor the runs, such as
    // 47 to 51, have no shift table.
    if ((n >= 14 && n <= 23) || (n >= 39 && n <= 46) || (n >= 52 && n <= 59))
        return &kSingleByteShiftTable;
    return nullptr;
}
