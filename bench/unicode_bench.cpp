// The Unicode text library beside its natural peers in the same run: appending to a UnicodeString
// and to a std::u16string, hashing 16- and 1000-unit strings against std::hash<std::u16string>,
// a category sweep over all units against a flat 64 K array, and 10,000 string keys put and
// found in a Hashtable against std::unordered_map. Prints peer/ours time ratios; also the
// parsing speed of a generated 1 MB bundle file (no peer).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ratio_reporter.h"
#include "vquni/hashtable.h"
#include "vquni/resource_bundle.h"
#include "vquni/unicode.h"
#include "vquni/unicode_string.h"

namespace {

// Each iteration starts from an empty string, so the cost of growing it counts as well as the
// copying: 1,000 appends of 13 units end at 13,000.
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
    // The cast works because char16_t and unsigned short are both 16 bits wide here. The length is
    // passed explicitly, so the constructor need not look for a terminator.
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
        // The copy is not needed for hashing; it is made so that both sides pay for one.
        std::u16string copy(text);
        benchmark::DoNotOptimize(std::hash<std::u16string>()(copy));
    }
}

void BM_TypeSweep_Ours(benchmark::State& state) {
    for (auto _ : state) {
        int sum = 0;
        // The counter is wider than a unit on purpose: a 16-bit one would wrap to 0 after 65535
        // and the loop would not end.
        for (unsigned c = 0; c < 65536; ++c)
            sum += Unicode::getType(static_cast<unsigned short>(c));
        benchmark::DoNotOptimize(sum);
    }
}
void BM_TypeSweep_Peer(benchmark::State& state) {
    // Static, so the table is filled on the first call only, ahead of the timed loop, however
    // often the library calls this function to settle the iteration count. It is filled from
    // Unicode::getType, so both sweeps read the same categories.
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

// Key i ends in i * 7919, so the keys are distinct and share a long prefix: "resource.key.0",
// "resource.key.7919", up to "resource.key.79182081" for i = 9999. The largest product still fits
// an int.
std::vector<std::u16string> keyTexts() {
    std::vector<std::u16string> keys;
    for (int i = 0; i < 10000; ++i) {
        std::u16string k = u"resource.key.";
        for (char c : std::to_string(i * 7919)) k += static_cast<char16_t>(c);
        keys.push_back(k);
    }
    return keys;
}

void BM_HashtablePutGet_Ours(benchmark::State& state) {
    const std::vector<std::u16string> texts = keyTexts();
    std::vector<UnicodeString> keys;
    for (const std::u16string& t : texts)
        keys.emplace_back(reinterpret_cast<const unsigned short*>(t.data()), int32_t(t.size()));
    for (auto _ : state) {
        Hashtable table(true, nullptr);
        // The table's own address is just a handy non-null value, which lets the lookup below tell
        // a hit from a miss. Building the key objects is part of the measured time, as the peer's
        // emplace also copies each string.
        for (size_t i = 0; i < keys.size(); ++i) table.put(new UnicodeStringKey(keys[i]), &table);
        size_t found = 0;
        for (const UnicodeString& k : keys) found += table.get(UnicodeStringKey(k)) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}
void BM_HashtablePutGet_Peer(benchmark::State& state) {
    const std::vector<std::u16string> keys = keyTexts();
    for (auto _ : state) {
        std::unordered_map<std::u16string, void*> table;
        for (const std::u16string& k : keys) table.emplace(k, &table);
        size_t found = 0;
        for (const std::u16string& k : keys) found += table.find(k) != table.end();
        benchmark::DoNotOptimize(found);
    }
}

// The callback has to delete the block it is handed, or the blocks of every iteration would pile
// up.
void ignoreBlock(const UnicodeString&, Hashtable* block, void*) {
    delete block;
}

void BM_BundleParse(benchmark::State& state) {
    const std::string path = "/tmp/vquni_bench_bundle.txt";
    std::string text;
    // Whole blocks are added until the text reaches 1,048,576 bytes, so it overshoots by less than
    // one block. The doubled backslash below puts the six characters of the escape into the file,
    // which leaves the decoding to the parser.
    for (int b = 0; text.size() < (1u << 20); ++b) {
        text += "block" + std::to_string(b) + " {\n";
        for (int t = 0; t < 50; ++t)
            text += "  tag" + std::to_string(t) + " { \"text \\u00e9 " + std::to_string(t) +
                    "\" }  // comment\n  list" + std::to_string(t) + " { a, b, c }\n";
        text += "}\n";
    }
    // The file is written once, before the timed loop; parse gets only its path, so reading it is
    // part of each iteration.
    FILE* f = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    for (auto _ : state) {
        short status = 0;
        ResourceBundle::parse(path.c_str(), ignoreBlock, nullptr, status);
        if (status != 0) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    std::remove(path.c_str());
}

BENCHMARK(BM_Append_Ours);
BENCHMARK(BM_Append_Peer);
// Each Arg is appended to the benchmark's name, as in "BM_Hash_Ours/16"; main relies on this when
// it looks the times up.
BENCHMARK(BM_Hash_Ours)->Arg(16)->Arg(1000);
BENCHMARK(BM_Hash_Peer)->Arg(16)->Arg(1000);
BENCHMARK(BM_TypeSweep_Ours);
BENCHMARK(BM_TypeSweep_Peer);
BENCHMARK(BM_HashtablePutGet_Ours);
BENCHMARK(BM_HashtablePutGet_Peer);
BENCHMARK(BM_BundleParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vqbench::RatioReporter reporter;
    // The reporter collects the times during this call, so the ratios can only be looked up
    // afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\npeer CPU time / our CPU time (above 1: ours is faster)\n");
    // A name may carry an argument, which belongs after the _Ours or _Peer suffix: "Hash/16"
    // splits into "Hash" and "/16" and gives "BM_Hash_Ours/16" and "BM_Hash_Peer/16". A name
    // without a slash leaves arg empty.
    for (const char* name : {"Append", "Hash/16", "Hash/1000", "TypeSweep", "HashtablePutGet"}) {
        std::string base(name), arg;
        const size_t slash = base.find('/');
        if (slash != std::string::npos) {
            // Taken before base is shortened, since the next line cuts this part off.
            arg = base.substr(slash);
            base = base.substr(0, slash);
        }
        double ratio = 0;
        // A pair is left out when either half has no time, for example after a command-line
        // filter.
        if (reporter.findRatio("BM_" + base + "_Ours" + arg, "BM_" + base + "_Peer" + arg, &ratio))
            std::printf("  %-16s %.2f\n", name, ratio);
    }
    return 0;
}
