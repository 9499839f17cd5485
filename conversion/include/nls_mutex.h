// The process-wide lock: a scoped lock over the application's lock functions, shared with the
// Unicode text and locale library. Without an installed implementation it does nothing.
// Published C++ header (nls.h gives it to C++ callers too).
#ifndef VQ_CONVERSION_NLS_MUTEX_H
#define VQ_CONVERSION_NLS_MUTEX_H

#include "nls.h"

class NLSMutex {
  public:
    NLSMutex();
    ~NLSMutex();
    NLSMutex(const NLSMutex&) = delete;
    NLSMutex& operator=(const NLSMutex&) = delete;

    // Installs a copy of `impl` (a previous copy is replaced); NULL installs none.
    static void SetImplementation(const MutexImplementation* impl);
    static void ReleaseImplementation();

    static MutexImplementation* fgImplementation;

  private:
    // The copy this object locked, so that unlock matches lock even if the copy is replaced.
    MutexImplementation* locked_;
};

#endif
