// The Japanese and single-byte converters on 1 MB of real text beside glibc iconv(3) in the same
// run: EUC-JP -> UCS-2, Shift_JIS -> UTF-8 (two stages through UCS-2, as callers convert) and
// UCS-2 -> windows-1251; prints the iconv/ours time ratio of each at the end.
// Text: the translated messages of the ja and ru gettext catalogues under /usr/share/locale.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "nls.h"
#include "vqjpn31.h"
#include "vqsb31.h"

namespace {

using namespace vqbench;

const std::string& EucJpText() {
    static const std::string text = CatalogueCorpus("ja", "EUC-JP");
    return text;
}
const std::string& ShiftJisText() {
    static const std::string text = CatalogueCorpus("ja", "SHIFT_JIS");
    return text;
}
// Russian lines that windows-1251 can hold, as UCS-2.
const std::string& RussianUcs2() {
    static const std::string text = CatalogueCorpus("ru", "CP1251", true);
    return text;
}

void BM_EucJpToUcs2_Ours(benchmark::State& state) {
    RunConverter(state, NEWEUCJPTOUNICODEENCODINGCONVERTER(), EucJpText());
}
void BM_EucJpToUcs2_Iconv(benchmark::State& state) {
    RunIconv(state, "EUC-JP", "UCS-2LE", EucJpText());
}

void BM_ShiftJisToUtf8_Ours(benchmark::State& state) {
    RunNlsConverter(state, "Shift_JIS", "UTF-8", ShiftJisText());
}
void BM_ShiftJisToUtf8_Iconv(benchmark::State& state) {
    RunIconv(state, "SHIFT_JIS", "UTF-8", ShiftJisText());
}

void BM_Ucs2ToCp1251_Ours(benchmark::State& state) {
    RunConverter(state, NEWUNICODETOCP1251ENCODINGCONVERTER(), RussianUcs2());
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
    reporter.PrintRatios({"EucJpToUcs2", "ShiftJisToUtf8", "Ucs2ToCp1251"});
    benchmark::Shutdown();
    NLS_EncTerminate();
    return 0;
}
