// Ghostscript runs, page programs and image comparison for the converters' peer tests.
#include "gs_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

#include "vqtest/command.h"
#include "vqtest/files.h"

namespace tessmer_test {

// Draws glyphs in a fixed grid, so that two Ghostscript images can be compared cell by cell. A
// test takes the page text and the image size from a GlyphGrid, stores the program with ps(), runs
// it with render() and hands the images back to the grid. Drawing and comparing share kColumns,
// kCell and rows(), so both images must come from grids of the same cell count. A failed run or
// write is reported as a test failure, and the caller goes on.
Render render(const vqtest::TempDir& dir, const std::string& files, const std::string& options,
              const std::string& size) {
    // Renders in one dir share this name. The old image is removed first, so that a failed run
    // cannot pass off the earlier picture as its own.
    std::string image = dir / "out.pgm";
    ::unlink(image.c_str());
    int status = -1;
    Render r;
    r.log = vqtest::capture("gs -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -g" + size + " " +
                                options + " -sOutputFile=" + vqtest::quote(image) + " " + files +
                                " 2>&1",
                            &status);
    EXPECT_EQ(status, 0) << r.log;
    // Ghostscript can replace a font it does not find and still end with status 0, so the log is
    // searched too.
    EXPECT_EQ(r.log.find("Substituting"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
    r.image = vqtest::readFile(image);
    return r;
}

std::string ps(const vqtest::TempDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir / name;
    EXPECT_TRUE(vqtest::writeFile(path, text));
    return vqtest::quote(path);
}

size_t inked(const std::string& pgm) {
    size_t n = 0;
    // Looks at no more than the last 70000 bytes; of a larger image the upper part is left out.
    for (size_t i = pgm.size() > 70000 ? pgm.size() - 70000 : 0; i < pgm.size(); ++i)
        n += static_cast<unsigned char>(pgm[i]) != 255;
    return n;
}

std::string ttconvert(const std::vector<std::string>& args) {
    std::string command = VQ_PROGRAM_FONTS_TTCONVERT;
    for (const std::string& a : args) command += " " + vqtest::quote(a);
    return command + " 2>&1";
}

std::string renamedCIDFont(const vqtest::TempDir& dir, const std::string& cid) {
    std::string text = vqtest::readFile(cid);
    size_t at = text.find("/CIDFontName /IPAGothic def");
    EXPECT_NE(at, std::string::npos);
    // 27 is the length of the text searched for, so the two must change together.
    if (at != std::string::npos) text.replace(at, 27, "/CIDFontName /TessmerIPAG def");
    std::string path = dir / "renamed.cid";
    EXPECT_TRUE(vqtest::writeFile(path, text));
    return path;
}

std::string GlyphGrid::size() const {
    return std::to_string(kColumns * kCell) + "x" + std::to_string(rows() * kCell);
}

std::string GlyphGrid::page(const std::vector<std::string>& cells) const {
    std::string text;
    for (size_t i = 0; i < cells.size() && i < cells_; ++i) {
        size_t x = i % kColumns * kCell + 8;
        // PostScript counts y from the bottom and the image counts rows from the top. Cell 0
        // therefore goes into the highest row, where differing() and inkedCells() look for it.
        size_t y = (rows() - 1 - i / kColumns) * kCell + 10;
        text += std::to_string(x) + " " + std::to_string(y) + " moveto " + cells[i] + "\n";
    }
    return text + "showpage\n";
}

bool GlyphGrid::pixels(const std::string& image, size_t& pixels) const {
    // "P5", width, height and the largest value, each after white space or comment lines.
    size_t at = 2;
    size_t values[3];
    if (image.compare(0, 2, "P5") != 0) return false;
    for (size_t& v : values) {
        while (at < image.size() &&
               (std::isspace(static_cast<unsigned char>(image[at])) || image[at] == '#')) {
            if (image[at] == '#')
                at = image.find('\n', at);
            else
                ++at;
            // A comment line without an end makes find() return npos, which must not be used as an
            // index.
            if (at == std::string::npos) return false;
        }
        size_t end = at;
        while (end < image.size() && std::isdigit(static_cast<unsigned char>(image[end]))) ++end;
        if (end == at) return false;
        v = std::stoul(image.substr(at, end - at));
        at = end;
    }
    // One white-space byte parts the largest value from the first pixel.
    pixels = at + 1;
    return values[0] == kColumns * kCell && values[1] == rows() * kCell && values[2] == 255 &&
           image.size() == pixels + values[0] * values[1];
}

std::vector<size_t> GlyphGrid::differing(const std::string& a, const std::string& b) const {
    std::vector<size_t> cells;
    size_t atA = 0, atB = 0;
    bool sized = pixels(a, atA) && pixels(b, atB);
    size_t width = kColumns * kCell;
    for (size_t i = 0; i < cells_; ++i) {
        // When either image has the wrong header or size, each cell counts as differing and no
        // pixels are compared.
        bool same = sized;
        size_t x = i % kColumns * kCell;
        size_t y = i / kColumns * kCell;
        for (size_t row = 0; same && row < kCell; ++row) {
            size_t offset = (y + row) * width + x;
            same = a.compare(atA + offset, kCell, b, atB + offset, kCell) == 0;
        }
        if (!same) cells.push_back(i);
    }
    return cells;
}

size_t GlyphGrid::inkedCells(const std::string& image) const {
    size_t at = 0;
    if (!pixels(image, at)) return 0;
    size_t width = kColumns * kCell;
    size_t n = 0;
    for (size_t i = 0; i < cells_; ++i) {
        size_t x = i % kColumns * kCell;
        size_t y = i / kColumns * kCell;
        bool ink = false;
        for (size_t row = 0; !ink && row < kCell; ++row)
            for (size_t col = 0; !ink && col < kCell; ++col)
                ink = static_cast<unsigned char>(image[at + (y + row) * width + x + col]) != 255;
        n += ink;
    }
    return n;
}

// The font is copied because the dictionary findfont returns is not to be written to. For count 2
// the new CharStrings are "/g0 0 /g1 1", so "/g1 glyphshow" draws glyph 1 whatever its own name.
// The renamed copy is left as the current font at 24 units.
std::string byGlyphNumber(const std::string& font, size_t count) {
    std::string names;
    for (size_t g = 0; g < count; ++g)
        names += "/g" + std::to_string(g) + " " + std::to_string(g) + (g % 8 == 7 ? "\n" : " ");
    return "/" + font + " findfont dup length dict copy dup /CharStrings <<\n" + names +
           ">> put\n/" + font + "-ByNumber exch definefont 24 scalefont setfont\n";
}

}  // namespace tessmer_test
