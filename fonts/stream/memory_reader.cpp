// MemoryReader: bytes in memory as a read stream.
#include "stream/memory_reader.h"

namespace tessmer {

// Walks a borrowed buffer with one position, which read() moves and peek() leaves alone. close()
// assigns a null buffer, after which reading raises error 5 instead of reporting the end.
void MemoryReader::assign(unsigned char* data, unsigned length) {
    data_ = data;
    pos_ = 0;
    length_ = length;
}

void MemoryReader::close() {
    assign(nullptr, 0);
}

unsigned MemoryReader::setreadposition(long pos) {
    if (pos < 0) pos = 0;
    // Keeps pos_ from passing length_, since eof() tests the two for equality.
    if (pos > static_cast<long>(length_)) pos = length_;
    pos_ = static_cast<unsigned>(pos);
    return pos_;
}

int MemoryReader::next(bool consume) {
    if (data_ == nullptr) throw error(5, "MemoryReader attempts to read from NULL pointer");
    if (pos_ >= length_) return -1;
    int c = data_[pos_];
    if (consume) ++pos_;
    return c;
}

int MemoryReader::read() {
    return next(true);
}

int MemoryReader::peek() {
    return next(false);
}

}  // namespace tessmer
