// CMap: a CMap resource file read into a record (code space, notdef and CID ranges, CID characters,
// CIDSystemInfo and the header keys) with the PostScript scanner, and written back out; and the
// encoding of a CMap's codes, decided by its name.
#ifndef TESSMER_CONVERT_CMAP_RESOURCE_H
#define TESSMER_CONVERT_CMAP_RESOURCE_H

#include <vector>

#include "base/filename.h"
#include "base/list.h"
#include "base/ps_scanner.h"
#include "base/string.h"

namespace tessmer {

// The encoding of a CMap whose codes no translation table takes to Unicode (the others are the
// translation tables' encoding identifiers, kEncUnicode and the rest).
constexpr int kNoCMapEncoding = -1;

struct CIDSystemInfoRecord {
    string registry;
    string ordering;
    int supplement = 0;
};

class CMapError {
  public:
    CMapError(const string& message, const filename& file, unsigned line)
        : message_(message), file_(file), line_(line) {}
    const string& message() const { return message_; }
    const filename& file() const { return file_; }
    // 0 when the error was found at the end of the file or after reading.
    unsigned line() const { return line_; }

  private:
    string message_;
    filename file_;
    unsigned line_;
};

class CMap {
  public:
    enum : unsigned {
        kSeenUIDOffset = 1,
        kSeenXUID = 2,
        kSeenUsecmap = 4,
        kSeenCodespace = 8,
        kSeenCIDChar = 16,
        kSeenCIDRange = 32,
    };
    struct CodeRange {
        unsigned low;
        unsigned high;
    };
    struct CIDRange {
        unsigned low;
        unsigned high;
        unsigned cid;  // the CID of low
    };
    struct CIDChar {
        unsigned code;
        unsigned cid;
    };

    // Reads the file into this record; CMapError, and the scanner's and file layer's errors, leave
    // an incomplete record that must be freed.
    void read(const filename& name);
    // Writes the record as a CMap resource (an empty name is standard output). CMapError
    // "CIDSystemInfo expected" before anything is written when the record has none.
    void write(const filename& name) const;
    void free();

    unsigned flags = 0;
    int encoding = kNoCMapEncoding;
    std::vector<CIDSystemInfoRecord> cidSystemInfo;
    string name;
    string version;
    int type = 0;
    int uidOffset = 0;
    std::vector<unsigned> xuid;
    int wmode = 0;
    string usecmap;
    std::vector<CodeRange> codespace;
    std::vector<CIDRange> notdefRanges;
    std::vector<CIDRange> cidRanges;
    std::vector<CIDChar> cidChars;
};

// The encoding of a CMap's codes from its name alone (the record is not consulted);
// kNoCMapEncoding for none.
int getEncoding(const CIDSystemInfoRecord& info, const string& cmapName);

// "<" + two lowercase hex digits per byte of value from its highest non-zero byte (at least one)
// + ">", in buffer (at least 11 characters); returns buffer.
char* hexfmt(unsigned value, char* buffer);

// The list readers of CMap::read. Each throws CMapError with the scanner's current line (0 at
// the end of the file).
void ReadLongHexList(PSScanner& scanner, list<unsigned>& values, const char* end);
void ReadCIDRangeList(PSScanner& scanner, list<unsigned>& values, const char* end);
void ReadCIDCharList(PSScanner& scanner, list<unsigned>& values, const char* end);
void AppendToStringList(PSScanner& scanner, list<string>& values);
void AppendToLongList(PSScanner& scanner, list<long>& values);
void ReadName(PSScanner& scanner, string& name);
void ReadInteger(PSScanner& scanner, int& value);

}  // namespace tessmer

#endif
