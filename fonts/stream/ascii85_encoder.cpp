// Ascii85Encoder: groups of four bytes to five base-85 digits.
#include "stream/ascii85_encoder.h"

#include "base/object.h"

namespace tessmer {

// Draws up to four source bytes into one word, highest byte first, and hands its digits out one
// per call, so the state carries a half-sent group from call to call. readprim() loads a group
// once the last is used up; a peek can already move the source. A group of no bytes becomes the
// trailer.
void Ascii85Encoder::readGroup() {
    group_ = 0;
    unsigned n = 0;
    for (; n < 4; ++n) {
        int c = source_->read();
        if (c < 0) break;
        group_ |= static_cast<uint32_t>(c) << (24 - 8 * n);
    }
    cur_ = 0;
    if (n == 0) {
        out_[0] = '~';
        out_[1] = '>';
        out_[2] = '\n';
        count_ = 3;
        state_ = kInTrailer;
        return;
    }
    count_ = ascii85Group(group_, n, out_);
    state_ = kInGroup;
}

int Ascii85Encoder::readprim(bool consume) {
    if (state_ == kNeedGroup) readGroup();
    switch (state_) {
        case kInGroup:
        case kInTrailer: {
            // The group's characters are indexed 0 to 4.
            if (cur_ >= sizeof out_) throw LogicError("cur >= 0 && cur <= 5");
            int c = static_cast<unsigned char>(out_[cur_]);
            if (!consume) return c;
            ++cur_;
            if (state_ == kInTrailer) {
                // Trailer characters skip the column count, so no line feed can split them.
                if (cur_ == count_) state_ = kFinished;
            } else if (++column_ == kLineLength) {
                state_ = kLineFeed;
            } else if (cur_ == count_) {
                state_ = kNeedGroup;
            }
            return c;
        }
        case kLineFeed:
            if (consume) {
                column_ = 0;
                // A line can fill inside a group: from column 62, two of five digits go out, then
                // the line feed, then three.
                state_ = cur_ < count_ ? kInGroup : kNeedGroup;
            }
            return '\n';
        default:
            return -1;
    }
}

}  // namespace tessmer
