// UnicodeStreamReader: the units of a bundle file, read as 8-bit Latin-1, as UTF-16 in either
// byte order, or as detected from a byte-order mark; with one unit of push-back.
#ifndef VQUNI_UNICODE_STREAM_READER_H
#define VQUNI_UNICODE_STREAM_READER_H

#include <atomic>
#include <cstdio>

class UnicodeStreamReader {
  public:
    enum CharFormat { kEightBit = 0, kBigEndian = 1, kLittleEndian = 2, kDetect = 3, kMachine = 4 };

    // Takes over the open stream (closed by the destructor).
    UnicodeStreamReader(FILE* file, CharFormat format);
    virtual ~UnicodeStreamReader();
    UnicodeStreamReader(const UnicodeStreamReader&) = delete;
    UnicodeStreamReader& operator=(const UnicodeStreamReader&) = delete;

    // The next unit; at the end of the input status becomes 1 and the result 0. Once ended, the
    // input stays ended (a U+0000 unit ends UTF-16 input for good). Reads nothing when status is
    // non-zero on entry.
    unsigned short get(short& status);
    // Makes unit the next one read when status is 0 (8-bit: back into the stream).
    void putback(unsigned short unit, short status);
    void reset();
    CharFormat format() const { return format_; }

    static void determineEndianism();
    // 2 until determined, then 1 on a least-significant-byte-first machine, 0 otherwise.
    static std::atomic<int> fgEndian;

  protected:
    FILE* file_;
    CharFormat format_;
    unsigned short pushback_;
    bool ended_;

  private:
    void detect();
};

#endif
