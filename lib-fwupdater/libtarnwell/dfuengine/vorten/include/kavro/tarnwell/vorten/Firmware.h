// Vorten firmware images: the internal firmware as a USB DFU 1.1 file (an
// 80-byte prefix whose little-endian length at offset 10 says how many bytes
// from the start are sent, and a 16-byte suffix naming product 0xFF12, vendor
// 0x0A12, DFU 1.00, "UFD" and the file's CRC), and the external firmware as
// a text file of "@address word" lines whose bytes begin with a 140-byte
// header (magic "sf_rfd1u", checksum at 136).
//
// Ownership: a loaded image is shared between the engine, the operation and
// its requests. Threading: the readers are stateless and run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/tarnwell/DeviceManager.h"

namespace kavro::tarnwell::vorten {

enum FirmwareType : int32_t { FIRMWARE_INTERNAL = 0, FIRMWARE_EXTERNAL = 1 };

template <FirmwareType T>
struct FirmwareTraits;
template <>
struct FirmwareTraits<FIRMWARE_INTERNAL> {
    static const std::string VERSION_LABEL;  // "Internal Version"
    static const std::string DFU_SIGNATURE;  // "UFD"
};
template <>
struct FirmwareTraits<FIRMWARE_EXTERNAL> {
    static const std::string VERSION_LABEL;  // "External Version"
    static const std::string DFU_MAGIC;      // "sf_rfd1u"
};

struct Firmware {
    std::vector<unsigned char> data;  // the bytes written to the device
    FirmwareType type = FIRMWARE_INTERNAL;
    DeviceDetails details;  // one entry: the type's version label, empty value
    // Internal: the CRC of the file but its last four bytes; external: the
    // checksum of the image header.
    uint32_t crc = 0;
};

struct FirmwareUtils {
    // Tries the internal reader; on 6 returns the external reader's result.
    // Returns 0, 5 (unreadable) or 6 (invalid).
    static Status getFirmware(const std::string& path, const std::shared_ptr<Firmware>& firmware);
    // CRC-32 (reflected 0xEDB88320, initial 0xFFFFFFFF) without the final
    // inversion, the dwCRC of DFU 1.1. Returns 0xFFFFFFFF for no bytes.
    static uint32_t calculateCRC(const unsigned char* bytes, uint64_t length);
    // Appends the byte image of an external firmware text file to `bytes`.
    // Returns 0; 6 (vector emptied) for a line that does not scan; 5 when the
    // file cannot be read or the lines do not account for every byte of it
    // (a last line without line feed), the vector emptied.
    static Status getBinary(const std::string& path, const std::shared_ptr<std::vector<unsigned char>>& bytes);
};

struct InternalFirmwareUtils {
    // Returns 0 (firmware filled), 5 (unreadable) or 6 (not a valid DFU file).
    static Status getFirmware(const std::string& path, const std::shared_ptr<Firmware>& firmware);
};

struct ExternalFirmwareUtils {
    // Returns 0 (firmware filled), getBinary's failure, or 6 (an image of 140
    // bytes or fewer, or without the magic).
    static Status getFirmware(const std::string& path, const std::shared_ptr<Firmware>& firmware);
};

}  // namespace kavro::tarnwell::vorten
