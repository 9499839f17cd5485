// The output file of nlsconvert. A regular file (or one not there yet) is written as a new
// temporary file beside it that takes its name only once everything is written, so a failed run
// leaves an existing file as it was and an output that is the input converts in place.
#ifndef VQ_NLSCONVERT_OUTPUT_FILE_H
#define VQ_NLSCONVERT_OUTPUT_FILE_H

#include <stdio.h>

#include <string>

class OutputFile {
  public:
    explicit OutputFile(const char* name) : name_(name) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the stream to write; false after printing "ERROR: Failed to create file".
    bool open();
    FILE* stream() const { return stream_; }

    // Closes the stream. With `keep`, true when every byte reached the file and (for a regular
    // file) the file now has the output's name; without it, a temporary file is removed.
    bool close(bool keep);

  private:
    std::string name_;
    std::string target_;     // the output's name with symbolic links resolved
    std::string temporary_;  // empty when writing straight to the output (a device, a FIFO)
    FILE* stream_ = nullptr;
};

#endif
