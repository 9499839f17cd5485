// An ASCII85 resource download (DownloadCMap) of a 12 MB file, a CMap header followed by the
// bytes of a large font, to a loopback printer that reads and discards (a thread of this
// program), beside Ghostscript's ASCII85Encode filter copying the same file, timed inside
// Ghostscript with realtime. Prints the best of five runs of each and the ratio (ours / gs).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/file.h"
#include "printer/printer_jobs.h"
#include "printer/tcpip_printer.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/temp_dir.h"

namespace {

const char* const kHeader = "/usr/share/poppler/cMap/Adobe-Japan1/RKSJ-H";
const char* const kFontFolder = "/usr/share/fonts";
constexpr size_t kSize = 12u << 20;
constexpr int kRuns = 5;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CMap header, then the largest font's bytes over and over up to 12 MB, in a file of `dir`.
std::string makeInput(const std::string& dir) {
    std::string largest;
    std::uintmax_t best = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kFontFolder)) {
        if (e.is_regular_file() && e.file_size() > best) {
            best = e.file_size();
            largest = e.path().string();
        }
    }
    std::string font = readAll(largest);
    std::string data = readAll(kHeader);
    while (!font.empty() && data.size() < kSize)
        data.append(font, 0, std::min(font.size(), kSize - data.size()));
    std::string path = dir + "/printer_download_bench.bin";
    std::ofstream(path, std::ios::binary) << data;
    std::printf("%zu bytes: %s, then %s\n", data.size(), kHeader, largest.c_str());
    return path;
}

// Accepts one connection a run on the listening socket and reads every byte of each until it
// closes.
std::thread startSink(int listener) {
    return std::thread([listener] {
        static char buffer[1 << 16];
        for (int i = 0; i < kRuns; ++i) {
            int c = accept(listener, nullptr, nullptr);
            while (c >= 0 && read(c, buffer, sizeof buffer) > 0) {
            }
            close(c);
        }
    });
}

double oursBest(const std::string& path, int port) {
    double best = -1;
    for (int i = 0; i < kRuns; ++i) {
        tessmer::file cmap(tessmer::filename(path.c_str()), tessmer::file::readonly);
        auto start = std::chrono::steady_clock::now();
        {
            tessmer::TCPIPPrinter printer(true, "127.0.0.1", port, 1);
            tessmer::DownloadCMap(&printer, cmap, "0", nullptr);
        }
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

double ghostscriptBest(const std::string& dir, const std::string& path) {
    std::string driver = dir + "/printer_download_bench.ps";
    std::ofstream(driver) << kRuns << " {\n  /in (" << path
                          << ") (r) file def\n"
                             "  /out (/dev/null) (w) file /ASCII85Encode filter def\n"
                             "  /buf 65536 string def\n  realtime\n"
                             "  { in buf readstring exch out exch writestring not {exit} if } "
                             "loop\n  out closefile in closefile\n  realtime exch sub =\n"
                             "} repeat quit\n";
    FILE* p = popen(("gs -q -dNODISPLAY -dNOSAFER " + driver).c_str(), "r");
    if (p == nullptr) return -1;
    double best = -1;
    char line[128];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        double ms = std::strtod(line, nullptr);
        if (ms > 0 && (best < 0 || ms < best)) best = ms;
    }
    int status = pclose(p);
    std::filesystem::remove(driver);
    return status == 0 ? best : -1;
}

}  // namespace

int main() {
    const vqtest::TempDir dir("vqprinterbench");
    vqtest::LoopbackListener listener(vqtest::LoopbackListener::Address::kLoopback, 4);
    if (dir.path().empty() || !listener.listening()) {
        std::fprintf(stderr, "no private folder or no loopback printer\n");
        return 1;
    }
    std::string path = makeInput(dir.path());
    std::thread sink = startSink(listener.fd());
    double ours = oursBest(path, listener.port());
    sink.join();
    double gs = ghostscriptBest(dir.path(), path);
    if (gs <= 0) {
        std::fprintf(stderr, "Ghostscript's ASCII85Encode copy failed\n");
        return 1;
    }
    std::printf(
        "DownloadCMap:            %8.1f ms\nGhostscript ASCII85Encode: %6.1f ms\n"
        "ratio (DownloadCMap / Ghostscript): %.2f\n",
        ours, gs, ours / gs);
    return 0;
}
