// buffer: growth by a fixed step up to a maximum. The block is kept with malloc and realloc so a
// large buffer grows without copying where the allocator can extend it in place.
#include "base/buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tessmer {
namespace {

// Never returns null: a failed malloc becomes a buffer::alloc carrying the size asked for.
unsigned char* allocate(unsigned size) {
    auto* p = static_cast<unsigned char*>(std::malloc(size));
    if (p == nullptr) throw buffer::alloc{size};
    return p;
}

}  // namespace

// Keeps capacity_ at least 1, step_ at least 1 and max_ no lower than capacity_, which grow()
// relies on.
buffer::buffer(unsigned initial, unsigned step, unsigned max)
    : capacity_(initial == 0 ? 1 : initial), initial_(capacity_), step_(step), max_(max) {
    // A zero step becomes half the capacity rounded up, so 5 gives 3 and 1 gives 1. The sum is
    // 64-bit because capacity_ + 1 could wrap.
    if (step_ == 0) step_ = static_cast<unsigned>((static_cast<uint64_t>(capacity_) + 1) / 2);
    if (max_ < capacity_) max_ = capacity_;
    data_ = allocate(capacity_);
}

buffer::buffer(const buffer& b)
    : length_(b.length_),
      capacity_(b.capacity_),
      initial_(b.initial_),
      step_(b.step_),
      max_(b.max_) {
    data_ = allocate(capacity_);
    if (length_ != 0) std::memcpy(data_, b.data_, length_);
}

buffer& buffer::assign(const buffer& b) {
    if (&b == this) return *this;
    // Allocated before the old block is freed, so a throw leaves this buffer unchanged.
    unsigned char* block = allocate(b.capacity_);
    if (b.length_ != 0) std::memcpy(block, b.data_, b.length_);
    std::free(data_);
    data_ = block;
    length_ = b.length_;
    capacity_ = b.capacity_;
    initial_ = b.initial_;
    step_ = b.step_;
    max_ = b.max_;
    return *this;
}

buffer::~buffer() {
    std::free(data_);
}

// Adds one whole step or throws; a partial step is not taken. With capacity 10, step 8 and maximum
// 16, it throws at 10.
void buffer::grow() {
    uint64_t wanted = static_cast<uint64_t>(capacity_) + step_;
    if (wanted > max_) throw maxsizereached{max_};
    auto size = static_cast<unsigned>(wanted);
    auto* block = static_cast<unsigned char*>(std::realloc(data_, size));
    // A failed realloc leaves the old block valid and still owned by data_.
    if (block == nullptr) throw alloc{size};
    data_ = block;
    capacity_ = size;
}

void buffer::append(unsigned char c) {
    if (length_ == capacity_) grow();
    data_[length_++] = c;
}

// Fills the room left, then grows, until n bytes are in. If grow() throws, the chunks already
// copied stay and count in length_. p must not point into this buffer, since grow() may move the
// block.
void buffer::append(const unsigned char* p, unsigned n) {
    while (n > 0) {
        if (length_ == capacity_) grow();
        unsigned room = capacity_ - length_;
        unsigned chunk = n < room ? n : room;
        std::memcpy(data_ + length_, p, chunk);
        length_ += chunk;
        p += chunk;
        n -= chunk;
    }
}

unsigned char buffer::operator[](unsigned i) const {
    if (i >= length_) throw rangecheck{i, length_};
    return data_[i];
}

void buffer::reset() {
    unsigned char* block = allocate(initial_);
    std::free(data_);
    data_ = block;
    length_ = 0;
    capacity_ = initial_;
}

}  // namespace tessmer
