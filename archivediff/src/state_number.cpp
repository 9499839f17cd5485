// Encoding and decoding of state-list number fields.
#include "state_number.h"

std::string encodeNumber(uint32_t value) {
    std::string field(kNumberFieldSize, '@');
    for (size_t i = 0; i < kNumberFieldSize; ++i) {
        // Digit i comes from bits 4i to 4i+3: 0x1F gives 'O' for 0xF, 'A' for 1, then six '@'.
        field[i] = static_cast<char>(0x40 + ((value >> (4 * i)) & 0xF));
    }
    return field;
}

std::optional<uint32_t> decodeNumber(std::string_view field) {
    if (field.size() < kNumberFieldSize) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < kNumberFieldSize; ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c < 0x40 || c > 0x4F) return std::nullopt;
        // Unsigned before the shift: the eighth digit moves up 28 bits, which could overflow a
        // signed int.
        value |= static_cast<uint32_t>(c & 0xF) << (4 * i);
    }
    return value;
}
