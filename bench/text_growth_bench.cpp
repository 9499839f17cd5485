// UnicodeString::findAndReplace and indexOf at one size, for bench/growth_vs_peers.py, which
// times Python's str.replace and str.find on the same texts beside it.
//   bench_text_growth replace UNITS RUNS: 'a' -> 'xyz' over "abab..." of UNITS units
//   bench_text_growth find UNITS RUNS: a needle of UNITS/100 'a's and a 'b' in UNITS - 1 'a's
//                                      and a 'b'
// Prints the median and the best seconds of the runs and the result (the new length, or the
// offset found).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vquni/unicode_string.h"
#include "wall_time.h"

namespace {

UnicodeString repeated(unsigned short unit, int32_t count) {
    const std::vector<unsigned short> units(static_cast<size_t>(count), unit);
    return UnicodeString(units.data(), count);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_text_growth replace|find UNITS RUNS\n");
        return 2;
    }
    const bool replace = std::strcmp(argv[1], "replace") == 0;
    const auto units = static_cast<int32_t>(std::atol(argv[2]));
    const int runs = std::atoi(argv[3]);
    std::vector<double> times;
    long result = 0;
    if (replace) {
        std::vector<unsigned short> ab(static_cast<size_t>(units));
        for (size_t i = 0; i < ab.size(); ++i) ab[i] = i % 2 == 0 ? 'a' : 'b';
        const UnicodeString text(ab.data(), units), from("a"), to("xyz");
        for (int run = 0; run < runs; ++run) {
            UnicodeString edited(text);
            times.push_back(vqbench::seconds([&] { edited.findAndReplace(from, to); }));
            result = edited.length();
        }
    } else {
        UnicodeString text = repeated('a', units - 1), needle = repeated('a', units / 100);
        text += UnicodeString("b");
        needle += UnicodeString("b");
        for (int run = 0; run < runs; ++run)
            times.push_back(vqbench::seconds([&] { result = text.indexOf(needle); }));
    }
    std::printf("%.6f %.6f %ld\n", vqbench::median(times), vqbench::best(times), result);
    return 0;
}
