// Trebulon firmware images: the file check that accepts or refuses an image
// file, and the loaded image with the protocol values of its type
// (application, bootloader or Tesmar firmware). Also the protocol's message
// bytes and the device modes.
//
// File layout (little-endian): CRC-32 at 0, header length H at 5 (2 bytes),
// type code at 7 (4 bytes: 0x8C, 0x97 or 0x8A), version at 11 (4 bytes); the
// image bytes from H on (types 0 and 1) or the whole file (type 2).
//
// Ownership: an image owns its bytes and device header and is handed around as
// a shared pointer. Threading: getFirmware runs on the caller's thread; a
// loaded image is read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/tarnwell/DeviceManager.h"

namespace kavro::tarnwell::trebulon {

struct TrebulonUtils {
    // The protocol's bytes, each one byte on the wire.
    enum Message : unsigned char {
        TREBULON_FWUPDATE_START = 0x01,
        TREBULON_FWUPDATE_START_ACK = 0x02,
        TREBULON_FWUPDATE_HEADER = 0x03,
        TREBULON_FWUPDATE_HEADER_ACK = 0x04,
        TREBULON_FWUPDATE_CHUNK_ACK = 0x06,
        TREBULON_FWUPDATE_COMPLETE = 0x07,
        TREBULON_BOOTLOADER_UPDATE_START = 0x0C,
        TESMAR_FWUPDATE_START = 0x0D,
        TESMAR_FWUPDATE_START_ACK = 0x0E,
        TESMAR_FWUPDATE_HEADER = 0x0F,
        TESMAR_FWUPDATE_HEADER_ACK = 0x10,
        TESMAR_FWUPDATE_COMPLETE = 0x12,
        TREBULON_APP_VERSION = 0x14,
        TREBULON_APP_VERSION_ACK = 0x15,
        TREBULON_BOOTLOADER_VERSION = 0x16,
        TREBULON_BOOTLOADER_VERSION_ACK = 0x17,
        TREBULON_SERIAL = 0x18,
        TREBULON_SERIAL_ACK = 0x19,
        TESMAR_VERSION = 0x1A,
        TESMAR_VERSION_ACK = 0x1B,
        TESMAR_SERIAL = 0x1C,
        TESMAR_SERIAL_ACK = 0x1D,
        TREBULON_MODE = 0x1E,
        TREBULON_MODE_APPLICATION_ANSWER = 0x1F,
        TREBULON_MODE_BOOTLOADER_ANSWER = 0x20,
    };
};

enum TrebulonMode { TREBULON_MODE_APPLICATION = 0, TREBULON_MODE_BOOTLOADER = 1, TREBULON_MODE_UNKNOWN = 2 };

enum FirmwareType { FIRMWARE_APPLICATION = 0, FIRMWARE_BOOTLOADER = 1, FIRMWARE_TESMAR = 2 };

class Firmware {
public:
    virtual ~Firmware() = default;

    virtual TrebulonUtils::Message startRequest() const = 0;
    virtual TrebulonUtils::Message expectedStartResponse() const = 0;
    virtual TrebulonUtils::Message expectedHeaderResponse() const = 0;
    virtual TrebulonUtils::Message expectedFinalResponse() const = 0;
    // Seconds to wait for the final answer after the last chunk.
    virtual uint32_t finalResponseWaitDuration() const = 0;
    // Seconds to wait before asking the version after the download.
    virtual uint32_t startupDelayPostDownload() const = 0;
    virtual TrebulonUtils::Message versionRequest() const = 0;
    virtual TrebulonUtils::Message expectedVersionResponse() const = 0;
    // Whether the device restarts after the download.
    virtual bool resetExpectedPostDownload() const = 0;
    // The mode the device must run for the transfer.
    virtual TrebulonMode requiredMode() const = 0;
    // Whether the file header is left out of the image bytes.
    virtual bool removeHeader() const = 0;
    virtual std::string versionPrefix() const = 0;
    // The details key of the image's version.
    virtual std::string versionLabel() const = 0;
    // Builds the device header for `count` image bytes with `crc`.
    virtual void getHeader(uint64_t count, uint32_t crc, std::unique_ptr<unsigned char[]>& header,
                           uint32_t& length) const = 0;

    // Reads and checks the file. Returns 0 and sets `firmware` to the loaded
    // image; 5 when the file cannot be read; 6 when it is not a valid image
    // (too small, unknown type, header length not below the size, 4 GiB or
    // more of image bytes, CRC mismatch). `firmware` stays empty on failure.
    static Status getFirmware(const std::string& path, std::shared_ptr<Firmware>& firmware);
    // Returns the CRC-32 (IEEE 802.3, as zlib computes it) of the bytes.
    static uint32_t calculateCRC(const unsigned char* data, uint64_t count);
    // Returns the version text: the image's prefix, then ".NN" for each byte
    // of `version` from the most significant down.
    static std::string getVersion(uint32_t version, const std::shared_ptr<Firmware>& firmware);

    const unsigned char* deviceHeader() const { return header_.get(); }
    uint32_t deviceHeaderLength() const { return headerLength_; }
    const unsigned char* imageBytes() const { return image_.data(); }
    uint64_t imageByteCount() const { return imageByteCount_; }
    const std::string& version() const { return version_; }

private:
    std::unique_ptr<unsigned char[]> header_;
    uint32_t headerLength_ = 0;
    std::vector<unsigned char> image_;
    uint64_t imageByteCount_ = 0;
    std::string version_;
};

// Per image type: the version label and prefix and the device header builder.
template <FirmwareType T>
struct FirmwareTraits {
    static const std::string VERSION_PREFIX;
    static const std::string VERSION_LABEL;
    static void getHeader(uint64_t count, uint32_t crc, std::unique_ptr<unsigned char[]>& header, uint32_t& length);
};

template <FirmwareType T>
class FirmwareImpl : public Firmware {
public:
    TrebulonUtils::Message startRequest() const override;
    TrebulonUtils::Message expectedStartResponse() const override;
    TrebulonUtils::Message expectedHeaderResponse() const override;
    TrebulonUtils::Message expectedFinalResponse() const override;
    uint32_t finalResponseWaitDuration() const override { return T == FIRMWARE_TESMAR ? 180 : 90; }
    uint32_t startupDelayPostDownload() const override { return T == FIRMWARE_TESMAR ? 2 : 0; }
    TrebulonUtils::Message versionRequest() const override;
    TrebulonUtils::Message expectedVersionResponse() const override;
    bool resetExpectedPostDownload() const override { return T != FIRMWARE_TESMAR; }
    TrebulonMode requiredMode() const override {
        return T == FIRMWARE_APPLICATION ? TREBULON_MODE_BOOTLOADER : TREBULON_MODE_APPLICATION;
    }
    bool removeHeader() const override { return T != FIRMWARE_TESMAR; }
    std::string versionPrefix() const override { return FirmwareTraits<T>::VERSION_PREFIX; }
    std::string versionLabel() const override { return FirmwareTraits<T>::VERSION_LABEL; }
    void getHeader(uint64_t count, uint32_t crc, std::unique_ptr<unsigned char[]>& header,
                   uint32_t& length) const override {
        FirmwareTraits<T>::getHeader(count, crc, header, length);
    }
};

}  // namespace kavro::tarnwell::trebulon
