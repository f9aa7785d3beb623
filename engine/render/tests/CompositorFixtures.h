// The compositor's tests: source images made by ffmpeg (its test pattern,
// raw BGRA) with alpha patterns of the test's own, synchronous records whose
// nodes carry such images, and the Python model of the compositor that
// composites the same layers into the expected frame.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <algorithm>
#include <map>
#include <mutex>

#include "RendererFixtures.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

namespace compositortest {

namespace T = kavro::testing;
namespace E = SXMediaPlayerEnums;

// Raw BGRA pixels of a size.
struct Pixels {
    unsigned int width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

// How the alpha of a pattern is set: left opaque, a gradient with fully
// transparent and fully opaque runs, or every pixel of each 7th row zero
// (transparent black rows the blend passes over).
enum class Alpha { Opaque, Gradient, ZeroRows };

// ffmpeg's test pattern at a size (frame `frame` of it), with the alpha.
// Empty bytes when ffmpeg cannot make it.
inline Pixels Pattern(unsigned int width, unsigned int height, Alpha alpha, unsigned int frame = 0) {
    static T::TempDir dir;
    Pixels p{width, height, {}};
    std::ostringstream name;
    name << "p" << width << "x" << height << "_" << frame << ".raw";
    const std::string file = dir.file(name.str());
    std::ostringstream size;
    size << "testsrc=size=" << width << "x" << height << ":rate=25";
    if (!T::ffmpeg({"-f", "lavfi", "-i", size.str(), "-vf", "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v",
                    "1", "-pix_fmt", "bgra", "-f", "rawvideo", file}))
        return p;
    const std::string bytes = T::readFile(file);
    if (bytes.size() != 4ull * width * height)
        return p;
    p.bytes.assign(bytes.begin(), bytes.end());
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            uint8_t* px = &p.bytes[4 * (static_cast<size_t>(y) * width + x)];
            if (alpha == Alpha::Gradient) {
                const unsigned int v = (x * 7 + y * 3) % 300;
                px[3] = v < 40 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v);
            } else if (alpha == Alpha::ZeroRows && y % 7 == 3) {
                px[0] = px[1] = px[2] = px[3] = 0;
            }
        }
    }
    return p;
}

// A pool image of the renderer holding the pixels (colour space 6, 8 bits,
// one alpha channel). Null on failure.
inline SXMediaPlayerImage* PoolImage(SXMediaPlayerRendererVisual& renderer, const Pixels& p) {
    SXMediaPlayerImage* image = nullptr;
    if (renderer.AcquireAvailableImage(&image, p.width, p.height) != 0 || image == nullptr)
        return nullptr;
    uint8_t* pixels = nullptr;
    if (image->Alloc(p.width, p.height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1) != 0 ||
        image->GetPixelsPtrMutable(&pixels, nullptr) != 0) {
        renderer.ReleaseImage(image);
        return nullptr;
    }
    std::copy(p.bytes.begin(), p.bytes.end(), pixels);
    return image;
}

// The pixels of an image (its texture's, when that is the valid copy).
inline std::vector<uint8_t> BytesOf(SXMediaPlayerImage* image) {
    if (image == nullptr)
        return {};
    if (image->getTexture() != nullptr && image->downloadTexture() != 0)
        return {};
    const uint8_t* pixels = nullptr;
    unsigned int w = 0, h = 0;
    if (image->GetPixelsPtrImmutable(&pixels, nullptr) != 0 || pixels == nullptr || image->GetDimensions(&w, &h) != 0)
        return {};
    return std::vector<uint8_t>(pixels, pixels + 4ull * w * h);
}

// One layer as the model takes it.
struct Layer {
    Pixels pixels;
    double opacity = 1.0;
    double x = 0.0, y = 0.0;
    bool ignoreOrigin = false;
    bool useAlpha = false;
};

// One output frame as the model takes it.
struct Frame {
    unsigned int width = 0, height = 0;
    std::array<double, 4> background{};
    std::vector<Layer> layers;
};

// The model's frames, in one run; empty when the model cannot run.
inline std::vector<std::vector<uint8_t>> ModelFrames(const std::vector<Frame>& frames) {
    T::TempDir dir;
    std::ostringstream description;
    description.precision(17);
    description << "[";
    size_t files = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        description << (f ? ", " : "") << "{\"width\": " << frame.width << ", \"height\": " << frame.height
             << ", \"background\": [" << frame.background[0] << ", " << frame.background[1] << ", "
             << frame.background[2] << ", " << frame.background[3] << "], \"layers\": [";
        for (size_t i = 0; i < frame.layers.size(); ++i) {
            const Layer& l = frame.layers[i];
            const std::string file = dir.file("layer" + std::to_string(files++) + ".raw");
            if (!T::writeFile(file, std::string(l.pixels.bytes.begin(), l.pixels.bytes.end())))
                return {};
            description << (i ? ", " : "") << "{\"file\": \"" << file << "\", \"width\": " << l.pixels.width
                 << ", \"height\": " << l.pixels.height << ", \"opacity\": " << l.opacity << ", \"x\": " << l.x
                 << ", \"y\": " << l.y << ", \"ignore_origin\": " << (l.ignoreOrigin ? "true" : "false")
                 << ", \"use_alpha\": " << (l.useAlpha ? "true" : "false") << "}";
        }
        description << "]}";
    }
    description << "]";
    const std::string framesFile = dir.file("frames.json"), out = dir.file("frames.raw");
    if (!T::writeFile(framesFile, description.str()))
        return {};
    const auto result = T::run({"python3", COMPOSITOR_MODEL, "frame", framesFile, out});
    if (result.exitCode != 0)
        return {};
    const std::string bytes = T::readFile(out);
    std::vector<std::vector<uint8_t>> outputs;
    size_t at = 0;
    for (const Frame& frame : frames) {
        const size_t size = 4ull * frame.width * frame.height;
        if (at + size > bytes.size())
            return {};
        outputs.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
        at += size;
    }
    return outputs;
}

// The largest difference of two frames' colour bytes (alpha bytes left
// out when colourOnly), or 256 when their sizes differ.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool colourOnly) {
    if (a.size() != b.size() || a.empty())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (colourOnly && i % 4 == 3)
            continue;
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    }
    return most;
}

// A synchronous record of the frame size at resolution 1, colour space 6,
// 8 bits, with the background.
inline void SetUpRecord(SXMediaPlayerPlayListRenderInfoVisualSync& record, unsigned int width, unsigned int height,
                        const std::array<double, 4>& background, bool stereo) {
    record.SetFrameDimensions(width, height);
    record.SetResolution(E::RESOLUTION_FULL);
    record.SetRenderColorSpace(E::COLORSPACE_BGRA);
    record.SetBitDepth(E::BITDEPTH_8);
    record.SetBackgroundColor(background[0], background[1], background[2], background[3]);
    record.SetStereo(stereo);
}

constexpr std::array<double, 4> kBackground = {0.2, 0.4, 0.6, 1.0};

// A node of a synchronous record: its layer, and what else it carries.
struct SyncNode {
    Layer layer;
    double parallax = 0.0;
    bool withRight = false;  // a right-eye image too (a copy of the left)
    bool matte = false;      // a left matte the blend cannot use
};

// Renders the nodes through the compositor's synchronous path into set.
// lefts receives the nodes' left images as handed in. Returns: the
// compositor's answer.
inline SXMediaPlayerError::Type RenderSync(SXMediaPlayerRendererVisual& renderer, unsigned int width,
                                           unsigned int height, const std::vector<SyncNode>& nodes, bool stereo,
                                           SXMediaPlayerImageSet* set,
                                           std::vector<SXMediaPlayerImage*>* lefts = nullptr) {
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    SetUpRecord(record, width, height, kBackground, stereo);
    for (const SyncNode& n : nodes) {
        auto* node = new SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
        node->opacity = n.layer.opacity;
        node->originX = n.layer.x;
        node->originY = n.layer.y;
        node->ignoreOrigin = n.layer.ignoreOrigin;
        node->useImplicitAlpha = n.layer.useAlpha;
        node->parallax = n.parallax;
        node->leftEyeImage = PoolImage(renderer, n.layer.pixels);
        if (n.withRight)
            node->rightEyeImage = PoolImage(renderer, n.layer.pixels);
        if (n.matte) {
            node->alphaMaskLeft = new SXMediaPlayerImage;
            node->alphaMaskLeft->Alloc(n.layer.pixels.width, n.layer.pixels.height, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                       1);
        }
        if (lefts != nullptr)
            lefts->push_back(node->leftEyeImage);
        SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
        EXPECT_EQ(record.PushBackRenderInfoVisualNode(&pushed), SXMediaPlayerError::ERROR_OKAY);
    }
    const SXMediaPlayerError::Type result = renderer.GetCompositorManager()->GetImageSetSync(&record, set);
    unsigned int left = 0;
    record.GetNumberOfNodes(&left, true);
    EXPECT_EQ(left, 0u) << "every node is consumed";
    return result;
}

inline std::vector<Layer> LayersOf(const std::vector<SyncNode>& nodes) {
    std::vector<Layer> layers;
    for (const SyncNode& n : nodes)
        layers.push_back(n.layer);
    return layers;
}

// A renderer whose router A sends every image straight to the compositor
// (the sources here are in the render format already), keeping a copy of
// each image's pixels and of each frame's layers as the record lists them;
// it can hold the images back for the test to hand on in its own order.
class CompositingRenderer : public SXMediaPlayerRendererVisual {
public:
    CompositingRenderer() : SXMediaPlayerRendererVisual(E::RENDERQUALITY_PLAYBACK, false) {}
    ~CompositingRenderer() override {
        ShutDownAsync(true);
        std::lock_guard<std::mutex> guard(lock_);
        for (SXMediaPlayerImage* image : held_)
            ReleaseImage(image);
    }

    struct NodeCopy {
        std::string left, right;
        Layer layer;
    };

    SXMediaPlayerError::Type ImageRouterA(SXMediaPlayerImage* image) override {
        auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
        if (pipeline == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        unsigned int frame = 0, w = 0, h = 0;
        pipeline->GetPlayListIndex(&frame);
        pipeline->GetDimensions(&w, &h);
        {
            std::lock_guard<std::mutex> guard(lock_);
            pixels_[pipeline->GetKey()] = Pixels{w, h, BytesOf(image)};
            if (frames_.count(frame) == 0) {
                SXMediaPlayerPlayListRenderInfoVisual copy;
                if (GetPartialCopyOfRenderInfoVisualForCompositing(frame, &copy) == SXMediaPlayerError::ERROR_OKAY) {
                    auto& background = backgrounds_[frame];
                    copy.GetBackgroundColor(&background[0], &background[1], &background[2], &background[3]);
                    auto& nodes = frames_[frame];
                    for (SXMediaPlayerPlayListRenderInfoVisualNode* node : copy.nodes)
                        nodes.push_back({node->leftEyeGUID.Get(), node->rightEyeGUID.Get(),
                                         Layer{{},
                                               node->opacity,
                                               node->originX,
                                               node->originY,
                                               node->ignoreOrigin,
                                               node->useImplicitAlpha}});
                }
            }
            if (hold) {
                held_.push_back(image);
                changed_.notify_all();
                return SXMediaPlayerError::ERROR_OKAY;
            }
        }
        return ImageRouterD(image);
    }
    unsigned int Query3DDisplayType() override {
        return stereo ? 32u : SXMediaPlayerRendererVisual::Query3DDisplayType();
    }

    // The images held back once there are count of them.
    std::vector<SXMediaPlayerImage*> Held(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(60), [&] { return held_.size() >= count; });
        return held_;
    }
    // Hands a held image on to the compositor.
    SXMediaPlayerError::Type Release(SXMediaPlayerImage* image) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            held_.erase(std::remove(held_.begin(), held_.end(), image), held_.end());
        }
        return ImageRouterD(image);
    }

    // What the model takes for one eye of a frame (no layers when they are
    // not known).
    Frame FrameOf(unsigned int frame, bool right, unsigned int w, unsigned int h) {
        std::lock_guard<std::mutex> guard(lock_);
        Frame model{w, h, backgrounds_[frame], {}};
        for (const NodeCopy& node : frames_[frame]) {
            auto found = pixels_.find(right ? node.right : node.left);
            if (found == pixels_.end())
                return {w, h, model.background, {}};
            model.layers.push_back(node.layer);
            model.layers.back().pixels = found->second;
        }
        return model;
    }
    // Which frame an image belongs to, and its node's place in the frame.
    std::pair<unsigned int, size_t> PlaceOf(SXMediaPlayerImage* image) {
        std::lock_guard<std::mutex> guard(lock_);
        const std::string key = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image)->GetKey();
        for (auto& frame : frames_)
            for (size_t i = 0; i < frame.second.size(); ++i)
                if (frame.second[i].left == key || frame.second[i].right == key)
                    return {frame.first, i};
        return {~0u, 0};
    }

    std::atomic<bool> hold{false};
    std::atomic<bool> stereo{false};

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, Pixels> pixels_;                       // guarded by lock_
    std::map<unsigned int, std::vector<NodeCopy>> frames_;       // guarded by lock_
    std::map<unsigned int, std::array<double, 4>> backgrounds_;  // guarded by lock_
    std::vector<SXMediaPlayerImage*> held_;                      // guarded by lock_; owned
};

constexpr unsigned int kFrames = 6;

// Two tracks: an opaque colour, then (with a JPEG) a still, under a colour
// of alpha topAlpha at opacity 0.6 moved by (x, y).
inline std::unique_ptr<renderertest::TestPlayList> TwoTrackPlayList(unsigned int w, unsigned int h,
                                                                    const std::string& jpeg, double topAlpha = 0.5,
                                                                    double x = 17.5, double y = -9.25) {
    using namespace renderertest;
    auto list = EmptyPlayList(w, h);
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> bottom(
        SXMediaPlayerPlayListEntryVisualSolidColor::Create(0.9, 0.5, 0.1, 1.0, kFrames / 2, kRate, kScale));
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> second;
    if (jpeg.empty())
        second.reset(
            SXMediaPlayerPlayListEntryVisualSolidColor::Create(0.1, 0.8, 0.3, 1.0, kFrames / 2, kRate, kScale));
    else
        second.reset(SXMediaPlayerPlayListEntryVisualStillImageSet::Create({jpeg}, kRate * (kFrames / 2), kScale));
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> top(
        SXMediaPlayerPlayListEntryVisualSolidColor::Create(0.3, 0.2, 1.0, topAlpha, kFrames, kRate, kScale));
    if (!bottom || !second || !top)
        return nullptr;
    top->SetOpacity(0.6);
    top->SetOrigin(x, y);
    if (list->SetPlayListEntryVisual(bottom.get(), 0, 0, true, nullptr) != 0 ||
        list->SetPlayListEntryVisual(second.get(), 0, 1, true, nullptr) != 0 ||
        list->SetPlayListEntryVisual(top.get(), 1, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

// Takes frame's set once it is filed (without pumping or catching up).
inline bool TakeSet(SXMediaPlayerRendererVisual& renderer, unsigned int frame, SXMediaPlayerImageSet* set) {
    return T::eventually(
        [&] {
            return renderer.GetImageSetAsync(frame, set, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY) ==
                   SXMediaPlayerError::ERROR_OKAY;
        },
        30000);
}

// Holds frames against the model's: equal bytes for a tolerance of 0, else
// colour bytes within the tolerance.
inline void ExpectModel(const std::vector<std::vector<uint8_t>>& got, const std::vector<Frame>& frames, int tolerance) {
    const auto want = ModelFrames(frames);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (tolerance == 0)
            EXPECT_TRUE(got[i] == want[i]) << "frame " << i;
        else
            EXPECT_LE(MaxDifference(got[i], want[i], true), tolerance) << "frame " << i;
    }
}

// Plays the playlist at resolution 1 and holds its first kFrames frames,
// taken with GetImageSetAsync, against the model's; every image is back in
// the pool after the stop.
inline void ExpectPlaylistFrames(renderertest::TestPlayList* list, unsigned int w, unsigned int h, int tolerance) {
    CompositingRenderer renderer;
    ASSERT_EQ(renderer.SetRenderResolution(E::RESOLUTION_FULL), SXMediaPlayerError::ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(list), SXMediaPlayerError::ERROR_OKAY);
    ASSERT_EQ(renderer.StartUpAsync(0, kFrames, 0), SXMediaPlayerError::ERROR_OKAY);
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> got;
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        SXMediaPlayerImageSet set;
        ASSERT_TRUE(TakeSet(renderer, frame, &set)) << frame;
        got.push_back(BytesOf(set.GetImage(E::IMAGETYPE_FIRST)));
        frames.push_back(renderer.FrameOf(frame, false, w, h));
        ASSERT_EQ(frames.back().layers.size(), 2u);
        renderer.ReleaseImages(&set);
    }
    ExpectModel(got, frames, tolerance);
    EXPECT_EQ(renderer.ShutDownAsync(true), SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

}  // namespace compositortest
