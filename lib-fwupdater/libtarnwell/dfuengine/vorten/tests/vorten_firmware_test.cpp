// Vorten image files made by dfu-suffix and srec_cat: which reader accepts
// them, with which Status, and what bytes and checksum the image holds.
#include <gtest/gtest.h>

#include <mutex>

#include "VortenImages.h"
#include "kavro/tarnwell/utils/Log.h"
#include "kavro/tarnwell/vorten/Firmware.h"
#include "kavro/tarnwell/vorten/Reports.h"

namespace kavro::tarnwell::vorten {
namespace {

using kavro::testing::readFile;
using kavro::testing::TempDir;
using kavro::testing::writeFile;
using test::Bytes;
using test::ExternalImage;
using test::MakeDfuFile;
using test::MakeHexFile;
using test::Pattern;

// Collects the library's warnings while it lives.
struct Warnings {
    Warnings() {
        LogManager::getInstance()->setCallback([this](const LogType& type, const std::string& text) {
            if (type == LOG_WARNING) {
                std::lock_guard<std::mutex> hold(mutex);
                lines.push_back(text);
            }
        });
    }
    ~Warnings() { LogManager::getInstance()->setCallback(nullptr); }
    std::mutex mutex;
    std::vector<std::string> lines;
};

Status Read(const std::string& path, std::shared_ptr<Firmware>& firmware) {
    firmware = std::make_shared<Firmware>();
    return FirmwareUtils::getFirmware(path, firmware);
}

TEST(VortenFirmwareTest, CrcIsTheDfuSuffixCrcWithoutFinalInversion) {
    EXPECT_EQ(FirmwareUtils::calculateCRC(nullptr, 0), 0xFFFFFFFFu);
    const std::string check = "123456789";  // CRC-32 0xCBF43926, before inversion 0x340BC6D9
    EXPECT_EQ(FirmwareUtils::calculateCRC(reinterpret_cast<const unsigned char*>(check.data()), check.size()),
              0x340BC6D9u);
}

TEST(VortenFirmwareTest, DfuFileFromDfuSuffixIsAnInternalImage) {
    TempDir dir;
    const std::string payload = Pattern(3000);
    MakeDfuFile(dir.file("a.dfu"), payload);
    const std::string file = readFile(dir.file("a.dfu"));
    ASSERT_EQ(file.size(), 80 + payload.size() + 16);
    std::shared_ptr<Firmware> firmware;
    ASSERT_EQ(Read(dir.file("a.dfu"), firmware), SUCCESS);
    EXPECT_EQ(firmware->type, FIRMWARE_INTERNAL);
    EXPECT_EQ(firmware->data, Bytes(file.substr(0, 80 + payload.size())));
    uint32_t dwCrc = 0;
    for (int i = 0; i < 4; ++i) {
        dwCrc |= static_cast<uint32_t>(static_cast<unsigned char>(file[file.size() - 4 + i])) << (8 * i);
    }
    EXPECT_EQ(firmware->crc, dwCrc);
    EXPECT_EQ(firmware->details, (DeviceDetails{{"Internal Version", ""}}));
    // dfu-suffix reads back what it wrote.
    EXPECT_EQ(kavro::testing::run({"dfu-suffix", "-c", dir.file("a.dfu")}).exitCode, 0);
}

TEST(VortenFirmwareTest, DfuFilesThatAreNotInternalImages) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        Status status;
        const char* warning;  // a line that must have been logged, or null
    };
    const std::vector<Case> cases = {
        {"product 0x1012", [](const std::string& p) { MakeDfuFile(p, Pattern(100), -1, "1012"); }, INVALID_FIRMWARE,
         nullptr},
        {"flipped byte",
         [](const std::string& p) {
             MakeDfuFile(p, Pattern(100));
             std::string f = readFile(p);
             f[90] ^= 0x01;
             writeFile(p, f);
         },
         INVALID_FIRMWARE, "vorten::InternalFirmwareUtils::getFirmware : checksum mismatch: Expected: "},
        {"length beyond the file", [](const std::string& p) { MakeDfuFile(p, Pattern(100), 197); }, INVALID_FIRMWARE,
         "vorten::InternalFirmwareUtils::getFirmware : File too small (for length specified in prefix)"},
        {"96 bytes", [](const std::string& p) { writeFile(p, std::string(96, 'x')); }, INVALID_FIRMWARE, nullptr},
        {"empty", [](const std::string& p) { writeFile(p, ""); }, INVALID_FIRMWARE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".dfu");
        c.make(path);
        Warnings warnings;
        auto firmware = std::make_shared<Firmware>();
        EXPECT_EQ(InternalFirmwareUtils::getFirmware(path, firmware), c.status);
        // Handed on to the external reader, whose first line does not scan.
        std::shared_ptr<Firmware> any;
        EXPECT_EQ(Read(path, any), INVALID_FIRMWARE);
        if (c.warning != nullptr) {
            std::lock_guard<std::mutex> hold(warnings.mutex);
            auto found = std::find_if(warnings.lines.begin(), warnings.lines.end(),
                                      [&](const std::string& l) { return l.rfind(c.warning, 0) == 0; });
            ASSERT_NE(found, warnings.lines.end());
            if (std::string(c.name) == "flipped byte") {
                // Both values in unsigned decimal.
                EXPECT_NE(found->find(", Actual: "), std::string::npos);
                EXPECT_EQ(found->find_first_not_of("0123456789", found->size() - 1), std::string::npos);
            }
        }
    }
}

TEST(VortenFirmwareTest, SmallestDfuFileAndPrefixLengthZero) {
    TempDir dir;
    MakeDfuFile(dir.file("97.dfu"), std::string(1, '\x5A'), 97);  // 80 + 1 + 16 bytes
    std::shared_ptr<Firmware> firmware;
    ASSERT_EQ(Read(dir.file("97.dfu"), firmware), SUCCESS);
    EXPECT_EQ(firmware->data.size(), 97u);
    MakeDfuFile(dir.file("zero.dfu"), Pattern(40), 0);
    ASSERT_EQ(Read(dir.file("zero.dfu"), firmware), SUCCESS);
    EXPECT_TRUE(firmware->data.empty());
}

TEST(VortenFirmwareTest, HexFileFromSrecCatIsAnExternalImage) {
    TempDir dir;
    const std::string data = Pattern(1000, 3);
    const std::string image = ExternalImage(data, 0x01020304);
    MakeHexFile(dir, dir.file("a.hex"), image);
    // getBinary gives exactly the binary srec_cat was given.
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    ASSERT_EQ(FirmwareUtils::getBinary(dir.file("a.hex"), bytes), SUCCESS);
    EXPECT_EQ(*bytes, Bytes(image));
    std::shared_ptr<Firmware> firmware;
    ASSERT_EQ(Read(dir.file("a.hex"), firmware), SUCCESS);
    EXPECT_EQ(firmware->type, FIRMWARE_EXTERNAL);
    EXPECT_EQ(firmware->data, Bytes(data));
    EXPECT_EQ(firmware->crc, 0x01020304u);
    EXPECT_EQ(firmware->details, (DeviceDetails{{"External Version", ""}}));
}

TEST(VortenFirmwareTest, HexFileVariants) {
    TempDir dir;
    MakeHexFile(dir, dir.file("base.hex"), ExternalImage(Pattern(40)));
    const std::string base = readFile(dir.file("base.hex"));
    std::string crlf;
    for (char c : base) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::string badPair = base;
    badPair[base.find(' ') + 1] = 'G';
    struct Case {
        const char* name;
        std::string text;
        Status status;
        size_t dataBytes;
    };
    const std::vector<Case> cases = {
        {"CRLF line ends", crlf, SUCCESS, 40},
        {"no last line feed", base.substr(0, base.size() - 1), FILE_UNREADABLE, 0},
        {"one line", "@000000 1234\n", INVALID_FIRMWARE, 0},
        {"not hexadecimal", badPair, INVALID_FIRMWARE, 0},
        {"empty", "", INVALID_FIRMWARE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("v.hex"), c.text);
        std::shared_ptr<Firmware> firmware;
        EXPECT_EQ(Read(dir.file("v.hex"), firmware), c.status);
        if (c.status == SUCCESS) {
            EXPECT_EQ(firmware->data, Bytes(Pattern(40)));
        }
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    writeFile(dir.file("one.hex"), "@000000 1234\n");
    ASSERT_EQ(FirmwareUtils::getBinary(dir.file("one.hex"), bytes), SUCCESS);
    EXPECT_EQ(*bytes, (std::vector<unsigned char>{0x12, 0x34}));
    bytes->clear();
    writeFile(dir.file("empty.hex"), "");
    EXPECT_EQ(FirmwareUtils::getBinary(dir.file("empty.hex"), bytes), SUCCESS);
    EXPECT_TRUE(bytes->empty());
}

TEST(VortenFirmwareTest, HexImageMustBeLongerThanItsHeader) {
    TempDir dir;
    MakeHexFile(dir, dir.file("70.hex"), ExternalImage(""));    // 70 lines
    MakeHexFile(dir, dir.file("71.hex"), ExternalImage("ab"));  // 71 lines
    std::shared_ptr<Firmware> firmware;
    EXPECT_EQ(Read(dir.file("70.hex"), firmware), INVALID_FIRMWARE);
    ASSERT_EQ(Read(dir.file("71.hex"), firmware), SUCCESS);
    EXPECT_EQ(firmware->data, Bytes("ab"));
    std::string wrongMagic = ExternalImage("abcd");
    wrongMagic[0] = 'S';
    MakeHexFile(dir, dir.file("magic.hex"), wrongMagic);
    EXPECT_EQ(Read(dir.file("magic.hex"), firmware), INVALID_FIRMWARE);
}

TEST(VortenReportsTest, LayoutHelpers) {
    unsigned char poll[3] = {0x10, 0x27, 0x00};
    EXPECT_EQ(toggleEndianess(poll), 10000u);
    auto report = std::make_shared<InputReportDescription>();
    report->data.fill(0xEE);
    report->length = 17;
    ReportUtils::clearInputReport(report);
    EXPECT_EQ(report->data[0], 0xEE);
    for (size_t i = 1; i < report->data.size(); ++i) {
        EXPECT_EQ(report->data[i], 0) << i;
    }
    EXPECT_EQ(report->length, 0u);
    EXPECT_EQ(DownloadBlock::kMaxData, 1017u);
    EXPECT_EQ(OutputReport::kMaxPayload, 1021u);
}

}  // namespace
}  // namespace kavro::tarnwell::vorten
