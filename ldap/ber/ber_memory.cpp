// The BER library's installable memory functions and its error printer. Every byte handed to a
// caller of the codec is allocated here, so an application can swap the allocator
// (LBER_OPT_MEMALLOC_FN_PTRS).
#include <cstdio>
#include <cstdlib>

#include "lber_int.h"

lber_memalloc_fns vqlberi_memalloc_fns = {nullptr, nullptr, nullptr, nullptr};

extern "C" {

void* vqlberi_malloc(size_t size) {
    if (vqlberi_memalloc_fns.lbermem_malloc) return vqlberi_memalloc_fns.lbermem_malloc(size);
    return std::malloc(size);
}

void* vqlberi_calloc(size_t count, size_t size) {
    if (vqlberi_memalloc_fns.lbermem_calloc)
        return vqlberi_memalloc_fns.lbermem_calloc(count, size);
    return std::calloc(count, size);
}

void* vqlberi_realloc(void* p, size_t size) {
    if (vqlberi_memalloc_fns.lbermem_realloc) return vqlberi_memalloc_fns.lbermem_realloc(p, size);
    return std::realloc(p, size);
}

void vqlberi_free(void* p) {
    if (vqlberi_memalloc_fns.lbermem_free) {
        vqlberi_memalloc_fns.lbermem_free(p);
        return;
    }
    std::free(p);
}

void ber_err_print(const char* data) {
    if (!data) return;
    std::fputs(data, stderr);
    std::fflush(stderr);
}

}  // extern "C"
