// Finding and opening a conversion module: its file name from the two code-set names, dlopen, and
// the three entries by symbol name.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "icv_loader.h"

#ifndef VQ_ICV_DEFAULT_DIR
#error "VQ_ICV_DEFAULT_DIR must name the installed module directory"
#endif

namespace {

// A name becomes part of a path, so it may not climb out of the directory or blur the separator.
bool nameAllowed(const char* name) {
    return name != nullptr && *name != '\0' && std::strpbrk(name, "/%") == nullptr;
}

}  // namespace

extern "C" {

const char* icv_module_directory(void) {
    const char* dir = std::getenv(ICV_MODULE_DIR_ENV);
    return dir != nullptr && *dir != '\0' ? dir : VQ_ICV_DEFAULT_DIR;
}

int icv_module_path(const char* directory, const char* tocode, const char* fromcode, char* buf,
                    size_t size) {
    if (directory == nullptr || !nameAllowed(tocode) || !nameAllowed(fromcode)) {
        errno = EINVAL;
        return -1;
    }
    const int n = std::snprintf(buf, size, "%s/%s%%%s.so", directory, fromcode, tocode);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        errno = ERANGE;
        return -1;
    }
    return 0;
}

int icv_module_load(const char* directory, const char* tocode, const char* fromcode,
                    icv_module* module) {
    char path[4096];
    if (directory == nullptr) directory = icv_module_directory();
    if (module == nullptr || icv_module_path(directory, tocode, fromcode, path, sizeof path) != 0) {
        errno = EINVAL;
        return -1;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        errno = EINVAL;
        return -1;
    }
    icv_module m{};
    m.handle = handle;
    m.open = reinterpret_cast<decltype(m.open)>(dlsym(handle, "_icv_open"));
    m.iconv = reinterpret_cast<decltype(m.iconv)>(dlsym(handle, "_icv_iconv"));
    m.close = reinterpret_cast<decltype(m.close)>(dlsym(handle, "_icv_close"));
    if (m.open == nullptr || m.iconv == nullptr || m.close == nullptr) {
        dlclose(handle);
        errno = EINVAL;
        return -1;
    }
    *module = m;
    return 0;
}

void icv_module_unload(icv_module* module) {
    if (module == nullptr || module->handle == nullptr) return;
    dlclose(module->handle);
    *module = icv_module{};
}

}  // extern "C"
