// The tests' tracer: opens abi_pessark.so.1, installs interceptors and captures their text.
#include "trace_session.h"

#include <dlfcn.h>

#include <cstdlib>

#include "pessark_fake.h"
#include "tolvane_testing.h"
#include "wendrop.h"
#include "wendrop_testing.h"

// A session takes over process-wide state, so sessions must not overlap: the constructor resets
// the fakes and points __abi_outfile at a memory stream, and the destructor puts the stream back.
// A failed dlopen is only recorded, after which installs return null.
TraceSession::TraceSession() {
    pessark_fake_reset();
    wendrop_test_reset();
    tolvane_test_observe(nullptr, nullptr);
    tolvane_test_set_errno(0);
    abi_strpsz = 32;
    library_ = dlopen(VQ_PROGRAM_ABI_PESSARK, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) loadError_ = dlerror();
    stream_ = open_memstream(&buffer_, &size_);
    savedStream_ = __abi_outfile;
    __abi_outfile = stream_;
}

TraceSession::~TraceSession() {
    // Restored before the stream closes, so nothing can write to a closed stream.
    __abi_outfile = savedStream_;
    fclose(stream_);
    free(buffer_);
    if (library_ != nullptr) dlclose(library_);
    pessark_fake_reset();
    wendrop_test_reset();
    tolvane_test_observe(nullptr, nullptr);
    tolvane_test_set_errno(0);
}

std::string TraceSession::text() {
    // buffer_ and size_ are current only after a flush.
    fflush(stream_);
    return std::string(buffer_, size_);
}

void* TraceSession::installRaw(const std::string& name, void* real, int verbose) {
    if (library_ == nullptr) return nullptr;
    auto installer =
        reinterpret_cast<void* (*)(void*, int)>(dlsym(library_, ("__abi_pessark_" + name).c_str()));
    return installer != nullptr ? installer(real, verbose) : nullptr;
}
