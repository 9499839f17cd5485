// Allocation for the setup kit: a failure ends the program with a message (see kit_memory.h).
#include "setupkit/kit_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void outOfMemory() {
    std::fputs("setup: out of memory\n", stderr);
    std::abort();
}

}  // namespace

namespace vq {

void* allocate(std::size_t size, bool zeroed) {
    void* block = zeroed ? std::calloc(1, size > 0 ? size : 1) : std::malloc(size > 0 ? size : 1);
    if (block == nullptr) outOfMemory();
    return block;
}

void* reallocate(void* block, std::size_t size) {
    void* grown = std::realloc(block, size > 0 ? size : 1);
    if (grown == nullptr) outOfMemory();
    return grown;
}

char* duplicate(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(allocate(size));
    std::memcpy(copy, text, size);
    return copy;
}

}  // namespace vq
