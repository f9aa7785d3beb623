// Text helpers of the model that need no font: decoding one UTF-8
// character and naming the next file of a numbered sequence.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerStringUtilities {
public:
    // Decodes the character at `bytes` and writes its byte length (0 for an
    // invalid sequence or a null pointer, with the character 0). Characters
    // above 0xFFFF keep their low 16 bits.
    static uint16_t UTF8CharacterToUTF16Character(const char* bytes, unsigned int* length);
    // The path of the next file of a numbered sequence: the last run of
    // digits at or before the extension's dot (anywhere without a dot),
    // which must lie in the file name, counted up by one in its own text
    // (same width with leading zeros, one digit wider after all nines).
    // Returns: 0 and `next`; 2 for a null output or no number in the name.
    static SXMediaPlayerError::Type GetNextFileInNumicalSequence(const std::string& path, std::string* next);
};
