#include "kavro/tarnwell/vorten/Firmware.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::vorten {

const std::string FirmwareTraits<FIRMWARE_INTERNAL>::VERSION_LABEL = "Internal Version";
const std::string FirmwareTraits<FIRMWARE_INTERNAL>::DFU_SIGNATURE = "UFD";
const std::string FirmwareTraits<FIRMWARE_EXTERNAL>::VERSION_LABEL = "External Version";
const std::string FirmwareTraits<FIRMWARE_EXTERNAL>::DFU_MAGIC = "sf_rfd1u";

namespace {

constexpr uint64_t kMinimumDfuFile = 97;
constexpr size_t kSuffixLength = 16;
constexpr size_t kPrefixLength = 80;
constexpr size_t kPrefixLengthOffset = 10;
constexpr uint16_t kDfuProduct = 0xFF12;
constexpr uint16_t kDfuVendor = 0x0A12;
constexpr uint16_t kDfuVersion = 0x0100;
constexpr size_t kHeaderLength = 140;
constexpr size_t kHeaderChecksumOffset = 136;

const std::array<uint32_t, 256> CRC_TABLE = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}();

uint32_t UpdateCRC(uint32_t crc, const unsigned char* bytes, uint64_t length) {
    for (uint64_t i = 0; i < length; ++i) {
        crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

uint16_t Little16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Little32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Closes the file when it goes.
struct File {
    explicit File(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {}
    ~File() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads `length` bytes at `offset`. Returns whether all arrived.
    bool readAt(uint64_t offset, unsigned char* into, size_t length) {
        return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(into, 1, length, file) == length;
    }

    std::FILE* file;
};

// Returns the file's size, or false when it cannot be told.
bool SizeOf(File& f, uint64_t& size) {
    if (fseeko(f.file, 0, SEEK_END) != 0) {
        return false;
    }
    off_t at = ftello(f.file);
    if (at < 0) {
        return false;
    }
    size = static_cast<uint64_t>(at);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Returns the byte of two hexadecimal digits, or -1.
int HexByte(char high, char low) {
    int h = HexValue(high);
    int l = HexValue(low);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

}  // namespace

uint32_t FirmwareUtils::calculateCRC(const unsigned char* bytes, uint64_t length) {
    return UpdateCRC(0xFFFFFFFFu, bytes, length);
}

Status InternalFirmwareUtils::getFirmware(const std::string& path, const std::shared_ptr<Firmware>& firmware) {
    ScopeTrace trace("vorten::InternalFirmwareUtils::getFirmware");
    const std::string unreadable = "vorten::InternalFirmwareUtils::getFirmware : Unable to read file";
    File f(path);
    uint64_t size = 0;
    if (f.file == nullptr || !SizeOf(f, size)) {
        LOG(LOG_WARNING, unreadable);
        return FILE_UNREADABLE;
    }
    if (size < kMinimumDfuFile) {
        return INVALID_FIRMWARE;
    }
    unsigned char suffix[kSuffixLength];
    if (!f.readAt(size - kSuffixLength, suffix, kSuffixLength)) {
        LOG(LOG_WARNING, "vorten::InternalFirmwareUtils::getFirmware : Unable to read suffix");
        return FILE_UNREADABLE;
    }
    if (Little16(suffix + 2) != kDfuProduct || Little16(suffix + 4) != kDfuVendor ||
        Little16(suffix + 6) != kDfuVersion ||
        std::memcmp(suffix + 8, FirmwareTraits<FIRMWARE_INTERNAL>::DFU_SIGNATURE.data(), 3) != 0) {
        return INVALID_FIRMWARE;
    }
    const uint32_t expected = Little32(suffix + 12);
    // The CRC covers everything but the CRC itself; read in pieces.
    uint32_t crc = 0xFFFFFFFFu;
    {
        std::vector<unsigned char> piece(64 * 1024);
        uint64_t left = size - 4;
        if (fseeko(f.file, 0, SEEK_SET) != 0) {
            LOG(LOG_WARNING, unreadable);
            return FILE_UNREADABLE;
        }
        while (left > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
            if (std::fread(piece.data(), 1, want, f.file) != want) {
                LOG(LOG_WARNING, unreadable);
                return FILE_UNREADABLE;
            }
            crc = UpdateCRC(crc, piece.data(), want);
            left -= want;
        }
    }
    if (crc != expected) {
        LOG(LOG_WARNING, "vorten::InternalFirmwareUtils::getFirmware : checksum mismatch: Expected: " +
                             std::to_string(expected) + ", Actual: " + std::to_string(crc));
        return INVALID_FIRMWARE;
    }
    unsigned char prefix[kPrefixLength];
    if (!f.readAt(0, prefix, kPrefixLength)) {
        LOG(LOG_WARNING, "vorten::InternalFirmwareUtils::getFirmware : Unable to read prefix");
        return FILE_UNREADABLE;
    }
    const uint32_t length = Little32(prefix + kPrefixLengthOffset);
    if (size < length) {
        LOG(LOG_WARNING,
            "vorten::InternalFirmwareUtils::getFirmware : File too small (for length specified in prefix)");
        return INVALID_FIRMWARE;
    }
    firmware->data.assign(length, 0);
    if (length > 0 && !f.readAt(0, firmware->data.data(), length)) {
        LOG(LOG_WARNING, "vorten::InternalFirmwareUtils::getFirmware : Unable to read file Data");
        return FILE_UNREADABLE;
    }
    firmware->type = FIRMWARE_INTERNAL;
    firmware->details.clear();
    firmware->details[FirmwareTraits<FIRMWARE_INTERNAL>::VERSION_LABEL] = "";
    firmware->crc = crc;
    return SUCCESS;
}

Status FirmwareUtils::getBinary(const std::string& path, const std::shared_ptr<std::vector<unsigned char>>& bytes) {
    ScopeTrace trace("vorten::FirmwareUtils::getBinary");
    const std::string unreadable = "vorten::FirmwareUtils::getBinary : Unable to read file";
    uint64_t size = 0;
    {
        File f(path);
        if (f.file == nullptr || !SizeOf(f, size)) {
            LOG(LOG_WARNING, unreadable);
            return FILE_UNREADABLE;
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LOG(LOG_WARNING, unreadable);
        return FILE_UNREADABLE;
    }
    uint64_t counted = 0;
    std::string line;
    while (std::getline(in, line)) {
        unsigned long address = 0;
        char c[4] = {};
        if (std::sscanf(line.c_str(), "@%lX %c%c%c%c\n", &address, &c[0], &c[1], &c[2], &c[3]) != 5) {
            bytes->clear();
            return INVALID_FIRMWARE;
        }
        int first = HexByte(c[0], c[1]);
        int second = HexByte(c[2], c[3]);
        if (first < 0 || second < 0) {
            bytes->clear();
            return INVALID_FIRMWARE;
        }
        bytes->push_back(static_cast<unsigned char>(first));
        bytes->push_back(static_cast<unsigned char>(second));
        counted += line.size() + 1;
    }
    if (counted != size) {
        LOG(LOG_WARNING, unreadable);
        bytes->clear();
        return FILE_UNREADABLE;
    }
    return SUCCESS;
}

Status ExternalFirmwareUtils::getFirmware(const std::string& path, const std::shared_ptr<Firmware>& firmware) {
    ScopeTrace trace("vorten::ExternalFirmwareUtils::getFirmware");
    auto image = std::make_shared<std::vector<unsigned char>>();
    Status status = FirmwareUtils::getBinary(path, image);
    if (status != SUCCESS) {
        return status;
    }
    const std::string& magic = FirmwareTraits<FIRMWARE_EXTERNAL>::DFU_MAGIC;
    if (image->size() <= kHeaderLength || std::memcmp(image->data(), magic.data(), magic.size()) != 0) {
        return INVALID_FIRMWARE;
    }
    firmware->data.assign(image->begin() + kHeaderLength, image->end());
    firmware->type = FIRMWARE_EXTERNAL;
    firmware->crc = Little32(image->data() + kHeaderChecksumOffset);
    firmware->details.clear();
    firmware->details[FirmwareTraits<FIRMWARE_EXTERNAL>::VERSION_LABEL] = "";
    return SUCCESS;
}

Status FirmwareUtils::getFirmware(const std::string& path, const std::shared_ptr<Firmware>& firmware) {
    ScopeTrace trace("vorten::FirmwareUtils::getFirmware");
    Status status = InternalFirmwareUtils::getFirmware(path, firmware);
    if (status != INVALID_FIRMWARE) {
        return status;
    }
    return ExternalFirmwareUtils::getFirmware(path, firmware);
}

}  // namespace kavro::tarnwell::vorten
