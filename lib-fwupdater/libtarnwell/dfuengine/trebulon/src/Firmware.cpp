/*
 * Loads a firmware file, checks it and prepares the header that announces it to the device.
 * getFirmware drives the work: it reads a 64-byte block, picks a FirmwareImpl from the type word,
 * reads the bytes to send, compares their CRC-32, and then fills in the version and device header.
 * FirmwareTraits holds the strings and header layout that differ between the types, while
 * FirmwareImpl maps each type to its request and reply messages. Multi-byte numbers are
 * little-endian both in the file and in the header sent.
 */
#include "kavro/tarnwell/trebulon/Firmware.h"

#include <array>
#include <cstdio>

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell::trebulon {

namespace {

using Message = TrebulonUtils::Message;

constexpr long kFileHeaderSize = 64;
// The type constants are compared with the whole 32-bit word at offset 7, so an application file
// must hold the bytes 8C 00 00 00 there.
constexpr uint32_t kTypeApplication = 0x8C;
constexpr uint32_t kTypeBootloader = 0x97;
constexpr uint32_t kTypeTesmar = 0x8A;

// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
// not fit a signed int. Going byte by byte also permits odd offsets such as 7 on any host.
uint32_t Read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void Write32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Closes the file on every return.
struct File {
    std::FILE* f;
    ~File() {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The header of types 0 and 1: 0x03, count, crc, then `tail`.
void ThirteenByteHeader(uint64_t count, uint32_t crc, uint32_t tail, std::unique_ptr<unsigned char[]>& header,
                        uint32_t& length) {
    // `count` keeps just its low 32 bits here, so getFirmware turns away larger images beforehand.
    // A count of 0x12345 becomes 45 23 01 00, and the application's tail of 0x9000 becomes 00 90
    // 00 00.
    length = 13;
    header = std::make_unique<unsigned char[]>(length);
    header[0] = TrebulonUtils::TREBULON_FWUPDATE_HEADER;
    Write32(&header[1], static_cast<uint32_t>(count));
    Write32(&header[5], crc);
    Write32(&header[9], tail);
}

}  // namespace

template <>
const std::string FirmwareTraits<FIRMWARE_APPLICATION>::VERSION_PREFIX = "TRS";
template <>
const std::string FirmwareTraits<FIRMWARE_APPLICATION>::VERSION_LABEL = "DravoGrip Version";
template <>
const std::string FirmwareTraits<FIRMWARE_BOOTLOADER>::VERSION_PREFIX = "TRB";
template <>
const std::string FirmwareTraits<FIRMWARE_BOOTLOADER>::VERSION_LABEL = "DravoGrip Bootloader Version";
template <>
const std::string FirmwareTraits<FIRMWARE_TESMAR>::VERSION_PREFIX = "TSM";
template <>
const std::string FirmwareTraits<FIRMWARE_TESMAR>::VERSION_LABEL = "Gimbal Version";

template <>
void FirmwareTraits<FIRMWARE_APPLICATION>::getHeader(uint64_t count, uint32_t crc,
                                                     std::unique_ptr<unsigned char[]>& header, uint32_t& length) {
    ThirteenByteHeader(count, crc, 0x00009000, header, length);
}

template <>
void FirmwareTraits<FIRMWARE_BOOTLOADER>::getHeader(uint64_t count, uint32_t crc,
                                                    std::unique_ptr<unsigned char[]>& header, uint32_t& length) {
    ThirteenByteHeader(count, crc, 0, header, length);
}

template <>
void FirmwareTraits<FIRMWARE_TESMAR>::getHeader(uint64_t count, uint32_t /*crc*/,
                                                std::unique_ptr<unsigned char[]>& header, uint32_t& length) {
    // This shorter header carries no checksum: one message byte, the count and a fixed word of 4
    // make 1 + 4 + 4 = 9 bytes.
    length = 9;
    header = std::make_unique<unsigned char[]>(length);
    header[0] = TrebulonUtils::TESMAR_FWUPDATE_HEADER;
    Write32(&header[1], static_cast<uint32_t>(count));
    Write32(&header[5], 4);
}

template <FirmwareType T>
Message FirmwareImpl<T>::startRequest() const {
    return T == FIRMWARE_APPLICATION  ? TrebulonUtils::TREBULON_FWUPDATE_START
           : T == FIRMWARE_BOOTLOADER ? TrebulonUtils::TREBULON_BOOTLOADER_UPDATE_START
                                      : TrebulonUtils::TESMAR_FWUPDATE_START;
}

template <FirmwareType T>
Message FirmwareImpl<T>::expectedStartResponse() const {
    // The bootloader has its own start request but shares the application's start, header and
    // final replies, so those replies cannot tell the two apart.
    return T == FIRMWARE_TESMAR ? TrebulonUtils::TESMAR_FWUPDATE_START_ACK : TrebulonUtils::TREBULON_FWUPDATE_START_ACK;
}

template <FirmwareType T>
Message FirmwareImpl<T>::expectedHeaderResponse() const {
    return T == FIRMWARE_TESMAR ? TrebulonUtils::TESMAR_FWUPDATE_HEADER_ACK
                                : TrebulonUtils::TREBULON_FWUPDATE_HEADER_ACK;
}

template <FirmwareType T>
Message FirmwareImpl<T>::expectedFinalResponse() const {
    return T == FIRMWARE_TESMAR ? TrebulonUtils::TESMAR_FWUPDATE_COMPLETE : TrebulonUtils::TREBULON_FWUPDATE_COMPLETE;
}

template <FirmwareType T>
Message FirmwareImpl<T>::versionRequest() const {
    return T == FIRMWARE_APPLICATION  ? TrebulonUtils::TREBULON_APP_VERSION
           : T == FIRMWARE_BOOTLOADER ? TrebulonUtils::TREBULON_BOOTLOADER_VERSION
                                      : TrebulonUtils::TESMAR_VERSION;
}

template <FirmwareType T>
Message FirmwareImpl<T>::expectedVersionResponse() const {
    return T == FIRMWARE_APPLICATION  ? TrebulonUtils::TREBULON_APP_VERSION_ACK
           : T == FIRMWARE_BOOTLOADER ? TrebulonUtils::TREBULON_BOOTLOADER_VERSION_ACK
                                      : TrebulonUtils::TESMAR_VERSION_ACK;
}

// The member templates are defined in this source file, so other translation units can link to
// them only through these instantiations. A new firmware type needs its own line here.
template class FirmwareImpl<FIRMWARE_APPLICATION>;
template class FirmwareImpl<FIRMWARE_BOOTLOADER>;
template class FirmwareImpl<FIRMWARE_TESMAR>;

// The inversions at start and end make this the common CRC-32: the ASCII digits 123456789 give
// 0xCBF43926, and a count of 0 gives 0 without touching `data`.
uint32_t Firmware::calculateCRC(const unsigned char* data, uint64_t count) {
    const auto& table = CrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint64_t i = 0; i < count; ++i) {
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Appends the four bytes in decimal, highest first and padded to two digits: 0x010A00FF with
// prefix TRS gives TRS.01.10.00.255. The longest part, such as .255, takes five bytes with its
// terminator.
std::string Firmware::getVersion(uint32_t version, const std::shared_ptr<Firmware>& firmware) {
    std::string text = firmware->versionPrefix();
    for (int shift = 24; shift >= 0; shift -= 8) {
        char part[8];
        std::snprintf(part, sizeof part, ".%02u", (version >> shift) & 0xFFu);
        text += part;
    }
    return text;
}

Status Firmware::getFirmware(const std::string& path, std::shared_ptr<Firmware>& firmware) {
    const char* const where = "trebulon::Firmware::getFirmware : ";
    // The output stays null on every failure, since it is assigned only after the last check.
    firmware.reset();
    File file{std::fopen(path.c_str(), "rb")};
    if (file.f == nullptr || ::fseeko(file.f, 0, SEEK_END) != 0) {
        return FILE_UNREADABLE;
    }
    const off_t size = ::ftello(file.f);
    if (size < 0) {
        return FILE_UNREADABLE;
    }
    // A file of exactly 64 bytes is refused too. Passing this test means the block read below is
    // complete and `count - 4` further down cannot wrap.
    if (size <= kFileHeaderSize) {
        LOG(LOG_WARNING, std::string(where) + "File too small");
        return INVALID_FIRMWARE;
    }
    // Fields used from this block: checksum at bytes 0 to 3, header length at 5 and 6, type at 7
    // to 10, version at 11 to 14.
    unsigned char header[kFileHeaderSize];
    if (::fseeko(file.f, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file.f) != sizeof header) {
        return FILE_UNREADABLE;
    }
    std::shared_ptr<Firmware> image;
    switch (Read32(&header[7])) {
        case kTypeApplication:
            image = std::make_shared<FirmwareImpl<FIRMWARE_APPLICATION>>();
            break;
        case kTypeBootloader:
            image = std::make_shared<FirmwareImpl<FIRMWARE_BOOTLOADER>>();
            break;
        case kTypeTesmar:
            image = std::make_shared<FirmwareImpl<FIRMWARE_TESMAR>>();
            break;
        default:
            LOG(LOG_WARNING, std::string(where) + "Firmware type could not be determined");
            return INVALID_FIRMWARE;
    }
    const uint64_t headerLength = static_cast<uint64_t>(header[5]) | (static_cast<uint64_t>(header[6]) << 8);
    if (headerLength >= static_cast<uint64_t>(size)) {
        LOG(LOG_WARNING, std::string(where) + "File too small");
        return INVALID_FIRMWARE;
    }
    uint64_t count = static_cast<uint64_t>(size);
    off_t start = 0;
    // With a 1000-byte file and a header length of 64, removal leaves 936 bytes starting at offset
    // 64. The length test above keeps the result at one byte or more.
    if (image->removeHeader()) {
        count -= headerLength;
        start = static_cast<off_t>(headerLength);
    }
    // The device header announces the count in 32 bits.
    if (count > 0xFFFFFFFFull) {
        LOG(LOG_WARNING, std::string(where) + "File too large");
        return INVALID_FIRMWARE;
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(count);
    } catch (const std::bad_alloc&) {
        return FILE_UNREADABLE;
    }
    if (::fseeko(file.f, start, SEEK_SET) != 0 || std::fread(bytes.data(), 1, count, file.f) != count) {
        return FILE_UNREADABLE;
    }
    const uint32_t stored = Read32(&header[0]);
    // The checksum's range depends on what is kept. Without the file header it covers all of
    // `bytes`; with the header still in place it skips the first four bytes, which hold the stored
    // checksum itself.
    const uint32_t computed =
        image->removeHeader() ? calculateCRC(bytes.data(), count) : calculateCRC(bytes.data() + 4, count - 4);
    if (stored != computed) {
        LOG(LOG_WARNING, std::string(where) + "checksum mismatch: Expected: " + std::to_string(stored) +
                             ", Actual: " + std::to_string(computed));
        return INVALID_FIRMWARE;
    }
    image->version_ = getVersion(Read32(&header[11]), image);
    image->getHeader(count, computed, image->header_, image->headerLength_);
    image->image_ = std::move(bytes);
    image->imageByteCount_ = count;
    firmware = std::move(image);
    return SUCCESS;
}

}  // namespace kavro::tarnwell::trebulon
