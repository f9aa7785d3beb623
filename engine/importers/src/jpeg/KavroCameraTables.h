// The maker's camera tables: firmware-version prefixes (the start of the
// EXIF Software text) to camera generation, device type and model name, and
// the EXIF Model texts of the cameras to their model names.
//
// Constant data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct KavroFirmwareEntry {
    const char* prefix;
    int32_t series;
    int32_t product;
    int32_t model;
    int32_t deviceType;
    const char* modelName;
};

struct KavroModelEntry {
    const char* model;  // the EXIF Model text
    const char* name;
    const char* shortName;
};

// The firmware prefix from which cameras keep their screennail behind a
// Multi-Picture Format segment; versions comparing at or above it as text.
extern const char kKavroFourthGenerationFirmwarePrefix[];

// The entry with the longest prefix of the version, or null.
const KavroFirmwareEntry* FindKavroFirmware(const std::string& version);
// The entry whose Model text equals the text without regard to case (same
// length), or null.
const KavroModelEntry* FindKavroModel(const char* text, size_t length);
