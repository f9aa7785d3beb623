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

#include "RendererFixtures.h"
#include "kavro/render/SXMediaPlayerImage.h"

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
    std::ostringstream spec;
    spec.precision(17);
    spec << "[";
    size_t files = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        spec << (f ? ", " : "") << "{\"width\": " << frame.width << ", \"height\": " << frame.height
             << ", \"background\": [" << frame.background[0] << ", " << frame.background[1] << ", "
             << frame.background[2] << ", " << frame.background[3] << "], \"layers\": [";
        for (size_t i = 0; i < frame.layers.size(); ++i) {
            const Layer& l = frame.layers[i];
            const std::string file = dir.file("layer" + std::to_string(files++) + ".raw");
            if (!T::writeFile(file, std::string(l.pixels.bytes.begin(), l.pixels.bytes.end())))
                return {};
            spec << (i ? ", " : "") << "{\"file\": \"" << file << "\", \"width\": " << l.pixels.width
                 << ", \"height\": " << l.pixels.height << ", \"opacity\": " << l.opacity << ", \"x\": " << l.x
                 << ", \"y\": " << l.y << ", \"ignore_origin\": " << (l.ignoreOrigin ? "true" : "false")
                 << ", \"use_alpha\": " << (l.useAlpha ? "true" : "false") << "}";
        }
        spec << "]}";
    }
    spec << "]";
    const std::string specFile = dir.file("spec.json"), out = dir.file("frames.raw");
    if (!T::writeFile(specFile, spec.str()))
        return {};
    const auto result = T::run({"python3", COMPOSITOR_MODEL, "frame", specFile, out});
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

}  // namespace compositortest
