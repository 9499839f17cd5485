// Whole lines from an input, whatever their length: a long line is never split into several.
// Also the opening rules of murvane's inputs (standard input, "-", named files).
#ifndef MURVANE_LINE_READER_H
#define MURVANE_LINE_READER_H

#include <stdio.h>

#include <string>
#include <string_view>

// What to do when an input cannot be opened or read; never returns.
using InputFailure = void (*)(const std::string& name);

class LineReader {
  public:
    // Reads from `in`, which the reader does not close. `name` is what a failure reports.
    LineReader(FILE* in, std::string name, InputFailure failure);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its newline, cut at a NUL byte (names are C strings for the system
    // calls); false at the end of the input. A read error goes to the failure handler.
    bool next();
    std::string_view line() const { return std::string_view(buf_, len_); }

  private:
    FILE* in_;
    std::string name_;
    InputFailure failure_;
    char* buf_ = nullptr;
    size_t cap_ = 0;
    size_t len_ = 0;
};

// An input that is open for reading and closed when the object goes.
class Input {
  public:
    // A bracketed input: standard input when `name` is null or "-", else the named file. A file
    // that cannot be opened ends the run through failInput.
    static Input optional(const char* name);
    // A filter list, always a file ("-" is a file called "-"); `failure` reports a file that
    // cannot be opened.
    static Input file(const char* name, InputFailure failure);

    // Returned by value through C++17's guaranteed copy elision; never copied or moved.
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    LineReader& lines() { return reader_; }

  private:
    static constexpr size_t kReadSize = 256 * 1024;

    Input(FILE* in, bool owned, std::string name, InputFailure failure);
    FILE* in_;
    bool owned_;
    char* buffer_ = nullptr;
    LineReader reader_;
};

#endif
