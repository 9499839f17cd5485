// The shell-expression matcher on the expressions that once overflowed its stack or never ended,
// timed through RegExp::search (validity check, copies and match, as callers pay them); run by
// bench/reg_exp_vs_fnmatch.py, which times Python's fnmatch on the same texts beside it.
// Prints one line per case: name, answer (0 or 1) and the median seconds of the runs.
//   bench_reg_exp [runs]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vquni/reg_exp.h"
#include "wall_time.h"

namespace {

std::string repeat(const std::string& piece, size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
}

std::vector<unsigned short> units(const std::string& s) {
    return std::vector<unsigned short>(s.begin(), s.end());
}

struct Case {
    const char* name;
    std::string text;
    std::string exp;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const Case cases[] = {
        {"stars", std::string(100000, 'a'), repeat("*a", 100000)},
        {"unions", std::string(100000, 'a'), repeat("(a|b)", 100000)},
        {"stars-before-unions", repeat("ab", 5000), repeat("*(a|b)", 150) + "c"},
        {"unequal-alternatives", std::string(16200, 'a'),
         repeat("(a|aa)", 40) + "c" + std::string(800, 'x')},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned short> text = units(c.text), exp = units(c.exp);
        bool answer = false;
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            times.push_back(vqbench::seconds([&] {
                answer = RegExp::search(text.data(), static_cast<unsigned>(text.size()), exp.data(),
                                        static_cast<unsigned>(exp.size()));
            }));
        std::printf("%s %d %.6f\n", c.name, answer ? 1 : 0, vqbench::median(times));
    }
    return 0;
}
