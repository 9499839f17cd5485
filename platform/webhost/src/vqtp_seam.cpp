// The tests' seam of the thread pools: a pool's statistics words written as the pool writes them.
#include "vqhost_seam.h"
#include "vqtp.h"

namespace vqhost {
void setPoolStatWord(int index, int word, long value) {
    if (index < 0 || index >= VQTP_MAX_POOLS || word < 0 || word >= VQTP_STAT_WORDS) return;
    VQTP_Pool* pool = poolTable[index].pool;
    if (pool != nullptr)
        __atomic_store_n(&VQTP_GetPoolStats(pool)->words[word], value, __ATOMIC_RELAXED);
}
}  // namespace vqhost
