// Expansion and overlapping-block compaction of the two-level compact arrays.
#include "vquni/compact_array.h"

#include <algorithm>
#include <new>

// Keeps one value per UTF-16 unit, either flat, with a slot for every unit, or compacted, where
// blocks with equal values share storage and index_ gives the position at which each block starts.
// Writing needs the flat form, so set() expands a compacted array first, and compact() folds it
// again. A failed allocation sets bogus_ and leaves the arrays as they were.
template <typename T>
CompactArray<T>::CompactArray(unsigned short* index, T* values, int32_t count)
    : array_(values),
      index_(index),
      count_(count),
      compact_(count < kUnicodeCount),
      bogus_(false) {}

template <typename T>
CompactArray<T>::~CompactArray() {
    // The constructor adopted both arrays, so they must come from new[].
    delete[] array_;
    delete[] index_;
    count_ = 0;
    compact_ = false;
}

template <typename T>
void CompactArray<T>::set(unsigned short c, T value) {
    if (compact_) {
        expand();
        if (bogus_) return;
    }
    array_[c] = value;
}

template <typename T>
void CompactArray<T>::set(unsigned short start, unsigned short end, T value) {
    if (compact_) {
        expand();
        if (bogus_) return;
    }
    // The counter is wider than a unit, so an end of 0xFFFF still stops the loop.
    for (int32_t c = start; c <= end; ++c) array_[c] = value;
}

template <typename T>
void CompactArray<T>::expand() {
    if (!compact_) return;
    T* expanded = new (std::nothrow) T[kUnicodeCount];
    if (expanded == nullptr) {
        bogus_ = true;
        return;
    }
    // get() reads through the old index, so all values are copied before the index is rewritten.
    for (int32_t c = 0; c < kUnicodeCount; ++c) expanded[c] = get(static_cast<unsigned short>(c));
    for (int32_t i = 0; i < kIndexCount; ++i)
        index_[i] = static_cast<unsigned short>(i << kBlockShift);
    delete[] array_;
    array_ = expanded;
    count_ = kUnicodeCount;
    compact_ = false;
}

// Tries positions in steps of cycle and returns the first where the block fits what is already
// placed. Near the end only the overlapping part is compared: if the last 3 placed values equal
// the block's first 3, the block can start there and adds only kBlockCount - 3 values.
template <typename T>
int32_t CompactArray<T>::findOverlappingPosition(unsigned start, const unsigned short* tempIndex,
                                                 int32_t tempCount, unsigned cycle) const {
    const int32_t step = static_cast<int32_t>(std::min<unsigned>(std::max(cycle, 1u), kBlockCount));
    int32_t p = 0;
    for (; p < tempCount; p += step) {
        const int32_t n = std::min(tempCount - p, kBlockCount);
        int32_t i = 0;
        while (i < n && array_[start + i] == array_[tempIndex[p + i]]) ++i;
        if (i == n) return p;
    }
    return p;
}

template <typename T>
void CompactArray<T>::compact(unsigned cycle) {
    if (compact_) return;
    // map[k] is the unit whose value goes to position k of the compacted array.
    unsigned short* map = new (std::nothrow) unsigned short[kUnicodeCount];
    if (map == nullptr) {
        bogus_ = true;
        return;
    }
    // Built aside, because index_ must still match array_ if the second allocation fails.
    unsigned short newIndex[kIndexCount];
    for (int32_t k = 0; k < kBlockCount; ++k) map[k] = static_cast<unsigned short>(k);
    newIndex[0] = 0;
    int32_t placed = kBlockCount;
    for (int32_t j = 1; j < kIndexCount; ++j) {
        const unsigned start = static_cast<unsigned>(j) << kBlockShift;
        const int32_t p = findOverlappingPosition(start, map, placed, cycle);
        newIndex[j] = static_cast<unsigned short>(p);
        for (int32_t k = placed; k < p + kBlockCount; ++k)
            map[k] = static_cast<unsigned short>(start + static_cast<unsigned>(k - p));
        placed = std::max(placed, p + kBlockCount);
    }
    T* values = new (std::nothrow) T[placed];
    if (values == nullptr) {
        delete[] map;
        bogus_ = true;
        return;
    }
    for (int32_t k = 0; k < placed; ++k) values[k] = array_[map[k]];
    delete[] map;
    delete[] array_;
    array_ = values;
    std::copy(newIndex, newIndex + kIndexCount, index_);
    count_ = placed;
    compact_ = true;
}

template class CompactArray<int8_t>;
template class CompactArray<int16_t>;
