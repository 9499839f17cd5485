// TrueType2Type42: every check that can fail before the first byte is written (tables, translation
// table, `cmap`, `head`, `post`), then the font dictionary, the Encoding, `sfnts` and CharStrings.
#include "convert/type42_writer.h"

#include <memory>

#include "base/crc32.h"
#include "be_bytes.h"
#include "convert/character_map.h"
#include "glyph_names.h"
#include "ps_text.h"

namespace tessmer {
namespace {

// Writes a TrueType font as a Type 42 font program. Each of the 256 codes goes through two
// lookups, from code to Unicode by the translation table and from Unicode to glyph number by the
// `cmap` array, and the glyph's name then enters the Encoding. The CharStrings dictionary, written
// last, maps names back to glyph numbers, so both must take their names from GlyphNames and pass
// them through psName. The font data goes between the two.
struct TableRelease {
    void operator()(const unsigned char* t) const { XlatManager::releaseTable(t); }
};

// The 256 codes of the encoding, each translated to Unicode (0 where the table has none).
void encodingVector(int encoding, XlatManager* xman, uint16_t (&vector)[256]) {
    if (xman == nullptr) throw TT2T42Error(TT2T42Error::kNoTable);
    std::unique_ptr<const unsigned char, TableRelease> table(
        xman->loadTable(encoding, kEncUnicode));
    if (!table) throw TT2T42Error(TT2T42Error::kNoTable);
    for (unsigned c = 0; c < 256; ++c) {
        unsigned u = xlat(table.get(), c);
        vector[c] = u == kXlatNone ? 0 : static_cast<uint16_t>(u);
    }
}

int scaled(int16_t v, int16_t unitsPerEm) {
    // Divides toward zero and needs a nonzero unitsPerEm. At 2048 units per em, 1229 gives 600 and
    // -430 gives -209.
    return v * 1000 / unitsPerEm;
}

}  // namespace

string MakeTempName(TrueTypeFont& font) {
    char name[16];
    std::snprintf(name, sizeof name, "tt%08X",
                  static_cast<unsigned>(crc32(font.data(), font.fileSize())));
    return string(name);
}

void TrueType2Type42(TrueTypeFont& font, int encoding, XlatManager* xman, FILE* out, bool noLimit,
                     const char* fontName) {
    if (!font.checkMinTables() || !font.checkT42Tables())
        throw TT2T42Error(TT2T42Error::kMissingTables);
    uint16_t vector[256];
    encodingVector(encoding, xman, vector);
    // Indexed below by 16-bit values, so the array must cover 65536 entries.
    std::unique_ptr<uint16_t[]> index(
        getGlyphIndexArray(font.GetTable(tagOf("cmap")), font.GetTableSize(tagOf("cmap")), xman));
    if (!index) throw TT2T42Error(TT2T42Error::kNoCmap);

    ByteSpan head{font.GetTable(tagOf("head")), font.GetTableSize(tagOf("head"))};
    // The loader refuses a `head` under 54 bytes, so the fixed offsets read from it need no size
    // check here.
    int16_t unitsPerEm = head.i16(18);
    if (unitsPerEm == 0) throw TT2T42Error(TT2T42Error::kNoUnits);
    ByteSpan post{font.GetTable(tagOf("post")), font.GetTableSize(tagOf("post"))};
    if (post.data == nullptr) throw TT2T42Error(TT2T42Error::kNoPost);
    // The names the CharStrings dictionary gives the glyphs, so that the Encoding reaches them.
    GlyphNames glyphs(font);
    if (!glyphs.known()) throw TT2T42Error(TT2T42Error::kNoPost);

    // Both halves of each fixed-point version print as raw integers: a revision of 2.5 appears as
    // 2.32768.
    std::fprintf(out, "%%!PS-TrueTypeFont-%d.%d-%d.%d\n", head.i16(0), head.u16(2), head.i16(4),
                 head.u16(6));
    uint32_t minMem = 0;
    uint32_t maxMem = 0;
    if (post.u32(16, minMem) && post.u32(20, maxMem) && minMem != 0 && maxMem != 0)
        std::fprintf(out, "%%%%VMUsage: %d %d\n", static_cast<int>(minMem),
                     static_cast<int>(maxMem));
    std::fprintf(out, "%%- Generated from a TrueType font file: '%s'\n",
                 psComment(font.fileName()).c_str());
    std::fputs("11 dict begin\n", out);
    std::string name;
    // A name record of length zero gives an empty psname, which is why the CRC name is still
    // needed as a last resort.
    if (fontName != nullptr)
        name = fontName;
    else if (font.names().psname[0] != '\0')
        name = font.names().psname;
    else
        name = MakeTempName(font).c_str();
    std::fprintf(out, "/FontName /%s def\n", psName(name).c_str());
    std::fputs("/PaintType 0 def\n", out);
    std::fputs("/FontMatrix [1 0 0 1 0 0] def\n", out);
    std::fprintf(out, "/FontBBox [%d %d %d %d] def\n", scaled(head.i16(36), unitsPerEm),
                 scaled(head.i16(38), unitsPerEm), scaled(head.i16(40), unitsPerEm),
                 scaled(head.i16(42), unitsPerEm));
    std::fputs("/FontType 42 def\n", out);

    std::fputs("/Encoding 256 array\n", out);
    // Codes without a translation hold 0 in vector, so they take the name of glyph index[0].
    for (unsigned c = 0; c < 256; ++c)
        std::fprintf(out, "dup %d /%s put\n", c, psName(glyphs.name(index[vector[c]])).c_str());
    std::fputs("readonly def\n", out);
    index.reset();

    try {
        font.dumpSfnts2(out, noLimit);
        font.dumpCharStrings2(out);
    } catch (int code) {
        // An overlong table reaches the caller as a TT2T42Error; other integer codes pass on
        // unchanged.
        if (code == TrueTypeFont::kErrTableTooLong) throw TT2T42Error(TT2T42Error::kTooLong);
        throw;
    } catch (const TrueTypeFont::TT_ERROR&) {
        throw TT2T42Error(TT2T42Error::kNoPost);
    }
    // FontName is looked up while the font dictionary is still open; after end it could no longer
    // be found there.
    std::fputs("FontName currentdict end definefont pop\n", out);
}

}  // namespace tessmer
