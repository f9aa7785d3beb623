/*
 * Answers which camera took a picture from two constant tables, one searched by the start of the
 * firmware version and the other by the whole model text. Both look-ups scan linearly and return a
 * pointer into static storage, which the caller must not free.
 */
#include "KavroCameraTables.h"

#include <strings.h>

#include <cstring>

namespace {

// Series 1 is the ZEPH line by generation (product) and variant (model);
// series 2 the spherical line.
const KavroFirmwareEntry kFirmware[] = {
    {"ZP1.", 1, 1, 1, 1, "ZEPH 1"},        {"ZP2.", 1, 2, 1, 2, "ZEPH 2"},
    {"ZP3.01", 1, 3, 1, 3, "ZEPH 3 Lite"}, {"ZP3.02", 1, 3, 2, 4, "ZEPH 3"},
    {"ZP3.03", 1, 3, 3, 5, "ZEPH 3 Pro"},  {"ZP3.09", 1, 3, 9, 6, "ZEPH 3 Mini"},
    {"ZP3.10", 1, 3, 10, 7, "ZEPH 3+"},    {"ZP3.11", 1, 3, 11, 8, "ZEPH 3+ Pro"},
    {"ZP4.01", 1, 4, 1, 9, "ZEPH 4"},      {"ZP4.02", 1, 4, 2, 10, "ZEPH 4 Pro"},
    {"ZP5.01", 1, 5, 1, 11, "ZEPH 5"},     {"ZS1.01", 2, 1, 1, 20, "ZEPH Sphere"},
};

const KavroModelEntry kModels[] = {
    {"ZEPH1", "ZEPH 1", "Z1"},
    {"ZEPH2", "ZEPH 2", "Z2"},
    {"ZEPH3 Lite", "ZEPH 3 Lite", "Z3L"},
    {"ZEPH3", "ZEPH 3", "Z3"},
    {"ZEPH3 Pro", "ZEPH 3 Pro", "Z3P"},
    {"ZEPH3 Mini", "ZEPH 3 Mini", "Z3M"},
    {"ZEPH3+", "ZEPH 3+", "Z3+"},
    {"ZEPH3+ Pro", "ZEPH 3+ Pro", "Z3+P"},
    {"ZEPH4", "ZEPH 4", "Z4"},
    {"ZEPH4 Pro", "ZEPH 4 Pro", "Z4P"},
    {"ZEPH5", "ZEPH 5", "Z5"},
    {"ZEPH Sphere", "ZEPH Sphere", "ZS"},
};

}  // namespace

const char kKavroFourthGenerationFirmwarePrefix[] = "ZP4";

const KavroFirmwareEntry* FindKavroFirmware(const std::string& version) {
    const KavroFirmwareEntry* best = nullptr;
    size_t bestLength = 0;
    for (const KavroFirmwareEntry& entry : kFirmware) {
        const size_t length = std::strlen(entry.prefix);
        // Keeping the longest match makes the order of the table irrelevant. A version shorter
        // than the prefix does not match.
        if (length > bestLength && version.compare(0, length, entry.prefix) == 0) {
            best = &entry;
            bestLength = length;
        }
    }
    return best;
}

const KavroModelEntry* FindKavroModel(const char* text, size_t length) {
    for (const KavroModelEntry& entry : kModels) {
        // The length test keeps "ZEPH3" from matching "ZEPH3 Lite", which comes earlier and shares
        // its first five letters. It also means the text needs no terminator.
        if (std::strlen(entry.model) == length && strncasecmp(entry.model, text, length) == 0)
            return &entry;
    }
    return nullptr;
}
