// UTF-8 -> UCS-2 and UCS-2 -> UTF-8 on 1 MB of real text, the core's converters beside glibc
// iconv(3) in the same run; prints the iconv/ours time ratio for each case at the end.
// Text: translated messages of the gettext catalogues under /usr/share/locale (all languages, and
// the non-Latin scripts alone), and the licence texts under /usr/share/common-licenses (ASCII).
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

#include "builtin_factories.h"

namespace {

constexpr size_t kCorpusSize = 1 << 20;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ListFiles(const std::string& dir, const char* suffix, std::vector<std::string>* out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR) {
            ListFiles(path, suffix, out);
        } else if (name.size() > strlen(suffix) &&
                   name.compare(name.size() - strlen(suffix), strlen(suffix), suffix) == 0) {
            out->push_back(path);
        }
    }
    closedir(d);
}

// True for well-formed UTF-8 of the BMP only, so that iconv's UCS-2 takes it as well.
bool BmpUtf8(const std::string& s) {
    iconv_t cd = iconv_open("UCS-2LE", "UTF-8");
    std::vector<char> out(s.size() * 2 + 2);
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    char* o = out.data();
    size_t oLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv_close(cd);
    return rc != (size_t)-1;
}

// The catalogues of every language, or of the given ones only (directories under the root).
std::string CatalogueText(const std::vector<std::string>& languages) {
    std::vector<std::string> files;
    if (languages.empty()) ListFiles("/usr/share/locale", ".mo", &files);
    for (const std::string& language : languages) {
        ListFiles("/usr/share/locale/" + language, ".mo", &files);
    }
    std::sort(files.begin(), files.end());
    std::string text;
    // Spread over every language: a few strings from each catalogue in turn.
    for (size_t round = 0; text.size() < kCorpusSize && round < 64; ++round) {
        for (const std::string& path : files) {
            std::string data = ReadFile(path);
            if (data.size() < 28) continue;
            uint32_t magic, count, translations;
            std::memcpy(&magic, data.data(), 4);
            if (magic != 0x950412DE) continue;
            std::memcpy(&count, data.data() + 8, 4);
            std::memcpy(&translations, data.data() + 16, 4);
            for (uint32_t i = round * 8; i < count && i < round * 8 + 8; ++i) {
                uint32_t length, offset;
                if (translations + 8 * i + 8 > data.size()) break;
                std::memcpy(&length, data.data() + translations + 8 * i, 4);
                std::memcpy(&offset, data.data() + translations + 8 * i + 4, 4);
                if (offset + length > data.size()) break;
                std::string s = data.substr(offset, length);
                std::replace(s.begin(), s.end(), '\0', '\n');
                if (!BmpUtf8(s)) continue;
                text += s;
                text += '\n';
            }
            if (text.size() >= kCorpusSize) break;
        }
    }
    return text;
}

std::string LicenceText() {
    std::vector<std::string> files;
    ListFiles("/usr/share/common-licenses", "", &files);
    std::sort(files.begin(), files.end());
    std::string text;
    while (text.size() < kCorpusSize && !files.empty()) {
        for (const std::string& path : files) text += ReadFile(path);
    }
    return text;
}

// Cuts at a character boundary at or below 1 MB.
std::string Trim(std::string text) {
    size_t end = std::min(text.size(), kCorpusSize);
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

struct Corpus {
    std::string utf8;
    std::string ucs2;
};

const Corpus& GetCorpus(int which) {
    static std::map<int, Corpus> corpora;
    auto it = corpora.find(which);
    if (it != corpora.end()) return it->second;
    Corpus c;
    if (which == 0) c.utf8 = Trim(CatalogueText({}));
    if (which == 1) c.utf8 = Trim(LicenceText());
    if (which == 2) {
        c.utf8 = Trim(CatalogueText(
            {"ru", "uk", "bg", "el", "ja", "ko", "zh_CN", "zh_TW", "ar", "he", "hi", "th"}));
    }
    TEncodingConverter* decoder = NEWUTF8TOUNICODEENCODINGCONVERTER();
    c.ucs2.resize(2 * c.utf8.size() + 2);
    unsigned written = 0, used = 0;
    decoder->Convert(reinterpret_cast<unsigned char*>(&c.ucs2[0]), &written,
                     static_cast<unsigned>(c.ucs2.size()),
                     reinterpret_cast<const unsigned char*>(c.utf8.data()),
                     static_cast<unsigned>(c.utf8.size()), &used);
    c.ucs2.resize(written);
    ReleaseEncodingConverter(decoder);
    return corpora.emplace(which, c).first->second;
}

const char* kCorpusNames[] = {"catalogues", "licences", "non-latin"};

void SetCounters(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_Utf8ToUcs2_Core(benchmark::State& state) {
    const Corpus& c = GetCorpus(static_cast<int>(state.range(0)));
    TEncodingConverter* converter = NEWUTF8TOUNICODEENCODINGCONVERTER();
    std::vector<unsigned char> out(2 * c.utf8.size() + 2);
    for (auto _ : state) {
        unsigned written = 0, used = 0;
        long status = converter->Convert(out.data(), &written, static_cast<unsigned>(out.size()),
                                         reinterpret_cast<const unsigned char*>(c.utf8.data()),
                                         static_cast<unsigned>(c.utf8.size()), &used);
        if (status != 1 || written != c.ucs2.size()) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    ReleaseEncodingConverter(converter);
    SetCounters(state, c.utf8.size());
}

void BM_Ucs2ToUtf8_Core(benchmark::State& state) {
    const Corpus& c = GetCorpus(static_cast<int>(state.range(0)));
    TEncodingConverter* converter = NEWUNICODETOUTF8ENCODINGCONVERTER();
    std::vector<unsigned char> out(2 * c.ucs2.size() + 2);
    for (auto _ : state) {
        unsigned written = 0, used = 0;
        long status = converter->Convert(out.data(), &written, static_cast<unsigned>(out.size()),
                                         reinterpret_cast<const unsigned char*>(c.ucs2.data()),
                                         static_cast<unsigned>(c.ucs2.size()), &used);
        if (status != 1 || written != c.utf8.size()) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    ReleaseEncodingConverter(converter);
    SetCounters(state, c.utf8.size());
}

void RunIconv(benchmark::State& state, const char* from, const char* to, const std::string& in,
              size_t expected) {
    iconv_t cd = iconv_open(to, from);
    std::vector<char> out(2 * in.size() + 2);
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (rc == (size_t)-1 || out.size() - dstLeft != expected) {
            state.SkipWithError("iconv failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
}

void BM_Utf8ToUcs2_Iconv(benchmark::State& state) {
    const Corpus& c = GetCorpus(static_cast<int>(state.range(0)));
    RunIconv(state, "UTF-8", "UCS-2LE", c.utf8, c.ucs2.size());
    SetCounters(state, c.utf8.size());
}

void BM_Ucs2ToUtf8_Iconv(benchmark::State& state) {
    const Corpus& c = GetCorpus(static_cast<int>(state.range(0)));
    RunIconv(state, "UCS-2LE", "UTF-8", c.ucs2, c.utf8.size());
    SetCounters(state, c.utf8.size());
}

BENCHMARK(BM_Utf8ToUcs2_Core)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8ToUcs2_Iconv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ucs2ToUtf8_Core)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ucs2ToUtf8_Iconv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions, the mean stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            times_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\niconv CPU time / core CPU time (above 1: the core is faster)\n");
        for (const char* direction : {"Utf8ToUcs2", "Ucs2ToUtf8"}) {
            for (int corpus = 0; corpus < 3; ++corpus) {
                std::string suffix = "/" + std::to_string(corpus);
                auto core = times_.find(std::string("BM_") + direction + "_Core" + suffix);
                auto peer = times_.find(std::string("BM_") + direction + "_Iconv" + suffix);
                if (core == times_.end() || peer == times_.end()) continue;
                const std::string& text = GetCorpus(corpus).utf8;
                size_t ascii = std::count_if(text.begin(), text.end(),
                                             [](char ch) { return (ch & 0x80) == 0; });
                std::printf("  %s %-10s (%zu bytes of UTF-8, %.0f%% of them ASCII): %.2f\n",
                            direction, kCorpusNames[corpus], text.size(),
                            100.0 * ascii / text.size(), peer->second / core->second);
            }
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
