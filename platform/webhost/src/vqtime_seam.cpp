// The tests' seam of the server clock: a fixed time.
#include <atomic>

#include "vqhost_seam.h"

namespace vqhost {
extern std::atomic<time_t> fixedClock;

void setClock(time_t seconds) {
    fixedClock.store(seconds, std::memory_order_relaxed);
}
}  // namespace vqhost
