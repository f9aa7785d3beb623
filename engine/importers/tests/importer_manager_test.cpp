// The importer manager's file types and codec codes.
#include <gtest/gtest.h>

#include <string>

#include "kavro/importers/SXMediaPlayerImporterManager.h"

namespace {

using namespace SXMediaPlayerError;
using Manager = SXMediaPlayerImporterManager;

TEST(ImporterManager, FileTypesByName) {
    using namespace SXMediaPlayerEnums;
    struct Case {
        const char* name;
        FileType type;
    } cases[] = {
        {"clip.MOV", FileTypeMOV},    {"clip.MOV.tmp", FileTypeMOV}, {"a.avi/clip.mp4", FileTypeAVI},
        {"x.mp4", FileTypeMP4},       {"x.MXF", FileTypeMXF},        {"x.mts", FileTypeMTS},
        {"x.m2ts", FileTypeM2TS},     {"x.m2t", FileTypeM2T},        {"still.JPG", FileTypeJPEG},
        {"still.jpeg", FileTypeJPEG}, {"still.png", FileTypePNG},
    };
    for (const Case& c : cases) {
        FileType type = FileTypeNone;
        EXPECT_EQ(Manager::GetFileType(c.name, &type), ERROR_OKAY) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    FileType type = FileTypeMOV;
    EXPECT_EQ(Manager::GetFileType("notes.txt", &type), ERROR_INVALID_ARG);
    EXPECT_EQ(type, FileTypeNone);
    EXPECT_EQ(Manager::GetFileType("x.mov", nullptr), ERROR_INVALID_ARG);

    SXMediaPlayerFileInfoVideo info;
    EXPECT_EQ(Manager::GetFileInfo("still.jpg", &info), ERROR_OKAY);
    EXPECT_EQ(info.codecFourCC, Manager::kFourCCJPEG);
    EXPECT_EQ(Manager::GetFileInfo("clip.avi", &info), ERROR_INVALID_ARG);
    EXPECT_EQ(Manager::GetFileInfo("clip.mov", nullptr), ERROR_INVALID_ARG);
    EXPECT_NE(Manager::GetFileInfo("/no/such/clip.mov", &info), ERROR_OKAY);
}

TEST(ImporterManager, Codecs) {
    EXPECT_TRUE(Manager::SupportsFourcc(0x53584844));   // "SXHD"
    EXPECT_TRUE(Manager::SupportsFourcc(0x44485853));   // its bytes reversed
    EXPECT_TRUE(Manager::SupportsFourcc(0x64687873));   // "sxhd" reversed
    EXPECT_TRUE(Manager::SupportsFourcc(0x61766331));   // "avc1"
    EXPECT_FALSE(Manager::SupportsFourcc(0x6A706567));  // "jpeg"
    EXPECT_FALSE(Manager::SupportsFourcc(0x6D6A7061));  // "mjpa"
    EXPECT_FALSE(Manager::SupportsFourcc(0));
}

}  // namespace
