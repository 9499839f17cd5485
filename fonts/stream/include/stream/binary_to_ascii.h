// BinaryToAscii: turns a Type 1 font in binary segments (PFB) into the text form a PostScript
// printer reads: text segments pass unchanged, binary segments become lines of 64 hexadecimal
// digits.
#ifndef TESSMER_STREAM_BINARY_TO_ASCII_H
#define TESSMER_STREAM_BINARY_TO_ASCII_H

#include "stream/data_stream.h"

namespace tessmer {

class BinaryToAscii : public RODataStream {
  public:
    // The source is not owned and must outlive the filter.
    explicit BinaryToAscii(RODataStream* source) : source_(source) {}

    // Error 1 when the segment structure is broken (also for a segment cut short by the end of
    // the source).
    int read() override;
    // Always error 2: the filter cannot look ahead.
    int peek() override;

    // Reads a segment header and enters the state for its type.
    void setupseg();

  private:
    enum State : int {
        kAtStart = 0,
        kInText = 1,
        kHighDigit = 2,
        kLowDigit = 3,
        kAtEnd = 4,
        kLineFeed = 5,
    };

    int sourceByte();

    RODataStream* source_;
    int state_ = kAtStart;
    unsigned char current_ = 0;
    unsigned left_ = 0;
    unsigned column_ = 0;
};

}  // namespace tessmer

#endif
