// The process-wide lock. Installing and releasing happen at initialisation and termination, when
// no other thread uses the library, so they are not themselves guarded.
#include "nls_mutex.h"

#include <new>

MutexImplementation* NLSMutex::fgImplementation = nullptr;

NLSMutex::NLSMutex() : locked_(fgImplementation) {
    if (locked_ != nullptr && locked_->lock != nullptr) locked_->lock(locked_->context);
}

NLSMutex::~NLSMutex() {
    if (locked_ != nullptr && locked_->unlock != nullptr) locked_->unlock(locked_->context);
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
