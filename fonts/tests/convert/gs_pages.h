// Ghostscript pages for the converters' peer tests: files run into a raw grey image, and grids
// that draw one glyph a cell, so that a converted font and Ghostscript's own reading of the
// TrueType file compare glyph by glyph. fonts_ttconvert converts fonts as the download road does.
#ifndef TESSMER_TESTS_GS_PAGES_H
#define TESSMER_TESTS_GS_PAGES_H

#include <cstddef>
#include <string>
#include <vector>

#include "vqtest/temp_dir.h"

namespace tessmer_test {

struct Render {
    std::string image;  // the raw grey image (PGM)
    std::string log;    // what Ghostscript printed
};

// Runs files through Ghostscript into a grey image of size ("WxH" pixels) at 72 dpi; a run that
// fails, substitutes a font or reports an error fails the test.
Render render(const vqtest::TempDir& dir, const std::string& files, const std::string& options = "",
              const std::string& size = "700x100");

// Writes text into dir as name; gives the path quoted for a command line.
std::string ps(const vqtest::TempDir& dir, const std::string& name, const std::string& text);

// The pixels that are not white among the last 70,000 bytes of an image.
size_t inked(const std::string& pgm);

// The command line that runs fonts_ttconvert with the arguments, its error output joined to its
// output.
std::string ttconvert(const std::vector<std::string>& args);

// The CIDFont resource named TessmerIPAG in place of IPAGothic, so that Ghostscript cannot take
// an installed font; gives the new file's path.
std::string renamedCIDFont(const vqtest::TempDir& dir, const std::string& cid);

// One glyph a cell, 25 cells a row, each 40 pixels square with the glyph at 24 points.
class GlyphGrid {
  public:
    explicit GlyphGrid(size_t cells) : cells_(cells) {}
    // Ghostscript's size option for the page, "WxH".
    std::string size() const;
    // A page that draws each cell's PostScript (such as "/A glyphshow" or "<41> show") at the
    // cell's origin in the current font.
    std::string page(const std::vector<std::string>& cells) const;
    // The cells whose pixels differ between two images of this grid; every cell when the images
    // are not both of its size.
    std::vector<size_t> differing(const std::string& a, const std::string& b) const;
    // How many cells of an image hold a pixel that is not white.
    size_t inkedCells(const std::string& image) const;

  private:
    static constexpr size_t kColumns = 25;
    static constexpr size_t kCell = 40;
    size_t rows() const { return (cells_ + kColumns - 1) / kColumns; }
    // Whether the image is this grid's, with its pixels from pixels.
    bool pixels(const std::string& image, size_t& pixels) const;
    size_t cells_;
};

// PostScript that makes a copy of the font named font, whose CharStrings name glyph n "gn", for
// the glyph numbers 0 to count - 1, and sets it at 24 points: a converted font and Ghostscript's
// reading of the TrueType file then draw the same glyph by number.
std::string byGlyphNumber(const std::string& font, size_t count);

}  // namespace tessmer_test

#endif
