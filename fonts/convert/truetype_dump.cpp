// The two PostScript writers of a loaded TrueType font: the `sfnts` array that carries the nine
// tables a Type 42 font or a CIDFont needs, and the `CharStrings` dictionary of glyph names.
#include <cstring>

#include "be_bytes.h"
#include "convert/hex_formatter.h"
#include "convert/truetype_font.h"
#include "glyph_names.h"
#include "ps_text.h"

namespace tessmer {
namespace {

constexpr unsigned kTableLimit = 65535;

void putU16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void putU32(unsigned char* p, unsigned v) {
    putU16(p, v >> 16);
    putU16(p + 2, v & 0xFFFF);
}

}  // namespace

void TrueTypeFont::dumpSfnts2(FILE* out, bool noLimit) const {
    const TableDirectoryEntry* entries[9];
    for (int t = 0; t < 9; ++t) {
        entries[t] = GetDirEntry(tags[t]);
        if (entries[t] == nullptr) throw int{kErrMissingTables};
        if (!noLimit && tags[t] != tagOf("glyf") && entries[t]->length() >= kTableLimit)
            throw int{kErrTableTooLong};
    }
    std::fputs("/sfnts [", out);
    std::fputs("<\n", out);
    {
        HexFormatter2 hex(out);
        unsigned char header[12];
        std::memcpy(header, data_, 4);
        putU16(header + 4, 9);
        putU16(header + 6, 128);
        putU16(header + 8, 3);
        putU16(header + 10, 16);
        hex.blockwrite(header, sizeof header);
        unsigned offset = 12 + 9 * 16;
        for (const TableDirectoryEntry* e : entries) {
            unsigned char field[4];
            hex.blockwrite(e->bytes, 4);
            hex.blockwrite(e->bytes + 4, 4);
            putU32(field, offset);
            hex.blockwrite(field, 4);
            hex.blockwrite(e->bytes + 12, 4);
            offset += (e->length() + 3) / 4 * 4;
        }
        for (const TableDirectoryEntry* e : entries) {
            const unsigned char* table = data_ + e->offset();
            unsigned length = e->length();
            // Each table goes with its padding, so that every block ends at an even place of the
            // array, where the formatter may end a string.
            auto padding = static_cast<unsigned>((4 - length % 4) % 4);
            if (e->tag() != tagOf("glyf")) {
                hex.blockwrite(table, length, padding);
                continue;
            }
            // Glyph by glyph, so that strings end only between glyphs; but a glyph that ends at an
            // odd offset (long `loca` offsets allow it) goes with the next, since a string may end
            // only after an even number of bytes. The table starts at a multiple of 4, so an
            // offset's parity is that of its place in the array. A run of glyphs that no even
            // offset divides is one block, and like one long glyph may make a string longer than
            // the limit. Bytes before the first glyph or after the last one (the loader keeps the
            // offsets inside `glyf`) travel too, so the table arrives whole and the offsets above
            // hold.
            uint32_t start = 0;
            for (int g = 0; g <= glyphCount_; ++g) {
                uint32_t end = offsets_[g];
                if (end % 2 != 0 || end == start) continue;
                hex.blockwrite(table + start, end - start);
                start = end;
            }
            hex.blockwrite(table + start, length - start, padding);
        }
        hex.flush();
    }
    std::fputs("00\n>\n", out);
    std::fputs("] def\n", out);
}

void TrueTypeFont::dumpCharStrings2(FILE* out) const {
    const unsigned char* post = GetTable(tagOf("post"));
    if (post == nullptr) throw int{kErrIncorrect};
    GlyphNames names(*this);
    if (!names.known()) throw TT_ERROR(kErrPostFormat);
    std::fprintf(out, "/CharStrings %d dict dup begin\n", glyphCount_);
    for (int i = 0; i < glyphCount_; ++i)
        std::fprintf(out, "/%s %d def\n", psName(names.name(static_cast<unsigned>(i))).c_str(), i);
    std::fputs("end readonly def\n", out);
}

}  // namespace tessmer
