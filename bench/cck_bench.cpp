// The Chinese converters on 1 MB of real text beside glibc iconv(3) in the same run: Big5 -> UCS-2
// (the converter alone) and GBK -> UTF-8 (two stages through UCS-2, as callers convert); prints
// the iconv/ours time ratio of each at the end.
// Text: the translated messages of the zh_TW (Big5) and zh_CN (GBK) gettext catalogues.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "nls.h"
#include "vqcck31.h"

namespace {

using namespace vqbench;

const std::string& big5Text() {
    static const std::string kText = catalogueCorpus("zh_TW", "BIG5");
    return kText;
}
const std::string& gbkText() {
    static const std::string kText = catalogueCorpus("zh_CN", "GBK");
    return kText;
}

void BM_Big5ToUcs2_Ours(benchmark::State& state) {
    runConverter(state, NEWBIG5TOUNICODEENCODINGCONVERTER(), big5Text());
}
void BM_Big5ToUcs2_Iconv(benchmark::State& state) {
    runIconv(state, "BIG5", "UCS-2LE", big5Text());
}

void BM_GbkToUtf8_Ours(benchmark::State& state) {
    runNlsConverter(state, "GBK", "UTF-8", gbkText());
}
void BM_GbkToUtf8_Iconv(benchmark::State& state) {
    runIconv(state, "GBK", "UTF-8", gbkText());
}

BENCHMARK(BM_Big5ToUcs2_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Big5ToUcs2_Iconv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GbkToUtf8_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GbkToUtf8_Iconv)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    NLS_EncInitialize(nullptr, "/nonexistent-vq-data");
    NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_);
    std::printf("Text: Big5 %zu bytes, GBK %zu bytes\n", big5Text().size(), gbkText().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios({"Big5ToUcs2", "GbkToUtf8"});
    benchmark::Shutdown();
    NLS_EncTerminate();
    return 0;
}
