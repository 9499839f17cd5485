// ADM_pi_section and ADM_pi_value for every name of an info file, for bench/growth_vs_peers.py,
// which times configparser's look-ups of the same names beside it.
//   bench_info_lookups sections FILE RUNS: ADM_pi_section for each section of the file
//   bench_info_lookups keys FILE RUNS: ADM_pi_value for each key of the file's one section
// The file is read once (format 1, name=value), outside the timing. Prints the median and the
// best seconds of the runs and the number of names found.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "setupkit/info_tree.h"
#include "wall_time.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_info_lookups sections|keys FILE RUNS\n");
        return 2;
    }
    const bool sections = std::strcmp(argv[1], "sections") == 0;
    const int runs = std::atoi(argv[3]);
    ADM_piTree* tree = ADM_pi_init(argv[2], 1);
    const ADM_piTree* keys = ADM_pi_nsection(tree, 0);
    if (keys == nullptr) {
        std::fprintf(stderr, "%s: no section\n", argv[2]);
        return 1;
    }
    std::vector<std::string> names;
    if (sections) {
        for (int i = 0; i < tree->sectionCount; ++i) names.emplace_back(ADM_pi_sectName(tree, i));
    } else {
        for (int i = 0; i < keys->valueCount; ++i) names.emplace_back(keys->valueNames[i]);
    }
    std::vector<double> times;
    long found = 0;
    for (int run = 0; run < runs; ++run) {
        times.push_back(vqbench::seconds([&] {
            found = 0;
            for (const std::string& name : names)
                found += (sections ? static_cast<const void*>(ADM_pi_section(tree, name.c_str()))
                                   : ADM_pi_value(keys, name.c_str())) != nullptr;
        }));
    }
    std::printf("%.6f %.6f %ld\n", vqbench::median(times), vqbench::best(times), found);
    ADM_pi_done(tree);
    return 0;
}
