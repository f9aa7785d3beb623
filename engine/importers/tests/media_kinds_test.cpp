// The table of accepted kinds against files ffmpeg made of each ending: the
// engine types and opens what it accepts (frame counts as ffprobe gives
// them), and refuses what it has no reader for, also under a misleading
// name. The dialog's patterns; a FIFO is typed without being read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kavro/importers/MediaKinds.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Manager = SXMediaPlayerImporterManager;
namespace kt = kavro::testing;
namespace mk = kavro::media_kinds;

struct Fixture {
    const char* name;
    std::vector<std::string> output;    // ffmpeg's options for the file
    SXMediaPlayerEnums::FileType type;  // FILETYPE_NONE: refused
};

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MediaKinds, FfmpegFilesOfEachEndingAsTheEngineOpensThem) {
    if (!kt::haveProgram("ffmpeg") || !kt::haveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    using namespace SXMediaPlayerEnums;
    const Fixture fixtures[] = {
        {"clip.mp4", kH264, FILETYPE_MP4},
        {"clip.MOV", kH264, FILETYPE_MOV},
        {"clip.m4v", With(kH264, {"-f", "mp4"}), FILETYPE_MP4},
        {"ipod.M4V", kH264, FILETYPE_MP4},  // ffmpeg's own muxer for the ending
        {"clip.avi", {"-c:v", "mjpeg"}, FILETYPE_AVI},
        {"still.jpg", {"-frames:v", "1", "-update", "1"}, FILETYPE_JPEG},
        {"still.png", {"-frames:v", "1", "-update", "1"}, FILETYPE_PNG},
        // No reader in the engine for these, whatever the name says.
        {"clip.mkv", kH264, FILETYPE_NONE},
        {"clip.mts", With(kH264, {"-f", "mpegts"}), FILETYPE_NONE},
        {"clip.m2ts", With(kH264, {"-f", "mpegts", "-mpegts_m2ts_mode", "1"}), FILETYPE_NONE},
        {"matroska.mp4", With(kH264, {"-f", "matroska"}), FILETYPE_NONE},
        {"matroska.m4v", With(kH264, {"-f", "matroska"}), FILETYPE_NONE},
        {"stream.mov", With(kH264, {"-f", "mpegts"}), FILETYPE_NONE},
        {"avi.mp4", {"-c:v", "mjpeg", "-f", "avi"}, FILETYPE_NONE},
        {"png.jpg", {"-frames:v", "1", "-f", "image2", "-c:v", "png"}, FILETYPE_NONE},
    };
    kt::TempDir dir;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        ASSERT_TRUE(kt::ffmpeg(
            With({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "3"}, With(f.output, {path}))));
        FileType type = FILETYPE_MOV;
        EXPECT_EQ(Manager::GetFileType(path, &type), f.type == FILETYPE_NONE ? ERROR_INVALID_ARG : ERROR_OKAY);
        EXPECT_EQ(type, f.type);
        EXPECT_EQ(static_cast<int>(mk::KindOfFile(path)), static_cast<int>(f.type));
        SXMediaPlayerFileInfoVideoEx info;
        if (f.type == FILETYPE_NONE) {
            EXPECT_EQ(Manager::GetFileInfoEx(path, &info), ERROR_INVALID_ARG);
            continue;
        }
        // What the engine accepts, its readers open.
        ASSERT_EQ(Manager::GetFileInfoEx(path, &info), ERROR_OKAY);
        const auto probed = kt::probeStream(path, "v:0");
        EXPECT_EQ(std::to_string(info.frameWidth), probed.at("width"));
        EXPECT_EQ(std::to_string(info.frameHeight), probed.at("height"));
        const bool still = f.type == FILETYPE_JPEG || f.type == FILETYPE_PNG;
        EXPECT_EQ(std::to_string(info.numFrames), still ? "1" : probed.at("nb_frames"));
    }
}

TEST(MediaKinds, NamesWithoutContentAndFifos) {
    kt::TempDir dir;
    // A missing or unrecognised file keeps its ending's kind, so that its
    // reader reports the failure; a ".m4v" needs its content to be a movie.
    ASSERT_TRUE(kt::writeFile(dir.file("short.mp4"), "x"));
    ASSERT_TRUE(kt::writeFile(dir.file("short.m4v"), "x"));
    const struct {
        std::string path;
        mk::Kind kind;
    } cases[] = {
        {dir.file("missing.mov"), mk::Kind::Mov},  {dir.file("short.mp4"), mk::Kind::Mp4},
        {dir.file("missing.m4v"), mk::Kind::None}, {dir.file("short.m4v"), mk::Kind::None},
        {dir.file("missing.mkv"), mk::Kind::None}, {dir.file("missing.MTS"), mk::Kind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mk::KindOfFile(c.path), c.kind) << c.path;

    // A FIFO is never opened for reading (that would wait for a writer).
    for (const char* name : {"pipe.mp4", "pipe.m4v"}) {
        ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0600), 0);
        EXPECT_EQ(mk::SniffFile(dir.file(name)), mk::Container::Unknown) << name;
    }
    EXPECT_EQ(mk::KindOfFile(dir.file("pipe.mp4")), mk::Kind::Mp4);
    EXPECT_EQ(mk::KindOfFile(dir.file("pipe.m4v")), mk::Kind::None);

    EXPECT_EQ(mk::DialogPatterns(),
              "*.mov *.MOV *.mp4 *.MP4 *.m4v *.M4V *.avi *.AVI *.jpg *.JPG *.jpeg *.JPEG "
              "*.png *.PNG");
}

}  // namespace
