// An error-checking mutex as the process-wide lock (error_checking_lock.cpp): taking it twice on
// one thread, or releasing it unheld, is counted instead of deadlocking. Linking the file installs
// it for the whole test run and fails the run when anything was counted.
#ifndef VQUNI_TESTS_ERROR_CHECKING_LOCK_H
#define VQUNI_TESTS_ERROR_CHECKING_LOCK_H

#include "nls.h"

namespace vquni_test {

// The lock record to install (with NLS_EncInitialize or NLSMutex::SetImplementation).
const MutexImplementation& errorCheckingLock();
// How many lock and unlock calls failed so far.
int lockErrors();

}  // namespace vquni_test

#endif
