// The number field of state lists: a 32-bit value as exactly 8 characters, the low four bits
// first, each character 0x40 plus one four-bit digit ("MNAD@@@@" is 0x41ED).
#ifndef MURVANE_STATE_NUMBER_H
#define MURVANE_STATE_NUMBER_H

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

constexpr size_t kNumberFieldSize = 8;

std::string encodeNumber(uint32_t value);

// The value of a field; nothing when the field has fewer than 8 characters or one of its first 8
// lies outside 0x40-0x4F. Characters after the eighth are not part of the number.
std::optional<uint32_t> decodeNumber(std::string_view field);

#endif
