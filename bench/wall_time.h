// Wall-clock helpers of the benchmarks that time whole jobs beside a command-line peer: running
// a shell command, timing a call, and the median of repeated runs.
#ifndef VQ_BENCH_WALL_TIME_H
#define VQ_BENCH_WALL_TIME_H

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace vqbench {

// The command's exit status through the shell, or -1.
inline int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

template <typename F>
double seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The fastest run: on a shared machine, the one least disturbed.
inline double best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace vqbench

#endif
