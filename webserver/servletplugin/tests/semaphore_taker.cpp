// A plug-in for the start-up tests: its Init function makes the server's semaphore pool with room
// for "count" semaphores and fills it, so that a plug-in started after it finds no room.
#include <cstdlib>
#include <string>

#include "sem_pool.h"
#include "vqapi.h"

extern "C" __attribute__((visibility("default"))) int takeSemaphores(VqPblock* pb, VqSession*,
                                                                     VqRequest*) {
    const char* text = INTpblock_findval("count", pb);
    const int count = text != nullptr ? std::atoi(text) : 0;
    if (SemPool::init(count) != 0) return VQ_REQ_ABORTED;
    for (int i = 0; i < count; ++i)
        if (SemPool::add(("taken" + std::to_string(i)).c_str(), 1) != i) return VQ_REQ_ABORTED;
    return VQ_REQ_PROCEED;
}
