// The server's bytes as Java text and back: strict UTF-8 first, ISO-8859-1 when that fails, so that
// no byte sequence is ever refused or handed to the JVM unchecked; Java text always as UTF-8. The
// server's own U+0000 (C0 80) is read apart from UTF-8, only in the server's own texts.
#include "host_text.h"

namespace vqjava {

namespace {

// Length of the UTF-8 sequence starting at bytes[i] and its scalar value, or 0 when the sequence
// there is not valid: every overlong form is refused, C0 80 among them.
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

// decodeOne, with the server's U+0000 (C0 80) where the text is the server's own.
size_t decodeText(const unsigned char* bytes, size_t length, size_t i, TextOrigin origin,
                  uint32_t& value) {
    if (origin == TextOrigin::kServer && bytes[i] == 0xC0 && length - i > 1 &&
        bytes[i + 1] == 0x80) {
        value = 0;
        return 2;
    }
    return decodeOne(bytes, length, i, value);
}

}  // namespace

bool isValidUtf8(const unsigned char* bytes, size_t length, TextOrigin origin) {
    for (size_t i = 0; i < length;) {
        uint32_t value;
        size_t n = decodeText(bytes, length, i, origin, value);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::vector<uint16_t> hostTextToUtf16(const char* text, size_t length, TextOrigin origin) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::vector<uint16_t> units;
    units.reserve(length);
    if (!isValidUtf8(bytes, length, origin)) {
        for (size_t i = 0; i < length; ++i) units.push_back(bytes[i]);
        return units;
    }
    for (size_t i = 0; i < length;) {
        uint32_t value = 0;
        i += decodeText(bytes, length, i, origin, value);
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

size_t utf16ToHostText(const uint16_t* units, size_t count, char* out) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool paired =
                c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
            c = paired ? 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00) : 0xFFFD;
        }
        if (c == 0) {
            o[n++] = 0xC0;
            o[n++] = 0x80;
        } else if (c < 0x80) {
            o[n++] = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            o[n++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            o[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            o[n++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            o[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            o[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            o[n++] = static_cast<unsigned char>(0xF0 | (c >> 18));
            o[n++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            o[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            o[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    o[n] = 0;
    return n;
}

}  // namespace vqjava
