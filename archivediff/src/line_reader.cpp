// Line reading into a buffer that grows with the line, and the opening of inputs.
#include "line_reader.h"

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
    len_ = 0;
    bool any = false;
    bool cut = false;
    int c;
    while ((c = getc_unlocked(in_)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '\0') cut = true;
        if (cut) continue;
        if (len_ + 1 >= cap_) {
            cap_ = cap_ == 0 ? 256 : cap_ * 2;
            buf_ = static_cast<char*>(xrealloc(buf_, cap_));
        }
        buf_[len_++] = static_cast<char>(c);
    }
    if (c == EOF && ferror(in_)) failure_(name_);
    if (!any) return false;
    if (buf_ == nullptr) {
        cap_ = 256;
        buf_ = static_cast<char*>(xmalloc(cap_));
    }
    buf_[len_] = '\0';
    return true;
}

Input::Input(FILE* in, bool owned, std::string name, InputFailure failure)
    : in_(in), owned_(owned), reader_(in, std::move(name), failure) {}

Input::~Input() {
    if (owned_) fclose(in_);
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
