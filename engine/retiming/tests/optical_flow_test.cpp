// The optical-flow generator over real clips: ffmpeg makes a 60 fps pan over
// its mandelbrot picture and a patch of colour bars moving over it; their
// 30 fps halves (H.264) play at speed 0.5 with optical flow engaged on a
// 30 fps storyboard, rendered synchronously through every stage at export
// quality. Each in-between frame is compared with the 60 fps original's
// frame at that time, and so are ffmpeg's own in-between frames of the same
// 30 fps clip: minterpolate's motion-compensated ones and its plain blend of
// the two neighbours.
//
// The same pan as a sequence of JPEG stills, and a stereo clip of the
// intermediate codec whose eyes pan opposite ways.
//
// Beside that: the generator's checks, its output size per resolution, and
// the copy of a decoded frame into the kit's image (three samples a pixel,
// row by row) for frames with an alpha channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SXHDTestMovie.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/retiming/SXMediaPlayerKronos.h"
#include "kavro/retiming/SXMediaPlayerPixelGenerator.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;
using R = SXMediaPlayerRendererVisual;
using GeneratorNode = SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;
using Status = SXMediaPlayerError::Type;

constexpr unsigned int kWidth = 640, kHeight = 360, kFrames60 = 40;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

// One motion: the 60 fps original and its 30 fps half, each encoded alike
// as 4:4:4 H.264 (4:2:0 would sample the colours of the original's odd
// frames, 7 px on, at another phase than the half's), the original as
// ffmpeg decodes it (BGRA), and ffmpeg's in-between frames of the half
// (BGRA, 60 fps; minterpolate gives none after the half's last frame).
struct Motion {
    std::string clip30;
    std::vector<std::string> original, minterpolated, blended;
};

std::vector<std::string> Frames(const std::string& raw) {
    const std::string all = T::readFile(raw);
    std::vector<std::string> frames;
    for (size_t at = 0; at + kFrameBytes <= all.size(); at += kFrameBytes)
        frames.push_back(all.substr(at, kFrameBytes));
    return frames;
}

// The motion made by the filter graph over the looped mandelbrot still;
// empty frames when ffmpeg fails.
Motion MakeMotion(const T::TempDir& dir, const std::string& name, const std::string& graph) {
    Motion m;
    const std::string still = dir.file("still.png");
    if (!T::ffmpeg({"-f", "lavfi", "-i", "mandelbrot=size=1280x720", "-frames:v", "1", still}))
        return m;
    const std::string original = dir.file(name + "60.mp4");
    const std::string half = dir.file(name + "30.mp4");
    const std::vector<std::string> input = {"-loop", "1", "-framerate", "60", "-i", still, "-f", "lavfi", "-i",
                                            "smptebars=size=96x96:rate=60"};
    std::vector<std::string> a = input, b = input;
    for (const std::string& s : {std::string("-filter_complex"), graph, std::string("-frames:v"),
                                 std::to_string(kFrames60), std::string("-c:v"), std::string("libx264"),
                                 std::string("-crf"), std::string("10"), std::string("-pix_fmt"),
                                 std::string("yuv444p"), original})
        a.push_back(s);
    for (const std::string& s :
         {std::string("-filter_complex"), graph + ",select='not(mod(n\\,2))',setpts=N/(30*TB)",
          std::string("-frames:v"), std::to_string(kFrames60 / 2), std::string("-r"), std::string("30"),
          std::string("-c:v"), std::string("libx264"), std::string("-crf"), std::string("10"),
          std::string("-pix_fmt"), std::string("yuv444p"), half})
        b.push_back(s);
    if (!T::ffmpeg(a) || !T::ffmpeg(b))
        return m;
    const auto decode = [&](const std::string& clip, const std::string& filter) {
        const std::string raw = dir.file(name + "-" + std::to_string(filter.size()) + ".bgra");
        if (!T::ffmpeg({"-i", clip, "-vf", filter, "-pix_fmt", "bgra", "-f", "rawvideo", raw}))
            return std::vector<std::string>();
        return Frames(raw);
    };
    m.clip30 = half;
    m.original = decode(original, "null");
    m.minterpolated = decode(half, "minterpolate=fps=60:mi_mode=mci:mc_mode=aobmc:me_mode=bidir:vsbmc=1");
    m.blended = decode(half, "minterpolate=fps=60:mi_mode=blend");
    return m;
}

// The PSNR over the colour bytes of frames 1, 3, 5 ... `last` of `frames`
// against the original's; 0 when a frame is missing.
double Psnr(const std::vector<std::string>& frames, const std::vector<std::string>& original, unsigned int last) {
    double sum = 0;
    size_t count = 0;
    for (unsigned int f = 1; f <= last; f += 2) {
        if (f >= frames.size() || f >= original.size() || frames[f].size() != original[f].size())
            return 0.0;
        for (size_t i = 0; i < frames[f].size(); ++i) {
            if (i % 4 == 3)
                continue;
            const double d = static_cast<unsigned char>(frames[f][i]) - static_cast<unsigned char>(original[f][i]);
            sum += d * d;
            ++count;
        }
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / count));
}

// The image's pixels without row padding.
std::string Rows(SXMediaPlayerImage* image) {
    unsigned int w = 0, h = 0, pitch = 0;
    if (image == nullptr || image->GetDimensions(&w, &h) != 0 || image->GetPitch(&pitch) != 0)
        return std::string();
    std::string rows;
    for (unsigned int y = 0; y < h; ++y)
        rows.append(reinterpret_cast<const char*>(image->Buffer()) + size_t(y) * pitch, size_t(w) * 4);
    return rows;
}

// The PSNR of one frame's colour bytes against another's.
double FramePsnr(const std::string& frame, const std::string& original) {
    return Psnr({std::string(), frame}, {std::string(), original}, 1);
}

// Generates the node's frame at full resolution and returns the most
// images the pool lent meanwhile (decoded frames and results).
unsigned int GenerateCountingImages(SXMediaPlayerPixelGeneratorOpticalFlowSync& generator,
                                    SXMediaPlayerImageManager* pool, GeneratorNode* node, bool stereo) {
    unsigned int peak = 0;
    EXPECT_EQ(pool->GetRecommendedTargetImageQuantity(&peak), ERROR_OKAY);
    EXPECT_EQ(generator.GenerateSync(node, E::RENDERQUALITY_EXPORT, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                     E::RESOLUTION_FULL, stereo),
              ERROR_OKAY);
    EXPECT_EQ(pool->GetRecommendedTargetImageQuantity(&peak), ERROR_OKAY);
    return peak;
}

// A 30 fps storyboard of the size holding the entry at half speed with
// optical flow.
std::unique_ptr<SXMediaPlayerPlayListStoryboard> SlowMotion(SXMediaPlayerPlayListEntryVisual* entry,
                                                            unsigned int width = kWidth,
                                                            unsigned int height = kHeight, double speed = 0.5) {
    std::unique_ptr<SXMediaPlayerPlayListStoryboard> list(
        SXMediaPlayerPlayListStoryboard::Create(width, height, 1000, 30000, 48000, 1.0));
    if (!list || entry == nullptr || entry->SetSpeed(speed) != 0 ||
        dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(entry)->EngageKronos(true) != 0 ||
        list->SetPlayListEntryVisual(entry, 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

std::unique_ptr<SXMediaPlayerPlayListStoryboard> SlowMotion(const std::string& clip) {
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    return SlowMotion(entry.get());
}

class OpticalFlow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SXMediaPlayerPixelGeneratorOpticalFlow::InitializeKronosLibrary(KRONOS_KIT_DIR), ERROR_OKAY);
    }
    void SetUp() override {
        if (!T::haveProgram("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
        SXGlobalOpenGLContext::teardown();
        kil_force_runmode(1);
        R::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    }

    // The storyboard's frames 0 .. count - 1 rendered synchronously.
    static std::vector<std::string> Render(const std::string& clip, unsigned int count) {
        return Render(SlowMotion(clip).get(), count);
    }
    static std::vector<std::string> Render(SXMediaPlayerPlayListStoryboard* list, unsigned int count) {
        EXPECT_NE(list, nullptr);
        if (list == nullptr)
            return {};
        R r(E::RENDERQUALITY_EXPORT, true);
        EXPECT_EQ(r.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
        EXPECT_EQ(r.SetPlayList(list), ERROR_OKAY);
        std::vector<std::string> frames;
        for (unsigned int f = 0; f < count; ++f) {
            SXMediaPlayerImageSet set;
            EXPECT_EQ(r.GetImageSetSync(f, &set, 0), ERROR_OKAY) << "frame " << f;
            frames.push_back(Rows(set.GetImage(E::IMAGETYPE_FIRST)));
            r.ReleaseImages(&set);
        }
        EXPECT_EQ(r.NumAcquiredImages(), 0u);
        return frames;
    }

    T::TempDir dir;
};

TEST_F(OpticalFlow, InBetweenFramesBeatFfmpegsOnAPanAndAMovingPatch) {
    const struct {
        const char* name;
        std::string graph;
        double belowMinterpolate;  // the margin allowed under minterpolate's PSNR
    } motions[] = {
        {"pan", "[0]crop=640:360:'7*n':180", 0.0},
        {"patch", "[0]crop=640:360:300:180[bg];[bg][1]overlay=x='60+6*n':y='120+2*n'", 1.0},
    };
    for (const auto& m : motions) {
        SCOPED_TRACE(m.name);
        const Motion motion = MakeMotion(dir, m.name, m.graph);
        ASSERT_EQ(motion.original.size(), kFrames60);
        // The last in-between frame that minterpolate gives too.
        const unsigned int last = kFrames60 - 5;
        const std::vector<std::string> ours = Render(motion.clip30, last + 1);
        const double psnr = Psnr(ours, motion.original, last);
        const double minterpolate = Psnr(motion.minterpolated, motion.original, last);
        const double blend = Psnr(motion.blended, motion.original, last);
        RecordProperty(std::string(m.name) + "_psnr", std::to_string(psnr));
        std::printf("%s: in-between frames %.2f dB, minterpolate %.2f dB, blend %.2f dB\n", m.name, psnr,
                    minterpolate, blend);
        EXPECT_GE(psnr, minterpolate - m.belowMinterpolate);
        EXPECT_GE(psnr, blend + 6.0);
        // The frames on the source frames are the source frames.
        EXPECT_GT(Psnr({std::string(), ours[2]}, {std::string(), motion.original[2]}, 1), 40.0);
    }
}

// The pan's 30 fps frames as JPEG stills, one a source frame: the stills
// are retimed like the clip.
TEST_F(OpticalFlow, StillImageSequencesGetInBetweenFramesToo) {
    const Motion motion = MakeMotion(dir, "pan", "[0]crop=640:360:'7*n':180");
    ASSERT_EQ(motion.original.size(), kFrames60);
    ASSERT_TRUE(T::ffmpeg({"-i", motion.clip30, "-q:v", "1", "-pix_fmt", "yuvj444p", dir.file("still%02d.jpg")}));
    std::vector<std::string> paths;
    for (unsigned int i = 1; i <= kFrames60 / 2; ++i)
        paths.push_back(dir.file((i < 10 ? "still0" : "still") + std::to_string(i) + ".jpg"));
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualStillImageSet> stills(
        SXMediaPlayerPlayListEntryVisualStillImageSet::Create(paths, 1000, 30000));
    ASSERT_NE(stills, nullptr);
    auto list = SlowMotion(stills.get());
    ASSERT_NE(list, nullptr);
    const unsigned int last = 13;
    const std::vector<std::string> ours = Render(list.get(), last + 1);
    const double psnr = Psnr(ours, motion.original, last);
    const double blend = Psnr(motion.blended, motion.original, last);
    std::printf("stills: in-between frames %.2f dB, blend %.2f dB\n", psnr, blend);
    EXPECT_GE(psnr, blend + 6.0);
}

// At a quarter speed the in-between frames at x.25, x.5 and x.75 share the
// two source frames and their motion: only the first of them decodes (the
// pool holds the two decoded frames and the result then, the result alone
// after), and the next source frame starts afresh.
TEST_F(OpticalFlow, InBetweenFramesBetweenTheSameFramesShareThem) {
    const std::string still = dir.file("small.png"), clip = dir.file("quarter.mp4");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "mandelbrot=size=640x360", "-frames:v", "1", still}));
    ASSERT_TRUE(T::ffmpeg({"-loop", "1", "-framerate", "30", "-i", still, "-vf", "crop=320:180:'14*n':90",
                           "-frames:v", "4", "-c:v", "libx264", "-pix_fmt", "yuv444p", clip}));
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    auto list = SlowMotion(entry.get(), 320, 180, 0.25);
    ASSERT_NE(list, nullptr);
    R r(E::RENDERQUALITY_EXPORT, true);
    SXMediaPlayerPixelGeneratorOpticalFlowSync generator(r.GetImporterManager<SXMediaPlayerImporterManager>(), &r);
    SXMediaPlayerImageManager* pool = r.GetImageManager();
    const struct {
        unsigned int frame;
        float position;
        unsigned int peak;
    } requests[] = {{1, 0.25f, 3}, {2, 0.5f, 1}, {3, 0.75f, 1}, {5, 1.25f, 3}, {6, 1.5f, 1}};
    for (const auto& q : requests) {
        SCOPED_TRACE(testing::Message() << "frame " << q.frame);
        SXMediaPlayerPlayListRenderInfoVisualSync record;
        ASSERT_EQ(list->GetFrameIndexRenderInfo(q.frame, &record, false, E::RENDERQUALITY_EXPORT), ERROR_OKAY);
        ASSERT_EQ(record.nodes.size(), 1u);
        auto* node = dynamic_cast<GeneratorNode*>(record.nodes[0]);
        ASSERT_NE(node, nullptr);
        EXPECT_FLOAT_EQ(node->sourcePosition, q.position);
        const unsigned int peak = GenerateCountingImages(generator, pool, node, false);
        ASSERT_NE(node->leftEyeImage, nullptr);
        EXPECT_EQ(peak, q.peak);
        pool->ReleaseImages(&record);
    }
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

// A stereo clip of the intermediate codec (lossless): the left eye pans
// right over the mandelbrot picture, the right eye left. One stereo request
// gives both eyes' in-between frames, each near its own eye's 60 fps frame
// and not the other's, while the pool holds no more images than the two
// source frames of two eyes, decoded once, and the two results.
TEST_F(OpticalFlow, StereoClipsGiveBothEyesFromOneDecodeOfEachFrame) {
    constexpr unsigned int w = 320, h = 180, frames60 = 9;
    const std::string still = dir.file("small.png");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "mandelbrot=size=640x360", "-frames:v", "1", still}));
    std::vector<std::string> eyes60[2];
    const char* const crops[2] = {"crop=320:180:'7*n':90", "crop=320:180:'300-7*n':90"};
    for (int e = 0; e < 2; ++e) {
        const std::string raw = dir.file("eye" + std::to_string(e) + ".bgra");
        ASSERT_TRUE(T::ffmpeg({"-loop", "1", "-framerate", "60", "-i", still, "-vf", crops[e], "-frames:v",
                               std::to_string(frames60), "-pix_fmt", "bgra", "-f", "rawvideo", raw}));
        const std::string all = T::readFile(raw);
        for (size_t at = 0; at + size_t(w) * h * 4 <= all.size(); at += size_t(w) * h * 4)
            eyes60[e].push_back(all.substr(at, size_t(w) * h * 4));
        ASSERT_EQ(eyes60[e].size(), frames60);
    }
    // The even frames as the 30 fps clip, R, G, B, A for the encoder.
    kavro::sxhd::EncoderSettings settings;
    settings.width = w, settings.height = h, settings.streams = 2;
    auto encoder = kavro::sxhd::SampleEncoder::Create(settings);
    ASSERT_NE(encoder, nullptr);
    std::vector<std::vector<uint8_t>> samples;
    for (unsigned int f = 0; f < frames60; f += 2) {
        std::string rgba[2] = {eyes60[0][f], eyes60[1][f]};
        for (std::string& eye : rgba)
            for (size_t i = 0; i + 3 < eye.size(); i += 4)
                std::swap(eye[i], eye[i + 2]);
        const uint8_t* rows[2] = {reinterpret_cast<const uint8_t*>(rgba[0].data()),
                                  reinterpret_cast<const uint8_t*>(rgba[1].data())};
        samples.emplace_back();
        ASSERT_EQ(encoder->Encode(rows, w * 4, nullptr, nullptr, &samples.back()), 0);
    }
    kavro::sxhd::testing::MovieSettings movie;
    movie.width = w, movie.height = h, movie.frameDuration = 1000;
    const std::string clip = dir.file("stereo.mov");
    ASSERT_TRUE(kavro::sxhd::testing::WriteMovie(clip, movie, samples));

    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    auto list = SlowMotion(entry.get(), w, h);
    ASSERT_NE(list, nullptr);
    R r(E::RENDERQUALITY_EXPORT, true);
    SXMediaPlayerPixelGeneratorOpticalFlowSync generator(r.GetImporterManager<SXMediaPlayerImporterManager>(), &r);
    SXMediaPlayerImageManager* pool = r.GetImageManager();
    for (unsigned int f = 1; f < frames60 - 1; f += 2) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        SXMediaPlayerPlayListRenderInfoVisualSync record;
        ASSERT_EQ(list->GetFrameIndexRenderInfo(f, &record, false, E::RENDERQUALITY_EXPORT), ERROR_OKAY);
        ASSERT_EQ(record.nodes.size(), 1u);
        auto* node = dynamic_cast<GeneratorNode*>(record.nodes[0]);
        ASSERT_NE(node, nullptr);
        const unsigned int peak = GenerateCountingImages(generator, pool, node, true);
        ASSERT_NE(node->leftEyeImage, nullptr);
        EXPECT_EQ(peak, 2u * 2u + 2u);
        const std::string left = Rows(node->leftEyeImage), right = Rows(node->rightEyeImage);
        const double ownLeft = FramePsnr(left, eyes60[0][f]), ownRight = FramePsnr(right, eyes60[1][f]);
        std::printf("frame %u: left eye %.2f dB, right eye %.2f dB\n", f, ownLeft, ownRight);
        EXPECT_GT(ownLeft, 35.0);
        EXPECT_GT(ownRight, 35.0);
        EXPECT_LT(FramePsnr(left, eyes60[1][f]), 20.0);
        EXPECT_LT(FramePsnr(right, eyes60[0][f]), 20.0);
        pool->ReleaseImages(&record);
    }
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

TEST_F(OpticalFlow, TheGeneratorChecksItsRequestAndSizesItsImageByResolution) {
    const Motion motion = MakeMotion(dir, "pan", "[0]crop=640:360:'7*n':180");
    ASSERT_FALSE(motion.clip30.empty());
    auto list = SlowMotion(motion.clip30);
    ASSERT_NE(list, nullptr);
    R r(E::RENDERQUALITY_EXPORT, true);
    SXMediaPlayerPixelGeneratorOpticalFlowSync generator(r.GetImporterManager<SXMediaPlayerImporterManager>(), &r);
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(5, &record, false, E::RENDERQUALITY_EXPORT), ERROR_OKAY);
    ASSERT_EQ(record.nodes.size(), 1u);
    auto* node = dynamic_cast<GeneratorNode*>(record.nodes[0]);
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->sourcePosition, 2.5f);

    const auto X = E::RENDERQUALITY_EXPORT;
    GeneratorNode flat;
    flat.sourceFrameWidth = 320;
    const struct {
        const char* name;
        GeneratorNode* node;
        E::RenderQuality quality;
        unsigned int colorSpace, bitDepth, resolution;
        Status expected;
    } checks[] = {
        {"null node", nullptr, X, 6, 8, 1, ERROR_INVALID_ARG},
        {"colour space 3", node, X, 3, 8, 1, ERROR_INVALID_ARG},
        {"16 bits", node, X, 6, 16, 1, ERROR_INVALID_ARG},
        {"no height", &flat, X, 6, 8, 1, ERROR_INVALID_ARG},
        {"resolution 0", node, X, 6, 8, 0, ERROR_INVALID_ARG},
        {"resolution 5", node, X, 6, 8, 5, ERROR_INVALID_ARG},
        {"playback quality", node, E::RENDERQUALITY_PLAYBACK, 6, 8, 4, ERROR_OKAY},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(generator.GenerateSync(c.node, c.quality, static_cast<E::ColorSpace>(c.colorSpace),
                                         static_cast<E::BitDepth>(c.bitDepth),
                                         static_cast<E::Resolution>(c.resolution), false),
                  c.expected)
            << c.name;
        EXPECT_EQ(node->leftEyeImage, nullptr) << c.name;
    }

    // A record of 1920 x 1080 over the 640 x 360 clip: the frames are
    // scaled to the output size of each resolution.
    node->sourceFrameWidth = 1920;
    node->sourceFrameHeight = 1080;
    const struct {
        E::Resolution resolution;
        unsigned int width, height;
    } sizes[] = {{E::RESOLUTION_QUARTER, 480, 270}, {E::RESOLUTION_EIGHTH, 240, 135}, {E::RESOLUTION_HALF, 960, 540}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << "resolution " << s.resolution);
        ASSERT_EQ(generator.GenerateSync(node, X, E::COLORSPACE_BGRA, E::BITDEPTH_8, s.resolution, false), ERROR_OKAY);
        ASSERT_NE(node->leftEyeImage, nullptr);
        EXPECT_EQ(node->rightEyeImage, nullptr);
        unsigned int w = 0, h = 0;
        node->leftEyeImage->GetDimensions(&w, &h);
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
    }
    // A source kind the generator does not know fails and empties the slot.
    node->sourceKind = SXMediaPlayerPlayListRenderInfoVisualNode::TypeTitle;
    EXPECT_EQ(generator.GenerateSync(node, X, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, false),
              ERROR_OP_FAILED);
    EXPECT_EQ(node->leftEyeImage, nullptr);
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

// A decoded frame with an alpha sample after each pixel's colour: its kit
// image holds the three colour samples of each pixel, and nothing is read
// or written beyond either buffer (the sanitizer build would stop).
TEST_F(OpticalFlow, FramesWithAlphaAreCopiedThreeSamplesAPixelRowByRow) {
    for (unsigned int alpha : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << alpha << " alpha channels");
        SXMediaPlayerImage image;
        const unsigned int w = 7, h = 5;
        ASSERT_EQ(image.Alloc(w, h, E::COLORSPACE_RGB_ALPHA_LAST, E::BITDEPTH_16, alpha), ERROR_OKAY);
        unsigned int pitch = 0;
        ASSERT_EQ(image.GetPitch(&pitch), ERROR_OKAY);
        for (unsigned int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(image.Buffer() + size_t(y) * pitch);
            for (unsigned int x = 0; x < w; ++x)
                for (unsigned int s = 0; s < 3 + alpha; ++s)
                    row[x * (3 + alpha) + s] = static_cast<uint16_t>(s < 3 ? 1000 * y + 10 * x + s : 65535);
        }
        KronosRGB16* kit = SXMediaPlayerPixelGeneratorOpticalFlowSync::CopyToKitImage(&image);
        ASSERT_NE(kit, nullptr);
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x) {
                const unsigned short* p = FoundryPixelAddrRGB16(kit, static_cast<int>(x), static_cast<int>(y));
                for (unsigned int s = 0; s < 3; ++s)
                    ASSERT_EQ(p[s], 1000 * y + 10 * x + s) << x << "," << y;
            }
        FoundryDeleteRGB16(kit);
    }
    // Frames in another format are not copied.
    SXMediaPlayerImage bgra;
    ASSERT_EQ(bgra.Alloc(4, 4, E::COLORSPACE_BGRA, E::BITDEPTH_16, 1), ERROR_OKAY);
    EXPECT_EQ(SXMediaPlayerPixelGeneratorOpticalFlowSync::CopyToKitImage(&bgra), nullptr);
    SXMediaPlayerImage eight;
    ASSERT_EQ(eight.Alloc(4, 4, E::COLORSPACE_RGB_ALPHA_LAST, E::BITDEPTH_8, 0), ERROR_OKAY);
    EXPECT_EQ(SXMediaPlayerPixelGeneratorOpticalFlowSync::CopyToKitImage(&eight), nullptr);
    EXPECT_EQ(SXMediaPlayerPixelGeneratorOpticalFlowSync::CopyToKitImage(nullptr), nullptr);
}

}  // namespace
