// Line reading into a buffer that grows with the line (getdelim's, ended by "Out of memory." like
// the x* functions), and the opening of inputs.
#include "line_reader.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <utility>

#include "memory.h"
#include "messages.h"

LineReader::LineReader(FILE* in, std::string name, InputFailure failure)
    : in_(in), name_(std::move(name)), failure_(failure) {}

LineReader::~LineReader() {
    free(buf_);
}

bool LineReader::next() {
    // getdelim finds the end of the line by memchr in the stream's buffer, where a byte loop
    // would cost more than everything else done with a state list of a deep tree.
    ssize_t n = getdelim(&buf_, &cap_, '\n', in_);
    if (ferror(in_)) failure_(name_);
    if (n < 0) {
        if (!feof(in_)) error_exit(tr(msg::kOutOfMemory));
        return false;
    }
    size_t size = static_cast<size_t>(n);
    if (size > 0 && buf_[size - 1] == '\n') --size;
    const char* nul = static_cast<const char*>(memchr(buf_, '\0', size));
    len_ = nul != nullptr ? static_cast<size_t>(nul - buf_) : size;
    buf_[len_] = '\0';
    return true;
}

Input::Input(FILE* in, bool owned, std::string name, InputFailure failure)
    : in_(in), owned_(owned), reader_(in, std::move(name), failure) {
    // Reads of a quarter megabyte rather than a block: a state list of a deep tree runs to
    // hundreds of megabytes. Nothing has been read from the file yet; standard input, which
    // outlives the object, keeps its own buffer.
    if (owned_) {
        buffer_ = static_cast<char*>(xmalloc(kReadSize));
        setvbuf(in_, buffer_, _IOFBF, kReadSize);
    }
}

Input::~Input() {
    if (owned_) fclose(in_);
    free(buffer_);
}

namespace {

// A directory opens read-only but cannot be read as lines; it counts as an input that cannot be
// opened rather than failing later with a read error.
FILE* openLines(const char* name) {
    FILE* in = fopen(name, "r");
    if (in == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(in);
        return nullptr;
    }
    return in;
}

}  // namespace

Input Input::optional(const char* name) {
    if (name == nullptr || strcmp(name, "-") == 0) return Input(stdin, false, "-", failInput);
    FILE* in = openLines(name);
    if (in == nullptr) failInput(name);
    return Input(in, true, name, failInput);
}

Input Input::file(const char* name, InputFailure failure) {
    FILE* in = openLines(name);
    if (in == nullptr) failure(name);
    return Input(in, true, name, failure);
}
