// The font converters on IPAGothic (ipag.ttf, 6 MB, 12,728 glyphs) beside FontForge converting the
// same file to a Type 42 font, in one run: the Type 42 writer with the Latin-1 table and the
// CIDFont writer with poppler-data's RKSJ-H and the Shift_JIS table, each timed from loading the
// font (and reading the CMap) to the closed output file, as the download road converts. FontForge
// is timed as the command a user runs. Prints the best of five runs of each and the ratios
// (ours / FontForge).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "convert/cid_writer.h"
#include "convert/type42_writer.h"

namespace {

const char* const kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kCMap = "/usr/share/poppler/cMap/Adobe-Japan1/RKSJ-H";
constexpr int kRuns = 5;

double bestOf(const std::function<bool()>& run) {
    double best = -1;
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

}  // namespace

int main() {
    std::string out = (std::filesystem::temp_directory_path() / "ttconvert_bench.out").string();
    tessmer::XlatManager xman(TESSMER_XLT_DIR);
    double type42 = bestOf([&] {
        tessmer::TrueTypeFont font(kFont);
        FILE* f = std::fopen(out.c_str(), "w");
        if (f == nullptr) return false;
        tessmer::TrueType2Type42(font, tessmer::kEncUnicode, &xman, f, false, nullptr);
        return std::fclose(f) == 0;
    });
    long type42Size = static_cast<long>(std::filesystem::file_size(out));
    double cid = bestOf([&] {
        tessmer::TrueTypeFont font(kFont);
        tessmer::CMap cmap;
        cmap.read(tessmer::filename(kCMap));
        FILE* f = std::fopen(out.c_str(), "w");
        if (f == nullptr) return false;
        tessmer::TrueType2CID(font, cmap, &xman, f, false, false);
        return std::fclose(f) == 0;
    });
    long cidSize = static_cast<long>(std::filesystem::file_size(out));
    std::string t42 = out + ".t42";
    std::string command = "fontforge -quiet -lang=ff -c 'Open($1); Generate($2)' " +
                          std::string(kFont) + " " + t42 + " >/dev/null 2>&1";
    double fontforge = bestOf([&] { return std::system(command.c_str()) == 0; });
    std::filesystem::remove(out);
    std::filesystem::remove(t42);
    if (type42 <= 0 || cid <= 0 || fontforge <= 0) {
        std::fprintf(stderr, "a conversion failed\n");
        return 1;
    }
    std::printf("ipag.ttf, best of %d runs\n", kRuns);
    std::printf("Type 42, Latin-1:         %8.1f ms (%ld bytes)\n", type42, type42Size);
    std::printf("CIDFont, RKSJ-H:          %8.1f ms (%ld bytes)\n", cid, cidSize);
    std::printf("FontForge Type 42:        %8.1f ms\n", fontforge);
    std::printf("ratio Type 42 / FontForge: %.3f\nratio CIDFont / FontForge: %.3f\n",
                type42 / fontforge, cid / fontforge);
    return 0;
}
