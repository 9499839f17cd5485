// The tests' seam of the portable runtime: thread creations made to fail.
#include "pr_thread_failures.h"
#include "vqpr_seam.h"

namespace vqpr {
void failThreadCreations(int count) {
    threadFailuresToGive.store(count > 0 ? count : 0);
}
}  // namespace vqpr
