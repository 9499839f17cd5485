// BoundedArray: an array whose room is fixed when it is allocated, with new (std::nothrow) as
// everywhere in this library, so that running out of memory is a result the caller checks. It
// serves as a table (fill) or as a stack that never outgrows the room its user proved it needs.
#ifndef VQUNI_BOUNDED_ARRAY_H
#define VQUNI_BOUNDED_ARRAY_H

#include <cstddef>
#include <new>
#include <utility>

#include "vqcommon/vq_assert.h"

template <typename T>
class BoundedArray {
  public:
    BoundedArray() = default;
    ~BoundedArray() { delete[] items_; }
    BoundedArray(const BoundedArray&) = delete;
    BoundedArray& operator=(const BoundedArray&) = delete;

    // Room for `room` items (at least one), none in use; false when memory ran out, which
    // leaves the array without room.
    bool allocate(size_t room) {
        delete[] items_;
        items_ = new (std::nothrow) T[room > 0 ? room : 1];
        room_ = items_ != nullptr ? room : 0;
        size_ = 0;
        return items_ != nullptr;
    }

    // Every item of the room in use, each a copy of value.
    void fill(const T& value) {
        for (size_t i = 0; i < room_; ++i) items_[i] = value;
        size_ = room_;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return items_; }
    const T* data() const { return items_; }
    T* begin() { return items_; }
    T* end() { return items_ + size_; }

    T& operator[](size_t i) {
        VQ_ASSERT(i < size_);
        return items_[i];
    }
    const T& operator[](size_t i) const {
        VQ_ASSERT(i < size_);
        return items_[i];
    }

    void push(const T& value) {
        VQ_ASSERT(size_ < room_);
        items_[size_++] = value;
    }
    T& back() {
        VQ_ASSERT(size_ > 0);
        return items_[size_ - 1];
    }
    void pop() {
        VQ_ASSERT(size_ > 0);
        --size_;
    }
    void truncate(size_t size) {
        VQ_ASSERT(size <= size_);
        size_ = size;
    }
    void clear() { size_ = 0; }

    void swap(BoundedArray& other) {
        std::swap(items_, other.items_);
        std::swap(room_, other.room_);
        std::swap(size_, other.size_);
    }

  private:
    T* items_ = nullptr;
    size_t room_ = 0;
    size_t size_ = 0;
};

#endif
