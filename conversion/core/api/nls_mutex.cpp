// The process-wide lock. Installing and releasing happen at initialisation and termination, when
// no other thread uses the library, so they are not themselves guarded.
#include "nls_mutex.h"

#include <new>

MutexImplementation* NLSMutex::fgImplementation = nullptr;

NLSMutex::NLSMutex() : fLocked(fgImplementation) {
    if (fLocked != nullptr && fLocked->lock != nullptr) fLocked->lock(fLocked->context);
}

NLSMutex::~NLSMutex() {
    if (fLocked != nullptr && fLocked->unlock != nullptr) fLocked->unlock(fLocked->context);
}

void NLSMutex::SetImplementation(const MutexImplementation* impl) {
    ReleaseImplementation();
    if (impl == nullptr) return;
    fgImplementation = new (std::nothrow) MutexImplementation(*impl);
}

void NLSMutex::ReleaseImplementation() {
    delete fgImplementation;
    fgImplementation = nullptr;
}
