// Reads a byte stream as lines of at most 4,999 bytes, telling whether each piece ended at a line
// feed, at the length limit or at the end of the input. Bytes are taken as they are (NUL included).
#ifndef VQ_NLSCONVERT_LINE_READER_H
#define VQ_NLSCONVERT_LINE_READER_H

#include <stddef.h>
#include <stdio.h>

class LineReader {
  public:
    static const size_t kLineBufferSize = 5000;
    static const size_t kMaxPiece = kLineBufferSize - 1;

    enum class End {
        kLineFeed,  // the input had a line feed here (not included in the piece)
        kCut,       // the piece filled the buffer; the line goes on in the next piece
        kInput,     // the input ended (the piece may be empty)
    };

    explicit LineReader(FILE* in) : in_(in) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Gives the next piece (at most kMaxPiece bytes) and its length. The piece stays valid until
    // the next call: a line that lies whole in the read buffer is given where it lies, any other
    // is gathered into the reader's own line buffer. Either way the byte after the piece may be
    // overwritten (the caller puts the line feed back there).
    End next(unsigned char** piece, size_t* length);

    // Gives, where they lie whole in the read buffer, the lines that follow, each with its line
    // feed, as long as each line's last byte (before its line feed) passes `lastByteFits` and the
    // run stays within `maxRun` bytes; an empty line always fits. Gives nothing (0) when not even
    // the next line does; next() then takes it. The run stays valid until the next call.
    size_t nextLines(unsigned char** run, size_t maxRun, const bool lastByteFits[256]);

    // True when reading stopped on a read error rather than at the end of the input.
    bool failed() const { return failed_; }

  private:
    bool fill();
    void listRefused(const bool lastByteFits[256]);
    bool blockLines(const unsigned char* from, size_t avail, size_t* base, size_t* taken) const;

    FILE* in_;
    End gather(size_t* length);

    unsigned char chunk_[1 << 16];
    unsigned char line_[kLineBufferSize];
    size_t pos_ = 0;
    size_t end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    // The bytes that lastByteFits refuses, when there are at most kMaxRefused of them (else the
    // count is kMaxRefused + 1 and runs are found a line at a time).
    static const unsigned kMaxRefused = 4;
    const bool* refusedFor_ = nullptr;
    unsigned char refused_[kMaxRefused] = {};
    unsigned refusedCount_ = 0;
};

#endif
