// FileReader: a read stream over a buffered file reader; file errors become stream error 4.
#ifndef TESSMER_STREAM_FILE_READER_H
#define TESSMER_STREAM_FILE_READER_H

#include "base/file.h"
#include "base/filename.h"
#include "base/reader.h"
#include "stream/data_stream.h"

namespace tessmer {

// Stream error 4 for a file error: "File error <code>: " and the file error's text.
BasicDataStream::error fileStreamError(const file::fileerror& e);

class FileReader : public RODataStream, public reader {
  public:
    FileReader() = default;
    explicit FileReader(const filename& n) : reader(n) {}

    // Each (re)opens the file named, read-only, from its start.
    FileReader& assign(const filename& n);
    FileReader& assign(const file& f);
    FileReader& assign(const FileReader& r);
    void close() { reader::close(); }

    int read() override;
    int peek() override;

  private:
    int next(bool consume);
};

}  // namespace tessmer

#endif
