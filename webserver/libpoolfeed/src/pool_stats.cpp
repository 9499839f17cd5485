// The pool-table view of the load feed: the entry's pool handle and its statistics block.
#include "pool_stats.h"

PoolStats4X::PoolStats4X(int aggressive, int poolIndex)
    : PoolStats(aggressive, poolIndex),
      handle_(poolTable[poolIndex].pool),
      next_(poolTable[poolIndex].reserved),
      stats_(VQTP_GetPoolStats(handle_)) {}

long PoolStats4X::entryWord4() {
    return poolTable[poolIndex()].maxThreads;
}
