// The table descriptions a table-driven converter is built from and holds:
// UnicodeTableSet, UnicodeTableList, resourceMapTable and uTableSet. Declared here because every
// TEncodingConverter holds two uTableSet; the tables themselves and the engine live apart.
#ifndef VQ_CONVERSION_UNICODE_TABLE_SET_H
#define VQ_CONVERSION_UNICODE_TABLE_SET_H

// The mapping table and the shift table are defined with the engine, in its own header.
// They must stay structs to match these declarations; converters only hold pointers to them.
struct uTable;
struct uShiftTable;

// One character set of a converter: its id (id & 63 selects the shift table) and the range of bytes
// that may begin one of its characters. An unused slot is {0, 0xFF, 0x00}.
struct UnicodeTableSlot {
    unsigned short id;
    unsigned char firstByteLow;
    unsigned char firstByteHigh;
};

// What a table-driven converter is built from: a main id and up to four character sets, the list
// ending at the first slot whose id is 0.
struct UnicodeTableSet {
    unsigned short mainId;
    UnicodeTableSlot slots[4];
};

// One row of a table list {id, table}; a list is an array of rows ended by a row whose id is 0.
// A row may hold a null table.
struct UnicodeTableList {
    unsigned short id;
    const uTable* table;
};

// One row of a resource map {id, from-UCS-2 name, to-UCS-2 name}, ended by a row whose id is 0.
// The engine only tests whether a converter was given one (FindUTableName reads the names).
struct resourceMapTable {
    unsigned short id;
    char fromName[16];
    char toName[16];
};

// The loaded form of up to four character sets, held once per direction in every converter.
struct uTableSet {
    const uTable* tables[4];
    const uShiftTable* shiftTables[4];
    UnicodeTableSlot slots[4];
};

#endif
