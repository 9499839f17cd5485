// The font library's PostScript scanner over every CMap of poppler-data, beside Ghostscript's own
// token loop over the same files, timed inside Ghostscript with realtime so that its start-up does
// not count. Prints the best of five runs of each and the ratio (ours / Ghostscript).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ps_scanner.h"

namespace {

const char* const kCMapDir = "/usr/share/poppler/cMap";
constexpr int kRuns = 5;

std::vector<std::string> cmapFiles() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kCMapDir))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Milliseconds for one pass of the scanner over every file; tokens counted into *tokens.
double scanAll(const std::vector<std::string>& files, long* tokens) {
    auto start = std::chrono::steady_clock::now();
    long n = 0;
    tessmer::PSScanner::psToken t;
    for (const auto& f : files) {
        tessmer::PSScanner scanner{tessmer::filename(f.c_str())};
        while (scanner.getToken(t) != tessmer::PSScanner::kTokEnd) ++n;
    }
    *tokens = n;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Ghostscript's best pass in milliseconds, or a negative value when it failed.
double ghostscriptBest(const std::vector<std::string>& files) {
    std::string driver = std::filesystem::temp_directory_path() / "ps_scanner_bench_driver.ps";
    {
        std::ofstream out(driver);
        out << "/files [\n";
        for (const auto& f : files) out << "(" << f << ")\n";
        out << "] def\n"
            << kRuns << " {\n  realtime\n"
            << "  files { (r) file {dup token not {exit} if pop} loop pop } forall\n"
            << "  realtime exch sub =\n} repeat quit\n";
    }
    std::string command =
        std::string("gs -q -dNODISPLAY '--permit-file-read=") + kCMapDir + "/*' " + driver;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    double best = -1;
    char line[128];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        double ms = std::strtod(line, nullptr);
        if (best < 0 || ms < best) best = ms;
    }
    int status = pclose(p);
    std::filesystem::remove(driver);
    return status == 0 ? best : -1;
}

}  // namespace

int main() {
    std::vector<std::string> files = cmapFiles();
    long tokens = 0;
    double ours = 0;
    for (int i = 0; i < kRuns; ++i) {
        double ms = scanAll(files, &tokens);
        if (i == 0 || ms < ours) ours = ms;
    }
    double gs = ghostscriptBest(files);
    if (gs <= 0) {
        std::fprintf(stderr, "Ghostscript's token loop failed\n");
        return 1;
    }
    std::printf("%zu CMap files, %ld tokens\n", files.size(), tokens);
    std::printf(
        "PSScanner:   %8.1f ms\nGhostscript: %8.1f ms\nratio (PSScanner / Ghostscript): %.2f\n",
        ours, gs, ours / gs);
    return 0;
}
