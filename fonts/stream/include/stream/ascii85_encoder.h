// Ascii85Encoder: the ASCII85 text of a byte stream as PostScript's ASCII85Decode filter reads
// it: base-85 digits from "!", "z" for four zero bytes, lines of 64 characters, "~>" at the end.
#ifndef TESSMER_STREAM_ASCII85_ENCODER_H
#define TESSMER_STREAM_ASCII85_ENCODER_H

#include <cstddef>
#include <cstdint>

#include "stream/data_stream.h"

namespace tessmer {

constexpr unsigned kAscii85LineLength = 64;

// The characters of one group of n bytes (1 to 4, first byte highest) into out; their count.
// Four zero bytes are "z"; a short group gives one digit more than it has bytes (it is never
// abbreviated to "z").
inline unsigned ascii85Group(uint32_t group, unsigned n, char out[5]) {
    if (n == 4 && group == 0) {
        out[0] = 'z';
        return 1;
    }
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<char>('!' + group % 85);
        group /= 85;
    }
    return n + 1;
}

// The same text as an Ascii85Encoder over the same bytes, made from whole blocks at a time for
// downloads of large files: feed() takes the bytes in pieces of any size, finish() adds the last
// short group and the trailer. Every character goes to put(c).
class Ascii85Block {
  public:
    template <typename Put>
    void feed(const unsigned char* p, size_t n, Put put) {
        for (size_t i = 0; i < n; ++i) {
            group_ |= static_cast<uint32_t>(p[i]) << (24 - 8 * held_);
            if (++held_ == 4) emitGroup(put);
        }
    }
    template <typename Put>
    void finish(Put put) {
        if (held_ > 0) emitGroup(put);
        put('~');
        put('>');
        put('\n');
    }

  private:
    template <typename Put>
    void emitGroup(Put put) {
        char chars[5];
        unsigned n = ascii85Group(group_, held_, chars);
        for (unsigned i = 0; i < n; ++i) {
            put(chars[i]);
            if (++column_ == kAscii85LineLength) {
                put('\n');
                column_ = 0;
            }
        }
        group_ = 0;
        held_ = 0;
    }

    uint32_t group_ = 0;
    unsigned held_ = 0;
    unsigned column_ = 0;
};

class Ascii85Encoder : public RODataStream {
  public:
    static constexpr unsigned kLineLength = kAscii85LineLength;

    // The source is not owned and must outlive the encoder.
    explicit Ascii85Encoder(RODataStream* source) : source_(source) {}

    int read() override { return readprim(true); }
    int peek() override { return readprim(false); }
    int readprim(bool consume);

  private:
    enum State : unsigned {
        kNeedGroup = 0,
        kInGroup = 1,
        kLineFeed = 2,
        kInTrailer = 3,
        kFinished = 4,
    };

    void readGroup();

    RODataStream* source_;
    uint32_t group_ = 0;
    char out_[5] = {};
    unsigned cur_ = 0;
    unsigned count_ = 0;
    unsigned state_ = kNeedGroup;
    unsigned column_ = 0;
};

}  // namespace tessmer

#endif
