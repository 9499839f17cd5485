// Line loop of nlsconvert. Each piece is converted together with the bytes the converter left
// over from the previous piece, and the line feed goes through the converter with its line, so
// stateful and wide targets end each line correctly and a source that gives the line end a meaning
// (a continuation in HZ, the end of a UTF-7 run) sees it. Between stateless encodings, runs of
// whole lines that give what each gives alone go to the converter in one call.
#include "line_converter.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "line_reader.h"
#include "messages.h"
#include "nls_results.h"
#include "stateless_encodings.h"

namespace {

// A growable byte buffer that reports allocation failure in the program's own words.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    ~ByteBuffer() { free(data_); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    bool reserve(size_t size) {
        if (size <= capacity_) return true;
        void* grown = realloc(data_, size);
        if (grown == nullptr) {
            fprintf(stderr, "ERROR: Memory allocation failed, allocating %zu bytes\n", size);
            return false;
        }
        data_ = static_cast<unsigned char*>(grown);
        capacity_ = size;
        return true;
    }
    unsigned char* data() { return data_; }
    size_t capacity() const { return capacity_; }

  private:
    unsigned char* data_ = nullptr;
    size_t capacity_ = 0;
};

class LineLoop {
  public:
    LineLoop(EncodingConverter* converter, const char* from, const char* to, FILE* out)
        : converter_(converter),
          from_(from),
          to_(to),
          out_(out),
          runs_(isStatelessEncoding(from) && isStatelessEncoding(to)) {
        if (runs_) runs_ = findRunLineEnds();
    }

    bool run(FILE* in);
    bool writeFailed() const { return writeFailed_; }

  private:
    bool convert(unsigned char* piece, size_t length, LineReader::End end);
    bool convertPiece(const unsigned char* bytes, size_t length, bool lineEnds, unsigned room = 0);
    bool findRunLineEnds();
    bool convertRun(const unsigned char* run, size_t length);
    bool flushReturns();
    bool endText();
    unsigned roomFor(const unsigned char* text, size_t length);
    long convertText(const unsigned char* text, size_t length, unsigned room);
    void flush();

    EncodingConverter* converter_;
    const char* from_;
    const char* to_;
    FILE* out_;
    ByteBuffer text_;  // what the last call left unconsumed, then the piece
    // Converted bytes are gathered and written in large pieces: one write per line would cost
    // more than the conversion.
    static const size_t kOutputChunk = 1 << 16;
    ByteBuffer result_;
    size_t pending_ = 0;  // converted bytes not yet written
    bool writeFailed_ = false;
    static const size_t kRoomCacheSize = 2 * LineReader::kLineBufferSize;
    unsigned roomByLength_[kRoomCacheSize] = {};
    size_t heldReturns_ = 0;
    // Longer than any character or escape sequence of the registered encodings.
    static const unsigned kMaxCarry = 64;
    // Between stateless encodings, whole lines that lie in the read buffer go to the converter
    // in runs of up to kMaxRun bytes, one call for them all: catalogue lines are short, and a
    // call costs about as much as converting a line.
    static const size_t kMaxRun = 8192;
    bool runs_;
    bool runLineEnd_[256] = {};
    unsigned runRoom_ = 0;
};

bool reportConversion(long status) {
    reportLibraryError("Converting input buffer", status);
    return false;
}

}  // namespace

// Converts `bytes` after whatever the converter left unconsumed last time. `lineEnds` says
// whether the line ends after them; a character cut there is an error, elsewhere it is completed
// from the next piece. `room`, when given, is enough for any text of that length.
bool LineLoop::convertPiece(const unsigned char* bytes, size_t length, bool lineEnds,
                            unsigned room) {
    unsigned kept = 0;
    if (NLS_GetConversionRemSize(converter_, &kept) != kNlsOk) kept = 0;
    const unsigned char* text = bytes;
    size_t total = length;
    if (kept > 0) {
        if (!text_.reserve(kept + length)) return false;
        unsigned copied = 0;
        NLS_GetConversionRem(converter_, text_.data(), kept, &copied);
        memcpy(text_.data() + copied, bytes, length);
        text = text_.data();
        total = copied + length;
    }
    if (total == 0) return true;
    long status = convertText(text, total, room != 0 ? room : roomFor(text, total));
    if (status == kNlsOk) return true;
    bool cut = status == kNlsPartial || status == NLS_CONVERSION_SOURCE_EXHAUSTED;
    // What a cut leaves over is part of one character or escape; more means the converter took
    // nothing, and carrying it on would grow with every piece of a hostile line.
    unsigned left = 0;
    NLS_GetConversionRemSize(converter_, &left);
    if (cut && !lineEnds && left <= kMaxCarry) return true;
    return reportConversion(status);
}

// Carriage returns that turned out to lie inside a line, converted in pieces so that a long run
// of them needs no more memory than a line.
bool LineLoop::flushReturns() {
    static const std::string kReturns(LineReader::kMaxPiece, '\r');
    const unsigned char* returns = reinterpret_cast<const unsigned char*>(kReturns.data());
    while (heldReturns_ > 0) {
        size_t n = heldReturns_ < kReturns.size() ? heldReturns_ : kReturns.size();
        heldReturns_ -= n;
        if (!convertPiece(returns, n, false)) return false;
    }
    return true;
}

bool LineLoop::convert(unsigned char* piece, size_t length, LineReader::End end) {
    bool lineEnds = end != LineReader::End::kCut;
    size_t newReturns = 0;
    if (lineEnds) {
        while (length > 0 && (piece[length - 1] == '\r' || piece[length - 1] == '\n')) --length;
    } else {
        // Carriage returns at a cut may belong to the line end (CR LF split by the buffer); hold
        // them until a later piece shows whether the line goes on.
        while (newReturns < length && piece[length - 1 - newReturns] == '\r') ++newReturns;
        length -= newReturns;
    }
    if (length > 0) {
        if (!flushReturns()) return false;
    } else if (lineEnds) {
        heldReturns_ = 0;  // they ended the line: removed like the others
    }
    heldReturns_ += newReturns;
    // The line feed goes through the converter with the line (the piece has room for it): wide
    // targets get a wide one, stateful targets return to their initial state before it, and a
    // source form in which the line end means something gets it where it stands.
    if (end == LineReader::End::kLineFeed) piece[length++] = '\n';
    return (length == 0 && !lineEnds) || convertPiece(piece, length, lineEnds);
}

// Which last bytes let a line go in a run. A stateless converter gives for a line in a run what it
// gives for the line alone, with its line feed, unless alone it stops short for want of more text:
// then the line end cuts a character, an error that must stay on its line. In the stateless source
// forms here a character is at most three bytes long, or (UTF-8) ends at the first byte that cannot
// continue it, so only one that begins at the last byte can reach past the line feed, and whether
// it does is asked of the converter once per byte value (0x8F begins a three-byte character in
// EUC-JP). A carriage return is removed at a line end, so it never ends a line of a run.
bool LineLoop::findRunLineEnds() {
    EncodingConverter* probe = nullptr;
    if (NLS_NewEncodingConverter(from_, to_, &probe) != kNlsOk || probe == nullptr) return false;
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char text[] = {static_cast<unsigned char>(b), '\n'};
        unsigned char out[64];
        unsigned written = 0;
        unsigned kept = 0;
        NLS_ResetEncodingConverter(probe);
        runLineEnd_[b] = b != '\r' && b != '\n' &&
                         NLS_ConvertStreamBufferContinuous(probe, text, sizeof text, out,
                                                           sizeof out, &written) == kNlsOk &&
                         NLS_GetConversionRemSize(probe, &kept) == kNlsOk && kept == 0;
    }
    NLS_DeleteEncodingConverter(probe);
    return true;
}

// Whole lines, each with its line feed and none ending in a carriage return: what converting them
// one by one would give, in one call. The room is that of the longest run, asked for once (the
// rules look at the length only).
bool LineLoop::convertRun(const unsigned char* run, size_t length) {
    if (runRoom_ == 0) {
        static const std::string kBlank(kMaxRun + kMaxCarry, ' ');
        runRoom_ = roomFor(reinterpret_cast<const unsigned char*>(kBlank.data()), kBlank.size());
        if (runRoom_ == 0) return reportConversion(NLS_ENCODING_NOT_FOUND);
    }
    return convertPiece(run, length, true, runRoom_);
}

// The input has ended: what the converter held back for characters that might have followed (an
// open UTF-7 run) is written now.
bool LineLoop::endText() {
    static const unsigned kTailRoom = 64;
    if (pending_ + kTailRoom > result_.capacity()) {
        flush();
        if (!result_.reserve(kOutputChunk + kTailRoom)) return false;
    }
    unsigned written = 0;
    long status =
        NLS_ConverterGetOverflow(converter_, result_.data() + pending_, kTailRoom, &written);
    pending_ += written;
    // Nothing held back at all is reported as a call with nothing to do.
    return status == kNlsOk || status == NLS_PARAM_ERROR || reportConversion(status);
}

// The room to give a conversion of `length` bytes: the library's rule for that length, kept per
// length because asking builds a converter, which costs more than converting a line. The rules
// look at the length only. Returns 0 when the library knows no converter.
unsigned LineLoop::roomFor(const unsigned char* text, size_t length) {
    bool cached = length < kRoomCacheSize;
    if (cached && roomByLength_[length] != 0) return roomByLength_[length];
    unsigned size = NLS_GetResultBufferSize(text, static_cast<unsigned>(length), from_, to_);
    if (size == 0) return 0;
    // The rules count characters, not the shift sequences that a stateful target adds when it
    // switches back and forth (a lone line feed after Chinese text in HZ needs "~}" first).
    unsigned floor = static_cast<unsigned>(4 * length + 16);
    if (size < floor) size = floor;
    if (cached) roomByLength_[length] = size;
    return size;
}

long LineLoop::convertText(const unsigned char* text, size_t length, unsigned room) {
    if (room == 0) return NLS_ENCODING_NOT_FOUND;
    if (pending_ + room > result_.capacity()) {
        flush();
        if (!result_.reserve(kOutputChunk + room)) return NLS_MEMORY_ALLOCATION_FAILED;
    }
    unsigned written = 0;
    long status = NLS_ConvertStreamBufferContinuous(converter_, text, static_cast<unsigned>(length),
                                                    result_.data() + pending_, room, &written);
    pending_ += written;
    return status;
}

void LineLoop::flush() {
    if (pending_ > 0 && !writeFailed_ && fwrite(result_.data(), 1, pending_, out_) != pending_) {
        writeFailed_ = true;
    }
    pending_ = 0;
}

bool LineLoop::run(FILE* in) {
    LineReader reader(in);
    bool converted = true;
    bool lineStart = true;  // nothing held back: the last piece ended its line
    for (;;) {
        if (runs_ && lineStart) {
            unsigned char* run = nullptr;
            size_t length = reader.nextLines(&run, kMaxRun, runLineEnd_);
            if (length > 0) {
                converted = convertRun(run, length);
                if (!converted || writeFailed_) break;
                continue;
            }
        }
        unsigned char* piece = nullptr;
        size_t length = 0;
        LineReader::End end = reader.next(&piece, &length);
        converted = convert(piece, length, end);
        lineStart = end == LineReader::End::kLineFeed;
        if (converted && end == LineReader::End::kInput) converted = endText();
        if (!converted || writeFailed_ || end == LineReader::End::kInput) break;
    }
    flush();  // what was converted before a failure is written too
    if (converted && reader.failed()) {
        fprintf(stderr, "ERROR: Failed to read the input\n");
        return false;
    }
    return converted;
}

bool convertLines(EncodingConverter* converter, const char* from, const char* to, FILE* in,
                  FILE* out, bool* writeFailed) {
    LineLoop loop(converter, from, to, out);
    bool converted = loop.run(in);
    *writeFailed = loop.writeFailed();
    return converted;
}
