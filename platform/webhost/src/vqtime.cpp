// The server clock: time(), unless a test fixed it.
#include <atomic>

#include "vqhost_seam.h"
#include "vqtime.h"

namespace {
std::atomic<time_t> fixedClock{0};
}

extern "C" time_t ft_time(void) {
    time_t fixed = fixedClock.load(std::memory_order_relaxed);
    return fixed != 0 ? fixed : time(nullptr);
}

namespace vqhost {
void setClock(time_t seconds) {
    fixedClock.store(seconds, std::memory_order_relaxed);
}
}  // namespace vqhost
