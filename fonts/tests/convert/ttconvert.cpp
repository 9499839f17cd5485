// Converts a TrueType font as the download road does: to a Type 42 font for an encoding, through
// the translation tables of a folder, or to a CIDFont resource for a CMap file. The Ghostscript
// tests and a user trying the converters by hand run it.
//   fonts_ttconvert [-n FONTNAME] [-l] [-v] FONT TABLE-FOLDERS ENCODING|CMAP OUT
// -n names the Type 42 font, -l lifts the 65535-byte table limit, -v prints the CIDFont writer's
// progress. ENCODING is a number; anything else is a CMap file. Exit status 0, or 1 with the
// error on standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "convert/cid_writer.h"
#include "convert/cmap_resource.h"
#include "convert/truetype_font.h"
#include "convert/type42_writer.h"
#include "convert/xlat.h"

namespace {

int fail(const char* what, int code, const char* text = "") {
    std::fprintf(stderr, "fonts_ttconvert: %s %d%s%s\n", what, code, *text ? ": " : "", text);
    return 1;
}

bool isNumber(const char* s) {
    char* end = nullptr;
    std::strtol(s, &end, 10);
    return *s != '\0' && *end == '\0';
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

int main(int argc, char** argv) {
    const char* fontName = nullptr;
    bool noLimit = false;
    bool verbose = false;
    int opt;
    while ((opt = getopt(argc, argv, "n:lv")) != -1) {
        if (opt == 'n')
            fontName = optarg;
        else if (opt == 'l')
            noLimit = true;
        else if (opt == 'v')
            verbose = true;
        else
            return 2;
    }
    if (argc - optind != 4) {
        std::fputs(
            "usage: fonts_ttconvert [-n FONTNAME] [-l] [-v] FONT TABLE-FOLDERS "
            "ENCODING|CMAP OUT\n",
            stderr);
        return 2;
    }
    const char* fontPath = argv[optind];
    tessmer::XlatManager xman(argv[optind + 1]);
    const char* target = argv[optind + 2];
    const char* outPath = argv[optind + 3];
    try {
        tessmer::TrueTypeFont font(fontPath);
        std::unique_ptr<FILE, FileCloser> out(std::fopen(outPath, "w"));
        if (!out) return fail("cannot write", 0, outPath);
        if (isNumber(target)) {
            tessmer::TrueType2Type42(font, std::atoi(target), &xman, out.get(), noLimit, fontName);
        } else {
            tessmer::CMap cmap;
            cmap.read(tessmer::filename(target));
            tessmer::TrueType2CID(font, cmap, &xman, out.get(), noLimit, verbose);
        }
    } catch (int code) {
        return fail("TrueType error", code, tessmer::TrueTypeFont::message(code));
    } catch (const tessmer::TT2T42Error& e) {
        return fail("Type 42 error", e.code());
    } catch (const tessmer::TT2CIDError& e) {
        return fail("CIDFont error", e.code());
    } catch (const tessmer::CMapError& e) {
        std::fprintf(stderr, "fonts_ttconvert: CMap error: %s (%s, line %u)\n", e.message().c_str(),
                     e.file().full().c_str(), e.line());
        return 1;
    } catch (const tessmer::PSScanner::scanerror& e) {
        return fail("CMap scan error", e.code(), e.message().c_str());
    } catch (const tessmer::file::fileerror& e) {
        return fail("file error", e.code(), e.message().c_str());
    }
    return 0;
}
