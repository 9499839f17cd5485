// Cuts of IPAGothic made by fontTools' subsetter, converted as the download road converts them and
// drawn in Ghostscript one glyph a cell beside Ghostscript's own reading of the cut: a cut with
// long `loca` offsets and glyphs of odd length (as a Type 42 font and as a CIDFont with RKSJ-H),
// and a cut whose `post` table (version 3.0) names no glyph.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "convert/truetype_font.h"
#include "font_files.h"
#include "gs_pages.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using namespace tessmer_test;
using tessmer::tagOf;
using tessmer::TrueTypeFont;

const std::string kIpag = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string kRksjH = "/usr/share/poppler/cMap/Adobe-Japan1/RKSJ-H";
const std::string kPython = VQ_PYTHON;

// ASCII and 512 values of CJK ideographs: 504 glyphs, 157,026 bytes of `glyf` with long offsets,
// where the sfnts strings would have ended after glyphs of odd length.
const char* const kOddCut = "U+0020-007E,U+4E00-50FF";
// ASCII, CJK punctuation (with vertical forms that no value reaches) and 128 ideographs.
const char* const kUnnamedCut = "U+0020-007E,U+3000-303F,U+4E00-4E7F";

// The subsetter's cut of IPAGothic; with glyphNames its `post` table names every glyph (version
// 2.0), without it names none (3.0).
std::string cut(const vqtest::TempDir& dir, const char* unicodes, bool glyphNames) {
    std::string path = dir / "cut.ttf";
    int status = -1;
    std::string out =
        vqtest::capture(kPython + " -m fontTools.subset " + vqtest::quote(kIpag) +
                            (glyphNames ? " --glyph-names" : "") + " --unicodes=" + unicodes +
                            " --output-file=" + vqtest::quote(path) + " 2>&1",
                        &status);
    EXPECT_EQ(status, 0) << out;
    return path;
}

// The cells glyph_cells.py gives for the cut: glyph number and text of each.
std::vector<std::pair<size_t, std::string>> cells(const std::string& mode,
                                                  const std::string& font) {
    std::istringstream lines(
        vqtest::capture(kPython + " " VQ_SOURCE_DIR "/fonts/tests/convert/peers/glyph_cells.py " +
                        mode + " " + vqtest::quote(font)));
    std::vector<std::pair<size_t, std::string>> found;
    size_t glyph;
    std::string text;
    while (lines >> glyph >> text) found.emplace_back(glyph, text);
    return found;
}

// Ghostscript's reading of the TrueType file drawing each glyph number in a cell of its own.
Render reference(const vqtest::TempDir& dir, const std::string& font, const GlyphGrid& grid,
                 const std::vector<size_t>& glyphs) {
    std::string fontmap = dir / "Fontmap";
    EXPECT_TRUE(vqtest::writeFile(fontmap, "/TessmerReference (" + font + ") ;\n"));
    TrueTypeFont loaded(font.c_str());
    std::vector<std::string> draw;
    for (size_t g : glyphs) draw.push_back("/g" + std::to_string(g) + " glyphshow");
    return render(dir,
                  ps(dir, "reference.ps",
                     byGlyphNumber("TessmerReference", static_cast<size_t>(loaded.glyphCount())) +
                         grid.page(draw)),
                  "-sFONTMAP=" + vqtest::quote(fontmap), grid.size());
}

// Every cell alike, and the reference drew most of them (a space draws nothing).
void expectSameGlyphs(const GlyphGrid& grid, const Render& ours, const Render& theirs,
                      size_t count) {
    std::vector<size_t> differing = grid.differing(ours.image, theirs.image);
    std::string listed;
    for (size_t i = 0; i < differing.size() && i < 20; ++i)
        listed += " " + std::to_string(differing[i]);
    EXPECT_TRUE(differing.empty())
        << differing.size() << " of " << count << " cells differ, the first:" << listed;
    EXPECT_GT(grid.inkedCells(theirs.image), count * 9 / 10);
}

// The cut's glyphs of odd length, and whether its offsets are long.
size_t oddGlyphs(const std::string& font, bool& longOffsets) {
    TrueTypeFont loaded(font.c_str());
    const unsigned char* head = loaded.GetTable(tagOf("head"));
    longOffsets = head != nullptr && head[51] == 1;
    size_t odd = 0;
    for (int g = 0; g < loaded.glyphCount(); ++g)
        odd += (loaded.glyphOffsets()[g + 1] - loaded.glyphOffsets()[g]) % 2;
    return odd;
}

TEST(FontsCutsPeer, Type42OfACutWithGlyphsOfOddLengthDrawsEveryGlyph) {
    vqtest::TempDir dir("cuts");
    std::string font = cut(dir, kOddCut, true);
    bool longOffsets = false;
    EXPECT_GT(oddGlyphs(font, longOffsets), 100u);
    EXPECT_TRUE(longOffsets);
    std::string t42 = dir / "cut.t42";
    int status = -1;
    std::string out =
        vqtest::capture(ttconvert({"-n", "TessmerCut", font, tableFolder(), "1", t42}), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_GE(hexStrings(vqtest::readFile(t42), vqtest::readFile(t42).find("/sfnts")).size(), 3u);

    size_t count = static_cast<size_t>(TrueTypeFont(font.c_str()).glyphCount());
    GlyphGrid grid(count - 1);
    std::vector<size_t> glyphs;
    std::vector<std::string> draw;
    for (size_t g = 1; g < count; ++g) {
        glyphs.push_back(g);
        draw.push_back("/g" + std::to_string(g) + " glyphshow");
    }
    Render ours =
        render(dir,
               vqtest::quote(t42) + " " +
                   ps(dir, "ours.ps", byGlyphNumber("TessmerCut", count) + grid.page(draw)),
               "", grid.size());
    expectSameGlyphs(grid, ours, reference(dir, font, grid, glyphs), glyphs.size());
}

TEST(FontsCutsPeer, CIDFontOfACutWithGlyphsOfOddLengthDrawsEveryCharacter) {
    vqtest::TempDir dir("cuts");
    std::string font = cut(dir, kOddCut, true);
    std::string cid = dir / "cut.cid";
    int status = -1;
    std::string out = vqtest::capture(ttconvert({font, tableFolder(), kRksjH, cid}), &status);
    ASSERT_EQ(status, 0) << out;

    std::vector<std::pair<size_t, std::string>> sjis = cells("sjis", font);
    EXPECT_GT(sjis.size(), 250u);
    GlyphGrid grid(sjis.size());
    std::vector<size_t> glyphs;
    std::vector<std::string> draw;
    for (const auto& [glyph, code] : sjis) {
        glyphs.push_back(glyph);
        draw.push_back("<" + code + "> show");
    }
    Render ours =
        render(dir,
               vqtest::quote(kRksjH) + " " + vqtest::quote(renamedCIDFont(dir, cid)) + " " +
                   ps(dir, "ours.ps",
                      "/T /RKSJ-H [/TessmerIPAG /CIDFont findresource] composefont\n"
                      "24 scalefont setfont\n" +
                          grid.page(draw)),
               "", grid.size());
    expectSameGlyphs(grid, ours, reference(dir, font, grid, glyphs), glyphs.size());
}

// Every glyph under the name the glyph list's convention gives it (fontTools' list), and the
// ASCII codes through the Encoding.
TEST(FontsCutsPeer, Type42OfACutWithoutGlyphNamesReachesEveryGlyphByName) {
    vqtest::TempDir dir("cuts");
    std::string font = cut(dir, kUnnamedCut, false);
    {
        TrueTypeFont loaded(font.c_str());
        const unsigned char* post = loaded.GetTable(tagOf("post"));
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(post[1], 3) << "a post table of version 3.0";
    }
    std::string t42 = dir / "cut.t42";
    int status = -1;
    std::string out =
        vqtest::capture(ttconvert({"-n", "TessmerCut", font, tableFolder(), "1", t42}), &status);
    ASSERT_EQ(status, 0) << out;

    std::vector<std::pair<size_t, std::string>> names = cells("names", font);
    std::string expected = "/CharStrings " + std::to_string(names.size()) + " dict dup begin\n";
    for (const auto& [glyph, name] : names)
        expected += "/" + name + " " + std::to_string(glyph) + " def\n";
    std::string text = vqtest::readFile(t42);
    size_t at = text.find("/CharStrings ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at, expected.size()), expected);

    std::vector<size_t> glyphs;
    std::vector<std::string> draw;
    for (const auto& [glyph, name] : names) {
        if (glyph == 0) continue;
        glyphs.push_back(glyph);
        draw.push_back("/" + name + " glyphshow");
    }
    for (const auto& [glyph, code] : cells("codes", font)) {
        glyphs.push_back(glyph);
        draw.push_back("<" + code + "> show");
    }
    GlyphGrid grid(glyphs.size());
    Render ours = render(
        dir,
        vqtest::quote(t42) + " " +
            ps(dir, "ours.ps", "/TessmerCut findfont 24 scalefont setfont\n" + grid.page(draw)),
        "", grid.size());
    expectSameGlyphs(grid, ours, reference(dir, font, grid, glyphs), glyphs.size());
}

}  // namespace
