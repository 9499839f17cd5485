// Runs the load feed in a process of its own (its watcher never ends): makes two thread pools,
// sets their statistics words, calls init_resonate with the given parameters and lets the
// watcher poll for a while. The log goes to standard error.
//   poolfeed_driver <milliseconds> <w0,w2,w3 of pool 0> <w0,w2,w3 of pool 1> [name=value...]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "poolfeed.h"
#include "vqhost_seam.h"
#include "vqtp.h"

namespace {

void setWords(int pool, const char* text) {
    long w0 = 0, w2 = 0, w3 = 0;
    std::sscanf(text, "%ld,%ld,%ld", &w0, &w2, &w3);
    vqhost::setPoolStatWord(pool, VQTP_STAT_QUEUED, w0);
    vqhost::setPoolStatWord(pool, VQTP_STAT_IDLE, w2);
    vqhost::setPoolStatWord(pool, VQTP_STAT_THREADS, w3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: poolfeed_driver <ms> <pool 0 words> <pool 1 words> [name=value...]\n");
        return 2;
    }
    for (const char* name : {"DefaultPool", "SecondPool"}) {
        int index = VQTP_CreatePool(name, 1);
        // Once its worker waits, the pool leaves its words alone.
        while (__atomic_load_n(&VQTP_GetPoolStats(poolTable[index].pool)->words[VQTP_STAT_IDLE],
                               __ATOMIC_RELAXED) != 1)
            std::this_thread::yield();
    }
    setWords(0, argv[2]);
    setWords(1, argv[3]);
    VqPblock* pb = INTpblock_create(11);
    for (int i = 4; i < argc; ++i) {
        std::string word = argv[i];
        size_t eq = word.find('=');
        INTpblock_nvinsert(word.substr(0, eq).c_str(), word.substr(eq + 1).c_str(), pb);
    }
    if (init_resonate(pb, nullptr, nullptr) != VQ_REQ_PROCEED) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[1])));
    std::fflush(nullptr);
    _exit(0);  // the watcher is still running; nothing of this process needs tearing down
}
