// The camera JPEG parser over ffmpeg-made stills: EXIF written by exiftool
// in both byte orders agrees with `exiftool -n`; maker notes, GPS faults
// and both screennail layouts are built around the ffmpeg bytes; malformed
// walks end with their codes instead of looping or reading past the file;
// cjpeg's other coding processes give the sizes djpeg decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "JPEGFixtures.h"
#include "kavro/importers/PVMediaFileReaderJPEG.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

namespace {

namespace kt = kavro::testing;
namespace R = PVMediaFileReaderResult;
using jpegfix::ExifBuilder;

bool HaveTools() {
    return kt::haveProgram("ffmpeg") && kt::haveProgram("exiftool");
}

TEST(JPEGParser, ExiftoolWrittenStillsAgreeInBothByteOrders) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or exiftool is not installed";
    kt::TempDir dir;
    const std::string still = jpegfix::MakeStill(dir, "source.jpg", "333x127");
    ASSERT_FALSE(still.empty());
    struct Case {
        const char* order;
        int focal;
        int fieldOfView;
    };
    const Case cases[] = {{"MM", 14, 1}, {"II", 24, 2}, {"MM", 50, 3}, {"II", 14, 1}};
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> commands;
    for (const Case& c : cases) {
        paths.push_back(dir.file(std::string(c.order) + std::to_string(c.focal) + ".jpg"));
        ASSERT_TRUE(kt::writeFile(paths.back(), still));
        // The SHORT pixel dimensions differ from the frame's on purpose: they
        // come first in the file and are the ones read.
        commands.push_back({"-overwrite_original", "-all=", "-ExifByteOrder=" + std::string(c.order),
                            "-Make=Kavro Inc.", "-Model=ZEPH4", "-Software=ZP4.01.02.00  ",
                            "-ModifyDate=2024:05:06 07:08:09", "-ImageDescription=Ridge line at dawn",
                            "-GPSLatitude=33.5125", "-GPSLatitudeRef=S", "-GPSLongitude=70.25", "-GPSLongitudeRef=W",
                            "-FocalLengthIn35mmFormat=" + std::to_string(c.focal), "-ExifImageWidth=4000",
                            "-ExifImageHeight=3000", paths.back()});
    }
    ASSERT_EQ(jpegfix::ExiftoolWrite(commands), 0);
    const auto values = jpegfix::ExiftoolValues(
        paths, {"ExifByteOrder", "ExifImageWidth", "ExifImageHeight", "ImageDescription", "ModifyDate", "Model",
                "Software", "GPSLatitude", "GPSLongitude", "FocalLengthIn35mmFormat"});
    for (size_t i = 0; i < paths.size(); ++i) {
        const Case& c = cases[i];
        const std::string& path = paths[i];
        const auto& tool = values[i];
        SCOPED_TRACE(path);
        ASSERT_EQ(tool.at("ExifByteOrder"), c.order);
        ASSERT_EQ(tool.at("FocalLengthIn35mmFormat"), std::to_string(c.focal));

        PVMediaFileReaderJPEG reader;
        ASSERT_EQ(reader.Open(path), R::kOkay);
        unsigned int width = 0, height = 0;
        ASSERT_EQ(reader.GetDimensions(&width, &height), R::kOkay);
        EXPECT_EQ(std::to_string(width), tool.at("ExifImageWidth"));
        EXPECT_EQ(std::to_string(height), tool.at("ExifImageHeight"));
        const auto& description = reader.GetDescription();
        EXPECT_EQ(std::string(description.begin(), description.end()).c_str(), tool.at("ImageDescription"));
        EXPECT_EQ(reader.GetDateTime(), tool.at("ModifyDate"));
        EXPECT_EQ(reader.GetFirmwareVersion(), tool.at("Software"));
        EXPECT_TRUE(reader.IsKavroCamera());
        EXPECT_EQ(reader.GetModelName(), "ZEPH 4");
        EXPECT_EQ(reader.GetShortModelName(), "Z4");
        EXPECT_EQ(reader.GetProductNumber(), 4);
        ASSERT_TRUE(reader.IsGPSValid());
        EXPECT_NEAR(reader.GetLatitude(), std::stod(tool.at("GPSLatitude")), 1e-9);
        EXPECT_NEAR(reader.GetLongitude(), std::stod(tool.at("GPSLongitude")), 1e-9);
        EXPECT_LT(reader.GetLatitude(), 0);
        EXPECT_LT(reader.GetLongitude(), 0);
        EXPECT_EQ(reader.GetFieldOfView(), c.fieldOfView);

        // The compressed data is the scan between the SOS segment and the EOI.
        const std::string bytes = kt::readFile(path);
        const size_t sos = bytes.find("\xFF\xDA");
        ASSERT_NE(sos, std::string::npos);
        const size_t scan =
            sos + 2 + (static_cast<uint8_t>(bytes[sos + 2]) << 8 | static_cast<uint8_t>(bytes[sos + 3]));
        EXPECT_EQ(reader.GetCompressedDataOffset(), static_cast<int64_t>(scan));
        EXPECT_EQ(reader.GetCompressedDataLength(), static_cast<int64_t>(bytes.size() - scan - 2));
        std::string compressed(bytes.size(), '\0');
        unsigned int read = 0;
        ASSERT_EQ(reader.readCompressedBytes(reinterpret_cast<unsigned char*>(&compressed[0]),
                                             static_cast<unsigned int>(compressed.size()), read),
                  R::kOkay);
        EXPECT_EQ(compressed.substr(0, read), bytes.substr(scan, bytes.size() - scan - 2));
        EXPECT_EQ(reader.Open(path), R::kAlreadyOpen);
    }
}

// A maker's still with the maker note and tags of the test's choosing.
std::string MakerStill(const std::string& still, bool bigEndian, const std::string& software,
                       const std::string& makerNote, const std::function<void(ExifBuilder&)>& more = {}) {
    ExifBuilder exif(bigEndian);
    exif.Ascii(ExifBuilder::kIFD0, 271, "KAVRO").Ascii(ExifBuilder::kIFD0, 305, software);
    if (!makerNote.empty())
        exif.Undefined(ExifBuilder::kExif, 37500, makerNote);
    if (more)
        more(exif);
    return jpegfix::InsertAfterSOI(still, exif.Segment());
}

std::string SettingsNote(uint8_t first, uint32_t w0, uint32_t w1) {
    std::string note(10, '\0');
    note[0] = static_cast<char>(first);
    note[1] = 1;  // the Spotmark flag
    for (int i = 0; i < 4; ++i) {
        note[2 + i] = static_cast<char>(w0 >> (8 * i));
        note[6 + i] = static_cast<char>(w1 >> (8 * i));
    }
    return note;
}

TEST(JPEGParser, MakerNoteGivesCaptureModeAndCameraSettings) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or exiftool is not installed";
    kt::TempDir dir;
    const std::string still = jpegfix::MakeStill(dir, "source.jpg", "64x48");
    ASSERT_FALSE(still.empty());
    struct Case {
        const char* name;
        const char* firmware;
        uint8_t first;
        uint32_t w0, w1;
        KavroCameraSettings expected;
        bool statusFlag2;
    };
    auto settings = [](int mode, int interval, int a, int b, int c, unsigned iso, double ec, int d, int e, bool f) {
        KavroCameraSettings s;
        s.captureMode = mode;
        s.intervalCode = interval;
        s.settingA = a;
        s.settingB = b;
        s.settingC = c;
        s.isoLimit = iso;
        s.exposureCompensation = ec;
        s.settingD = d;
        s.settingE = e;
        s.settingF = f;
        return s;
    };
    const Case cases[] = {
        // Night lapse (k = 2), interval entry 9; w1: ISO 800, EC +1.0, D 3, bit 8 set, C from w0 bit 31.
        {"night lapse", "ZP3.02.00", 0, 0x80010022u | (3u << 8) | (4u << 12),
         9u | (3u << 9) | (12u << 12) | (2u << 6) | (1u << 8), settings(6, 20, 5, 20, 2, 800, 1.0, 3, 1, false), false},
        // Time lapse (k = 1) and burst (k = 0) through their tables.
        {"time lapse", "ZP3.02.00", 0, 0x12u | (14u << 12) | (1u << 17), 6u | (1u << 16) | (4u << 9),
         settings(3, 10, 1, 30, 3, 400, 0.0, 1, 2, false), true},
        {"burst past its table", "ZP3.02.00", 0, 0x02u | (1u << 16), 8u, settings(2, 0, 1, 0, 1, 0, 0.0, 1, 1, true),
         true},
        // Photo, single (k = 0): the sub-mode from w1 bits 1-2.
        {"photo", "ZP3.02.00", 0, 0x01u | (2u << 8), 2u << 1, settings(1, 3, 4, 0, 1, 0, 0.0, 1, 1, false), true},
        // A fourth-generation camera takes the mode from the note's first byte.
        {"byte mode", "ZP4.01.00", 10, 0x02u, 3u, settings(3, 7, 1, 0, 1, 0, 0.0, 1, 1, false), true},
        // The spherical line (series 2) has the mode but no decoded words.
        {"series 2", "ZS1.01.00", 13, 0x02u, 3u, settings(1, 0, 0, 0, 0, 0, 0.0, 0, 0, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool big : {true, false}) {
            const std::string path = dir.file("note.jpg");
            ASSERT_TRUE(kt::writeFile(path, MakerStill(still, big, c.firmware, SettingsNote(c.first, c.w0, c.w1))));
            PVMediaFileReaderJPEG reader;
            ASSERT_EQ(reader.Open(path), R::kOkay);
            unsigned int w0 = 0, w1 = 0;
            reader.GetKavroCameraSettings(&w0, &w1);
            EXPECT_EQ(w0, c.w0);
            EXPECT_EQ(w1, c.w1);
            const KavroCameraSettings& s = reader.GetDecodedSettings();
            EXPECT_EQ(s.captureMode, c.expected.captureMode);
            EXPECT_EQ(s.intervalCode, c.expected.intervalCode);
            EXPECT_EQ(s.settingA, c.expected.settingA);
            EXPECT_EQ(s.settingB, c.expected.settingB);
            EXPECT_EQ(s.settingC, c.expected.settingC);
            EXPECT_EQ(s.isoLimit, c.expected.isoLimit);
            EXPECT_DOUBLE_EQ(s.exposureCompensation, c.expected.exposureCompensation);
            EXPECT_EQ(s.settingD, c.expected.settingD);
            EXPECT_EQ(s.settingE, c.expected.settingE);
            EXPECT_EQ(s.settingF, c.expected.settingF);
            EXPECT_EQ(reader.GetStatusFlag2(), c.statusFlag2);
            bool spotmark = false;
            EXPECT_EQ(reader.readSpotmarkTag(spotmark), R::kOkay);
            EXPECT_TRUE(spotmark);
        }
    }

    // Nine bytes of maker note give no settings words; another maker's note
    // gives no Spotmark flag.
    const std::string path = dir.file("short.jpg");
    ASSERT_TRUE(kt::writeFile(path, MakerStill(still, true, "ZP4.01.00", std::string(9, '\x01'))));
    PVMediaFileReaderJPEG reader;
    bool spotmark = true;
    EXPECT_EQ(reader.readSpotmarkTag(spotmark), R::kScreennailNotParsed);
    ASSERT_EQ(reader.Open(path), R::kOkay);
    unsigned int w0 = 7, w1 = 7;
    EXPECT_EQ(reader.GetKavroCameraSettings(&w0, &w1), R::kOkay);
    EXPECT_EQ(w0, 0u);
    EXPECT_EQ(w1, 0u);
    ExifBuilder other(false);
    other.Ascii(ExifBuilder::kIFD0, 271, "Other").Undefined(ExifBuilder::kExif, 37500, SettingsNote(8, 1, 1));
    ASSERT_TRUE(kt::writeFile(path, jpegfix::InsertAfterSOI(still, other.Segment())));
    PVMediaFileReaderJPEG foreign;
    ASSERT_EQ(foreign.Open(path), R::kOkay);
    EXPECT_EQ(foreign.readSpotmarkTag(spotmark), R::kOkay);
    EXPECT_FALSE(spotmark);
    EXPECT_EQ(foreign.GetKavroCameraSettings(&w0, &w1), R::kOkay);
    EXPECT_EQ(w0, 0u);
}

TEST(JPEGParser, GPSNeedsAllFourTagsAndNonZeroDenominators) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or exiftool is not installed";
    kt::TempDir dir;
    const std::string still = jpegfix::MakeStill(dir, "source.jpg", "64x48");
    using Rationals = std::vector<std::pair<uint32_t, uint32_t>>;
    const Rationals latitude = {{46, 1}, {30, 1}, {900, 100}};  // 46.5025
    const Rationals longitude = {{7, 1}, {15, 2}, {0, 1}};      // 7.125
    struct Case {
        const char* name;
        bool withLongitudeRef;
        Rationals lat;
        uint16_t focal;
        bool valid;
        double latitude, longitude;
        int fieldOfView;
    };
    const Case cases[] = {
        {"all four", true, latitude, 24, true, -46.5025, -7.125, 2},
        {"three of four", false, latitude, 0, false, 46.5025, 7.125, 0},
        {"zero denominator", true, {{46, 1}, {30, 0}, {0, 1}}, 50, false, 0.0, 7.125, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifBuilder exif(true);
        exif.Ascii(ExifBuilder::kGPS, 1, "S").Rationals(ExifBuilder::kGPS, 2, c.lat);
        exif.Rationals(ExifBuilder::kGPS, 4, longitude).Short(ExifBuilder::kExif, 41989, c.focal);
        if (c.withLongitudeRef)
            exif.Ascii(ExifBuilder::kGPS, 3, "W");
        const std::string path = dir.file("gps.jpg");
        ASSERT_TRUE(kt::writeFile(path, jpegfix::InsertAfterSOI(still, exif.Segment())));
        PVMediaFileReaderJPEG reader;
        ASSERT_EQ(reader.Open(path), R::kOkay);
        EXPECT_EQ(reader.IsGPSValid(), c.valid);
        EXPECT_NEAR(reader.GetLatitude(), c.latitude, 1e-12);
        EXPECT_NEAR(reader.GetLongitude(), c.longitude, 1e-12);
        EXPECT_TRUE(std::isfinite(reader.GetLatitude()));
        EXPECT_EQ(reader.GetFieldOfView(), c.fieldOfView);
        if (c.valid) {
            // exiftool reads the built block the same way.
            const auto tool = jpegfix::ExiftoolValues({path}, {"GPSLatitude", "GPSLongitude"})[0];
            EXPECT_NEAR(reader.GetLatitude(), std::stod(tool.at("GPSLatitude")), 1e-9);
            EXPECT_NEAR(reader.GetLongitude(), std::stod(tool.at("GPSLongitude")), 1e-9);
        }
    }
}

// Parses bytes as a file; the code and the reader for more questions.
int ParseBytes(const kt::TempDir& dir, const std::string& bytes, PVMediaFileReaderJPEG& reader) {
    const std::string path = dir.file("walk.jpg");
    if (!kt::writeFile(path, bytes))
        return -1;
    return reader.Open(path);
}

TEST(JPEGParser, MalformedWalksEndWithTheirCodes) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or exiftool is not installed";
    kt::TempDir dir;
    const std::string still = jpegfix::MakeStill(dir, "source.jpg", "64x48");
    const std::string body = still.substr(0, still.size() - 2);
    ExifBuilder wrongMagic(true);
    std::string magic = wrongMagic.Segment();
    magic[10 + 3] = 43;
    std::string mixed = ExifBuilder(true).Segment();
    mixed[11] = 'I';
    std::string order = ExifBuilder(true).Segment();
    order[10] = order[11] = 'X';
    // Entry counts, offsets and text positions far past the segment (sums
    // that wrap in 32 bits) are ignored.
    ExifBuilder wild(false);
    wild.Raw(ExifBuilder::kIFD0, 270, 2, 0xFFFFFFF0u, wild.U32(0xFFFFFFF8u))
        .Raw(ExifBuilder::kIFD0, 271, 2, 40, wild.U32(0xFFFFFFFEu))
        .Raw(ExifBuilder::kIFD0, 306, 2, 200, wild.U32(30))
        .Raw(ExifBuilder::kIFD0, 34853, 4, 1, wild.U32(0xFFFFFFF7u))
        .Raw(ExifBuilder::kExif, 37500, 7, 0x7FFFFFFF, wild.U32(8))
        .Raw(ExifBuilder::kExif, 40962, 3, 1, wild.U16(640));
    std::string wildSegment = wild.Segment();
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"ffmpeg still", still, R::kOkay},
        {"ends in FF DA after the scan", body + "\xFF\xDA", R::kReadError},
        {"ends in FF DA and one byte", body + "\xFF\xDA\x01", R::kReadError},
        {"ends in a scan of length 2", body + "\xFF\xDA\x00\x02", R::kReadError},
        {"segment length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + still.substr(2), R::kReadError},
        {"second marker is SOI", std::string("\xFF\xD8", 2) + still, R::kSOINotFirst},
        {"invalid marker", std::string("\xFF\xD8\x12\x34\x00\x10", 6), R::kReadError},
        {"nothing after SOI", std::string("\xFF\xD8", 2), R::kReadError},
        {"empty file", std::string(), R::kReadError},
        {"TIFF magic 43", jpegfix::InsertAfterSOI(still, magic), R::kBadTIFFMagic},
        {"TIFF order MI", jpegfix::InsertAfterSOI(still, mixed), R::kBadTIFFByteOrder},
        {"TIFF order XX", jpegfix::InsertAfterSOI(still, order), R::kBadTIFFByteOrder},
        {"wild EXIF offsets", jpegfix::InsertAfterSOI(still, wildSegment), R::kOkay},
        {"EXIF segment cut by the file's end",
         jpegfix::InsertAfterSOI(std::string("\xFF\xD8", 2), wildSegment).substr(0, 30), R::kReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVMediaFileReaderJPEG reader;
        EXPECT_EQ(ParseBytes(dir, c.bytes, reader), c.code);
        EXPECT_TRUE(reader.IsParsed());
    }
    PVMediaFileReaderJPEG reader;
    ASSERT_EQ(ParseBytes(dir, jpegfix::InsertAfterSOI(still, wildSegment), reader), R::kOkay);
    unsigned int width = 0, height = 0;
    reader.GetDimensions(&width, &height);
    EXPECT_EQ(width, 640u);  // the one sane entry, read as a SHORT in "II"
    EXPECT_EQ(height, 48u);
    EXPECT_TRUE(reader.GetDescription().empty());
    EXPECT_TRUE(reader.GetMakerNote().empty());
    EXPECT_FALSE(reader.IsGPSValid());

    // A missing file: read error, parsed, sizes unknown (never reported as
    // sizes); a second Open is refused.
    PVMediaFileReaderJPEG missing;
    EXPECT_EQ(missing.GetDimensions(&width, &height), R::kNotParsedOrNoData);
    EXPECT_EQ(missing.Open(dir.file("missing.jpg")), R::kReadError);
    width = height = 7;
    ASSERT_EQ(missing.GetDimensions(&width, &height), R::kNotAvailable);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 7u);
    EXPECT_EQ(missing.Open(dir.file("missing.jpg")), R::kAlreadyOpen);
    EXPECT_EQ(missing.GetThumbnailDimensions(&width, &height), R::kNotAvailable);
    EXPECT_EQ(missing.Close(), R::kOkay);
    EXPECT_EQ(missing.GetDimensions(&width, &height), R::kNotParsedOrNoData);

    // Parse on a file of the caller's; another file is refused.
    FileIO mine, other;
    ASSERT_EQ(mine.openRead(dir.file("source.jpg").c_str()), 0u);
    PVMediaFileReaderJPEG lent;
    EXPECT_EQ(lent.Parse(&mine), R::kOkay);
    EXPECT_EQ(lent.Parse(&other), R::kReadError);
    lent.GetDimensions(&width, &height);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
}

// The marker of the first frame header (SOFn) of a JPEG; 0 when the walk
// finds none.
unsigned FrameMarker(const std::string& jpeg) {
    for (size_t at = 2; at + 4 <= jpeg.size();) {
        const unsigned marker = static_cast<uint8_t>(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker;
        at += 2 + (static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]));
    }
    return 0;
}

// cjpeg's coding processes (baseline, extended for tables too coarse for
// baseline, progressive, arithmetic, progressive arithmetic) read at the
// size djpeg decodes, as the main image and as a screennail; a lossless
// frame header, which djpeg refuses, gives no size at all.
TEST(JPEGParser, EveryCodingProcessTheDecoderReadsGivesDjpegSize) {
    if (!kt::haveProgram("ffmpeg") || !kt::haveProgram("cjpeg") || !kt::haveProgram("djpeg"))
        GTEST_SKIP() << "ffmpeg or libjpeg-turbo's programs are not installed";
    kt::TempDir dir;
    const std::string source = dir.file("source.ppm");
    ASSERT_TRUE(
        kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=333x127", "-frames:v", "1", "-pix_fmt", "rgb24", source}));
    const std::string nailSource = dir.file("nail.ppm");
    ASSERT_TRUE(
        kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=161x91", "-frames:v", "1", "-pix_fmt", "rgb24", nailSource}));
    const std::string newer = ExifBuilder(false)
                                  .Ascii(ExifBuilder::kIFD0, 271, "Kavro")
                                  .Ascii(ExifBuilder::kIFD0, 305, "ZP4.01.00")
                                  .Segment();
    struct Case {
        std::vector<std::string> options;
        unsigned marker;
    };
    const Case cases[] = {{{}, 0xC0},
                          {{"-quality", "5"}, 0xC1},
                          {{"-progressive"}, 0xC2},
                          {{"-arithmetic"}, 0xC9},
                          {{"-arithmetic", "-progressive"}, 0xCA}};
    for (const Case& c : cases) {
        std::string name = "cjpeg";
        for (const std::string& o : c.options)
            name += o;
        SCOPED_TRACE(name);
        std::string made[2];
        kt::DjpegImage reference[2];
        for (int i = 0; i < 2; ++i) {
            const std::string path = dir.file(name + (i ? "-nail.jpg" : ".jpg"));
            std::vector<std::string> args = {"cjpeg"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), {"-outfile", path, i ? nailSource : source});
            ASSERT_EQ(kt::run(args).exitCode, 0);
            made[i] = kt::readFile(path);
            ASSERT_EQ(FrameMarker(made[i]), c.marker);
            ASSERT_TRUE(kt::djpeg(path, &reference[i]));
        }
        PVMediaFileReaderJPEG reader;
        ASSERT_EQ(ParseBytes(dir, jpegfix::WithMPFScreennail(made[0], newer, made[1]), reader), R::kOkay);
        unsigned int width = 0, height = 0;
        ASSERT_EQ(reader.GetDimensions(&width, &height), R::kOkay);
        EXPECT_EQ(width, reference[0].width);
        EXPECT_EQ(height, reference[0].height);
        ASSERT_EQ(reader.GetScreennailDimensions(&width, &height), R::kOkay);
        EXPECT_EQ(width, reference[1].width);
        EXPECT_EQ(height, reference[1].height);
    }

    // The baseline file with a lossless frame header in place of its own.
    std::string lossless = kt::readFile(dir.file("cjpeg.jpg"));
    const size_t sof = lossless.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    lossless[sof + 1] = '\xC3';
    ASSERT_TRUE(kt::writeFile(dir.file("lossless.jpg"), lossless));
    kt::DjpegImage refused;
    EXPECT_FALSE(kt::djpeg(dir.file("lossless.jpg"), &refused));
    PVMediaFileReaderJPEG reader;
    EXPECT_EQ(ParseBytes(dir, lossless, reader), R::kOkay);
    unsigned int width = 7, height = 7;
    EXPECT_EQ(reader.GetDimensions(&width, &height), R::kNotAvailable);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 7u);
    PVMediaFileReaderJPEG nail;
    ASSERT_EQ(ParseBytes(dir, jpegfix::WithMPFScreennail(kt::readFile(dir.file("cjpeg.jpg")), newer, lossless), nail),
              R::kOkay);
    EXPECT_EQ(nail.GetScreennailDimensions(&width, &height), R::kNotAvailable);
    EXPECT_EQ(width, 7u);
}

// A maker's still of the firmware with the screennail laid out by `wrap`.
struct ScreennailFiles {
    std::string main;        // ffmpeg bytes of the full image
    std::string screennail;  // ffmpeg bytes of the screennail
};

ScreennailFiles MakeScreennailFiles(const kt::TempDir& dir) {
    // Noise keeps the main image well above one 64 KiB step after the APP2
    // segments.
    return {jpegfix::MakeStill(dir, "main.jpg", "640x480", {}, "cellauto"),
            jpegfix::MakeStill(dir, "nail.jpg", "160x120")};
}

TEST(JPEGParser, ScreennailFromAPP2PartsAndBehindMPF) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or exiftool is not installed";
    kt::TempDir dir;
    const ScreennailFiles f = MakeScreennailFiles(dir);
    ASSERT_GT(f.main.size(), 200000u);
    const std::string older =
        ExifBuilder(true).Ascii(ExifBuilder::kIFD0, 271, "Kavro").Ascii(ExifBuilder::kIFD0, 305, "ZP3.02.00").Segment();
    const std::string newer = ExifBuilder(false)
                                  .Ascii(ExifBuilder::kIFD0, 271, "Kavro")
                                  .Ascii(ExifBuilder::kIFD0, 305, "ZP4.01.00")
                                  .Segment();
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"APP2 parts", jpegfix::InsertAfterSOI(f.main, older + jpegfix::APP2Parts(f.screennail, 1000))},
        {"one APP2 part", jpegfix::InsertAfterSOI(f.main, older + jpegfix::APP2Parts(f.screennail))},
        {"MPF", jpegfix::WithMPFScreennail(f.main, newer, f.screennail)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVMediaFileReaderJPEG reader;
        ASSERT_EQ(ParseBytes(dir, c.bytes, reader), R::kOkay);
        unsigned int width = 0, height = 0;
        ASSERT_EQ(reader.GetScreennailDimensions(&width, &height), R::kOkay);
        EXPECT_EQ(width, 160u);
        EXPECT_EQ(height, 120u);
        const ScreennailRef ref = reader.GetScreennailRef();
        ASSERT_NE(ref.bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ref.bytes), ref.length), f.screennail);
        Screennail* copy = nullptr;
        ASSERT_EQ(reader.GetScreennail(&copy), R::kOkay);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->bytes), copy->length), f.screennail);
        EXPECT_EQ(reader.DestroyScreennail(copy), R::kOkay);
        EXPECT_EQ(reader.DestroyScreennail(nullptr), R::kOkay);
        reader.GetDimensions(&width, &height);
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);
    }

    // No screennail: a plain still, a still without firmware, parts beyond
    // the 1 MiB limit, a small file after the first APP2 segment, an MPF
    // offset past the end of the file.
    std::string huge = "\xFF\xD8";
    for (int i = 0; i < 17; ++i)
        huge += std::string(65533, i == 16 ? '\xD9' : '\xFF');
    const std::string tooBig = jpegfix::InsertAfterSOI(f.main, older + jpegfix::APP2Parts(huge));
    std::string past = jpegfix::WithMPFScreennail(f.main, newer, "");
    const std::string small = jpegfix::MakeStill(dir, "small.jpg", "64x48");
    struct Refused {
        const char* name;
        std::string bytes;
        int code;
    };
    const Refused refused[] = {
        {"plain still", f.main, R::kNoScreennail},
        {"no firmware", jpegfix::InsertAfterSOI(f.main, jpegfix::APP2Parts(f.screennail)), R::kNoFirmwareVersion},
        {"over 1 MiB", tooBig, R::kNoScreennail},
        {"small file after APP2", jpegfix::InsertAfterSOI(small, older + jpegfix::APP2Parts(f.screennail, 500)),
         R::kNoScreennail},
        {"MPF offset at the end", past, R::kNoScreennail},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        PVMediaFileReaderJPEG reader;
        ParseBytes(dir, c.bytes, reader);
        unsigned int width = 0, height = 0;
        EXPECT_EQ(reader.GetScreennailDimensions(&width, &height), c.code);
        EXPECT_EQ(reader.GetScreennailRef().bytes, nullptr);
        Screennail* copy = nullptr;
        EXPECT_EQ(reader.GetScreennail(&copy), R::kNoScreennail);
    }
    PVMediaFileReaderJPEG unparsed;
    EXPECT_EQ(unparsed.FindScreennail(), R::kScreennailNotParsed);
}

}  // namespace
