// The allocator of the hash table's entry blocks, replaceable so tests can make it fail.
#ifndef VQ_SIMPLE_HASH_ALLOC_H
#define VQ_SIMPLE_HASH_ALLOC_H

#include <cstddef>

namespace vqsimplehash {
// std::malloc unless a test put something else here; blocks are released with std::free.
extern void* (*blockAllocator)(std::size_t);
}  // namespace vqsimplehash

#endif
