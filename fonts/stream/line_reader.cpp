// LineReader: buffered lines of a file.
#include "stream/line_reader.h"

#include <string>

namespace tessmer {

// Serves single bytes from a block that available() refills once it is used up, and builds lines
// from them. The position stays on an unread byte, so peek() may refill without losing data.
LineReader::LineReader(file& f) : file_(f), buffer_(new unsigned char[kBufferSize]) {
    count_ = file_.blockread(buffer_.get(), kBufferSize);
}

bool LineReader::available() {
    if (pos_ < count_) return true;
    pos_ = 0;
    count_ = file_.blockread(buffer_.get(), kBufferSize);
    return count_ > 0;
}

int LineReader::nextchar() {
    return available() ? buffer_[pos_++] : -1;
}

int LineReader::peek() {
    return available() ? buffer_[pos_] : -1;
}

string LineReader::readline() {
    std::string line;
    for (;;) {
        int c = nextchar();
        if (c == -1 || c == 0xFF) {
            eof_ = true;
            break;
        }
        if (c == '\n' || c == '\r') {
            // The pair counts as one line end even when the LF opens the next block, because
            // peek() loads that block first.
            if (c == '\r' && peek() == '\n') nextchar();
            ++line_;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (line.size() >= kRest) throw string::rangecheck{};
    return string(static_cast<unsigned>(line.size()), line.data());
}

}  // namespace tessmer
