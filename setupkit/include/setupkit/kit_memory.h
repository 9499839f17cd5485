// The setup kit's one way with memory that cannot be had: a setup program cannot go on without
// it, so the kit's C allocations go through these functions, which end the program instead of
// returning null. (Its C++ allocations end it the same way, through std::bad_alloc.)
#ifndef VQ_SETUPKIT_KIT_MEMORY_H
#define VQ_SETUPKIT_KIT_MEMORY_H

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace vq {

// malloc(size) (at least one byte), zeroed when `zeroed`.
void* allocate(std::size_t size, bool zeroed = false);
// realloc(block, size) (at least one byte).
void* reallocate(void* block, std::size_t size);
// strdup(text); null stays null.
char* duplicate(const char* text);

// A text from one of the kit's C functions, freed with free when it goes.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using HeapText = std::unique_ptr<char, FreeDeleter>;

}  // namespace vq

#endif
