// A stand-in conversion module for the loader's tests: copies bytes unchanged and returns the
// number of bytes copied. Built a second time without _icv_close, as a module missing an entry.
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {
int descriptor;
}

extern "C" {

void* _icv_open(void) {
    return &descriptor;
}

size_t _icv_iconv(void* cd, const char** in, size_t* inleft, char** out, size_t* outleft) {
    if (cd != &descriptor) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    const size_t n = *inleft < *outleft ? *inleft : *outleft;
    std::memcpy(*out, *in, n);
    *in += n;
    *out += n;
    *inleft -= n;
    *outleft -= n;
    if (*inleft > 0) {
        errno = E2BIG;
        return static_cast<size_t>(-1);
    }
    return n;
}

#ifndef ICV_WITHOUT_CLOSE
void _icv_close(void*) {}
#endif

}  // extern "C"
