// The six font names from the `name` table. A record whose text lies outside the table counts as
// absent, so a damaged table falls back like a missing record.
#include "convert/naming_table.h"

#include <cstring>
#include <initializer_list>

#include "be_bytes.h"
#include "convert/truetype_font.h"

namespace tessmer {
namespace {

// Reads a font's names out of a `name` table and keeps each as an owned, zero-terminated string.
// assign clips the record count to what the table can hold, then looks each name up under a
// Macintosh and a Windows key; findname locates the record and nameExtract copies its text. Names
// not found get a substitute, so after a successful assign all six fields are non-null. The
// clipping must come before any lookup, because findname takes the count as given.
constexpr size_t kRecordsAt = 6;
constexpr size_t kRecordSize = 12;

char* copyText(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* copy = new char[n];
    std::memcpy(copy, s, n);
    return copy;
}

// The path with everything but ASCII letters and digits turned into "_".
char* nameFromPath(const char* path) {
    // The whole path is kept, directories included: "/f/a-1.ttf" becomes "_f_a_1_ttf".
    char* name = copyText(path);
    for (char* p = name; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) *p = '_';
    }
    return name;
}

struct NameTable {
    ByteSpan table;
    unsigned short count;  // the records that lie inside the table

    // The text of (platform, encoding, language, nameID), or null.
    char* find(unsigned short platform, unsigned short encoding, unsigned short language,
               unsigned short nameID) const {
        int i = findname(table.data, count, platform, encoding, language, nameID);
        if (i < 0) return nullptr;
        return nameExtract(table.data, static_cast<unsigned>(table.size), i, platform == 3);
    }

    // The first of the two records (Macintosh first unless macFirst is false), or null.
    char* either(unsigned short nameID, bool macFirst) const {
        char* s = macFirst ? find(1, 0, 0, nameID) : find(3, 1, 0x409, nameID);
        // A record with empty text still counts as found; the second key is tried only after null.
        if (s == nullptr) s = macFirst ? find(3, 1, 0x409, nameID) : find(1, 0, 0, nameID);
        return s;
    }
};

}  // namespace

// Binary search, so the records must be sorted by platform, encoding, language and name ID, the
// order in which the two 32-bit keys compare. Returns the record's index, or -1.
int findname(const unsigned char* nameTable, unsigned short count, unsigned short platformID,
             unsigned short encodingID, unsigned short languageID, unsigned short nameID) {
    if (count == 0) return -1;
    ByteSpan t{nameTable, kRecordsAt + kRecordSize * count};
    uint32_t key1 = (uint32_t{platformID} << 16) | encodingID;
    uint32_t key2 = (uint32_t{languageID} << 16) | nameID;
    long lo = 0;
    long hi = count - 1;
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        size_t at = kRecordsAt + kRecordSize * static_cast<size_t>(mid);
        uint32_t rec1 = (uint32_t{t.u16(at)} << 16) | t.u16(at + 2);
        uint32_t rec2 = (uint32_t{t.u16(at + 4)} << 16) | t.u16(at + 6);
        bool ge = key1 > rec1 || (key1 == rec1 && key2 >= rec2);
        bool le = key1 < rec1 || (key1 == rec1 && key2 <= rec2);
        if (ge) lo = mid + 1;
        if (le) hi = mid - 1;
    }
    // A match moves both bounds past mid, leaving lo - hi at 2; a miss ends at 1. With three
    // records and a match at 1, lo becomes 2 and hi 0, so the result is 1.
    return lo - hi == 2 ? static_cast<int>(lo - 1) : -1;
}

// Returns a new[] buffer that the caller must delete[], or null when the record or its text leaves
// the table.
char* nameExtract(const unsigned char* nameTable, unsigned tableSize, int record, int wide) {
    ByteSpan t{nameTable, tableSize};
    size_t at = kRecordsAt + kRecordSize * static_cast<size_t>(record);
    if (record < 0 || !t.has(at, kRecordSize) || !t.has(4, 2)) return nullptr;
    size_t length = t.u16(at + 8);
    size_t start = size_t{t.u16(4)} + t.u16(at + 10);
    if (!t.has(start, length)) return nullptr;
    const unsigned char* src = nameTable + start;
    size_t n = wide ? length / 2 : length;
    char* text = new char[n + 1];
    // Wide text has two bytes a character, high byte first, and only the low one is kept: 00 41
    // gives "A", but a character above U+00FF is cut. An odd last byte is dropped.
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(wide ? src[2 * i + 1] : src[i]);
    text[n] = '\0';
    return text;
}

void NamingTable2::reset() {
    for (char** field : {&psname, &fullname, &uniqueid, &copyright, &version, &family}) {
        delete[] * field;
        *field = nullptr;
    }
}

void NamingTable2::assign(const TrueTypeFont& font) {
    reset();
    const unsigned char* data = font.GetTable(tagOf("name"));
    if (data == nullptr) throw int{TrueTypeFont::kErrIncorrect};
    NameTable t{{data, font.GetTableSize(tagOf("name"))}, 0};
    if (t.table.has(2, 2)) {
        // Only whole records count: a 40-byte table holds (40 - 6) / 12 = 2, so a declared 5
        // becomes 2. The size test keeps the unsigned subtraction from wrapping.
        size_t fits = t.table.size < kRecordsAt ? 0 : (t.table.size - kRecordsAt) / kRecordSize;
        size_t declared = t.table.u16(2);
        t.count = static_cast<unsigned short>(declared < fits ? declared : fits);
    }
    psname = t.either(6, false);
    // The font must already have its path stored here, and psname must be settled before fullname,
    // which may copy it.
    if (psname == nullptr) psname = nameFromPath(font.fileName());
    fullname = t.either(4, true);
    if (fullname == nullptr) fullname = copyText(psname);
    uniqueid = t.either(3, true);
    copyright = t.either(0, true);
    version = t.either(5, true);
    family = t.either(1, true);
    for (char** field : {&uniqueid, &copyright, &version, &family})
        if (*field == nullptr) *field = copyText("");
}

void NamingTable2::dump(FILE* out) const {
    std::fputs("NamingTable2 {\n", out);
    if (psname != nullptr) std::fprintf(out, "\tPostscript name: '%s'\n", psname);
    if (fullname != nullptr) std::fprintf(out, "\tFont full name: %s\n", fullname);
    if (uniqueid != nullptr) std::fprintf(out, "\tUnique Font ID: %s\n", uniqueid);
    if (copyright != nullptr) std::fprintf(out, "\tCopyright: %s\n", copyright);
    if (version != nullptr) std::fprintf(out, "\tVersion: %s\n", version);
    if (family != nullptr) std::fprintf(out, "\tFont Family: %s\n", family);
    std::fputs("}\n", out);
}

}  // namespace tessmer
