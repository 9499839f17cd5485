// The Chinese converters on 1 MB of real text beside glibc iconv(3) in the same run: Big5 -> UCS-2
// (the converter alone) and GBK -> UTF-8 (two stages through UCS-2, as callers convert); prints
// the iconv/ours time ratio of each at the end.
// Text: the translated messages of the zh_TW (Big5) and zh_CN (GBK) gettext catalogues.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "nls.h"
#include "t_encoding_converter.h"
#include "vqcck31.h"

namespace {

constexpr size_t kCorpusSize = 1 << 20;

uint32_t Word(const std::string& file, size_t at) {
    uint32_t w = 0;
    if (at + 4 <= file.size()) std::memcpy(&w, file.data() + at, 4);
    return w;
}

bool Iconv(const char* from, const char* to, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    out->assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = &(*out)[0];
    size_t dstLeft = out->size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out->resize(out->size() - dstLeft);
    return rc != (size_t)-1;
}

// Translated lines of one language's catalogues that `encoding` can hold, in that encoding, one
// after another (sorted by file, repeated when needed) until kCorpusSize bytes are reached.
std::string Corpus(const char* language, const char* encoding) {
    std::vector<std::string> files;
    std::string dir = std::string("/usr/share/locale/") + language + "/LC_MESSAGES";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".mo") == 0)
                files.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), {});
        if (Word(file, 0) != 0x950412DE) continue;
        for (uint32_t i = 1; i < Word(file, 8); ++i) {
            size_t entry = Word(file, 16) + 8 * i;
            size_t length = Word(file, entry), offset = Word(file, entry + 4);
            if (offset + length > file.size()) continue;
            std::string encoded;
            if (Iconv("UTF-8", encoding, file.substr(offset, length) + "\n", &encoded))
                lines.push_back(encoded);
        }
    }
    std::string text;
    while (text.size() < kCorpusSize && !lines.empty())
        for (size_t i = 0; i < lines.size() && text.size() < kCorpusSize; ++i) text += lines[i];
    return text;
}

const std::string& Big5Text() {
    static const std::string text = Corpus("zh_TW", "BIG5");
    return text;
}
const std::string& GbkText() {
    static const std::string text = Corpus("zh_CN", "GBK");
    return text;
}

void SetBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Big5ToUcs2_Ours(benchmark::State& state) {
    const std::string& in = Big5Text();
    TEncodingConverter* c = NEWBIG5TOUNICODEENCODINGCONVERTER();
    unsigned size = 0;
    c->TargetBufferSize(nullptr, static_cast<unsigned>(in.size()), &size);
    std::vector<unsigned char> out(size);
    for (auto _ : state) {
        unsigned written = 0, used = 0;
        long status = c->Convert(out.data(), &written, size,
                                 reinterpret_cast<const unsigned char*>(in.data()),
                                 static_cast<unsigned>(in.size()), &used);
        if (status != 1) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    ReleaseEncodingConverter(c);
    SetBytes(state, in.size());
}

void RunIconv(benchmark::State& state, const char* from, const char* to, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    std::vector<char> out(4 * in.size() + 16);
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1)
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    SetBytes(state, in.size());
}

void BM_Big5ToUcs2_Iconv(benchmark::State& state) {
    RunIconv(state, "BIG5", "UCS-2LE", Big5Text());
}

// GBK -> UTF-8 through the function interface: the two-stage converter that callers get.
void BM_GbkToUtf8_Ours(benchmark::State& state) {
    const std::string& in = GbkText();
    EncodingConverter* c = nullptr;
    if (NLS_NewEncodingConverter("GBK", "UTF-8", &c) != 1) {
        state.SkipWithError("no converter");
        return;
    }
    std::vector<unsigned char> out(4 * in.size() + 16);
    for (auto _ : state) {
        unsigned written = 0;
        long status = NLS_ConvertStreamBuffer(c, reinterpret_cast<const unsigned char*>(in.data()),
                                              static_cast<unsigned>(in.size()), out.data(),
                                              static_cast<unsigned>(out.size()), &written);
        if (status != 1) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    NLS_DeleteEncodingConverter(c);
    SetBytes(state, in.size());
}
void BM_GbkToUtf8_Iconv(benchmark::State& state) {
    RunIconv(state, "GBK", "UTF-8", GbkText());
}

BENCHMARK(BM_Big5ToUcs2_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Big5ToUcs2_Iconv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GbkToUtf8_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GbkToUtf8_Iconv)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            times_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\niconv CPU time / our CPU time (above 1: ours is faster)\n");
        for (const char* name : {"Big5ToUcs2", "GbkToUtf8"}) {
            auto ours = times_.find(std::string("BM_") + name + "_Ours");
            auto peer = times_.find(std::string("BM_") + name + "_Iconv");
            if (ours == times_.end() || peer == times_.end()) continue;
            std::printf("  %-12s %.2f\n", name, peer->second / ours->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    NLS_EncInitialize(nullptr, "/nonexistent-vq-data");
    NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_);
    std::printf("Text: Big5 %zu bytes, GBK %zu bytes\n", Big5Text().size(), GbkText().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    NLS_EncTerminate();
    return 0;
}
