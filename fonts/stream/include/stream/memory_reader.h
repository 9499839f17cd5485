// MemoryReader: a read stream over bytes in memory that it does not own.
#ifndef TESSMER_STREAM_MEMORY_READER_H
#define TESSMER_STREAM_MEMORY_READER_H

#include "stream/data_stream.h"

namespace tessmer {

class MemoryReader : public RODataStream {
  public:
    MemoryReader() = default;
    MemoryReader(unsigned char* data, unsigned length) { assign(data, length); }

    // Reads the bytes from position 0; the caller keeps them alive while this reader uses them.
    void assign(unsigned char* data, unsigned length);
    void close();
    unsigned length() const { return length_; }
    unsigned pos() const { return pos_; }
    bool eof() const { return pos_ == length_; }
    // Clamped to 0 and to the length; the new position.
    unsigned setreadposition(long pos);

    // Error 5 when no data was assigned.
    int read() override;
    int peek() override;

  private:
    int next(bool consume);

    unsigned char* data_ = nullptr;
    unsigned pos_ = 0;
    unsigned length_ = 0;
};

}  // namespace tessmer

#endif
