// TrueType2Type42: a loaded TrueType font written as a PostScript Type 42 font whose 256-entry
// Encoding is built for one single-byte encoding through a translation table.
#ifndef TESSMER_CONVERT_TYPE42_WRITER_H
#define TESSMER_CONVERT_TYPE42_WRITER_H

#include <cstdio>

#include "base/string.h"
#include "convert/glyph_table.h"
#include "convert/truetype_font.h"
#include "convert/xlat.h"

namespace tessmer {

class TT2T42Error {
  public:
    enum : int {
        kNoTable = 0,        // no translation table from the encoding to Unicode
        kMissingTables = 1,  // one of the tables the font needs is missing
        kNoCmap = 2,         // no usable `cmap` subtable, or the table it needs is missing
        kTooLong = 3,        // a table other than `glyf` of 65535 bytes or more
        kNoPost = 4,         // no `post` table, or one of a version not known
        kNoUnits = 5,        // unitsPerEm is 0
    };
    explicit TT2T42Error(int code) : code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// Writes the font to out (neither opened nor closed here). encoding is the source of the
// translation table into Unicode; fontName, when not null, is the font's name.
void TrueType2Type42(TrueTypeFont& font, int encoding, XlatManager* xman, FILE* out, bool noLimit,
                     const char* fontName);

// "tt" and the CRC-32 of the whole font file as eight uppercase hex digits.
string MakeTempName(TrueTypeFont& font);

}  // namespace tessmer

#endif
