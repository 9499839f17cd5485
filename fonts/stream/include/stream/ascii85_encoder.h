// Ascii85Encoder: the ASCII85 text of a byte stream as PostScript's ASCII85Decode filter reads
// it: base-85 digits from "!", "z" for four zero bytes, lines of 64 characters, "~>" at the end.
#ifndef TESSMER_STREAM_ASCII85_ENCODER_H
#define TESSMER_STREAM_ASCII85_ENCODER_H

#include <cstdint>

#include "stream/data_stream.h"

namespace tessmer {

class Ascii85Encoder : public RODataStream {
  public:
    static constexpr unsigned lineLength = 64;

    // The source is not owned and must outlive the encoder.
    explicit Ascii85Encoder(RODataStream* source) : source_(source) {}

    int read() override { return readprim(true); }
    int peek() override { return readprim(false); }
    int readprim(bool consume);

  private:
    enum State : unsigned {
        needGroup = 0,
        inGroup = 1,
        lineFeed = 2,
        inTrailer = 3,
        finished = 4,
    };

    void readGroup();

    RODataStream* source_;
    uint32_t group_ = 0;
    char out_[5] = {};
    unsigned cur_ = 0;
    unsigned count_ = 0;
    unsigned state_ = needGroup;
    unsigned column_ = 0;
};

}  // namespace tessmer

#endif
