// NamingTable2: the six names of a TrueType font that the converters and the name query use, read
// from its `name` table with the fall-backs for fonts that lack a record; and the record search.
#ifndef TESSMER_CONVERT_NAMING_TABLE_H
#define TESSMER_CONVERT_NAMING_TABLE_H

#include <cstdio>

namespace tessmer {

class TrueTypeFont;

class NamingTable2 {
  public:
    NamingTable2() = default;
    NamingTable2(const NamingTable2&) = delete;
    NamingTable2& operator=(const NamingTable2&) = delete;
    ~NamingTable2() { reset(); }

    // Reads the names of a loaded font; TrueTypeFont::kErrIncorrect (an int) when it has no `name`
    // table.
    void assign(const TrueTypeFont& font);
    void reset();
    void dump(FILE* out) const;

    // After a successful assign none of these is null.
    char* psname = nullptr;     // name ID 6
    char* fullname = nullptr;   // name ID 4
    char* uniqueid = nullptr;   // name ID 3
    char* copyright = nullptr;  // name ID 0
    char* version = nullptr;    // name ID 5
    char* family = nullptr;     // name ID 1
};

// The index of the name record (platform, encoding, language, name ID) among the first count
// records of a `name` table, or -1. The caller makes sure the count records lie inside the table.
int findname(const unsigned char* nameTable, unsigned short count, unsigned short platformID,
             unsigned short encodingID, unsigned short languageID, unsigned short nameID);

// A new NUL-terminated copy (delete[]) of record i's text: UTF-16BE narrowed to its low bytes when
// wide, else the bytes as they are. Null when the text does not lie inside the tableSize bytes.
char* nameExtract(const unsigned char* nameTable, unsigned tableSize, int record, int wide);

}  // namespace tessmer

#endif
