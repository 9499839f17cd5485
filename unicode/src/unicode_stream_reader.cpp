// UnicodeStreamReader over stdio.
#include "unicode_stream_reader.h"

#include <cstdint>
#include <cstring>

std::atomic<int> UnicodeStreamReader::fgEndian{2};

UnicodeStreamReader::UnicodeStreamReader(FILE* file, CharFormat format)
    : fFile(file), fFormat(format), fPushback(0), fEnded(file == nullptr) {
    determineEndianism();
    if (fFormat == kMachine) fFormat = fgEndian.load() != 0 ? kLittleEndian : kBigEndian;
    if (fFormat == kDetect) detect();
}

UnicodeStreamReader::~UnicodeStreamReader() {
    if (fFile != nullptr) std::fclose(fFile);
}

void UnicodeStreamReader::determineEndianism() {
    if (fgEndian.load() != 2) return;
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    fgEndian.store(first == 1 ? 1 : 0);
}

void UnicodeStreamReader::detect() {
    fFormat = kEightBit;
    if (fFile == nullptr) return;
    const int first = std::fgetc(fFile);
    if (first == 0xFE || first == 0xFF) {
        const int second = std::fgetc(fFile);
        if ((second == 0xFE || second == 0xFF) && second != first) {
            fFormat = first == 0xFE ? kBigEndian : kLittleEndian;
            return;
        }
    }
    std::rewind(fFile);  // not a mark: nothing is consumed
}

unsigned short UnicodeStreamReader::get(short& status) {
    if (status != 0) return 0;
    if (fPushback != 0) {
        const unsigned short unit = fPushback;
        fPushback = 0;
        return unit;
    }
    if (!fEnded) {
        if (fFormat == kEightBit) {
            const int byte = std::fgetc(fFile);
            if (byte != EOF) return static_cast<unsigned short>(byte);
        } else {
            const int a = std::fgetc(fFile);
            const int b = a == EOF ? EOF : std::fgetc(fFile);
            if (b != EOF) {
                const unsigned short unit = static_cast<unsigned short>(
                    fFormat == kBigEndian ? (a << 8) | b : (b << 8) | a);
                if (unit != 0) return unit;
            }
        }
        fEnded = true;
    }
    status = 1;
    return 0;
}

void UnicodeStreamReader::putback(unsigned short unit, short status) {
    if (status != 0) return;
    if (fFormat == kEightBit && !fEnded)
        std::ungetc(unit, fFile);
    else
        fPushback = unit;
}

void UnicodeStreamReader::reset() {
    fPushback = 0;
    if (fFile == nullptr) return;
    std::rewind(fFile);
    fEnded = false;
    if (fFormat == kBigEndian || fFormat == kLittleEndian) {
        short status = 0;
        const unsigned short first = get(status);
        if (status == 0 && first != 0xFEFF && first != 0xFFFE) fPushback = first;
        if (status != 0) fEnded = true;
    }
}
