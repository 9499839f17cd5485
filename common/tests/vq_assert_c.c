/* VQ_ASSERT in C code, as the C libraries use it. */
#include "vqcommon/vq_assert.h"

int vq_assert_c_checked(int value) {
    VQ_ASSERT(value >= 0);
    return value;
}
