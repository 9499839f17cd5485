// Encoding translation tables ("xlt!" files): their descriptions, the manager that finds them
// along a directory list and loads them by (source, target) pair, and the lookup of one code.
#ifndef TESSMER_CONVERT_XLAT_H
#define TESSMER_CONVERT_XLAT_H

#include <cstdint>
#include <vector>

#include "base/filename.h"
#include "base/idrecord.h"
#include "base/lstring.h"
#include "base/string.h"

namespace tessmer {

// Encoding identifiers of the tables.
enum : int {
    kEncUnicode = 1,
    kEncShiftJIS = 2,
    kEncBig5 = 3,
    kEncPRC = 4,
    kEncWansung = 5,
    kEncJohab = 6,
    kEncCNS = 7,
    kEnc7bitPRC = 8,
    kEncCNSPlane1 = 9,
    kEncGBK = 10,
};

// Table kinds (the first field of a table body).
enum : uint16_t {
    kXlatBytes256 = 0,    // 256 one-byte values
    kXlatWords65536 = 1,  // 65,536 u16 values
    kXlatLongKeys = 2,    // n u32 keys, then n u16 values
    kXlatShortKeys = 3,   // n u16 keys, then n u16 values
    kXlatWords256 = 4,    // 256 u16 values
};

// A table's string records keep their two 16-bit identifiers in IDRecord's one 32-bit field.
inline uint32_t xlatStringID(unsigned id, unsigned id2) {
    return (uint32_t{id & 0xFFFFu} << 16) | (id2 & 0xFFFFu);
}
inline unsigned xlatID(const IDRecord& r) {
    return r.id >> 16;
}
inline unsigned xlatID2(const IDRecord& r) {
    return r.id & 0xFFFFu;
}

struct XlatDescRecord {
    uint16_t source = 0;
    uint16_t target = 0;
    filename file;
    bool bigEndian = false;
    uint16_t kind = 0;
    uint32_t count = 0;       // entries of the table
    uint32_t bodyOffset = 0;  // 10 + S
    uint16_t nrecords = 0;
    std::vector<IDRecord> records;
};

class XlatManager {
  public:
    explicit XlatManager(const char* path);
    XlatManager(const XlatManager&) = delete;
    XlatManager& operator=(const XlatManager&) = delete;
    ~XlatManager();

    void setPath(const char* path);
    void addPath(const char* path);

    int countTables() const { return static_cast<int>(records_.size()); }
    XlatDescRecord* const* getXlatDescArray() const { return records_.data(); }

    const XlatDescRecord* findTable(int source, int target) const;
    // A new table buffer (releaseTable) or null.
    const unsigned char* loadTable(int source, int target) const;
    static const unsigned char* loadTable(const XlatDescRecord* record);
    static void releaseTable(const unsigned char* table);

    static string GetDefaultString(const XlatDescRecord* record, int n);
    static lstring GetIDString(const XlatDescRecord* record, int id, int id2);
    static const char* encname(int id);

    bool bigEndian() const { return bigEndian_; }

  private:
    void scan(const char* path);
    void clear();

    bool bigEndian_;
    std::vector<XlatDescRecord*> records_;
};

// A new description of the table file, or null when the file does not qualify. File errors pass
// through.
XlatDescRecord* ReadXlatDescRecord(const filename& name);
// The table body in this machine's byte order, in a new 8-aligned buffer (releaseTable), or null.
unsigned char* ReadXlatTable(const XlatDescRecord& record);
// Swaps a loaded body from the other byte order into this machine's.
void ConvertTableByteOrder(unsigned char* table);

// The translation of code, or 0xFFFFFFFF when the table has none.
unsigned xlat(const unsigned char* table, unsigned code);
unsigned xlat0(const unsigned char* table, unsigned code);
unsigned xlat1(const unsigned char* table, unsigned code);
unsigned xlat2(const unsigned char* table, unsigned code);
unsigned xlat3(const unsigned char* table, unsigned code);
unsigned xlat4(const unsigned char* table, unsigned code);

bool isCPUBigEndian();

constexpr unsigned kXlatNone = 0xFFFFFFFFu;

}  // namespace tessmer

#endif
