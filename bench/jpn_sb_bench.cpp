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

const std::string& eucJpText() {
    static const std::string kText = catalogueCorpus("ja", "EUC-JP");
    return kText;
}
const std::string& shiftJisText() {
    static const std::string kText = catalogueCorpus("ja", "SHIFT_JIS");
    return kText;
}
// Russian lines that windows-1251 can hold, as UCS-2.
const std::string& russianUcs2() {
    static const std::string kText = catalogueCorpus("ru", "CP1251", true);
    return kText;
}

void BM_EucJpToUcs2_Ours(benchmark::State& state) {
    runConverter(state, NEWEUCJPTOUNICODEENCODINGCONVERTER(), eucJpText());
}
void BM_EucJpToUcs2_Iconv(benchmark::State& state) {
    runIconv(state, "EUC-JP", "UCS-2LE", eucJpText());
}

void BM_ShiftJisToUtf8_Ours(benchmark::State& state) {
    runNlsConverter(state, "Shift_JIS", "UTF-8", shiftJisText());
}
void BM_ShiftJisToUtf8_Iconv(benchmark::State& state) {
    runIconv(state, "SHIFT_JIS", "UTF-8", shiftJisText());
}

void BM_Ucs2ToCp1251_Ours(benchmark::State& state) {
    runConverter(state, NEWUNICODETOCP1251ENCODINGCONVERTER(), russianUcs2());
}
void BM_Ucs2ToCp1251_Iconv(benchmark::State& state) {
    runIconv(state, "UCS-2LE", "CP1251", russianUcs2());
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
                eucJpText().size(), shiftJisText().size(), russianUcs2().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios({"EucJpToUcs2", "ShiftJisToUtf8", "Ucs2ToCp1251"});
    benchmark::Shutdown();
    NLS_EncTerminate();
    return 0;
}
