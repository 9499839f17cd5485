// reader and linereader: buffered bytes and lines from a file.
#include "base/reader.h"

#include <new>
#include <vector>

namespace tessmer {
namespace {

// Turns a failed allocation into the fileerror that callers of the file classes deal in.
std::unique_ptr<unsigned char[]> makeBuffer() {
    auto* p = new (std::nothrow) unsigned char[reader::kBufferSize];
    if (p == nullptr)
        throw file::fileerror(file::fileerror::kNomemory,
                              string("Not enough memory for the reader buffer"));
    return std::unique_ptr<unsigned char[]>(p);
}

}  // namespace

reader::reader() : buffer_(makeBuffer()) {}

reader::reader(const filename& n) : buffer_(makeBuffer()) {
    file_.assign(n, file::readonly);
}

reader::reader(const char* n) : reader(filename(n)) {}

reader::reader(const file& f) : file_(f), buffer_(makeBuffer()) {}

// Opens the file again by name with a fresh buffer; the bytes r has buffered and its counts are
// not taken over.
reader::reader(const reader& r) : buffer_(makeBuffer()) {
    if (r.file_.isopen()) file_.assign(r.file_.name(), file::readonly);
}

reader::~reader() = default;

void reader::emptyBuffer() {
    position_ = 0;
    filled_ = 0;
    consumed_ = 0;
}

reader& reader::assign(const filename& n) {
    // Copied first, because n may refer to the name held by the file that is about to be closed.
    filename name(n);
    if (file_.isopen()) close();
    file_.assign(name, file::readonly);
    return *this;
}

reader& reader::assign(const file& f) {
    // Assigning a file that is not open leaves this reader closed.
    if (!f.isopen()) {
        if (file_.isopen()) close();
        return *this;
    }
    return assign(f.name());
}

reader& reader::assign(const reader& r) {
    // Going on would close and reopen the file and lose the reading position.
    if (&r == this) return *this;
    return assign(r.file_);
}

void reader::close() {
    file_.close();
    emptyBuffer();
}

// Gives 0 to 255, or -1 at the end. A peek may refill the buffer but does not count in consumed_.
int reader::nextchar(bool consume) {
    if (position_ == filled_) {
        filled_ = file_.blockread(buffer_.get(), kBufferSize);
        position_ = 0;
        if (filled_ == 0) return -1;
    }
    int c = buffer_[position_];
    if (consume) {
        ++position_;
        ++consumed_;
    }
    return c;
}

// An empty line and the end of the file both give an empty string; only the line end raises
// lines_. A last line without a line end is returned but not counted.
string linereader::readline() {
    std::vector<char> line;
    for (;;) {
        int c = nextchar(true);
        if (c == -1) break;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && nextchar(false) == '\n') nextchar(true);
            ++lines_;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    // Tested before the size is narrowed to unsigned.
    if (line.size() >= kRest) throw string::rangecheck{};
    return string(static_cast<unsigned>(line.size()), line.data());
}

void linereader::close() {
    reader::close();
    lines_ = 0;
}

}  // namespace tessmer
