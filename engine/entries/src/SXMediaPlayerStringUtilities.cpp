/*
 * Counts up the last number in a file name and decodes single UTF-8 characters. The two functions
 * share no state; the first reports refusal through its status, the second through a length of 0.
 */
#include "kavro/entries/SXMediaPlayerStringUtilities.h"

#include <cctype>

// ---------------------------------------------------------------------------
// Numbered file names

SXMediaPlayerError::Type SXMediaPlayerStringUtilities::GetNextFileInNumicalSequence(const std::string& path,
                                                                                    std::string* next) {
    // The result is built in full before it is stored, so *next may be the same string as path,
    // and a refused path leaves it untouched.
    if (!next)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    const size_t dot = path.rfind('.');
    const size_t separator = path.find_last_of("/\\");
    // The last digit at or before the dot (the dot itself is no digit).
    size_t end = dot == std::string::npos ? path.size() : dot;
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(path[end - 1])))
        --end;
    if (end == 0)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    // For "take2/clip.mov" the digit found is at index 4, before the separator at 5: a number in a
    // directory name is refused.
    if (separator != std::string::npos && end - 1 < separator)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    size_t begin = end - 1;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(path[begin - 1])))
        --begin;
    // Count up in the digit text itself, so that no run is too long.
    std::string digits = path.substr(begin, end - begin);
    // Trailing nines become zeros and the digit before them goes up, so 099 gives 100; with nines
    // alone the text grows, 999 to 1000.
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9')
        digits[--i] = '0';
    if (i == 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[i - 1];
    *next = path.substr(0, begin) + digits + path.substr(end);
    return SXMediaPlayerError::ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// UTF-8

uint16_t SXMediaPlayerStringUtilities::UTF8CharacterToUTF16Character(const char* bytes, unsigned int* length) {
    // A decoded NUL also returns 0, but with length 1; length 0 marks a failure.
    if (!bytes || !length) {
        if (length)
            *length = 0;
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char first = p[0];
    if (first < 0x80) {
        *length = 1;
        return first;
    }
    unsigned int follow = 0;
    uint32_t value = 0;
    if (first >= 0xC0 && first <= 0xDF) {
        follow = 1;
        value = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        follow = 2;
        value = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF7) {
        follow = 3;
        value = first & 0x07;
    } else {
        *length = 0;
        return 0;
    }
    for (unsigned int i = 1; i <= follow; ++i) {
        const unsigned char b = p[i];
        // A terminating NUL fails the range test, so a cut-off character is not read past its end.
        // The shift finds surrogates before the last byte is added: ED A0 gives 0x360, and 0x360
        // << 6 is 0xD800.
        if (b < 0x80 || b > 0xBF || ((value << 6) & ~0x7FFu) == 0xD800) {
            *length = 0;
            return 0;
        }
        value = value * 64 + (b & 0x3F);
        if (value >= 0x110000) {
            *length = 0;
            return 0;
        }
    }
    *length = follow + 1;
    return static_cast<uint16_t>(value & 0xFFFF);
}
