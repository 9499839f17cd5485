// BinaryToAscii: PFB segments to text.
#include "stream/binary_to_ascii.h"

namespace tessmer {
namespace {

// Walks the source segment by segment as a state machine in which each read() returns one
// character and loops just to parse a header first. Text bytes are copied, while a binary byte is
// held in current_ between its two digit calls. An end marker leads to a state that keeps
// returning -1.
constexpr unsigned kLineDigits = 64;

[[noreturn]] void formatError() {
    throw BasicDataStream::error(1, "PFB format error.");
}

int hexDigit(unsigned v) {
    return "0123456789ABCDEF"[v & 15];
}

}  // namespace

int BinaryToAscii::sourceByte() {
    int c = source_->read();
    if (c < 0) formatError();
    return c;
}

void BinaryToAscii::setupseg() {
    if (source_->read() != 0x80) formatError();
    int type = source_->read();
    if (type == 3) {
        state_ = kAtEnd;
        return;
    }
    if (type != 1 && type != 2) formatError();
    unsigned length = 0;
    // The length is stored lowest byte first: 00 02 00 00 gives 512.
    for (int i = 0; i < 4; ++i) length |= static_cast<unsigned>(sourceByte()) << (8 * i);
    if (length == 0 || source_->peek() == -1) formatError();
    left_ = length;
    state_ = type == 1 ? kInText : kHighDigit;
}

int BinaryToAscii::read() {
    for (;;) {
        switch (state_) {
            case kAtStart:
                setupseg();
                break;
            case kInText:
                if (left_ == 0) {
                    setupseg();
                    break;
                }
                --left_;
                return sourceByte();
            case kHighDigit:
                if (left_ == 0) {
                    setupseg();
                    break;
                }
                current_ = static_cast<unsigned char>(sourceByte());
                --left_;
                state_ = kLowDigit;
                return hexDigit(current_ >> 4);
            case kLowDigit:
                column_ += 2;
                // left_ was lowered with the high digit, so 0 means this byte ends the segment: a
                // short last line still gets its line feed before the next header is read. A full
                // line is 32 bytes.
                state_ = column_ >= kLineDigits || left_ == 0 ? kLineFeed : kHighDigit;
                return hexDigit(current_);
            case kLineFeed:
                column_ = 0;
                state_ = kHighDigit;
                return '\n';
            default:
                return -1;
        }
    }
}

int BinaryToAscii::peek() {
    throw error(2, "peek() is not implemented.");
}

}  // namespace tessmer
