// TrueTypeFont: one TrueType file mapped read-only and checked, with its tables by tag, its glyph
// offsets and names, and the writers of its `sfnts` array and `CharStrings` dictionary. Reader
// errors are thrown as a plain int code (message() gives the text); the `post` readers throw
// TT_ERROR.
#ifndef TESSMER_CONVERT_TRUETYPE_FONT_H
#define TESSMER_CONVERT_TRUETYPE_FONT_H

#include <cstdint>
#include <cstdio>

#include "convert/naming_table.h"

namespace tessmer {

// The tag's four characters read big-endian ("name" is 0x6E616D65).
constexpr unsigned tagOf(const char (&t)[5]) {
    return (unsigned{static_cast<unsigned char>(t[0])} << 24) |
           (unsigned{static_cast<unsigned char>(t[1])} << 16) |
           (unsigned{static_cast<unsigned char>(t[2])} << 8) | static_cast<unsigned char>(t[3]);
}

// Reverses the byte order of a 32-bit value.
unsigned ttTag(unsigned v);

// The nine tables of an `sfnts` array in their order, and the four every font must have.
extern const unsigned tags[9];
extern const unsigned minTags[4];

// One 16-byte record of the table directory as it lies in the file.
struct TableDirectoryEntry {
    unsigned char bytes[16];

    unsigned tag() const { return field(0); }
    unsigned checksum() const { return field(4); }
    unsigned offset() const { return field(8); }
    unsigned length() const { return field(12); }

  private:
    unsigned field(int at) const {
        return (unsigned{bytes[at]} << 24) | (unsigned{bytes[at + 1]} << 16) |
               (unsigned{bytes[at + 2]} << 8) | bytes[at + 3];
    }
};
static_assert(sizeof(TableDirectoryEntry) == 16, "a directory record is 16 bytes");

class TrueTypeFont {
  public:
    // Reader error codes.
    enum : int {
        kErrAccess = 1,
        kErrMemory = 2,
        kErrLoad = 3,
        kErrIncorrect = 4,
        kErrSize = 5,
        kErrMissingTables = 6,
        kErrMinTables = 7,
        kErrPostFormat = 8,
        kErrGlyphCount = 9,
        kErrLocFormat = 10,
        kErrNotTrueType = 12,
        kErrTableTooLong = 13,
    };

    // Raised by the `post` readers.
    class TT_ERROR {
      public:
        explicit TT_ERROR(int code) : code_(code) {}
        int code() const { return code_; }

      private:
        int code_;
    };

    TrueTypeFont() = default;
    explicit TrueTypeFont(const char* path);
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;
    ~TrueTypeFont();

    void Assign(const char* path);
    void Reset() { release(); }
    bool IsLoaded() const { return data_ != nullptr; }

    // The table's first byte in the mapping, or null; its directory length, or 0; its directory
    // record, or null. The first record with the tag counts.
    const unsigned char* GetTable(unsigned tag) const;
    unsigned GetTableSize(unsigned tag) const;
    const TableDirectoryEntry* GetDirEntry(unsigned tag) const;

    bool checkMinTables() const;
    bool checkT42Tables() const;

    // The `sfnts` array of the nine tables (kErrMissingTables when one is missing; kErrTableTooLong
    // for a table other than `glyf` of 65535 bytes or more unless noLimit) and the `CharStrings`
    // dictionary (kErrIncorrect without a `post` table, TT_ERROR kErrPostFormat for a `post`
    // version it does not know); the codes are thrown as a plain int.
    void dumpSfnts2(FILE* out, bool noLimit) const;
    void dumpCharStrings2(FILE* out) const;

    static const char* message(int code);

    const char* fileName() const { return fileName_; }
    const NamingTable2& names() const { return names_; }
    int glyphCount() const { return glyphCount_; }
    // glyphCount() + 1 offsets into `glyf`, non-decreasing and inside it.
    const uint32_t* glyphOffsets() const { return offsets_; }
    unsigned fileSize() const { return size_; }
    const unsigned char* data() const { return data_; }
    unsigned tableCount() const { return tableCount_; }

  private:
    void loadfile(const char* path);
    void release();
    void readGlyphOffsets();

    char* fileName_ = nullptr;
    NamingTable2 names_;
    int glyphCount_ = 0;
    uint32_t* offsets_ = nullptr;
    unsigned size_ = 0;
    int fd_ = -1;
    const unsigned char* data_ = nullptr;
    unsigned tableCount_ = 0;
    const TableDirectoryEntry* directory_ = nullptr;
};

}  // namespace tessmer

#endif
