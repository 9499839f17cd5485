// The ratio reporter: keeps the CPU time of every run it prints and divides the peer's by ours.
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vqbench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // With repetitions, the mean stands for the benchmark.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
        times_[run.run_name.str()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
}

bool RatioReporter::findRatio(const std::string& ours, const std::string& peer,
                              double* ratio) const {
    auto o = times_.find(ours);
    auto p = times_.find(peer);
    if (o == times_.end() || p == times_.end()) return false;
    *ratio = p->second / o->second;
    return true;
}

void RatioReporter::printRatios(std::initializer_list<const char*> names) const {
    int width = 0;
    for (const char* name : names) width = std::max(width, static_cast<int>(std::strlen(name)));
    std::printf("\niconv CPU time / our CPU time (above 1: ours is faster)\n");
    for (const char* name : names) {
        double ratio = 0;
        if (findRatio(std::string("BM_") + name + "_Ours", std::string("BM_") + name + "_Iconv",
                      &ratio))
            std::printf("  %-*s %.2f\n", width, name, ratio);
    }
}

}  // namespace vqbench
