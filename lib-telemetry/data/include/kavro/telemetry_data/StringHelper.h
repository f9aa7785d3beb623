// Text helpers for column names, CSV fields, file lines and XML text.
//
// All operations take 8-bit text and return new values. No state is written
// after program start, so every operation may run on any thread.
#pragma once

#include <locale>
#include <string>
#include <vector>

namespace Kinetra {

// The locale whose case mapping ToUpper and ToLower use: a copy of the
// global locale made at program start.
extern const std::locale s_loc;

// Returns: true when the byte's high bit is set (0x80 to 0xFF).
bool invalidChar(char c);

class StringHelper {
public:
    // Returns: the pieces of text between separator characters; adjacent
    // separators give empty pieces, an empty text gives one empty piece.
    static std::vector<std::string> Split(const std::string& text, const std::vector<char>& separators);
    // Returns: the text without white space at both ends.
    static std::string Trim(const std::string& text);
    // Returns: whether both texts are equal after upper-casing each byte.
    static bool IgnoreCaseEquals(const std::string& a, const std::string& b);
    // Returns: whether text begins with prefix, ignoring case; true for "".
    static bool IgnoreCaseStartsWith(const std::string& text, const std::string& prefix);
    // Returns: whether text begins with prefix, byte for byte; true for "".
    static bool StartsWith(const std::string& text, const std::string& prefix);
    // Returns: whether text ends with suffix, byte for byte; true for "".
    static bool EndsWith(const std::string& text, const std::string& suffix);
    // Returns: true only for the empty text (white space alone is not).
    static bool IsNullOrWhiteSpace(const std::string& text);
    // Returns: the text with every `from` replaced by `to`.
    static std::string Replace(const std::string& text, char from, char to);
    // Returns: the text with each byte upper- or lower-cased through s_loc.
    static std::string ToUpper(const std::string& text);
    static std::string ToLower(const std::string& text);
    // Returns: the text without the bytes 0x80 to 0xFF.
    static std::string RemoveNonPrintableChars(const std::string& text);
};

}  // namespace Kinetra
