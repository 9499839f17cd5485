// The Japanese and single-byte converters on 1 MB of real text beside glibc iconv(3) in the same
// run: EUC-JP -> UCS-2, Shift_JIS -> UTF-8 (two stages through UCS-2, as callers convert) and
// UCS-2 -> windows-1251; prints the iconv/ours time ratio of each at the end.
// Text: the translated messages of the ja and ru gettext catalogues under /usr/share/locale.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <iconv.h>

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
#include "vqjpn31.h"
#include "vqsb31.h"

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

// Translated lines of one language's catalogues that `encoding` can hold, converted to it, one
// after another until kCorpusSize bytes of `measure` (the encoding or UCS-2) are reached.
std::string Corpus(const char* language, const char* encoding, bool measureUcs2) {
    std::vector<std::string> lines;
    std::string dir = std::string("/usr/share/locale/") + language + "/LC_MESSAGES";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() < 4 || name.compare(name.size() - 3, 3, ".mo") != 0) continue;
            std::ifstream in(dir + "/" + name, std::ios::binary);
            std::string file((std::istreambuf_iterator<char>(in)), {});
            if (Word(file, 0) != 0x950412DE) continue;
            for (uint32_t i = 1; i < Word(file, 8); ++i) {
                size_t entry = Word(file, 16) + 8 * i;
                size_t length = Word(file, entry), offset = Word(file, entry + 4);
                if (offset + length <= file.size()) lines.push_back(file.substr(offset, length));
            }
        }
        closedir(d);
    }
    std::string text;
    size_t measured = 0;
    while (measured < kCorpusSize && !lines.empty()) {
        for (const std::string& line : lines) {
            std::string encoded, ucs2;
            if (!Iconv("UTF-8", encoding, line + "\n", &encoded)) continue;
            if (!Iconv("UTF-8", "UCS-2LE", line + "\n", &ucs2)) continue;
            text += measureUcs2 ? ucs2 : encoded;
            measured += measureUcs2 ? ucs2.size() : encoded.size();
            if (measured >= kCorpusSize) break;
        }
    }
    return text;
}

const std::string& EucJpText() {
    static const std::string text = Corpus("ja", "EUC-JP", false);
    return text;
}
const std::string& ShiftJisText() {
    static const std::string text = Corpus("ja", "SHIFT_JIS", false);
    return text;
}
const std::string& RussianUcs2() {
    static const std::string text = Corpus("ru", "CP1251", true);
    return text;
}

void SetBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void RunConverter(benchmark::State& state, TEncodingConverter* (*make)(), const std::string& in) {
    TEncodingConverter* c = make();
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

void BM_EucJpToUcs2_Ours(benchmark::State& state) {
    RunConverter(state, NEWEUCJPTOUNICODEENCODINGCONVERTER, EucJpText());
}
void BM_EucJpToUcs2_Iconv(benchmark::State& state) {
    RunIconv(state, "EUC-JP", "UCS-2LE", EucJpText());
}

// Shift_JIS -> UTF-8 through the function interface: the two-stage converter callers get.
void BM_ShiftJisToUtf8_Ours(benchmark::State& state) {
    const std::string& in = ShiftJisText();
    EncodingConverter* c = nullptr;
    if (NLS_NewEncodingConverter("Shift_JIS", "UTF-8", &c) != 1) {
        state.SkipWithError("no converter");
        return;
    }
    std::vector<unsigned char> out(4 * in.size() + 16);
    for (auto _ : state) {
        unsigned written = 0;
        long status = NLS_ConvertStreamBuffer(
            c, reinterpret_cast<const unsigned char*>(in.data()), static_cast<unsigned>(in.size()),
            out.data(), static_cast<unsigned>(out.size()), &written);
        if (status != 1) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    NLS_DeleteEncodingConverter(c);
    SetBytes(state, in.size());
}
void BM_ShiftJisToUtf8_Iconv(benchmark::State& state) {
    RunIconv(state, "SHIFT_JIS", "UTF-8", ShiftJisText());
}

void BM_Ucs2ToCp1251_Ours(benchmark::State& state) {
    RunConverter(state, NEWUNICODETOCP1251ENCODINGCONVERTER, RussianUcs2());
}
void BM_Ucs2ToCp1251_Iconv(benchmark::State& state) {
    RunIconv(state, "UCS-2LE", "CP1251", RussianUcs2());
}

BENCHMARK(BM_EucJpToUcs2_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EucJpToUcs2_Iconv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftJisToUtf8_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftJisToUtf8_Iconv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ucs2ToCp1251_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ucs2ToCp1251_Iconv)->Unit(benchmark::kMicrosecond);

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
        for (const char* name : {"EucJpToUcs2", "ShiftJisToUtf8", "Ucs2ToCp1251"}) {
            auto ours = times_.find(std::string("BM_") + name + "_Ours");
            auto peer = times_.find(std::string("BM_") + name + "_Iconv");
            if (ours == times_.end() || peer == times_.end()) continue;
            std::printf("  %-15s %.2f\n", name, peer->second / ours->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    NLS_EncInitialize(nullptr, "/nonexistent-vq-data");
    NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_);
    NLS_RegisterStaticLibrary(NLS_GetSingleByteStaticConverterRegistry());
    std::printf("Text: EUC-JP %zu bytes, Shift_JIS %zu bytes, UCS-2 (Russian) %zu bytes\n",
                EucJpText().size(), ShiftJisText().size(), RussianUcs2().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    NLS_EncTerminate();
    return 0;
}
