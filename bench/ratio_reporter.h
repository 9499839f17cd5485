// The benchmarks' reporter: the console table, then the peer's CPU time over ours for each pair.
// Needs only the benchmark library, so benchmarks of any library use it.
#ifndef VQ_BENCH_RATIO_REPORTER_H
#define VQ_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace vqbench {

// Keeps each run's CPU time per iteration so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // The peer's CPU time over ours (above 1: ours is faster); false when either did not run.
    bool findRatio(const std::string& ours, const std::string& peer, double* ratio) const;

    // One line a name, for the pairs BM_<name>_Ours and BM_<name>_Iconv.
    void printRatios(std::initializer_list<const char*> names) const;

  private:
    std::map<std::string, double> times_;
};

}  // namespace vqbench

#endif
