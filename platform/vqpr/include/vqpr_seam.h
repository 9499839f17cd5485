// Test support of the portable-runtime subset: makes thread creation fail, as it does when the
// system runs out of threads or memory. Not for production code.
#ifndef VQPR_SEAM_H
#define VQPR_SEAM_H

namespace vqpr {

// The next count calls of PR_CreateThread return null without starting a thread.
void failThreadCreations(int count);

}  // namespace vqpr

#endif
