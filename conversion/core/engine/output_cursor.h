// OutputCursor: the write position in a converter's target buffer. A put appends bytes only when
// the room left holds them and what must still follow them (its `need`, the terminator counted);
// the first put that does not fit marks the target full, and every later put is refused as well,
// so a converter asks full() once instead of carrying a flag out of every branch.
#ifndef VQ_CONVERSION_OUTPUT_CURSOR_H
#define VQ_CONVERSION_OUTPUT_CURSOR_H

#include <cstring>

class OutputCursor {
  public:
    OutputCursor(unsigned char* dst, unsigned dstMax) : dst_(dst), max_(dstMax) {}

    bool put(const unsigned char* bytes, unsigned count, unsigned need) {
        if (full_ || max_ - out_ < need) {
            full_ = true;
            return false;
        }
        std::memcpy(dst_ + out_, bytes, count);
        out_ += count;
        return true;
    }
    // A two-byte code with the high bit cleared, as ISO 2022 shifts carry it.
    bool putLowPair(const unsigned char* code, unsigned need) {
        const unsigned char pair[] = {static_cast<unsigned char>(code[0] & 0x7F),
                                      static_cast<unsigned char>(code[1] & 0x7F)};
        return put(pair, 2, need);
    }

    bool full() const { return full_; }
    unsigned written() const { return out_; }
    // A zero byte after the output when it fits (not counted in written()).
    void terminate() {
        if (out_ < max_) dst_[out_] = 0;
    }

  private:
    unsigned char* dst_;
    unsigned max_;
    unsigned out_ = 0;
    bool full_ = false;
};

#endif
