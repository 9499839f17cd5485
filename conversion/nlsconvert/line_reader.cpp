// Line splitting for nlsconvert over large reads, so that long inputs cost one memchr per line
// rather than a call per byte.
#include "line_reader.h"

#include <string.h>

bool LineReader::Fill() {
    if (atEnd_) return false;
    pos_ = 0;
    end_ = fread(chunk_, 1, sizeof chunk_, in_);
    if (end_ == 0) {
        atEnd_ = true;
        failed_ = ferror(in_) != 0;
        return false;
    }
    return true;
}

LineReader::End LineReader::Next(unsigned char** piece, size_t* length) {
    // Most lines lie whole in the read buffer.
    if (pos_ < end_) {
        size_t avail = end_ - pos_;
        unsigned char* from = chunk_ + pos_;
        const void* lf = memchr(from, '\n', avail < kMaxPiece ? avail : kMaxPiece);
        if (lf != nullptr) {
            *piece = from;
            *length = static_cast<const unsigned char*>(lf) - from;
            pos_ += *length + 1;
            return End::kLineFeed;
        }
    }
    *piece = line_;
    return Gather(length);
}

size_t LineReader::NextLines(unsigned char** run, size_t maxRun, const bool lastByteFits[256]) {
    unsigned char* const from = chunk_ + pos_;
    size_t avail = end_ - pos_;
    if (avail > maxRun) avail = maxRun;
    size_t taken = 0;
    while (taken < avail) {
        const unsigned char* line = from + taken;
        size_t span = avail - taken;
        if (span > kMaxPiece + 1) span = kMaxPiece + 1;  // a longer line is cut into pieces
        const void* lf = memchr(line, '\n', span);
        if (lf == nullptr) break;
        const unsigned char* feed = static_cast<const unsigned char*>(lf);
        if (feed > line && !lastByteFits[feed[-1]]) break;
        taken = static_cast<size_t>(feed + 1 - from);
    }
    *run = from;
    pos_ += taken;
    return taken;
}

// A line that crosses the end of the read buffer, or longer than a piece, copied into line_.
LineReader::End LineReader::Gather(size_t* length) {
    unsigned char* piece = line_;
    size_t have = 0;
    while (have < kMaxPiece) {
        if (pos_ == end_ && !Fill()) {
            *length = have;
            return End::kInput;
        }
        size_t room = kMaxPiece - have;
        size_t avail = end_ - pos_;
        size_t span = avail < room ? avail : room;
        const unsigned char* from = chunk_ + pos_;
        const void* lf = memchr(from, '\n', span);
        if (lf != nullptr) {
            size_t n = static_cast<const unsigned char*>(lf) - from;
            memcpy(piece + have, from, n);
            pos_ += n + 1;
            *length = have + n;
            return End::kLineFeed;
        }
        memcpy(piece + have, from, span);
        have += span;
        pos_ += span;
    }
    // A line feed right at the limit still belongs to this line, so that a line of exactly the
    // maximum length is not followed by an empty one.
    if (pos_ == end_) Fill();
    if (pos_ < end_ && chunk_[pos_] == '\n') {
        ++pos_;
        *length = have;
        return End::kLineFeed;
    }
    *length = have;
    return End::kCut;
}
