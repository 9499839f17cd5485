// The thread creations still to fail, which PR_CreateThread takes one by one; set only by the
// tests' seam (vqpr_seam.h), never exported by the installed library.
#ifndef PR_THREAD_FAILURES_H
#define PR_THREAD_FAILURES_H

#include <atomic>

namespace vqpr {
extern std::atomic<int> threadFailuresToGive;
}  // namespace vqpr

#endif
