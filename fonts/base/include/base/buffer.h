// buffer: a growable byte array with a fixed growth step and a maximum size, for bytes read ahead
// and text built up before it is written.
#ifndef TESSMER_BASE_BUFFER_H
#define TESSMER_BASE_BUFFER_H

#include "base/object.h"

namespace tessmer {

class buffer {
  public:
    struct alloc {
        unsigned size;  // the size whose allocation failed
    };
    struct maxsizereached {
        unsigned max;
    };
    struct rangecheck {
        unsigned index;
        unsigned length;
    };

    // An initial capacity of 0 becomes 1, a step of 0 half the capacity (rounded up), and a
    // maximum below the capacity the capacity.
    buffer(unsigned initial, unsigned step, unsigned max);
    buffer(const buffer& b);
    buffer& operator=(const buffer& b) { return assign(b); }
    buffer& assign(const buffer& b);
    virtual ~buffer();

    // Grows by the step when full; beyond the maximum raises maxsizereached and keeps the bytes.
    void append(unsigned char c);
    // As n single appends: the bytes that fit stay when the maximum is reached.
    void append(const unsigned char* p, unsigned n);
    unsigned char operator[](unsigned i) const;
    // Empties the buffer and goes back to the initial capacity.
    void reset();

    const unsigned char* data() const { return data_; }
    unsigned length() const { return length_; }
    unsigned capacity() const { return capacity_; }
    unsigned maximum() const { return max_; }

  private:
    void grow();

    unsigned char* data_ = nullptr;
    unsigned length_ = 0;
    unsigned capacity_;
    unsigned initial_;
    unsigned step_;
    unsigned max_;
};

}  // namespace tessmer

#endif
