// reader: a 64 KB read-ahead buffer over a file that hands out one byte at a time; linereader adds
// lines ended by CR, LF or CR LF.
#ifndef TESSMER_BASE_READER_H
#define TESSMER_BASE_READER_H

#include <memory>

#include "base/file.h"
#include "base/filename.h"
#include "base/string.h"

namespace tessmer {

class reader {
  public:
    static constexpr unsigned kBufferSize = 65536;

    // Every constructor makes the buffer; fileerror 5 when it cannot.
    reader();
    explicit reader(const filename& n);
    explicit reader(const char* n);
    // Shares f: its read position moves with this reader.
    explicit reader(const file& f);
    // Opens r's file anew, with positions of its own.
    reader(const reader& r);
    reader& operator=(const reader& r) { return assign(r); }
    virtual ~reader();

    // Each closes this reader when open, then opens the file named (for f and r: their file's
    // name) anew, read-only.
    reader& assign(const filename& n);
    reader& assign(const char* n) { return assign(filename(n)); }
    reader& assign(const file& f);
    reader& assign(const reader& r);
    void close();

    // The next byte (0 to 255), or -1 at the end; with consume false it stays to be read again.
    int nextchar(bool consume = true);
    // Whether every byte has been read. (The file's own eof() runs ahead of the reader by what the
    // buffer holds.)
    bool ateof() { return nextchar(false) == -1; }

    const file& source() const { return file_; }
    unsigned consumed() const { return consumed_; }

  private:
    void emptyBuffer();

    file file_;
    unsigned position_ = 0;
    unsigned filled_ = 0;
    unsigned consumed_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
};

class linereader : public reader {
  public:
    using reader::reader;
    linereader(const linereader&) = default;
    linereader& operator=(const linereader& r) {
        reader::assign(r);
        return *this;
    }

    // The next line without its line end, NULs turned into 0x02; empty at the end of the file.
    string readline();
    void close();
    // Line ends read so far.
    unsigned lines() const { return lines_; }

  private:
    unsigned lines_ = 0;
};

}  // namespace tessmer

#endif
