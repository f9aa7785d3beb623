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
        {"clip.MOV", FILETYPE_MOV},
        {"x.mp4", FILETYPE_MP4},
        {"still.JPG", FILETYPE_JPEG},
        {"still.jpeg", FILETYPE_JPEG},
        {"still.png", FILETYPE_PNG},
        // Only the file name's ending counts, never a folder's.
        {"a.avi/clip.mp4", FILETYPE_MP4},
        {"take.mov.d/s.PNG", FILETYPE_PNG},
        {"/x.jpg/y.mkv/z.avi", FILETYPE_AVI},
        {".mov", FILETYPE_MOV},
    };
    for (const Case& c : cases) {
        FileType type = FILETYPE_NONE;
        EXPECT_EQ(Manager::GetFileType(c.name, &type), ERROR_OKAY) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    for (const char* name : {"notes.txt", "clip.MOV.tmp", "trip.avi/notes", "take.mov/", "clip.mp4.", "x.m2tsx",
                             // No reader for these: transport streams, Matroska, MXF.
                             "x.mts", "x.m2ts", "x.m2t", "x.mkv", "x.MXF"}) {
        FileType type = FILETYPE_MOV;
        EXPECT_EQ(Manager::GetFileType(name, &type), ERROR_INVALID_ARG) << name;
        EXPECT_EQ(type, FILETYPE_NONE) << name;
    }
    EXPECT_EQ(Manager::GetFileType("x.mov", nullptr), ERROR_INVALID_ARG);

    SXMediaPlayerFileInfoVideo info;
    EXPECT_EQ(Manager::GetFileInfo("still.jpg", &info), ERROR_OKAY);
    EXPECT_EQ(info.codecFourCC, Manager::kFourCCJPEG);
    EXPECT_EQ(Manager::GetFileInfo("/no/such/clip.avi", &info), ERROR_FILE_IO);
    EXPECT_EQ(Manager::GetFileInfo("clip.mts", &info), ERROR_INVALID_ARG);
    EXPECT_EQ(Manager::GetFileInfo("clip.mov", nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(Manager::GetFileInfo("/no/such/clip.mov", &info), ERROR_FILE_IO);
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
