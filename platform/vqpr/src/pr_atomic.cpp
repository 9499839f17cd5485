// Atomic counters of the portable runtime; each operation returns the value it produced.
#include "vqpr.h"

extern "C" PRInt32 PR_AtomicIncrement(PRInt32* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

extern "C" PRInt32 PR_AtomicDecrement(PRInt32* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
