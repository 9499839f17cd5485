// The permanent heap and the per-request pool. A pool block is a separate allocation freed when
// the request ends, so AddressSanitizer sees each block's lifetime.
#include <cstdlib>
#include <cstring>

#include "host_internal.h"

VqPool::~VqPool() {
    for (void* p : blocks) std::free(p);
}

extern "C" void* INTsystem_malloc(size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

extern "C" void* INTsystem_calloc(size_t size) {
    return std::calloc(1, size == 0 ? 1 : size);
}

extern "C" char* INTsystem_strdup(const char* text) {
    return text == nullptr ? nullptr : strdup(text);
}

extern "C" void INTsystem_free(void* ptr) {
    std::free(ptr);
}

extern "C" void* INTpool_malloc(VqPool* pool, size_t size) {
    if (pool == nullptr) return INTsystem_malloc(size);
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    try {
        pool->blocks.insert(p);
    } catch (...) {
        std::free(p);
        return nullptr;
    }
    return p;
}

extern "C" char* INTpool_strdup(VqPool* pool, const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(INTpool_malloc(pool, n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

extern "C" void INTpool_free(VqPool* pool, void* ptr) {
    if (ptr == nullptr) return;
    if (pool == nullptr) {
        std::free(ptr);
        return;
    }
    // Only blocks of this pool are released; anything else is left alone rather than freed twice.
    if (pool->blocks.erase(ptr) != 0) std::free(ptr);
}
