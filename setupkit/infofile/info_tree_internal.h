// Internal helpers shared by the info tree's operations, reader and writer.
#ifndef VQ_INFO_TREE_INTERNAL_H
#define VQ_INFO_TREE_INTERNAL_H

#include <cstddef>

#include "setupkit/info_tree.h"
#include "setupkit/kit_memory.h"

namespace vq {

// The position of the last section of that name (ADM_pi_section's), or -1.
int lastSection(const ADM_piTree* tree, const char* name);

// Makes room for one more element in an array that grows by doubling.
template <class T>
void reserveOneMore(T*& array, int count, int& capacity) {
    if (count < capacity) return;
    int grown = capacity > 0 ? capacity * 2 : 8;
    array = static_cast<T*>(reallocate(array, sizeof(T) * static_cast<size_t>(grown)));
    capacity = grown;
}

}  // namespace vq

#endif
