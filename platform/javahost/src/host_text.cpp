// Reading the server's bytes as Java text: strict UTF-8 first, ISO-8859-1 when that fails, so that
// no byte sequence is ever refused or handed to the JVM unchecked.
#include "host_text.h"

namespace vqjava {

namespace {

// Length of the UTF-8 sequence starting at bytes[i] and its scalar value, or 0 when the sequence
// there is not valid.
size_t decodeOne(const unsigned char* bytes, size_t length, size_t i, uint32_t& value) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    size_t need;
    uint32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        min = 0x80;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        min = 0x800;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        min = 0x10000;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (length - i - 1 < need) return 0;
    for (size_t k = 1; k <= need; ++k) {
        const unsigned char c = bytes[i + k];
        if ((c & 0xC0) != 0x80) return 0;
        value = (value << 6) | (c & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return need + 1;
}

}  // namespace

bool isValidUtf8(const unsigned char* bytes, size_t length) {
    for (size_t i = 0; i < length;) {
        uint32_t value;
        size_t n = decodeOne(bytes, length, i, value);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::vector<uint16_t> hostTextToUtf16(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::vector<uint16_t> units;
    units.reserve(length);
    if (!isValidUtf8(bytes, length)) {
        for (size_t i = 0; i < length; ++i) units.push_back(bytes[i]);
        return units;
    }
    for (size_t i = 0; i < length;) {
        uint32_t value = 0;
        i += decodeOne(bytes, length, i, value);
        if (value >= 0x10000) {
            value -= 0x10000;
            units.push_back(uint16_t(0xD800 + (value >> 10)));
            units.push_back(uint16_t(0xDC00 + (value & 0x3FF)));
        } else {
            units.push_back(uint16_t(value));
        }
    }
    return units;
}

}  // namespace vqjava
