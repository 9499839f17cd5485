// Conversions through a module, in the shape of iconv_open, iconv and iconv_close: each holds its
// own load of the module (the dynamic linker counts them) and one descriptor.
#include <cerrno>
#include <new>

#include "icv_loader.h"

struct icv_conversion {
    icv_module module;
    void* descriptor;
};

namespace {

const icv_t kFailed = reinterpret_cast<icv_t>(-1);

bool usable(icv_t cd) {
    return cd != nullptr && cd != kFailed;
}

}  // namespace

extern "C" {

icv_t icv_open(const char* tocode, const char* fromcode) {
    auto* cd = new (std::nothrow) icv_conversion{};
    if (cd == nullptr) {
        errno = ENOMEM;
        return kFailed;
    }
    if (icv_module_load(nullptr, tocode, fromcode, &cd->module) != 0) {
        delete cd;
        return kFailed;  // errno from the load
    }
    cd->descriptor = cd->module.open();
    if (cd->descriptor == reinterpret_cast<void*>(-1)) {
        const int error = errno;
        icv_module_unload(&cd->module);
        delete cd;
        errno = error;
        return kFailed;
    }
    return cd;
}

size_t icv_conv(icv_t cd, const char** in, size_t* inleft, char** out, size_t* outleft) {
    if (!usable(cd)) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    return cd->module.iconv(cd->descriptor, in, inleft, out, outleft);
}

int icv_close(icv_t cd) {
    if (!usable(cd)) {
        errno = EBADF;
        return -1;
    }
    cd->module.close(cd->descriptor);
    icv_module_unload(&cd->module);
    delete cd;
    return 0;
}

}  // extern "C"
