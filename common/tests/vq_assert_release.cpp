// VQ_ASSERT as the release build compiles it (NDEBUG): a false condition passes, and one with a
// side effect is not evaluated.
#include "vqcommon/vq_assert.h"

int releaseAssertions(int* evaluated) {
    VQ_ASSERT(*evaluated != 0);
    VQ_ASSERT(++*evaluated > 100);
    return 1;
}
