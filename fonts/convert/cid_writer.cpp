// TrueType2CID: the checks and maps first, then the resource: header and DSC lines, the font
// dictionary with its CIDMap, the `sfnts` array and the closing lines.
#include <memory>
#include <string>
#include <vector>

#include "base/version.h"
#include "be_bytes.h"
#include "convert/character_map.h"
#include "convert/cid_writer.h"
#include "ps_text.h"
#include "vqcommon/vq_assert.h"

namespace tessmer {
namespace {

// Turns a TrueType font and a CMap into a PostScript CIDFont resource on a FILE. TrueType2CID
// builds a Writer, whose run() checks the font, works out a CID-to-glyph table and only then
// prints. That table joins two maps on the character code: the CMap ties codes to CIDs, the font's
// 'cmap' table ties codes to glyphs. A failure in those first two steps leaves the output
// untouched, while one in the sfnts dump comes after the header and font dictionary have been
// written.
constexpr unsigned kStringBytes = 65535;
constexpr unsigned kMaxCID = 65535;

const char* verboseText(int code) {
    switch (code) {
        case TT2CIDError::kMissingTables:
            return "TrueType font is missing some essential tables.\n";
        case TT2CIDError::kNoPSName:
            return "TrueType font does not have a Postscript name.\n";
        case TT2CIDError::kBadCMap:
            return "Corrupted CMap file.\n";
        case TT2CIDError::kNoMapping:
            return "CMap file does not define any usable mapping.\n";
        case TT2CIDError::kNoCmap:
            return "Could not process TrueType cmap table\n";
        case TT2CIDError::kTooBig:
            return "Some of the tables in the TrueType font are too big.\n";
        case TT2CIDError::kNoUnits:
            return "TrueType font has no units per em.\n";
        default:
            return "";
    }
}

// Scales font units to 1000 per em and drops the fraction towards zero: with 2048 units, -250
// gives -250000 / 2048 = -122. unitsPerEm must not be 0, which checkFont() rules out before it
// calls this.
int scaled(int16_t v, int16_t unitsPerEm) {
    return v * 1000 / unitsPerEm;
}

// What the resource's header and font dictionary take from the font's own tables.
struct FontFacts {
    int bbox[4];
    const char* psname;
};

// TrueType2CID fills these fields by position, so their order must match its brace list; noLimit
// and verbose are both bool, and swapping them would still compile.
struct Writer {
    TrueTypeFont& font;
    CMap& cmap;
    XlatManager* xman;
    FILE* out;
    bool noLimit;
    bool verbose;

    void say(const char* text) const {
        if (verbose) std::fputs(text, stderr);
    }
    [[noreturn]] void fail(int code) const {
        say(verboseText(code));
        throw TT2CIDError(code);
    }
    void run();

  private:
    FontFacts checkFont() const;
    std::vector<unsigned char> cidToGlyphMap() const;
    void writeHeader(const FontFacts& facts) const;
    void writeFontDictionary(const FontFacts& facts,
                             const std::vector<unsigned char>& cidMap) const;
    void writeTablesAndEnd() const;
};

// cidToGlyphMap() must run before writeHeader(), which reads cidSystemInfo[0] and relies on the
// empty case having been rejected there.
void Writer::run() {
    FontFacts facts = checkFont();
    std::vector<unsigned char> cidMap = cidToGlyphMap();
    say("Writing output...\n");
    writeHeader(facts);
    writeFontDictionary(facts, cidMap);
    writeTablesAndEnd();
    std::fflush(out);
    say("Done!\n");
}

// The tables the resource needs, the scaled bounding box and the PostScript name.
FontFacts Writer::checkFont() const {
    if (font.GetTable(tagOf("head")) == nullptr || font.GetTable(tagOf("cmap")) == nullptr ||
        !font.checkT42Tables())
        fail(TT2CIDError::kMissingTables);
    // In the 'head' table unitsPerEm is at byte 18, and xMin, yMin, xMax and yMax are at 36, 38,
    // 40 and 42.
    ByteSpan head{font.GetTable(tagOf("head")), font.GetTableSize(tagOf("head"))};
    int16_t unitsPerEm = head.i16(18);
    if (unitsPerEm == 0) fail(TT2CIDError::kNoUnits);
    FontFacts facts{};
    for (int i = 0; i < 4; ++i) facts.bbox[i] = scaled(head.i16(36 + 2 * size_t(i)), unitsPerEm);
    facts.psname = font.names().psname;
    if (facts.psname == nullptr || facts.psname[0] == '\0') fail(TT2CIDError::kNoPSName);
    return facts;
}

// The CID-to-glyph map, two bytes per CID (high byte first) from CID 0 to the largest CID.
std::vector<unsigned char> Writer::cidToGlyphMap() const {
    say("Processing 'cmap' table...\n");
    std::unique_ptr<uint16_t[]> index(
        getGlyphIndexArray(font.GetTable(tagOf("cmap")), font.GetTableSize(tagOf("cmap")), xman));
    if (!index) fail(TT2CIDError::kNoCmap);

    say("Processing CMap file...\n");
    if (cmap.cidSystemInfo.empty()) fail(TT2CIDError::kBadCMap);
    // raw only carries a new array out of each call; a unique_ptr takes it over at once, so a
    // later fail() does not leak it.
    mapping* raw = nullptr;
    int n = ProcessCMapFile(cmap, raw, xman);
    std::unique_ptr<mapping[]> codes(raw);
    // Zero also stands for a CMap whose encoding is not recognised, that has too many codes, or
    // whose codes cannot be taken to Unicode, for example because xman is null.
    if (n == 0) fail(TT2CIDError::kBadCMap);
    // This has to precede the cidCount sum below: a CID of 0xFFFFFFFF plus 1 would wrap to 0 and
    // give an empty map.
    for (int i = 0; i < n; ++i)
        if (codes[i].target > kMaxCID) fail(TT2CIDError::kBadCMap);

    say("Creating a CID to Unicode translation...\n");
    // After the inversion source is the CID and target the code, with one entry per CID in rising
    // order.
    n = InvertAndSort(codes.get(), n, raw);
    std::unique_ptr<mapping[]> cids(raw);
    codes.reset();
    if (n == 0) fail(TT2CIDError::kNoMapping);

    say("Creating a CID to GID translation...\n");
    // ProcessCMapFile keeps only codes inside the glyph index array's 65,536 entries.
    for (int i = 0; i < n; ++i) {
        VQ_ASSERT(cids[i].target < 65536);
        cids[i].target = index[cids[i].target];
    }
    // The last entry has the largest CID because of that order. CIDs in the gaps keep their zero
    // bytes and so map to glyph 0.
    unsigned cidCount = cids[n - 1].source + 1;
    std::vector<unsigned char> cidMap(2 * size_t{cidCount}, 0);
    for (int i = 0; i < n; ++i) {
        VQ_ASSERT(cids[i].source < cidCount);
        // Glyph 0x1234 for CID 5 puts 0x12 in byte 10 and 0x34 in byte 11.
        cidMap[2 * size_t{cids[i].source}] = static_cast<unsigned char>(cids[i].target >> 8);
        cidMap[2 * size_t{cids[i].source} + 1] = static_cast<unsigned char>(cids[i].target);
    }
    return cidMap;
}

// The DSC lines and comments up to the CIDSystemInfo dictionary, which ends the header.
void Writer::writeHeader(const FontFacts& facts) const {
    const CIDSystemInfoRecord& info = cmap.cidSystemInfo[0];
    std::string name = psName(facts.psname);
    std::string comment = psComment(facts.psname);
    std::fputs("%!PS-Adobe-3.0 Resource-CIDFont\n", out);
    std::fputs("%%DocumentNeededResources: ProcSet (CIDInit)\n", out);
    std::fputs("%%IncludeResource: ProcSet (CIDInit)\n", out);
    std::fprintf(out, "%%%%BeginResource: CIDFont (%s)\n", comment.c_str());
    std::fprintf(out, "%%%%Title: (%s %s %s %d)\n", comment.c_str(),
                 psComment(info.registry.c_str()).c_str(), psComment(info.ordering.c_str()).c_str(),
                 info.supplement);
    std::fputs("%%Version: 1.000\n\n", out);
    std::fputs("% Converted by Vandrel Corvalen\n", out);
    std::fprintf(out, "%% tessmer library version: %s (%s, %s)\n", version::v_full, version::v_date,
                 version::v_time);
    std::fputs("\n", out);
    std::fputs("\n/CIDInit /ProcSet findresource begin\n", out);
    // This dictionary and CIDInit stay open until the two end operators in writeTablesAndEnd().
    std::fputs("\n20 dict begin\n", out);
    std::fprintf(out, "\n/CIDFontName /%s def\n", name.c_str());
    std::fputs("/CIDFontVersion 1.000 def\n", out);
    std::fputs("/CIDFontType 2 def\n", out);
    std::fputs("\n/CIDSystemInfo 3 dict dup begin\n", out);
    std::fprintf(out, "/Registry (%s) def\n", psLiteral(info.registry.c_str()).c_str());
    std::fprintf(out, "/Ordering (%s) def\n", psLiteral(info.ordering.c_str()).c_str());
    std::fprintf(out, "/Supplement %d def\n", info.supplement);
    std::fputs("end def\n", out);
}

// The bounding box, FontInfo, CharStrings and the CID map.
void Writer::writeFontDictionary(const FontFacts& facts,
                                 const std::vector<unsigned char>& cidMap) const {
    const int* bbox = facts.bbox;
    std::fprintf(out, "\n/FontBBox [ %d %d %d %d ] def\n", bbox[0], bbox[1], bbox[2], bbox[3]);
    std::fputs("/FontMatrix [ 1 0 0 1 0 0 ] def\n", out);
    const NamingTable2& names = font.names();
    // info4 and keys run in parallel. Null names are left out and the count of the others sizes
    // the FontInfo dictionary; with none, no dictionary is written.
    const char* info4[4] = {names.family, names.fullname, names.copyright, names.version};
    const char* keys[4] = {"FamilyName", "FullName", "Notice", "version"};
    int present = 0;
    for (const char* s : info4) present += s != nullptr;
    if (present > 0) {
        std::fprintf(out, "\n/FontInfo %d dict dup begin\n", present);
        for (int i = 0; i < 4; ++i)
            if (info4[i] != nullptr)
                std::fprintf(out, "/%s (%s) def\n", keys[i], psLiteral(info4[i]).c_str());
        std::fputs("end readonly def\n", out);
    }
    std::fputs("\n/CharStrings 1 dict dup begin\n", out);
    std::fputs("/.notdef 0 def\n", out);
    std::fputs("end readonly def\n", out);
    std::fprintf(out, "\n/CIDCount %u def\n", static_cast<unsigned>(cidMap.size() / 2));
    std::fputs("/FontType 42 def\n", out);
    std::fputs("/Encoding 256 array def\n0 1 255 {Encoding exch /.notdef put } for\n", out);
    std::fputs("/GDBytes 2 def\n", out);
    std::fputs("/CIDMap ", out);
    // A PostScript string holds at most 65,535 bytes, so a longer map becomes an array: 32,767
    // CIDs take 65,534 bytes and one string, 32,768 take 65,536 and need the brackets. The limit
    // must be the one at which psWriteHexString() splits.
    bool array = cidMap.size() > kStringBytes;
    if (array) std::fputs("[ ", out);
    psWriteHexString(out, cidMap.data(), static_cast<unsigned>(cidMap.size()));
    if (array) std::fputs("]\n", out);
    std::fputs("def \n", out);
}

// The `sfnts` array and the lines that define the resource and close the file.
void Writer::writeTablesAndEnd() const {
    // dumpSfnts2() reports errors by throwing int codes; two of them become TT2CIDError and the
    // others pass on unchanged.
    try {
        font.dumpSfnts2(out, noLimit);
    } catch (int code) {
        if (code == TrueTypeFont::kErrTableTooLong) fail(TT2CIDError::kTooBig);
        if (code == TrueTypeFont::kErrMissingTables) fail(TT2CIDError::kMissingTables);
        throw;
    }
    std::fputs("CIDFontName currentdict /CIDFont defineresource pop\nend\nend\n\n", out);
    std::fputs("%%EndResource\n", out);
    std::fputs("%%EOF\n", out);
}

}  // namespace

// Puts 32 bytes, as 64 digits, on a line and starts a new string after each 65,535 bytes. It
// writes no brackets, so a caller with more data than that must add them. With n at 0 the result
// is an empty string.
void psWriteHexString(FILE* out, const unsigned char* data, unsigned n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::fputs("<\n", out);
    unsigned column = 0;
    unsigned inString = 0;
    for (unsigned i = 0; i < n; ++i) {
        // A line or string is closed only when another byte follows, so the last digits are
        // followed directly by ">".
        if (inString == kStringBytes) {
            if (column > 0) std::fputc('\n', out);
            std::fputs(">\n<\n", out);
            column = inString = 0;
        } else if (column == 64) {
            std::fputc('\n', out);
            column = 0;
        }
        std::fputc(kDigits[data[i] >> 4], out);
        std::fputc(kDigits[data[i] & 0xF], out);
        column += 2;
        ++inString;
    }
    std::fputs(">\n", out);
}

// The result is 0 whenever this returns; failures come as exceptions.
int TrueType2CID(TrueTypeFont& font, CMap& cmap, XlatManager* xman, FILE* out, bool noLimit,
                 bool verbose) {
    Writer{font, cmap, xman, out, noLimit, verbose}.run();
    return 0;
}

}  // namespace tessmer
