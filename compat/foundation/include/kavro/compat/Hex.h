// Hexadecimal text of bytes, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavro::compat {

// Two lower-case digits a byte.
std::string ToHex(const uint8_t* bytes, size_t length);
inline std::string ToHex(const std::vector<uint8_t>& bytes) {
    return ToHex(bytes.data(), bytes.size());
}
// The value of one digit of either case, or -1.
int HexDigitValue(char c);
// Reads pairs of digits into `out`; false on an odd length or a character
// that is not a digit.
bool FromHex(const char* text, size_t length, std::vector<uint8_t>& out);

}  // namespace kavro::compat
