// What every generated interceptor of abi_pessark shares: the record that joins an installer to
// its interceptor, the errno protocol, the tracer's output lock and the call line's conversions.
// Nothing here allocates or looks anything up: it runs on every traced call.
#ifndef ABI_PESSARK_INTERCEPTOR_SUPPORT_H
#define ABI_PESSARK_INTERCEPTOR_SUPPORT_H

#include <atomic>
#include <cstdio>

#include "tolvane.h"
#include "wendrop.h"

// The real function and the verbose flag of one traced function. The installer may write it
// while other threads already read it; relaxed atomics suffice because the tracer installs
// before it routes any call to the interceptor, and each call reads the record afresh.
template <typename Function>
struct AbiRecord {
    static_assert(std::atomic<Function>::is_always_lock_free &&
                      std::atomic<int>::is_always_lock_free,
                  "the record is read on every traced call, also from signal handlers");
    std::atomic<Function> real{nullptr};
    std::atomic<int> verbose{0};
};

template <typename Function>
void* installInterceptor(AbiRecord<Function>& record, void* real, int verbose,
                         Function interceptor) {
    record.real.store(reinterpret_cast<Function>(real), std::memory_order_relaxed);
    record.verbose.store(verbose, std::memory_order_relaxed);
    return reinterpret_cast<void*>(interceptor);
}

// Leaves the traced program's errno as the real function left it: its own value when it set
// one, otherwise the value from before the call. Every access goes through the tracer's errno
// function afresh, since the interceptor may run in another namespace with an errno of its own.
class ErrnoKeeper {
  public:
    ErrnoKeeper() : saved_(*__abi_real_errno()) { *__abi_real_errno() = 0; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;
    // Read before the output lock is taken, so nothing of the tracing can leak into it.
    void realCallReturned() { after_ = *__abi_real_errno(); }
    ~ErrnoKeeper() { *__abi_real_errno() = after_ != 0 ? after_ : saved_; }

  private:
    int saved_;
    int after_ = 0;
};

// The tracer's output lock, held while one call's text is written; the real function runs
// outside it so traced calls from several threads do not wait for each other.
class TraceLock {
  public:
    TraceLock() { abilock(area_); }
    TraceLock(const TraceLock&) = delete;
    TraceLock& operator=(const TraceLock&) = delete;
    ~TraceLock() { abiunlock(area_); }

  private:
    alignas(16) unsigned char area_[16];
};

inline constexpr char nilstr[] = "<nil>";
inline constexpr char retstr[] = "  return = ";

inline const char* abiText(const char* text) {
    return text != nullptr ? text : nilstr;
}

// The call line shows integers as 32-bit values: narrower ones widened (a 16-bit unsigned one
// zero-extended, a signed one sign-extended, so -1 shows as 0xffffffff) and the 64-bit SshTime
// and SshUInt64 cut to their low 32 bits, as trace readers know them. Pointers, handles, long
// and size_t show all 64 bits.
template <typename Integer>
unsigned long word32(Integer value) {
    return static_cast<unsigned int>(value);
}

#endif
