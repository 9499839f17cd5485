// TrueType2CID: a loaded TrueType font written as a CIDFont resource (CIDFontType 2) for a CMap:
// the CMap's codes are taken to Unicode, the font's `cmap` takes Unicode to glyphs, and the result
// is the resource's CID-to-glyph map.
#ifndef TESSMER_CONVERT_CID_WRITER_H
#define TESSMER_CONVERT_CID_WRITER_H

#include <cstdio>

#include "convert/cmap_resource.h"
#include "convert/truetype_font.h"
#include "convert/xlat.h"

namespace tessmer {

struct mapping {
    unsigned source;
    unsigned target;
};

class TT2CIDError {
  public:
    enum : int {
        kMissingTables = 1,  // no `head` or `cmap`, or one of the nine `sfnts` tables
        kNoPSName = 2,
        kBadCMap = 3,    // no code-to-CID pair, no CIDSystemInfo, too many codes, a bad CID
        kNoMapping = 4,  // the inverted map is empty
        kNoCmap = 5,     // no usable `cmap` subtable
        kTooBig = 6,     // a table other than `glyf` of 65535 bytes or more
        kNoUnits = 7,    // unitsPerEm is 0
    };
    explicit TT2CIDError(int code) : code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// Writes the resource to out (neither opened nor closed here; flushed at the end); verbose prints
// progress and failure texts on standard error. Returns 0.
int TrueType2CID(TrueTypeFont& font, CMap& cmap, XlatManager* xman, FILE* out, bool noLimit,
                 bool verbose);

// The CMap's code-to-CID pairs with codes taken to Unicode, sorted by code, in a new array
// (delete[]); the count, 0 (and no array) when there are none or the CMap cannot be used.
int ProcessCMapFile(const CMap& cmap, mapping*& map, XlatManager* xman);
// The (CID, code) pairs of a code-to-CID map, one per CID, sorted by CID, in a new array.
int InvertAndSort(const mapping* map, int n, mapping*& inverted);

// Helpers over arrays sorted by source with one entry per source.
bool Search(const mapping* map, int n, unsigned key, int& position);
void InsertAt(mapping* map, int& n, unsigned source, unsigned target, int position);
void AddUnique(mapping* map, int& n, unsigned source, unsigned target);
void SortMappingBySource(mapping* map, int first, int last);

// data as PostScript hex strings of at most 65535 bytes each.
void psWriteHexString(FILE* out, const unsigned char* data, unsigned n);

}  // namespace tessmer

#endif
