// Line splitting for nlsconvert over large reads, so that long inputs cost one search per line
// (runs of lines: a test per sixteen bytes) rather than a call per byte.
#include "line_reader.h"

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The line feeds of a run's window in order. Catalogue lines are short, so a call of memchr per
// line cost as much as converting the line: sixteen bytes are tested at once, and the line feeds
// of one test are handed out without testing again.
class LineFeeds {
  public:
    LineFeeds(const unsigned char* from, size_t length) : from_(from), length_(length) {}

    // The position of the next line feed, or the length when none is left.
    size_t next() {
#ifdef __SSE2__
        const __m128i feed = _mm_set1_epi8('\n');
        while (mask_ == 0 && base_ + 16 <= length_) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from_ + base_));
            mask_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
            if (mask_ == 0) base_ += 16;
        }
        if (mask_ != 0) {
            const size_t at = base_ + static_cast<size_t>(__builtin_ctz(mask_));
            mask_ &= mask_ - 1;
            if (mask_ == 0) base_ += 16;
            return at;
        }
#endif
        if (base_ >= length_) return length_;
        const void* lf = memchr(from_ + base_, '\n', length_ - base_);
        if (lf == nullptr) {
            base_ = length_;
            return length_;
        }
        const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(lf) - from_);
        base_ = at + 1;
        return at;
    }

  private:
    const unsigned char* from_;
    size_t length_;
    size_t base_ = 0;    // where the next test starts
    unsigned mask_ = 0;  // line feeds of the last test at base_ not yet handed out
};

}  // namespace

bool LineReader::fill() {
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

LineReader::End LineReader::next(unsigned char** piece, size_t* length) {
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
    return gather(length);
}

size_t LineReader::nextLines(unsigned char** run, size_t maxRun, const bool lastByteFits[256]) {
    unsigned char* const from = chunk_ + pos_;
    size_t avail = end_ - pos_;
    if (avail > maxRun) avail = maxRun;
    size_t taken = 0;
    LineFeeds feeds(from, avail);
    for (;;) {
        const size_t feed = feeds.next();
        if (feed == avail) break;
        if (feed - taken > kMaxPiece) break;  // a longer line is cut into pieces
        if (feed > taken && !lastByteFits[from[feed - 1]]) break;
        taken = feed + 1;
    }
    *run = from;
    pos_ += taken;
    return taken;
}

// A line that crosses the end of the read buffer, or longer than a piece, copied into line_.
LineReader::End LineReader::gather(size_t* length) {
    unsigned char* piece = line_;
    size_t have = 0;
    while (have < kMaxPiece) {
        if (pos_ == end_ && !fill()) {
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
    if (pos_ == end_) fill();
    if (pos_ < end_ && chunk_[pos_] == '\n') {
        ++pos_;
        *length = have;
        return End::kLineFeed;
    }
    *length = have;
    return End::kCut;
}
