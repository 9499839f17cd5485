// Base64 (RFC 1521 alphabet and padding) with the LDIF folding of long values, and its decoder,
// which checks every character of a group against a 256-entry table.
#include "setupkit/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kFoldAbove = 76;
constexpr signed char kInvalid = -1;
constexpr signed char kPad = -2;

// The value of each byte: 0-63 for the alphabet, kPad for '=', kInvalid for everything else.
struct DecodeTable {
    signed char value[256];
    constexpr DecodeTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = kInvalid;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        value[static_cast<unsigned char>('=')] = kPad;
    }
};
constexpr DecodeTable kDecode;

class FoldingWriter {
  public:
    FoldingWriter(char* out, int column) : out_(out), column_(column) {}
    void put(char c) {
        if (column_ >= 0) {
            if (column_ > kFoldAbove) {
                out_[written_++] = '\n';
                out_[written_++] = ' ';
                column_ = 1;
            }
            ++column_;
        }
        out_[written_++] = c;
    }
    int finish() {
        out_[written_] = '\0';
        return written_;
    }

  private:
    char* out_;
    int column_;
    int written_ = 0;
};

}  // namespace

extern "C" int base64_encode(const unsigned char* data, char* out, unsigned int len, int column) {
    FoldingWriter writer(out, column);
    for (unsigned int i = 0; i < len; i += 3) {
        const unsigned int left = len - i;
        const unsigned long group = (static_cast<unsigned long>(data[i]) << 16) |
                                    (left > 1 ? static_cast<unsigned long>(data[i + 1]) << 8 : 0) |
                                    (left > 2 ? data[i + 2] : 0);
        writer.put(kAlphabet[(group >> 18) & 63]);
        writer.put(kAlphabet[(group >> 12) & 63]);
        writer.put(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        writer.put(left > 2 ? kAlphabet[group & 63] : '=');
    }
    return writer.finish();
}

extern "C" int base64_decode(const char* text, unsigned char* out) {
    if (text == nullptr) return -1;
    int count = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        int value[4];
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) return -1;  // the text ends inside a group
            value[i] = kDecode.value[p[i]];
            if (value[i] == kInvalid) return -1;
        }
        // A '=' among the first two characters has no bits of its own; it counts as zero.
        const unsigned v0 = value[0] == kPad ? 0 : value[0];
        const unsigned v1 = value[1] == kPad ? 0 : value[1];
        out[count++] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        if (value[2] == kPad) return count;
        out[count++] = static_cast<unsigned char>(((v1 & 15) << 4) | (value[2] >> 2));
        if (value[3] == kPad) return count;
        out[count++] = static_cast<unsigned char>(((value[2] & 3) << 6) | value[3]);
        p += 4;
    }
    return count;
}
