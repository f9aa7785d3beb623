// Video entries made from movie files that ffmpeg writes at test time,
// compared with what ffprobe reports of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerMediaProbe.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using VideoPtr = std::unique_ptr<Video>;
using kavro::testing::TempDir;

// An H.264 clip of `frames` frames at `rate` ("30000/1001"), with extra
// ffmpeg output options and further inputs.
std::string MakeClip(const TempDir& dir, const std::string& name, const std::string& rate, int frames,
                     const std::vector<std::string>& extra = {}, const std::vector<std::string>& inputs = {}) {
    const std::string path = dir.file(name);
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=96x54:rate=" + rate};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p"});
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    return kavro::testing::ffmpeg(args) ? path : "";
}

unsigned int CountedFrames(const std::string& path) {
    auto r = kavro::testing::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
    return static_cast<unsigned int>(std::stoul(r.out));
}

TEST(VideoFile, EntriesAgreeWithFfprobe) {
    if (!kavro::testing::haveProgram("ffmpeg") || !kavro::testing::haveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    struct Case {
        const char* name;
        const char* rate;
        int frames;
        std::vector<std::string> extra;
        std::vector<std::string> inputs;
    } cases[] = {
        {"a.mp4", "30000/1001", 45, {}, {}},
        {"b.mov", "60000/1001", 61, {}, {}},
        {"c.mp4", "25", 30, {}, {}},
        {"d.mov", "24000/1001", 24, {}, {}},
        {"tc.mov", "25", 30, {"-timecode", "01:00:00:00"}, {}},
        {"df.mov", "30000/1001", 30, {"-timecode", "01:00:00;00"}, {}},
        // Audio shorter than the video: the clip keeps its frames.
        {"short_audio.mov",
         "30000/1001",
         90,
         {"-c:a", "pcm_s16le"},
         {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeClip(dir, c.name, c.rate, c.frames, c.extra, c.inputs);
        ASSERT_FALSE(path.empty());
        auto probe = kavro::testing::probeStream(path, "v:0");
        VideoPtr v(Video::Create(path));
        ASSERT_TRUE(v);
        unsigned int frames = 0, rate = 0, scale = 0, width = 0, height = 0, code = 0;
        v->GetOriginalNumFrames(&frames);
        v->GetFrameRateAndScale(&rate, &scale);
        v->GetFrameDimensions(&width, &height);
        v->GetCodecFourCC(&code);
        EXPECT_EQ(frames, CountedFrames(path));
        if (!kavro::testing::probeStream(path, "a:0").empty()) {
            // The equalization with ffprobe's audio length.
            auto audio = kavro::testing::probeStream(path, "a:0");
            unsigned int equalized = 0;
            ASSERT_EQ(SXMediaPlayerPlayListEntry::GetEqualizedVideoAndAudioDurations(
                          CountedFrames(path), rate, scale, std::stoul(audio["duration_ts"]),
                          std::stoul(audio["sample_rate"]), &equalized, nullptr),
                      ERROR_OKAY);
            EXPECT_EQ(frames, equalized);
        }
        // r_frame_rate is scale over rate in lowest terms.
        const std::string fraction = probe["r_frame_rate"];
        const unsigned long num = std::stoul(fraction.substr(0, fraction.find('/')));
        const unsigned long den = std::stoul(fraction.substr(fraction.find('/') + 1));
        EXPECT_EQ(static_cast<unsigned long>(scale) * den, static_cast<unsigned long>(rate) * num) << fraction;
        EXPECT_EQ(std::to_string(width), probe["width"]);
        EXPECT_EQ(std::to_string(height), probe["height"]);
        const std::string tag{static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                              static_cast<char>(code >> 8), static_cast<char>(code)};
        EXPECT_EQ(tag, probe["codec_tag_string"]);
        std::string timeCode;
        unsigned int base = 0;
        bool drop = false;
        ASSERT_EQ(v->GetStartingTimeCode(&timeCode, &base, &drop), ERROR_OKAY);
        if (probe.count("TAG:timecode")) {
            // ffprobe marks a drop-frame code by ';' before the frames.
            std::string expected = probe["TAG:timecode"];
            const bool dropFrame = expected.find(';') != std::string::npos;
            if (dropFrame)
                expected[expected.find(';')] = ':';
            EXPECT_EQ(timeCode, expected);
            EXPECT_EQ(base, dropFrame ? 30u : 25u);
            EXPECT_EQ(drop, dropFrame);
        } else {
            EXPECT_EQ(timeCode, "");
        }
    }
    // Not a movie, or not there.
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("text.mov"), "not a movie"));
    EXPECT_EQ(Video::Create(dir.file("text.mov")), nullptr);
    EXPECT_EQ(Video::Create(dir.file("missing.mp4")), nullptr);
    EXPECT_EQ(Video::Create(dir.file("clip.xyz")), nullptr);
}

TEST(VideoFile, UnsupportedCodecIsRefused) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string path = dir.file("mjpeg.mov");
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=96x54:rate=25", "-frames:v", "5", "-c:v", "mjpeg", path}));
    EXPECT_EQ(Video::Create(path), nullptr);
}

// The entries read files only through the media probe the importers install
// before main: uninstalled, a clip that makes a video entry and audio entries
// makes neither; installed again, it makes both.
TEST(VideoFile, FilesAreProbedThroughTheInstalledImporters) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string path = MakeClip(dir, "a.mov", "25", 25, {"-c:a", "pcm_s16le", "-shortest"},
                                      {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2"});
    ASSERT_FALSE(path.empty());
    const auto takes = [&](unsigned int* frames) {
        VideoPtr video(Video::Create(path));
        const bool audio = !SXMediaPlayerPlayListEntryAudibleClipAudio::Create(path).empty();
        if (video)
            video->GetOriginalNumFrames(frames);
        return std::make_pair(video != nullptr, audio);
    };
    unsigned int frames = 0;
    EXPECT_EQ(takes(&frames), std::make_pair(true, true));
    EXPECT_EQ(frames, CountedFrames(path));

    struct Reinstall {
        ~Reinstall() { SXMediaPlayerImporterManager::InstallMediaProbe(); }
    } reinstall;
    SXMediaPlayerMediaProbe::Install(nullptr);
    EXPECT_EQ(takes(&frames), std::make_pair(false, false));
    SXMediaPlayerEnums::FileType type{};
    EXPECT_EQ(SXMediaPlayerMediaProbe::GetFileType(path, &type), ERROR_INVALID_OP);

    SXMediaPlayerImporterManager::InstallMediaProbe();
    frames = 0;
    EXPECT_EQ(takes(&frames), std::make_pair(true, true));
    EXPECT_EQ(frames, CountedFrames(path));
}

// A 300-frame 29.97 entry replaced by a 59.94 file needs 600 frames.
TEST(VideoFile, ReplacementKeepsTheEdit) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string original = MakeClip(dir, "orig.mp4", "30000/1001", 300);
    const std::string tooShort = MakeClip(dir, "short.mp4", "60000/1001", 599);
    const std::string enough = MakeClip(dir, "enough.mp4", "60000/1001", 600);
    ASSERT_FALSE(original.empty() || tooShort.empty() || enough.empty());
    VideoPtr t(Video::Create(original));
    ASSERT_TRUE(t);
    t->SetNormalizedPointOut(0.75);
    t->SetNormalizedPointIn(0.25);
    t->SetSpeed(1.5);
    t->SetEntryIndex(6);
    EXPECT_EQ(Video::Create(tooShort, *t), nullptr);
    VideoPtr r(Video::Create(enough, *t));
    ASSERT_TRUE(r);
    unsigned int frames = 0, rate = 0, scale = 0;
    r->GetOriginalNumFrames(&frames);
    r->GetFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(frames, 600u);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 60000u);
    EXPECT_EQ(r->GetGUID(), t->GetGUID());
    EXPECT_EQ(r->GetFileNameGUID(), t->GetFileNameGUID());
    EXPECT_EQ(r->GetEntryIndex(), 6u);
    double in = 0, out = 0, speed = 0;
    r->GetNormalizedPointIn(&in);
    r->GetNormalizedPointOut(&out);
    r->GetSpeed(&speed);
    EXPECT_EQ(in, 0.25);
    EXPECT_EQ(out, 0.75);
    EXPECT_EQ(speed, 1.5);
    std::string name;
    r->GetFileName(&name);
    EXPECT_EQ(name, enough);

    // A stored template without a time base cannot be converted: no entry,
    // rather than a division by zero.
    VideoPtr noTimeBase(Video::Create("stored.mp4", 300, 30000, 1001));
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    ASSERT_EQ(noTimeBase->Serialize(node.get()), ERROR_OKAY);
    std::string json = ToJSON(node.get());
    const size_t at = json.find("\"FrameScale\"");
    ASSERT_NE(at, std::string::npos);
    json.replace(json.find("30000", at), 5, "0");
    NodePtr zero = ReadJSON(json);
    ASSERT_TRUE(zero);
    Video stored;
    ASSERT_EQ(stored.Deserialize(zero.get()), ERROR_OKAY);
    ASSERT_TRUE(stored.IsValid());
    EXPECT_EQ(Video::Create(enough, stored), nullptr);
}

// The thumbnail of an entry whose point in lies at source frame K is the
// H.264 importer's: ffmpeg's decode of that frame at half size.
TEST(VideoFile, ThumbnailIsTheFrameAtThePointIn) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    // With B-frames the sample decoded at K is not the frame shown at K.
    const std::string clip = MakeClip(dir, "thumb.mp4", "25", 40, {"-g", "12", "-bf", "2"});
    ASSERT_FALSE(clip.empty());
    for (unsigned int k : {0u, 1u, 17u, 39u}) {
        SCOPED_TRACE(k);
        const std::string raw = dir.file("frame" + std::to_string(k) + ".raw");
        ASSERT_TRUE(
            kavro::testing::ffmpeg({"-i", clip, "-vf", "select=eq(n\\," + std::to_string(k) + ")", "-fps_mode",
                                    "passthrough", "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", raw}));
        const std::string frame = kavro::testing::readFile(raw);
        ASSERT_EQ(frame.size(), 96u * 54 * 4);
        SXMediaPlayerImage full, expected;
        ASSERT_EQ(full.Alloc(96, 54, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1),
                  ERROR_OKAY);
        unsigned int pitch = 0;
        full.GetPitch(&pitch);
        for (unsigned int y = 0; y < 54; ++y)
            std::memcpy(full.Buffer() + size_t(y) * pitch, frame.data() + size_t(y) * 96 * 4, 96 * 4);
        ASSERT_EQ(expected.CopyAtResolution(&full, SXMediaPlayerEnums::RESOLUTION_HALF), ERROR_OKAY);

        VideoPtr v(Video::Create(clip));
        ASSERT_TRUE(v);
        ASSERT_EQ(v->SetFrameIndexPointIn(k), ERROR_OKAY);
        SXMediaPlayerPlayListEntryVisualizationAsset asset;
        ASSERT_EQ(v->GetEntryVisualizationAsset(96, 54, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                SXMediaPlayerEnums::BITDEPTH_8, 1, true, &asset),
                  ERROR_OKAY);
        ASSERT_NE(asset.image, nullptr);
        ASSERT_EQ(asset.image->BufferSize(), expected.BufferSize());
        EXPECT_EQ(std::memcmp(asset.image->Buffer(), expected.Buffer(), expected.BufferSize()), 0);
        v->ReleaseEntryVisualizationAsset(&asset);
    }
    SXMediaPlayerImage image;
    EXPECT_EQ(SXMediaPlayerImporterManager::GetThumbnail(clip, 40, 96, 54, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                         SXMediaPlayerEnums::BITDEPTH_8, nullptr, &image),
              ERROR_INVALID_ARG);
    EXPECT_EQ(
        SXMediaPlayerImporterManager::GetThumbnail(dir.file("none.mp4"), 0, 96, 54, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                   SXMediaPlayerEnums::BITDEPTH_8, nullptr, &image),
        ERROR_FILE_IO);
}

}  // namespace
