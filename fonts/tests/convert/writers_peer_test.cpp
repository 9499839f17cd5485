// The converters' output in Ghostscript: Type 42 fonts from DejaVu fonts with the Latin-1 table,
// and IPAGothic as a CIDFont with poppler-data's RKSJ-H, rendered as raw grey images and compared
// byte for byte with Ghostscript's own rendering of the TrueType file; the Type 42 fonts' widths
// beside fontTools; and a CMap written by the CMap writer composing a font in Ghostscript.
// fonts_ttconvert, which converts as the download road does, makes the DejaVuSans and IPAGothic
// fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "convert/cid_writer.h"
#include "convert/cmap_resource.h"
#include "convert/type42_writer.h"
#include "font_files.h"
#include "gs_pages.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using namespace tessmer_test;

// These are absolute paths to installed fonts and CMaps, so the tests need those packages in just
// these places. Two of the folders also serve as Ghostscript's font path and as text looked for in
// its log.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu";
const std::string kIpaFolder = "/usr/share/fonts/opentype/ipafont-gothic";
const std::string kRksjH = "/usr/share/poppler/cMap/Adobe-Japan1/RKSJ-H";

// Latin-1 text with accented letters, as PostScript string escapes.
const char* const kLatin1Line =
    "(Caf\\351 na\\357ve \\300\\311\\326\\334\\337 \\361\\347 \\253\\273 \\345\\370\\346 xyz)";

// The TrueType file by name from Ghostscript's font path, re-encoded to ISOLatin1Encoding.
Render latin1Reference(const vqtest::TempDir& dir, const std::string& psname) {
    // The dictionary from findfont is read-only, so the program copies it into a new one before it
    // replaces Encoding, then defines the copy under another name.
    Render ref =
        render(dir,
               ps(dir, "ref.ps",
                  "/" + psname +
                      " findfont dup length dict copy dup /Encoding ISOLatin1Encoding put\n"
                      "/Reference exch definefont 24 scalefont setfont\n10 50 moveto " +
                      kLatin1Line + " show showpage\n"),
               "-sFONTPATH=" + kDejaVu);
    // Ghostscript substitutes another font when it can't find the name, and the page would still
    // render. The log line proves that the reference was drawn from the intended TrueType file.
    EXPECT_NE(ref.log.find("Loading " + psname + " font from " + kDejaVu), std::string::npos)
        << ref.log;
    return ref;
}

// Runs the Type 42 file first, which defines the font, then a page that finds it by name. Nothing
// is re-encoded here, unlike in the reference, so the accented letters come out right only if the
// converter wrote a Latin-1 encoding. Size, position and string must stay the same as in
// latin1Reference, or the byte comparison fails.
Render latin1Converted(const vqtest::TempDir& dir, const std::string& t42,
                       const std::string& name) {
    return render(dir, vqtest::quote(t42) + " " +
                           ps(dir, "conv.ps",
                              "/" + name + " findfont 24 scalefont setfont\n10 50 moveto " +
                                  kLatin1Line + " show showpage\n"));
}

// The font converted with the Latin-1 table into dir, under the name given.
std::string writeType42(const vqtest::TempDir& dir, const std::string& font,
                        tessmer::XlatManager& xman, const char* name) {
    // The file name is fixed, so a second call with the same dir overwrites the first font;
    // callers finish with one font before they convert the next.
    std::string t42 = dir / "font.t42";
    tessmer::TrueTypeFont f(font.c_str());
    FILE* out = std::fopen(t42.c_str(), "w");
    // gtest's ASSERT macros need a function that returns void, so the failure is recorded with
    // EXPECT and the function then leaves by hand, before the null stream is used.
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return t42;
    tessmer::TrueType2Type42(f, tessmer::kEncUnicode, &xman, out, false, name);
    // Closing flushes the buffered output; Ghostscript opens the file by path afterwards and would
    // otherwise see a cut-off font.
    std::fclose(out);
    return t42;
}

TEST(FontsType42Peer, DejaVuSansFromTheConversionProgramRendersLikeTheTrueTypeFile) {
    vqtest::TempDir dir("t42gs");
    std::string t42 = dir / "sans.t42";
    int status = -1;
    // The target "1" is a number, which sends the program to the Type 42 writer rather than to the
    // CMap road.
    std::string out = vqtest::capture(
        ttconvert({"-n", "TessmerSans", kDejaVu + "/DejaVuSans.ttf", tableFolder(), "1", t42}),
        &status);
    ASSERT_EQ(status, 0) << out;
    std::string text = vqtest::readFile(t42);
    // Nine tables in one string per block run, each string closed by one zero byte.
    EXPECT_NE(text.find("/sfnts [<\n00010000000900800003001063767420"), std::string::npos);
    Render ours = latin1Converted(dir, t42, "TessmerSans");
    Render ref = latin1Reference(dir, "DejaVuSans");
    ASSERT_EQ(ours.image.size(), ref.image.size());
    // Two blank pages would also be equal, so the reference must show a fair amount of ink before
    // the comparison means anything.
    EXPECT_GT(inked(ref.image), 1000u);
    // The comparison sits inside EXPECT_TRUE so that a failure doesn't print both raw images.
    EXPECT_TRUE(ours.image == ref.image) << "the images differ";
}

TEST(FontsType42Peer, SerifBoldAndMonoRenderLikeTheirTrueTypeFiles) {
    vqtest::TempDir dir("t42gs");
    tessmer::XlatManager xman(tableFolder().c_str());
    for (const char* name : {"DejaVuSerif-Bold", "DejaVuSansMono"}) {
        SCOPED_TRACE(name);
        std::string t42 = writeType42(dir, kDejaVu + "/" + name + ".ttf", xman, "TessmerTest");
        Render ours = latin1Converted(dir, t42, "TessmerTest");
        Render ref = latin1Reference(dir, name);
        ASSERT_EQ(ours.image.size(), ref.image.size());
        EXPECT_GT(inked(ref.image), 1000u);
        EXPECT_TRUE(ours.image == ref.image) << "the images differ";
    }
}

TEST(FontsType42Peer, WidthsAreTheAdvancesScaledFromUnitsPerEm) {
    vqtest::TempDir dir("t42gs");
    tessmer::XlatManager xman(tableFolder().c_str());
    for (const char* name : {"DejaVuSans", "DejaVuSerif-Bold", "DejaVuSansMono"}) {
        SCOPED_TRACE(name);
        std::string path = kDejaVu + "/" + name + ".ttf";
        std::string t42 = writeType42(dir, path, xman, "TessmerWidth");
        // The strings are pushed as A, W, i and taken off the stack in reverse, so the widths
        // print in the order i, W, A, which is why the peer script is asked for iWA. The pop drops
        // the vertical part that stringwidth leaves on top. At a scale of 1000, an advance of 1024
        // in an em of 2048 units prints as 500.
        std::string gs = vqtest::capture(
            "gs -q -dNOPAUSE -dBATCH -dSAFER -dNODISPLAY " + vqtest::quote(t42) +
            " -c '/TessmerWidth findfont 1000 scalefont setfont (A) (W) (i) 3 {stringwidth pop ==} "
            "repeat' 2>&1");
        std::string peer = vqtest::capture(VQ_PYTHON " " VQ_SOURCE_DIR
                                                     "/fonts/tests/convert/peers/glyph_names.py " +
                                           vqtest::quote(path) + " --width iWA");
        std::istringstream ours(gs), theirs(peer);
        double a = 0, b = 0;
        int n = 0;
        // Reading stops at the first item in either output that isn't a number, such as an error
        // message, since Ghostscript's standard error is merged in. The count below then falls
        // short of 3, so missing widths can't pass unnoticed.
        for (; ours >> a && theirs >> b; ++n) EXPECT_NEAR(a, b, 0.001) << gs << peer;
        EXPECT_EQ(n, 3) << gs << peer;
    }
}

// Hiragana, kanji, half-width katakana and ASCII.
const char* const kJapanese =
    "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"
    "\xef\xbd\xb1\xef\xbd\xb2\xef\xbd\xb3"
    "Abc";

// IPAGothic by name from Ghostscript's font path, its glyphs shown by the names fontTools reads
// through the font's cmap.
Render japaneseReference(const vqtest::TempDir& dir) {
    std::string names = vqtest::captureLine(
        VQ_PYTHON " " VQ_SOURCE_DIR "/fonts/tests/convert/peers/glyph_names.py " +
        vqtest::quote(kIpaFolder + "/ipag.ttf") + " " + vqtest::quote(kJapanese));
    EXPECT_NE(names, "");
    std::string glyphs;
    // Turns the names, separated by spaces, into PostScript literal names: "A b" becomes "/A /b ",
    // with at going from 0 to 2 to 3. For the last name find returns npos, substr stops at the end
    // of the string, and at is set to the size to end the loop.
    for (size_t at = 0; at < names.size();) {
        size_t end = names.find(' ', at);
        glyphs += "/" + names.substr(at, end - at) + " ";
        at = end == std::string::npos ? names.size() : end + 1;
    }
    // glyphshow picks glyphs by name and bypasses the font's encoding, so the reference depends on
    // neither a CMap nor the converter.
    Render ref = render(dir,
                        ps(dir, "jref.ps",
                           "/IPAGothic findfont 24 scalefont setfont\n10 50 moveto [" + glyphs +
                               "] {glyphshow} forall showpage\n"),
                        "-sFONTPATH=" + kIpaFolder);
    EXPECT_NE(ref.log.find("Loading IPAGothic font from " + kIpaFolder), std::string::npos)
        << ref.log;
    return ref;
}

// The same text in Shift_JIS, shown with a font composed of the CIDFont and the CMap named.
Render japaneseComposed(const vqtest::TempDir& dir, const std::string& files,
                        const std::string& cmapName) {
    // Hex digits go straight between the angle brackets of a PostScript string and need no
    // escaping. The six full-width characters take two bytes each, the three half-width katakana
    // and three ASCII letters one each: 18 bytes, 36 digits, mixing both code lengths.
    std::string sjis = vqtest::captureLine(
        VQ_PYTHON " -c 'import sys; print(sys.argv[1].encode(\"shift_jis\").hex())' " +
        vqtest::quote(kJapanese));
    // The files come first on the command line because composefont looks up both the CMap and the
    // CIDFont by name, so both must be defined by then. They are passed already quoted.
    return render(dir, files + " " +
                           ps(dir, "jconv.ps",
                              "/T /" + cmapName +
                                  " [/TessmerIPAG /CIDFont findresource] composefont\n"
                                  "24 scalefont setfont\n10 50 moveto <" +
                                  sjis + "> show showpage\n"));
}

TEST(FontsCIDFontPeer, IpaGothicWithRksjRendersLikeItsGlyphs) {
    vqtest::TempDir dir("cidgs");
    std::string cid = dir / "ipag.cid";
    int status = -1;
    std::string out =
        vqtest::capture(ttconvert({kIpaFolder + "/ipag.ttf", tableFolder(), kRksjH, cid}), &status);
    ASSERT_EQ(status, 0) << out;
    // japaneseComposed asks for the CIDFont as TessmerIPAG, so it gets the renamed copy and not
    // the converter's own file.
    std::string renamed = renamedCIDFont(dir, cid);
    Render ours =
        japaneseComposed(dir, vqtest::quote(kRksjH) + " " + vqtest::quote(renamed), "RKSJ-H");
    Render ref = japaneseReference(dir);
    ASSERT_EQ(ours.image.size(), ref.image.size());
    EXPECT_GT(inked(ref.image), 1000u);
    EXPECT_TRUE(ours.image == ref.image) << "the images differ";
}

TEST(FontsCIDFontPeer, AWrittenCMapComposesInGhostscript) {
    vqtest::TempDir dir("cidgs");
    tessmer::CMap cmap;
    cmap.read(tessmer::filename(kRksjH.c_str()));
    tessmer::XlatManager xman(tableFolder().c_str());
    std::string cid = dir / "ipag.cid";
    {
        // The block ends the font's life and closes the output before Ghostscript reads the
        // CIDFont.
        tessmer::TrueTypeFont font((kIpaFolder + "/ipag.ttf").c_str());
        FILE* out = std::fopen(cid.c_str(), "w");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(tessmer::TrueType2CID(font, cmap, &xman, out, false, false), 0);
        std::fclose(out);
    }
    // Under a new name the lookup can't be met by an RKSJ-H that Ghostscript already has, so the
    // page depends on the file written here. The conversion above has already used the CMap under
    // its first name.
    cmap.name = "TessmerRKSJ-H";
    std::string written = dir / "written.cmap";
    cmap.write(tessmer::filename(written.c_str()));
    Render ours = japaneseComposed(
        dir, vqtest::quote(written) + " " + vqtest::quote(renamedCIDFont(dir, cid)),
        "TessmerRKSJ-H");
    Render ref = japaneseReference(dir);
    ASSERT_EQ(ours.image.size(), ref.image.size());
    EXPECT_TRUE(ours.image == ref.image) << "the images differ";
}

// Each case takes a different way into the program's error handling. The output file is opened
// after the font loads but before conversion starts, so a failed conversion can leave an empty
// file behind, which the last check allows.
TEST(FontsConvertProgram, ReportsErrorsWithTheirCodes) {
    vqtest::TempDir dir("conv");
    // The arguments are font, table folder, encoding or CMap, and output. The message is a part of
    // the printed line, made of the kind of error, its code and, where there is one, a colon and
    // text, as in "TrueType error 1: error accessing file".
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{kDejaVu + "/DejaVuMathTeXGyre.ttf", tableFolder(), "1", dir / "math.t42"},
         "Type 42 error 1"},
        {{kDejaVu + "/DejaVuSans.ttf", tableFolder(), "77", dir / "x.t42"}, "Type 42 error 0"},
        {{"/no/such.ttf", tableFolder(), "1", dir / "x.t42"},
         "TrueType error 1: error accessing file"},
        {{kDejaVu + "/DejaVuSans.ttf", tableFolder(),
          "/usr/share/poppler/cMap/Adobe-Japan1/UniJIS-UCS2-H", dir / "x.cid"},
         "CIDFont error 3"},
    };
    for (const Case& c : cases) {
        int status = -1;
        std::string out = vqtest::capture(ttconvert(c.args), &status);
        // Conversion errors exit with 1 and wrong usage with 2, so this also shows that the
        // arguments were accepted.
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // DejaVuMathTeXGyre lacks `fpgm` and `prep`: nothing is written.
    EXPECT_EQ(vqtest::readFile(dir / "math.t42"), "");
}

}  // namespace
