// The TrueType reader and character maps beside fontTools on Debian's fonts: the 22 DejaVu fonts
// and IPAGothic. fontTools' reading comes from peers/ttinfo.py.
#include <gtest/gtest.h>

#include <glob.h>

#include <map>
#include <memory>
#include <sstream>

#include "convert/character_map.h"
#include "convert/glyph_table.h"
#include "convert/truetype_font.h"
#include "vqtest/command.h"
#include "vqtest/hex.h"

namespace {

using tessmer::tagOf;
using tessmer::TrueTypeFont;

// Compares the reader's results with fontTools' for each listed font, key by key. installedFonts
// gives the paths, the test passes them to the Python peer in one command, and ourLines formats
// the reader's view under the peer's keys and in its text form. A "font" line in the peer's output
// selects the font that the following lines belong to, so their order matters. IPAGothic is listed
// without checking that it exists.
std::vector<std::string> installedFonts() {
    std::vector<std::string> fonts;
    glob_t g{};
    if (glob("/usr/share/fonts/truetype/dejavu/*.ttf", 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i) fonts.push_back(g.gl_pathv[i]);
    globfree(&g);
    fonts.push_back("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
    return fonts;
}

std::string hex(const char* s) {
    // An empty name becomes "-", so that the six names stay six fields separated by spaces.
    return *s != '\0' ? vqtest::hex(s) : "-";
}

// The reader's side of each line the peer prints.
std::map<std::string, std::string> ourLines(const std::string& path) {
    std::map<std::string, std::string> lines;
    TrueTypeFont font(path.c_str());
    const tessmer::NamingTable2& n = font.names();
    lines["names"] = hex(n.psname) + " " + hex(n.fullname) + " " + hex(n.uniqueid) + " " +
                     hex(n.copyright) + " " + hex(n.version) + " " + hex(n.family);
    lines["glyphs"] = std::to_string(font.glyphCount());
    std::string loca;
    // There is one offset more than there are glyphs: the last one ends the last glyph.
    for (int g = 0; g <= font.glyphCount(); ++g)
        loca += (g ? " " : "") + std::to_string(font.glyphOffsets()[g]);
    lines["loca"] = loca;
    tessmer::GlyphTable glyphs(font.GetTable(tagOf("post")), font.GetTableSize(tagOf("post")));
    std::string post;
    for (unsigned i = 0; i < glyphs.count(); ++i)
        post += (i ? " " : "") + std::string(glyphs.name(i));
    lines["post"] = post;
    std::unique_ptr<uint16_t[]> index(tessmer::getGlyphIndexArray(
        font.GetTable(tagOf("cmap")), font.GetTableSize(tagOf("cmap")), nullptr));
    std::string cmap;
    // A null array stops the loop at once and is reported as "none", which differs from an array
    // that maps no code.
    for (unsigned c = 0; index && c < 65536; ++c)
        if (index[c] != 0)
            cmap += (cmap.empty() ? "" : " ") + std::to_string(c) + ":" + std::to_string(index[c]);
    lines["cmap31"] = index ? cmap : "none";
    return lines;
}

TEST(FontsTrueTypePeer, AgreesWithFontToolsOnEveryInstalledFont) {
    std::vector<std::string> fonts = installedFonts();
    ASSERT_EQ(fonts.size(), 23u) << "fonts-dejavu-core, fonts-dejavu-extra, fonts-ipafont-gothic";
    std::string command = VQ_PYTHON " " VQ_SOURCE_DIR "/fonts/tests/convert/peers/ttinfo.py";
    for (const std::string& f : fonts) command += " " + vqtest::quote(f);
    int status = -1;
    std::istringstream peer(vqtest::capture(command, &status));
    ASSERT_EQ(status, 0) << "fontTools peer failed";

    std::string line;
    std::map<std::string, std::string> ours;
    std::string font;
    unsigned compared = 0;
    while (std::getline(peer, line)) {
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        // A line without a space is a key with an empty value.
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "font") {
            font = value;
            ours = ourLines(font);
            ++compared;
            continue;
        }
        if (key == "post-renamed") continue;  // repeated names, renamed by fontTools
        // The glyph count the reader keeps is maxp's, clamped by loca: the same for these fonts.
        EXPECT_EQ(ours[key], value) << font << ": " << key;
    }
    // Without this count, a peer that printed nothing would pass with nothing compared.
    EXPECT_EQ(compared, fonts.size());
}

}  // namespace
