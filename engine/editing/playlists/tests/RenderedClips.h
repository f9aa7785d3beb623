// Clips that ffmpeg makes for the storyboard render tests (320 x 240, at
// 29.97 frames per second unless asked for another rate, with sound),
// ffmpeg's own BGRA frames of them, a renderer of a playlist's frames and
// what the render record of a frame shows per video layer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageRows.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

namespace rendered_clips {

constexpr unsigned int kWidth = 320, kHeight = 240;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

struct Clip {
    std::string path;
    std::vector<std::string> frames;  // ffmpeg's decode, BGRA
};

// `frames` frames of the lavfi video source (H.264) with the sound that the
// encoder arguments give (e.g. {"-c:a", "aac"}) of a sine at `frequency`,
// into `name` (its extension picks the container), at fpsNumerator /
// fpsDenominator frames per second. False when ffmpeg fails.
inline bool MakeClip(const kavro::testing::TempDir& dir, const std::string& name, const std::string& source,
                     unsigned int frames, unsigned int frequency, const std::vector<std::string>& audio, Clip* clip,
                     unsigned int fpsNumerator = 30000, unsigned int fpsDenominator = 1001) {
    clip->path = dir.file(name);
    const std::string raw = dir.file(name + ".bgra");
    const std::string fps = std::to_string(fpsNumerator) + "/" + std::to_string(fpsDenominator);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", frames * static_cast<double>(fpsDenominator) / fpsNumerator);
    // Both sources last as long (a frame limit would end the file before
    // the sound queued behind the pictures).
    const std::string duration = std::string(":duration=") + seconds;
    std::vector<std::string> args = {
        "-f",   "lavfi",   "-i",       source + "=size=320x240:rate=" + fps + duration,
        "-f",   "lavfi",   "-i",       "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000" + duration,
        "-c:v", "libx264", "-pix_fmt", "yuv420p"};
    args.insert(args.end(), audio.begin(), audio.end());
    args.push_back(clip->path);
    if (!kavro::testing::ffmpeg(args) || !kavro::testing::ffmpeg({"-i", clip->path, "-fps_mode", "passthrough", "-f",
                                                                  "rawvideo", "-pix_fmt", "bgra", raw}))
        return false;
    const std::string bytes = kavro::testing::readFile(raw);
    for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes)
        clip->frames.push_back(bytes.substr(at, kFrameBytes));
    return clip->frames.size() == frames;
}

// Renders frames of a playlist synchronously at full resolution.
class Renderer {
public:
    explicit Renderer(SXMediaPlayerPlayList* list) : r_(SXMediaPlayerEnums::RENDERQUALITY_EXPORT, true) {
        EXPECT_TRUE(r_.IsValid());
        EXPECT_EQ(r_.SetRenderResolution(SXMediaPlayerEnums::RESOLUTION_FULL), SXMediaPlayerError::ERROR_OKAY);
        EXPECT_EQ(r_.SetPlayList(list), SXMediaPlayerError::ERROR_OKAY);
    }
    std::string Frame(unsigned int frame) {
        SXMediaPlayerImageSet set;
        EXPECT_EQ(r_.GetImageSetSync(frame, &set, 0), SXMediaPlayerError::ERROR_OKAY) << "frame " << frame;
        const std::string rows = rendertest::Rows(set.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST));
        EXPECT_EQ(r_.ReleaseImages(&set), SXMediaPlayerError::ERROR_OKAY);
        return rows;
    }

private:
    SXMediaPlayerRendererVisual r_;
};

// The source frame a video layer of the record shows and the layer's
// opacity.
struct Layer {
    std::string guid;
    unsigned int sourceFrame = 0;
    double opacity = 0;
};

// The video layers of a frame's record, and the number of its nodes of
// every kind.
inline std::vector<Layer> Layers(SXMediaPlayerPlayList* list, unsigned int frame, size_t* nodes = nullptr) {
    SXMediaPlayerPlayListRenderInfoVisual record;
    EXPECT_EQ(list->GetFrameIndexRenderInfo(frame, &record, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT), 0u);
    std::vector<Layer> layers;
    for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record.nodes) {
        auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node);
        if (video)
            layers.push_back({video->entryGUID.Get(), video->sourceFrameIndex, video->opacity});
    }
    if (nodes != nullptr)
        *nodes = record.nodes.size();
    return layers;
}

}  // namespace rendered_clips
