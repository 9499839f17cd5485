// LineReader: lines of a file read through a 4096-byte buffer, with the line number, for readers
// that stop at the first byte 0xFF.
#ifndef TESSMER_STREAM_LINE_READER_H
#define TESSMER_STREAM_LINE_READER_H

#include <memory>

#include "base/file.h"
#include "base/string.h"

namespace tessmer {

class LineReader {
  public:
    static constexpr unsigned kBufferSize = 4096;

    // Reads the first block at once. The file is not owned; it reads at its own read position.
    explicit LineReader(file& f);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next byte, or -1 when the file has no more.
    int nextchar();
    int peek();
    // The next line without its end (LF, CR or CR LF). At the end of the data, or at a byte
    // 0xFF, the end flag is set and what was collected is returned.
    string readline();

    // The number of the line readline() returns next: 1 at the start, one more for every line
    // completed by a line end.
    unsigned line() const { return line_; }
    bool eof() const { return eof_; }

  private:
    bool available();

    file& file_;
    std::unique_ptr<unsigned char[]> buffer_;
    unsigned pos_ = 0;
    unsigned count_ = 0;
    unsigned line_ = 1;
    bool eof_ = false;
};

}  // namespace tessmer

#endif
