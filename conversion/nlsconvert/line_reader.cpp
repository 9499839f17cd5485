// Line splitting for nlsconvert over large reads, so that long inputs cost one search per line
// (runs of lines: a test per sixteen bytes) rather than a call per byte.
#include "line_reader.h"

#include <string.h>

#include <cstdint>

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

// The bytes that may not end a line of a run, listed once per table when they are few (the sets
// here refuse the carriage return and at most a byte or two that begins a longer character), so
// that the line ends of sixteen bytes are judged at once.
void LineReader::listRefused(const bool lastByteFits[256]) {
    refusedFor_ = lastByteFits;
    refusedCount_ = 0;
    for (unsigned b = 0; b < 256; ++b) {
        // A line feed before a line feed ends an empty line, which always fits.
        if (b == '\n' || lastByteFits[b]) continue;
        if (refusedCount_ == kMaxRefused) {
            refusedCount_ = kMaxRefused + 1;  // too many to list: a line at a time only
            return;
        }
        refused_[refusedCount_++] = static_cast<unsigned char>(b);
    }
    // The unused places repeat a listed byte (or stay unused when none is listed).
    for (unsigned i = refusedCount_; i < kMaxRefused && refusedCount_ > 0; ++i)
        refused_[i] = refused_[0];
}

#ifdef __SSE2__
// Whole lines from the start of `from` (avail bytes), sixty-four bytes at a time without a branch
// on where the line feeds fall (lines are about as short as a block). True when a line that
// cannot go was met (*taken is then final); false when too few bytes were left for a block, with
// *base where the blocks stopped and *taken the lines found before it.
bool LineReader::blockLines(const unsigned char* from, size_t avail, size_t* base,
                            size_t* taken) const {
    const __m128i feed = _mm_set1_epi8('\n');
    __m128i refused[kMaxRefused];
    for (unsigned i = 0; i < kMaxRefused; ++i)
        refused[i] = _mm_set1_epi8(static_cast<char>(refused_[i]));
    const unsigned listed = refusedCount_;
    std::uint64_t before = 0;  // the byte before the block is refused (a line feed never is)
    size_t at = 0;
    size_t done = 0;
    for (; avail - at >= 64; at += 64) {
        std::uint64_t feeds = 0;
        std::uint64_t hits = 0;
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 16 * k));
            feeds |= static_cast<std::uint64_t>(
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed))))
                     << (16 * k);
            __m128i hit = _mm_setzero_si128();
            for (unsigned i = 0; i < listed; ++i)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, refused[i]));
            hits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit)))
                    << (16 * k);
        }
        // A line feed after a refused byte stops the run.
        const std::uint64_t stop = feeds & ((hits << 1) | before);
        before = hits >> 63;
        // The lines before the first refused end still go (all of them when none is refused).
        const std::uint64_t fit = feeds & ((stop & (0 - stop)) - 1);
        const size_t end = at + 64 - static_cast<unsigned>(__builtin_clzll(fit | 1));
        // A longer line is cut into pieces; the later lines of a block are shorter than that.
        // Without a line feed in the block this stops only a line already too long, which would
        // stop at its line feed all the same.
        const size_t first = feeds == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(feeds));
        if (at + first - done > kMaxPiece) break;
        // Chosen by a mask: a branch here would follow the line lengths and guess wrong.
        const size_t keep = static_cast<size_t>(fit != 0) - 1;  // all ones when none fits
        done = (end & ~keep) | (done & keep);
        if (stop != 0) break;
    }
    *taken = done;
    *base = at;
    return avail - at >= 64;
}
#endif

size_t LineReader::nextLines(unsigned char** run, size_t maxRun, const bool lastByteFits[256]) {
    unsigned char* const from = chunk_ + pos_;
    size_t avail = end_ - pos_;
    if (avail > maxRun) avail = maxRun;
    if (lastByteFits != refusedFor_) listRefused(lastByteFits);
    size_t taken = 0;
    size_t base = 0;
    bool stopped = false;
#ifdef __SSE2__
    if (refusedCount_ <= kMaxRefused) stopped = blockLines(from, avail, &base, &taken);
#endif
    // The bytes after the last block (or all of them), a line at a time.
    LineFeeds feeds(from + base, avail - base);
    while (!stopped) {
        const size_t feed = base + feeds.next();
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
