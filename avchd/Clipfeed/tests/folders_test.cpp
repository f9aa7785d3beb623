// Folder recognition, the frame count and the parameter keys.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavro/Clipfeed/Clipfeed.h"
#include "kavro/Clipfeed/ClipfeedKeys.h"
#include "kavro/testing/Support.h"

namespace cf = kavro::clipfeed;
namespace kt = kavro::testing;

namespace {

void MakeFolder(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

// A BDMV folder at `path`; `skip` leaves one entry out, `indexAsFolder`
// makes INDEX.BDM a folder.
void MakeBdmv(const std::string& path, const std::string& skip = "", bool indexAsFolder = false) {
    MakeFolder(path);
    for (const char* sub : {"CLIPINF", "PLAYLIST", "STREAM"}) {
        if (skip != sub) {
            MakeFolder(path + "/" + sub);
        }
    }
    if (indexAsFolder) {
        MakeFolder(path + "/INDEX.BDM");
    } else if (skip != "INDEX.BDM") {
        ASSERT_TRUE(kt::writeFile(path + "/INDEX.BDM", "INDX0100"));
    }
    if (skip != "MOVIEOBJ.BDM") {
        ASSERT_TRUE(kt::writeFile(path + "/MOVIEOBJ.BDM", "MOBJ0100"));
    }
}

TEST(Folders, BdmvFolders) {
    struct Case {
        const char* name;
        const char* skip;
        bool indexAsFolder;
        bool valid;
    } cases[] = {
        {"BDMV", "", false, true},        {"bdmv", "", false, true}, {"BDMV", "MOVIEOBJ.BDM", false, false},
        {"BDMV", "STREAM", false, false}, {"BDMV", "", true, false}, {"MOVIES", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " without " << c.skip << (c.indexAsFolder ? " index folder" : ""));
        kt::TempDir dir;
        MakeBdmv(dir.file(c.name), c.skip, c.indexAsFolder);
        EXPECT_EQ(cf::Clipfeed::validBDMVFolder(dir.file(c.name)), c.valid);
    }
    EXPECT_FALSE(cf::Clipfeed::validBDMVFolder("/nonexistent/BDMV"));
}

// The first entry of a folder that checkDirectory would descend into.
std::string FirstCandidate(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    std::string first;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (name[0] == '.' || lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            strcasecmp(name.c_str(), "DCIM") == 0) {
            continue;
        }
        first = name;
        break;
    }
    closedir(d);
    return first;
}

TEST(Folders, IndexFileSearch) {
    kt::TempDir dir;
    const std::string card = dir.file("card");
    MakeFolder(card);
    MakeFolder(card + "/DCIM");
    MakeFolder(card + "/DCIM/100CAMERA");
    MakeFolder(card + "/.hidden");
    MakeFolder(card + "/PRIVATE");
    MakeFolder(card + "/PRIVATE/AVCHD");
    MakeBdmv(card + "/PRIVATE/AVCHD/BDMV");
    ASSERT_TRUE(kt::writeFile(card + "/notes.txt", "x"));
    const std::string index = card + "/PRIVATE/AVCHD/BDMV/INDEX.BDM";

    struct Case {
        std::string path;
        std::optional<std::string> result;
    } cases[] = {
        {card + "/PRIVATE", index},
        {card + "/PRIVATE/AVCHD", index},
        {card + "/PRIVATE/AVCHD/BDMV", index},
        {card, index},  // DCIM and hidden folders are passed over
        {card + "/notes.txt", std::nullopt},
        {card + "/DCIM", std::nullopt},
        {dir.file("missing"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cf::Clipfeed::checkDirectory(c.path), c.result);
    }

    // Another folder beside PRIVATE: only the first one listed is searched.
    MakeFolder(card + "/MISC");
    const std::string first = FirstCandidate(card);
    EXPECT_EQ(cf::Clipfeed::checkDirectory(card),
              first == "PRIVATE" ? std::optional<std::string>(index) : std::nullopt);
}

TEST(Folders, LinksAndDepthAreBounded) {
    kt::TempDir dir;
    // A link to the parent folder is never followed down.
    const std::string loop = dir.file("loop");
    MakeFolder(loop);
    ASSERT_EQ(::symlink(loop.c_str(), (loop + "/again").c_str()), 0);
    EXPECT_EQ(cf::Clipfeed::checkDirectory(loop), std::nullopt);
    // A recording deeper than the bound is not found; one at the bound is.
    std::string deep = dir.file("deep");
    MakeFolder(deep);
    const std::string top = deep;
    for (int i = 0; i < cf::kMaxSearchDepth - 1; ++i) {
        deep += "/d";
        MakeFolder(deep);
    }
    MakeBdmv(deep + "/BDMV");
    EXPECT_EQ(cf::Clipfeed::checkDirectory(top), deep + "/BDMV/INDEX.BDM");
    MakeFolder(dir.file("deeper"));
    ASSERT_EQ(::rename(top.c_str(), dir.file("deeper/deep").c_str()), 0);
    EXPECT_EQ(cf::Clipfeed::checkDirectory(dir.file("deeper")), std::nullopt);
}

TEST(Folders, FrameCountAgreesWithFfprobe) {
    kt::TempDir dir;
    const std::string mts = dir.file("00000.MTS");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=1.2", "-c:v", "libx264",
                            "-preset", "ultrafast", "-f", "mpegts", "-mpegts_m2ts_mode", "1", mts}));
    const kt::ProcessResult probe = kt::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                             "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", mts});
    ASSERT_EQ(probe.exitCode, 0);
    EXPECT_EQ(cf::Clipfeed::frameCount(mts), static_cast<uint32_t>(std::stoul(probe.out)));
    ASSERT_TRUE(kt::writeFile(dir.file("junk.MTS"), std::string(1000, 'x')));
    EXPECT_EQ(cf::Clipfeed::frameCount(dir.file("junk.MTS")), 0u);
    EXPECT_EQ(cf::Clipfeed::frameCount(dir.file("missing.MTS")), 0u);
}

TEST(Keys, ExportOrderAndTexts) {
    ASSERT_EQ(cf::ParameterKeyCount(), 118);
    EXPECT_STREQ(cf::ParameterKey(0), "sizeReduction");
    EXPECT_STREQ(cf::ParameterKey(117), "DiskFullFlag");
    EXPECT_EQ(cf::ParameterKey(118), nullptr);
    EXPECT_STREQ(cf::kSourceFilePath, "SourceFilePath");
    EXPECT_STREQ(cf::kAudioGain, "AudioGain");
    EXPECT_STREQ(cf::kConvertAudio, "convertWithAudio");
    EXPECT_STREQ(cf::kAudioTrackBase, "audioTrackBase");
    EXPECT_STREQ(cf::kClipMetadata, "ClipMetadata");
    EXPECT_STREQ(cf::kKavroSorvexMontaraEditBinDropObject, "com.kavro.KavroSorvexMontaraEditBinDropObject");
}

}  // namespace
