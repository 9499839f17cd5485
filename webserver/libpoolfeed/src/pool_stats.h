// The statistics of one of the server's thread pools, as the load feed compares them.
#ifndef VQ_POOL_STATS_H
#define VQ_POOL_STATS_H

#include "vqtp.h"

class PoolStats {
  public:
    PoolStats(int aggressive, int poolIndex) : aggressive_(aggressive), poolIndex_(poolIndex) {}
    virtual ~PoolStats() = default;

    virtual long entryWord4() = 0;
    virtual long statsWord2() = 0;
    virtual long statsWord3() = 0;
    virtual long statsWord0() = 0;

    int aggressive() const { return aggressive_; }
    int poolIndex() const { return poolIndex_; }

  private:
    int aggressive_;
    int poolIndex_;
};

// Reads the host's pool table. The words are read without a lock, as relaxed atomic loads of
// words the host stores atomically.
class PoolStats4X : public PoolStats {
  public:
    PoolStats4X(int aggressive, int poolIndex);

    long entryWord4() override;
    long statsWord2() override { return word(VQTP_STAT_IDLE); }
    long statsWord3() override { return word(VQTP_STAT_THREADS); }
    long statsWord0() override { return word(VQTP_STAT_QUEUED); }

  private:
    long word(int i) const {
        return stats_ == nullptr ? 0 : __atomic_load_n(&stats_->words[i], __ATOMIC_RELAXED);
    }

    VQTP_Pool* handle_;
    void* next_;
    VQTP_PoolStats* stats_;
};

#endif
