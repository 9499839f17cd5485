// Allocation wrappers that end the program on exhaustion instead of returning null, all going
// through one replaceable function so that a test can make any allocation fail.
#include "memory.h"

#include <stdlib.h>
#include <string.h>

#include "messages.h"

namespace {

void* systemRealloc(void* block, size_t size) {
    return realloc(block, size);
}

Reallocator current = systemRealloc;

void* allocate(void* block, size_t size) {
    // realloc(p, 0) may free p and return null; a zero request is served as one byte instead.
    void* p = current(block, size == 0 ? 1 : size);
    if (p == nullptr) error_exit(tr("Out of memory."));
    return p;
}

}  // namespace

void setReallocator(Reallocator reallocator) {
    current = reallocator != nullptr ? reallocator : systemRealloc;
}

void* xmalloc(size_t size) {
    return allocate(nullptr, size);
}

void* xcalloc(size_t size) {
    void* p = allocate(nullptr, size);
    memset(p, 0, size);
    return p;
}

void* xrealloc(void* block, size_t size) {
    return allocate(block, size);
}

char* xstrdup(const char* text) {
    return xstrndup(text, strlen(text));
}

char* xstrndup(const char* text, size_t size) {
    char* copy = static_cast<char*>(allocate(nullptr, size + 1));
    memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}
