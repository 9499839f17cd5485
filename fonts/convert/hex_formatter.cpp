// HexFormatter2 and HexFormatter: one rule, two outputs.
#include "convert/hex_formatter.h"

namespace tessmer {
namespace {

constexpr unsigned long kStringLimit = 65534;
constexpr char kDigits[] = "0123456789ABCDEF";

// The shared rule over an output that takes a text of n characters. The zero byte that closes a
// string is dropped by an interpreter only from a string of odd length, so a string is closed only
// after an even number of bytes: one that holds an odd number goes on past the limit rather than
// end there (the `sfnts` writer hands over blocks that keep that from happening).
template <typename Put>
void formatBlock(const void* data, long n, unsigned padding, char (&line)[64], unsigned& pending,
                 unsigned long& inString, Put put) {
    if (n < 0) n = 0;
    unsigned long total = static_cast<unsigned long>(n) + padding;
    if (total == 0) return;
    if (inString % 2 == 0 && inString + total > kStringLimit) {
        put(line, pending);
        pending = 0;
        put("00\n>\n<\n", 7);
        inString = 0;
    }
    auto bytes = static_cast<const unsigned char*>(data);
    auto digits = [&](unsigned char b) {
        line[pending++] = kDigits[b >> 4];
        line[pending++] = kDigits[b & 0xF];
        if (pending == sizeof line) {
            put(line, pending);
            put("\n", 1);
            pending = 0;
        }
    };
    for (long i = 0; i < n; ++i) digits(bytes[i]);
    for (unsigned i = 0; i < padding; ++i) digits(0);
    inString += total;
}

}  // namespace

void HexFormatter2::blockwrite(const void* data, long n, unsigned padding) {
    formatBlock(data, n, padding, line_, pending_, inString_,
                [this](const char* s, size_t k) { std::fwrite(s, 1, k, out_); });
}

void HexFormatter2::flush() {
    std::fwrite(line_, 1, pending_, out_);
    pending_ = 0;
}

void HexFormatter::blockwrite(const void* data, long n, unsigned padding) {
    formatBlock(data, n, padding, line_, pending_, inString_, [this](const char* s, size_t k) {
        out_.write(s, static_cast<std::streamsize>(k));
    });
}

void HexFormatter::flush() {
    out_.write(line_, pending_);
    pending_ = 0;
}

}  // namespace tessmer
