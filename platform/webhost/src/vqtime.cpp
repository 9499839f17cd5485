// The server clock: time(), unless a test fixed it.
#include <atomic>

#include "vqtime.h"

namespace vqhost {
// Set only by the tests' seam (vqtime_seam.cpp).
std::atomic<time_t> fixedClock{0};
}  // namespace vqhost

extern "C" time_t ft_time(void) {
    time_t fixed = vqhost::fixedClock.load(std::memory_order_relaxed);
    return fixed != 0 ? fixed : time(nullptr);
}
