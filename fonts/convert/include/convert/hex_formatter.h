// Hex strings for the `sfnts` array: bytes become uppercase hex digits, 64 to a line, and a string
// is closed (with one zero byte) before a block that would take it past 65534 bytes, but only
// where the string holds an even number of bytes. A block is never divided.
#ifndef TESSMER_CONVERT_HEX_FORMATTER_H
#define TESSMER_CONVERT_HEX_FORMATTER_H

#include <cstdio>
#include <ostream>

namespace tessmer {

class HexFormatter2 {
  public:
    explicit HexFormatter2(FILE* out) : out_(out) {}
    HexFormatter2(const HexFormatter2&) = delete;
    HexFormatter2& operator=(const HexFormatter2&) = delete;
    ~HexFormatter2() { flush(); }

    // n bytes of data, then padding zero bytes, as one block.
    void blockwrite(const void* data, long n, unsigned padding = 0);
    // Writes the pending digits without an end of line.
    void flush();

  private:
    FILE* out_;
    char line_[64] = {};
    unsigned pending_ = 0;
    unsigned long inString_ = 0;
};

// The same on a stream.
class HexFormatter {
  public:
    explicit HexFormatter(std::ostream& out) : out_(out) {}
    HexFormatter(const HexFormatter&) = delete;
    HexFormatter& operator=(const HexFormatter&) = delete;
    ~HexFormatter() { flush(); }

    void blockwrite(const void* data, long n, unsigned padding = 0);
    void flush();

  private:
    std::ostream& out_;
    char line_[64] = {};
    unsigned pending_ = 0;
    unsigned long inString_ = 0;
};

}  // namespace tessmer

#endif
