// The Unicode text library beside its natural peers in the same run: appending to a UnicodeString
// and to a std::u16string, hashing 16- and 1000-unit strings against std::hash<std::u16string>,
// and a category sweep over all units against a flat 64 K array. Prints peer/ours time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "vquni/unicode.h"
#include "vquni/unicode_string.h"

namespace {

void BM_Append_Ours(benchmark::State& state) {
    const UnicodeString piece("piece of text");
    for (auto _ : state) {
        UnicodeString s;
        for (int i = 0; i < 1000; ++i) s += piece;
        benchmark::DoNotOptimize(s.buffer());
    }
}
void BM_Append_Peer(benchmark::State& state) {
    const std::u16string piece = u"piece of text";
    for (auto _ : state) {
        std::u16string s;
        for (int i = 0; i < 1000; ++i) s += piece;
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_Hash_Ours(benchmark::State& state) {
    const std::u16string text(static_cast<size_t>(state.range(0)), u'x');
    const UnicodeString s(reinterpret_cast<const unsigned short*>(text.data()),
                          static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        UnicodeString copy(s);  // a copy keeps the cache; drop it to hash each time
        copy.resize(copy.length());
        benchmark::DoNotOptimize(copy.hashCode());
    }
}
void BM_Hash_Peer(benchmark::State& state) {
    const std::u16string text(static_cast<size_t>(state.range(0)), u'x');
    for (auto _ : state) {
        std::u16string copy(text);
        benchmark::DoNotOptimize(std::hash<std::u16string>()(copy));
    }
}

void BM_TypeSweep_Ours(benchmark::State& state) {
    for (auto _ : state) {
        int sum = 0;
        for (unsigned c = 0; c < 65536; ++c)
            sum += Unicode::getType(static_cast<unsigned short>(c));
        benchmark::DoNotOptimize(sum);
    }
}
void BM_TypeSweep_Peer(benchmark::State& state) {
    static std::vector<int8_t> flat = [] {
        std::vector<int8_t> v(65536);
        for (unsigned c = 0; c < 65536; ++c)
            v[c] = Unicode::getType(static_cast<unsigned short>(c));
        return v;
    }();
    for (auto _ : state) {
        int sum = 0;
        for (unsigned c = 0; c < 65536; ++c) sum += flat[c];
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_Append_Ours);
BENCHMARK(BM_Append_Peer);
BENCHMARK(BM_Hash_Ours)->Arg(16)->Arg(1000);
BENCHMARK(BM_Hash_Peer)->Arg(16)->Arg(1000);
BENCHMARK(BM_TypeSweep_Ours);
BENCHMARK(BM_TypeSweep_Peer);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vqbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\npeer CPU time / our CPU time (above 1: ours is faster)\n");
    for (const char* name : {"Append", "Hash/16", "Hash/1000", "TypeSweep"}) {
        std::string base(name), arg;
        const size_t slash = base.find('/');
        if (slash != std::string::npos) {
            arg = base.substr(slash);
            base = base.substr(0, slash);
        }
        double ratio = 0;
        if (reporter.Ratio("BM_" + base + "_Ours" + arg, "BM_" + base + "_Peer" + arg, &ratio))
            std::printf("  %-10s %.2f\n", name, ratio);
    }
    return 0;
}
