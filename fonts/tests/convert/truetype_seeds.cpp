// Writes small TrueType fonts into a folder as seeds for the TrueType fuzz target: every `cmap`
// format the reader knows, the East Asian subtables, each `post` version and both `loca` formats.
//   fonts_truetype_seeds FOLDER
#include <cstdio>
#include <string>

#include "sfnt_builder.h"

using namespace tessmer_test;

// Builds six fonts with SfntBuilder, most with a few tables replaced, and writes them through put
// into a folder that must already exist. put counts a file only after its bytes are written, so a
// failed write makes the exit status 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fonts_truetype_seeds FOLDER\n", stderr);
        return 2;
    }
    std::string folder = argv[1];
    int written = 0;
    auto put = [&](const char* name, const SfntBuilder& b) {
        std::string bytes = b.build();
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return;
        std::fclose(f);
        ++written;
    };
    put("plain.ttf", SfntBuilder(4));
    {
        // Five glyphs, so that glyph numbers 1 to 4 of the subtable exist.
        SfntBuilder b(5);
        b.table("cmap") =
            cmapTable({{3, 2, cmapFormat2({{0x41, 1}, {0xB1, 2}, {0x82A0, 3}, {0x889F, 4}})}});
        put("sjis.ttf", b);
    }
    {
        SfntBuilder b(4);
        b.table("cmap") =
            cmapTable({{3, 4, cmapFormat4({{0xA4A4, 1}})}, {3, 3, cmapFormat6(0xB0A1, {2, 3})}});
        put("prc_big5.ttf", b);
    }
    {
        SfntBuilder b(4);
        b.table("cmap") =
            cmapTable({{1, 0, cmapFormat0({{0x41, 1}})}, {3, 1, cmapFormat0({{0x42, 2}})}});
        b.table("post") = postTable(0x00010000);
        put("format0_post1.ttf", b);
    }
    {
        SfntBuilder b(3);
        // Offsets 0, 2 and -1 give glyphs 0 to 2 the standard names 0, 3 and 1; the explicit
        // length keeps the leading zero byte.
        b.table("post") = postTable(0x00025000, be16(3) + std::string("\0\2\377", 3));
        Head h;
        h.locFormat = 1;
        // `head` states the width of the `loca` offsets, so the two are replaced together.
        b.table("head") = headTable(h);
        b.table("loca") = locaTable({0, 0, 4, 12}, 1);
        put("post25_long_loca.ttf", b);
    }
    {
        SfntBuilder b(3);
        b.table("post") = postTable(0x00030000);
        b.table("name") = nameTable({});
        put("post3_no_names.ttf", b);
    }
    return written == 6 ? 0 : 1;
}
