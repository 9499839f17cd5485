// UnicodeStreamReader over stdio.
#include "unicode_stream_reader.h"

#include <cstdint>
#include <cstring>

// Turns the bytes of a stdio stream into 16-bit units. The constructor settles the format first,
// from the machine's byte order or from a leading mark, and get then reads by that format. A
// pushed-back unit goes into the stream for 8-bit input and into pushback_ otherwise, and get
// looks there before it looks at ended_, so a unit returned after the end can still be read.
std::atomic<int> UnicodeStreamReader::fgEndian{2};

UnicodeStreamReader::UnicodeStreamReader(FILE* file, CharFormat format)
    : file_(file), format_(format), pushback_(0), ended_(file == nullptr) {
    determineEndianism();
    if (format_ == kMachine) format_ = fgEndian.load() != 0 ? kLittleEndian : kBigEndian;
    if (format_ == kDetect) detect();
}

UnicodeStreamReader::~UnicodeStreamReader() {
    if (file_ != nullptr) std::fclose(file_);
}

void UnicodeStreamReader::determineEndianism() {
    if (fgEndian.load() != 2) return;
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    fgEndian.store(first == 1 ? 1 : 0);
}

void UnicodeStreamReader::detect() {
    format_ = kEightBit;
    if (file_ == nullptr) return;
    const int first = std::fgetc(file_);
    if (first == 0xFE || first == 0xFF) {
        const int second = std::fgetc(file_);
        // The two bytes must differ, so FE FE is not taken for a mark.
        if ((second == 0xFE || second == 0xFF) && second != first) {
            format_ = first == 0xFE ? kBigEndian : kLittleEndian;
            return;
        }
    }
    std::rewind(file_);  // not a mark: nothing is consumed
}

unsigned short UnicodeStreamReader::get(short& status) {
    if (status != 0) return 0;
    if (pushback_ != 0) {
        // Zero means an empty slot, so U+0000 cannot be pushed back.
        const unsigned short unit = pushback_;
        pushback_ = 0;
        return unit;
    }
    if (!ended_) {
        if (format_ == kEightBit) {
            const int byte = std::fgetc(file_);
            if (byte != EOF) return static_cast<unsigned short>(byte);
        } else {
            const int a = std::fgetc(file_);
            // An odd last byte makes no unit and ends the input.
            const int b = a == EOF ? EOF : std::fgetc(file_);
            if (b != EOF) {
                const unsigned short unit = static_cast<unsigned short>(
                    format_ == kBigEndian ? (a << 8) | b : (b << 8) | a);
                if (unit != 0) return unit;
            }
        }
        ended_ = true;
    }
    status = 1;
    return 0;
}

void UnicodeStreamReader::putback(unsigned short unit, short status) {
    if (status != 0) return;
    if (format_ == kEightBit && !ended_)
        std::ungetc(unit, file_);
    else
        pushback_ = unit;
}

void UnicodeStreamReader::reset() {
    pushback_ = 0;
    if (file_ == nullptr) return;
    std::rewind(file_);
    ended_ = false;
    if (format_ == kBigEndian || format_ == kLittleEndian) {
        short status = 0;
        const unsigned short first = get(status);
        // A mark at the start is dropped; another first unit is kept for the next get.
        if (status == 0 && first != 0xFEFF && first != 0xFFFE) pushback_ = first;
        if (status != 0) ended_ = true;
    }
}
