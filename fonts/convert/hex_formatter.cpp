// HexFormatter2 and HexFormatter: one rule, two outputs.
#include "convert/hex_formatter.h"

namespace tessmer {
namespace {

constexpr unsigned long kStringLimit = 65534;
constexpr char kDigits[] = "0123456789ABCDEF";

// The shared rule over an output that takes a text of n characters.
template <typename Put>
void formatBlock(const void* data, long n, char (&line)[64], unsigned& pending,
                 unsigned long& inString, Put put) {
    if (n <= 0) return;
    if (inString + static_cast<unsigned long>(n) > kStringLimit) {
        put(line, pending);
        pending = 0;
        put("00\n>\n<\n", 7);
        inString = 0;
    }
    auto bytes = static_cast<const unsigned char*>(data);
    for (long i = 0; i < n; ++i) {
        line[pending++] = kDigits[bytes[i] >> 4];
        line[pending++] = kDigits[bytes[i] & 0xF];
        if (pending == sizeof line) {
            put(line, pending);
            put("\n", 1);
            pending = 0;
        }
    }
    inString += static_cast<unsigned long>(n);
}

}  // namespace

void HexFormatter2::blockwrite(const void* data, long n) {
    formatBlock(data, n, line_, pending_, inString_,
                [this](const char* s, size_t k) { std::fwrite(s, 1, k, out_); });
}

void HexFormatter2::flush() {
    std::fwrite(line_, 1, pending_, out_);
    pending_ = 0;
}

void HexFormatter::blockwrite(const void* data, long n) {
    formatBlock(data, n, line_, pending_, inString_, [this](const char* s, size_t k) {
        out_.write(s, static_cast<std::streamsize>(k));
    });
}

void HexFormatter::flush() {
    out_.write(line_, pending_);
    pending_ = 0;
}

}  // namespace tessmer
