// libFuzzer target for the TrueType reader and both writers: arbitrary bytes are loaded as a font;
// a font that loads has its names, glyph table and glyph index array read (through the generated
// translation tables named by TESSMER_XLT_DIR) and is written as a Type 42 font and as a CIDFont
// to /dev/null. The library's own errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../base/memory_source.h"
#include "convert/character_map.h"
#include "convert/cid_writer.h"
#include "convert/glyph_table.h"
#include "convert/type42_writer.h"

namespace {

tessmer::XlatManager* tables() {
    static tessmer::XlatManager xman(std::getenv("TESSMER_XLT_DIR"));
    return &xman;
}

FILE* sink() {
    static FILE* null = std::fopen("/dev/null", "w");
    return null;
}

tessmer::CMap smallCMap(int encoding) {
    tessmer::CMap c;
    c.encoding = encoding;
    c.cidSystemInfo = {{"Adobe", "Japan1", 2}};
    c.cidRanges = {{0x20, 0x7E, 1}, {0x8140, 0x81FF, 633}, {0x3042, 0x3093, 842}};
    c.cidChars = {{0xB1, 327}, {0x41, 34}};
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessmer_test::MemorySource source(data, size);
    std::unique_ptr<tessmer::TrueTypeFont> font;
    try {
        font = std::make_unique<tessmer::TrueTypeFont>(source.name().c_str());
    } catch (int) {
        return 0;
    }
    font->names().dump(sink());
    try {
        tessmer::GlyphTable glyphs(font->GetTable(tessmer::tagOf("post")),
                                   font->GetTableSize(tessmer::tagOf("post")));
        glyphs.Find(".notdef");
    } catch (int) {
    } catch (const tessmer::TrueTypeFont::TT_ERROR&) {
    }
    std::unique_ptr<uint16_t[]> index(
        tessmer::getGlyphIndexArray(font->GetTable(tessmer::tagOf("cmap")),
                                    font->GetTableSize(tessmer::tagOf("cmap")), tables()));
    // One encoding per input (each writer builds the whole glyph index array again).
    int encoding = size % 2 == 0 ? tessmer::kEncUnicode : tessmer::kEncShiftJIS;
    try {
        tessmer::TrueType2Type42(*font, encoding, tables(), sink(), false, nullptr);
    } catch (const tessmer::TT2T42Error&) {
    } catch (int) {
    }
    tessmer::CMap cmap = smallCMap(encoding);
    try {
        tessmer::TrueType2CID(*font, cmap, tables(), sink(), true, false);
    } catch (const tessmer::TT2CIDError&) {
    } catch (int) {
    }
    return 0;
}
