// The trebulon image check on files written from the file layout.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "TrebulonImages.h"
#include "kavro/tarnwell/trebulon/Firmware.h"
#include "kavro/tarnwell/utils/Log.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell::trebulon {
namespace {

using namespace test;

class FirmwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogManager::getInstance()->setCallback([this](const LogType& type, const std::string& text) {
            std::lock_guard<std::mutex> hold(mutex_);
            if (type == LOG_WARNING) {
                warnings_.push_back(text);
            }
        });
    }
    void TearDown() override { LogManager::getInstance()->setCallback(nullptr); }

    Status load(const std::string& bytes, std::shared_ptr<Firmware>& image) {
        std::string path = dir_.file("image" + std::to_string(++count_) + ".bin");
        EXPECT_TRUE(kavro::testing::writeFile(path, bytes));
        return Firmware::getFirmware(path, image);
    }
    std::vector<std::string> warnings() {
        std::lock_guard<std::mutex> hold(mutex_);
        return warnings_;
    }
    static std::string header(const std::shared_ptr<Firmware>& image) {
        return std::string(reinterpret_cast<const char*>(image->deviceHeader()), image->deviceHeaderLength());
    }

    kavro::testing::TempDir dir_;
    int count_ = 0;
    std::mutex mutex_;
    std::vector<std::string> warnings_;  // guarded by mutex_
};

TEST_F(FirmwareTest, RefusedFilesGiveTheirCodeAndWarning) {
    struct Case {
        const char* name;
        std::string bytes;
        Status status;
        const char* warning;
    };
    std::string wrongType = ImageFile(0x8C, "x");
    wrongType[8] = 1;  // 8C 01 00 00
    std::string badCrc = ImageFile(0x8C, Payload(10));
    badCrc[0] ^= 1;
    std::string hEqualsSize = ImageFile(0x8C, "x");
    hEqualsSize[5] = 65;
    const Case cases[] = {
        {"64 bytes", std::string(64, '\0'), INVALID_FIRMWARE, "trebulon::Firmware::getFirmware : File too small"},
        {"type 8C 01 00 00", wrongType, INVALID_FIRMWARE,
         "trebulon::Firmware::getFirmware : Firmware type could not be determined"},
        {"H equal to the size", hEqualsSize, INVALID_FIRMWARE, "trebulon::Firmware::getFirmware : File too small"},
        {"10 bytes", std::string(10, 'x'), INVALID_FIRMWARE, "trebulon::Firmware::getFirmware : File too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings_.clear();
        std::shared_ptr<Firmware> image;
        EXPECT_EQ(load(c.bytes, image), c.status);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(warnings(), std::vector<std::string>{c.warning});
    }

    warnings_.clear();
    std::shared_ptr<Firmware> image;
    EXPECT_EQ(load(badCrc, image), INVALID_FIRMWARE);
    uint32_t stored = ZlibCrc(Payload(10)) ^ 1;
    EXPECT_EQ(warnings(),
              std::vector<std::string>{"trebulon::Firmware::getFirmware : checksum mismatch: Expected: " +
                                       std::to_string(stored) + ", Actual: " + std::to_string(ZlibCrc(Payload(10)))});
    EXPECT_EQ(Firmware::getFirmware(dir_.file("missing.bin"), image), FILE_UNREADABLE);
    EXPECT_EQ(Firmware::getFirmware(dir_.path(), image), FILE_UNREADABLE);
}

TEST_F(FirmwareTest, SmallestApplicationImageCarriesOneByte) {
    std::shared_ptr<Firmware> image;
    ASSERT_EQ(load(ImageFile(0x8C, "Z"), image), SUCCESS);
    EXPECT_EQ(image->imageByteCount(), 1u);
    EXPECT_EQ(image->imageBytes()[0], 'Z');
    std::string expected = std::string("\x03\x01\x00\x00\x00", 5);
    std::string crc(4, '\0');
    Put32(crc, 0, ZlibCrc("Z"));
    expected += crc + std::string("\x00\x90\x00\x00", 4);
    EXPECT_EQ(header(image), expected);
    EXPECT_EQ(image->version(), "TRS.01.02.03.04");
    EXPECT_EQ(image->versionLabel(), "DravoGrip Version");
    EXPECT_TRUE(warnings().empty());
}

TEST_F(FirmwareTest, LargeApplicationImageWithLongHeader) {
    std::shared_ptr<Firmware> image;
    std::string payload = Payload(100000);
    ASSERT_EQ(load(ImageFile(0x8C, payload, 0x64000A0B, 200), image), SUCCESS);
    EXPECT_EQ(image->imageByteCount(), 100000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->imageBytes()), 100000), payload);
    EXPECT_EQ(image->version(), "TRS.100.00.10.11");
    EXPECT_EQ(Firmware::calculateCRC(image->imageBytes(), image->imageByteCount()), ZlibCrc(payload));
    EXPECT_EQ(Firmware::calculateCRC(nullptr, 0), 0u);
}

TEST_F(FirmwareTest, BootloaderHeaderCarriesCountAndCrc) {
    std::string payload = ForgeCrc(Payload(996), 0x12345678);
    ASSERT_EQ(ZlibCrc(payload), 0x12345678u);
    std::shared_ptr<Firmware> image;
    ASSERT_EQ(load(ImageFile(0x97, payload, 0x05110200), image), SUCCESS);
    EXPECT_EQ(header(image), std::string("\x03\xE8\x03\x00\x00\x78\x56\x34\x12\x00\x00\x00\x00", 13));
    EXPECT_EQ(image->version(), "TRB.05.17.02.00");
    EXPECT_EQ(image->versionLabel(), "DravoGrip Bootloader Version");
    EXPECT_EQ(image->startRequest(), 0x0C);
    EXPECT_EQ(image->requiredMode(), TREBULON_MODE_APPLICATION);
}

TEST_F(FirmwareTest, TesmarImageIsSentWholeWithItsCrcAfterTheFirstFourBytes) {
    std::string file = ImageFile(0x8A, Payload(100));
    std::shared_ptr<Firmware> image;
    ASSERT_EQ(load(file, image), SUCCESS);
    EXPECT_EQ(image->imageByteCount(), file.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->imageBytes()), file.size()), file);
    EXPECT_EQ(header(image), std::string("\x0F\xA4\x00\x00\x00\x04\x00\x00\x00", 9));
    EXPECT_EQ(image->versionLabel(), "Gimbal Version");
    EXPECT_EQ(image->finalResponseWaitDuration(), 180u);
    EXPECT_EQ(image->startupDelayPostDownload(), 2u);
    EXPECT_FALSE(image->resetExpectedPostDownload());

    // A CRC over the payload alone does not fit a Tesmar file.
    std::string wrong = file;
    Put32(wrong, 0, ZlibCrc(Payload(100)));
    EXPECT_EQ(load(wrong, image), INVALID_FIRMWARE);
}

TEST_F(FirmwareTest, ImageOfFourGibibytesIsRefusedBeforeReading) {
    std::string path = dir_.file("huge.bin");
    std::string head = ImageFile(0x97, "x");
    ASSERT_TRUE(kavro::testing::writeFile(path, head.substr(0, 64)));
    // A sparse file: 64 header bytes and 4 GiB of image bytes.
    ASSERT_EQ(::truncate(path.c_str(), 64 + 0x100000000LL), 0);
    std::shared_ptr<Firmware> image;
    EXPECT_EQ(Firmware::getFirmware(path, image), INVALID_FIRMWARE);
    EXPECT_EQ(image, nullptr);
}

}  // namespace
}  // namespace kavro::tarnwell::trebulon
