// Product archive extraction beside `unzip -o -qq` on one archive of 20,000 small files: a first
// installation into an empty directory, and a reinstallation over it (where the extraction log
// lets every file be skipped). Prints the median of five runs of each and the ratios.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "setupkit/nv_pair.h"
#include "setupkit/product.h"
#include "vqtest/temp_dir.h"
#include "wall_time.h"

// Builds one archive of small files, then in each round times two extractors on it, each twice in
// a row. The second call of a pair finds the files the first one wrote, so the order of the calls
// is what separates a first installation from a reinstallation. The four lists of times are
// reduced to medians after the last round.
int main() {
    const vqtest::TempDir folder("vqextbench");
    if (folder.path().empty()) {
        std::fprintf(stderr, "no private folder\n");
        return 1;
    }
    const std::string& dir = folder.path();
    std::string archive = dir + "/many.zip";
    if (vqbench::run(
            VQ_PYTHON " -c \"import zipfile\n"
                      "with zipfile.ZipFile('" +
            archive +
            "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for i in range(20000):\n"
            "        z.writestr('d%03d/f%05d.txt' % (i % 200, i), ('line %d\\n' % i) * 20)\"") !=
        0) {
        std::fprintf(stderr, "cannot build the archive\n");
        return 1;
    }
    std::vector<double> peerFirst, peerAgain, oursFirst, oursAgain;
    for (int round = 0; round < 5; ++round) {
        std::string peer = dir + "/peer", ours = dir + "/ours";
        // Emptied outside the timing, since leftovers of the previous round would turn the first
        // installation into a second one. The setup directory set below lies under ours and goes
        // with it.
        vqbench::run("rm -rf " + peer + " " + ours + " && mkdir -p " + peer + " " + ours);
        // Without -o the second run would stop to ask before overwriting.
        std::string unzip = "unzip -o -qq " + archive + " -d " + peer;
        peerFirst.push_back(vqbench::seconds([&] { vqbench::run(unzip); }));
        peerAgain.push_back(vqbench::seconds([&] { vqbench::run(unzip); }));

        NVPair info;
        info.set("NickName", "bench");
        info.set("LogFile", "bench/bench.log");
        // Holds a pointer to info, which is declared first and so is destroyed after it.
        Product product(&info);
        product.setupDir = (ours + "/setup").c_str();
        oursFirst.push_back(
            vqbench::seconds([&] { product.unzip(ours.c_str(), archive.c_str(), nullptr); }));
        oursAgain.push_back(
            vqbench::seconds([&] { product.unzip(ours.c_str(), archive.c_str(), nullptr); }));
    }
    double pf = vqbench::median(peerFirst), pa = vqbench::median(peerAgain),
           of = vqbench::median(oursFirst), oa = vqbench::median(oursAgain);
    std::printf("20,000 files, median of 5 runs\n");
    // Ratios are ours over unzip: 0.5 s against 1.0 s prints 0.50, and below 1 ours is faster.
    std::printf("first install:  unzip -o -qq %.3f s   Product::unzip %.3f s   ratio %.2f\n", pf,
                of, of / pf);
    std::printf("reinstall:      unzip -o -qq %.3f s   Product::unzip %.3f s   ratio %.2f\n", pa,
                oa, oa / pa);
    return 0;
}
