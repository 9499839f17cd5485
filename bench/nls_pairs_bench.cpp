// Every main pair of nlsconvert through the function interface beside glibc iconv(3), on 1 MB of
// real text in one call each: EUC-JP, Shift_JIS, GBK, Big5, KS_C_5601-1987 and windows-1251 to
// UTF-8 and back, and UTF-8 to and from UCS-2. Prints our CPU time over iconv's for each pair
// (below 1: ours is faster), the figure bench/nlsconvert_vs_iconv.py gives for the command.
// Text: the translated messages of the ja, zh_CN, zh_TW, ko and ru gettext catalogues.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "nls.h"
#include "vqcck31.h"
#include "vqjpn31.h"
#include "vqsb31.h"

namespace {

using namespace vqbench;

struct Pair {
    std::string name;
    const char* ours[2];  // from, to as the library names them
    const char* peer[2];  // as iconv names them
    std::string text;
};

struct Legacy {
    const char* label;
    const char* language;
    const char* ours;
    const char* peer;
};

const Legacy kLegacy[] = {
    {"EucJp", "ja", "EUC-JP", "EUC-JP"},
    {"ShiftJis", "ja", "Shift_JIS", "SHIFT_JIS"},
    {"Gbk", "zh_CN", "GBK", "GBK"},
    {"Big5", "zh_TW", "Big5", "BIG5"},
    {"EucKr", "ko", "KS_C_5601-1987", "EUC-KR"},
    {"Cp1251", "ru", "windows-1251", "CP1251"},
};

// Plural forms in a catalogue are separated by zero bytes, which end a single-byte conversion:
// they become line feeds.
std::string asLines(std::string text) {
    std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

std::vector<Pair> allPairs() {
    std::vector<Pair> pairs;
    for (const Legacy& l : kLegacy) {
        std::string legacy = asLines(catalogueCorpus(l.language, l.peer));
        std::string utf8;
        if (!iconvAll(l.peer, "UTF-8", legacy, &utf8)) continue;
        pairs.push_back(
            {std::string(l.label) + "ToUtf8", {l.ours, "UTF-8"}, {l.peer, "UTF-8"}, legacy});
        pairs.push_back(
            {std::string("Utf8To") + l.label, {"UTF-8", l.ours}, {"UTF-8", l.peer}, utf8});
    }
    std::string ucs2, utf8 = asLines(catalogueCorpus("ja", "UTF-8"));
    if (iconvAll("UTF-8", "UCS-2LE", utf8, &ucs2)) {
        pairs.push_back({"Utf8ToUcs2", {"UTF-8", "ISO-10646-UCS-2"}, {"UTF-8", "UCS-2LE"}, utf8});
        pairs.push_back({"Ucs2ToUtf8", {"ISO-10646-UCS-2", "UTF-8"}, {"UCS-2LE", "UTF-8"}, ucs2});
    }
    return pairs;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    NLS_EncInitialize(nullptr, "/nonexistent-vq-data");
    NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_);
    NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_);
    NLS_RegisterStaticLibrary(_STATICLINK_VQSB_);
    static const std::vector<Pair> kPairs = allPairs();
    for (const Pair& p : kPairs) {
        benchmark::RegisterBenchmark(
            ("BM_" + p.name + "_Ours").c_str(),
            [&p](benchmark::State& state) { runNlsConverter(state, p.ours[0], p.ours[1], p.text); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(
            ("BM_" + p.name + "_Iconv").c_str(),
            [&p](benchmark::State& state) { runIconv(state, p.peer[0], p.peer[1], p.text); })
            ->Unit(benchmark::kMicrosecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nour CPU time / iconv's (below 1: ours is faster), %zu pairs\n", kPairs.size());
    for (const Pair& p : kPairs) {
        double peerOverOurs = 0;
        if (reporter.findRatio("BM_" + p.name + "_Ours", "BM_" + p.name + "_Iconv", &peerOverOurs))
            std::printf("  %-14s %.2f\n", p.name.c_str(), 1 / peerOverOurs);
    }
    benchmark::Shutdown();
    NLS_EncTerminate();
    return 0;
}
