// The look's stages against ffmpeg: ffmpeg-made frames through the codec
// look effect, on the CPU and on the texture path, compared with the same
// frames through ffmpeg's colorchannelmixer, convolution and drawbox with
// the stages' matrices, kernels and bars; the developer without a look
// against the codec's own decode; and how the pipeline follows a look that
// changes over frames and refreshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "SXHDTestFrames.h"
#include "StageFixtures.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"
#include "kavro/effects/SXMediaPlayerEffectSXHDNullCodec.h"
#include "kavro/effects/SXMediaPlayerLookMath.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Effect = SXMediaPlayerEffectSXHDNullCodec;
using kavro::sxhd::testing::FfmpegFrame;

// A playlist position: frame and resolution; every time question is
// answered with the frame number itself.
class FrameUtility : public IFPlaylistRenderUtility {
public:
    explicit FrameUtility(unsigned int frame = 0, int resolution = 1) : frame_(frame), resolution_(resolution) {}
    unsigned int getPlayListFrameIndex() override { return frame_; }
    E::Resolution getResolution() override { return static_cast<E::Resolution>(resolution_); }
    double remapFromPlayListFrameIndex(unsigned int frame, SXMetaData2::KeyTimeUnits, SXMetaData2::Basis) override {
        return frame;
    }
    unsigned int frame_;
    int resolution_;
};

std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> WithLook(const std::function<void(SXMetaData2&)>& fill) {
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(SXMediaPlayerImporterUserDataSXHD::Create());
    auto* look = new SXMetaData2;
    fill(*look);
    data->setMetaData2(look);
    return data;
}

void Constant(SXMetaData2::Keyframes& channel, double value) {
    double *keys = nullptr, *values = nullptr;
    channel.allocate(1, &keys, &values, SXMetaData2::KeyTimeUnitsFrames, SXMetaData2::InterpolatorLinear,
                     SXMetaData2::BasisSource, SXMetaData2::KeyTimeUnitsNormalized, 0);
    keys[0] = 0;
    values[0] = value;
}

// Frames through an effect made from the data: BGRA at 8 bits or R, G, B at
// 16 bits (colour space 2), the output's rows as bytes.
std::vector<uint8_t> RunEffect(const SXMediaPlayerImporterUserDataSXHD& data, const std::vector<uint8_t>& frame,
                               unsigned int width, unsigned int height, bool sixteen, int resolution = 1) {
    SXMediaPlayerImage input, output;
    EXPECT_EQ(input.Alloc(width, height, sixteen ? E::COLORSPACE_RGB_ALPHA_LAST : E::COLORSPACE_BGRA,
                          sixteen ? E::BITDEPTH_16 : E::BITDEPTH_8, sixteen ? 0 : 1),
              ERROR_OKAY);
    EXPECT_EQ(input.BufferSize(), frame.size());
    std::copy(frame.begin(), frame.end(), input.Buffer());
    EXPECT_EQ(output.Alloc(&input), ERROR_OKAY);
    std::unique_ptr<Effect> effect(Effect::Create(&input, &data));
    EXPECT_NE(effect, nullptr);
    if (!effect)
        return {};
    FrameUtility utility(0, resolution);
    EXPECT_EQ(effect->Process(&input, &output, &utility), ERROR_OKAY);
    if (output.getTexture() != nullptr) {
        EXPECT_EQ(output.downloadTexture(), ERROR_OKAY);
    }
    return std::vector<uint8_t>(output.Buffer(), output.Buffer() + output.BufferSize());
}

// The largest colour difference (alpha skipped for BGRA) within a margin
// of `border` pixels, in 8-bit levels (16-bit samples are compared by their
// value / 257).
int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, unsigned int width,
                    unsigned int height, bool sixteen, unsigned int border = 0) {
    if (a.size() != b.size() || a.empty())
        return 1000;
    const unsigned int channels = sixteen ? 3 : 4;
    int worst = 0;
    for (unsigned int y = border; y + border < height; ++y)
        for (unsigned int x = border; x + border < width; ++x)
            for (unsigned int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * width + x) * channels + c;
                double va = a[i], vb = b[i];
                if (sixteen) {
                    va = (a[2 * i] | a[2 * i + 1] << 8) / 257.0;
                    vb = (b[2 * i] | b[2 * i + 1] << 8) / 257.0;
                }
                worst = std::max(worst, static_cast<int>(std::lround(std::fabs(va - vb))));
            }
    return worst;
}

// ffmpeg's colour mixing with the matrix: colorchannelmixer, or geq where
// a factor lies outside colorchannelmixer's range of -2 to 2.
std::string MixerArgs(const lookmath::ColorMatrix& m, bool sixteen) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    const char* names[3] = {"r", "g", "b"};
    const bool inRange = std::all_of(m.matrix, m.matrix + 9, [](float v) { return std::fabs(v) <= 2; });
    for (int r = 0; r < 3; ++r) {
        if (inRange) {
            for (int c = 0; c < 3; ++c)
                s << (r + c ? ":" : "") << names[r] << names[c] << "=" << m.matrix[3 * r + c];
        } else {
            s << (r ? ":" : "") << names[r] << "='clip(" << m.matrix[3 * r] << "*r(X,Y)+(" << m.matrix[3 * r + 1]
              << ")*g(X,Y)+(" << m.matrix[3 * r + 2] << ")*b(X,Y),0," << (sixteen ? 65535 : 255) << ")'";
        }
    }
    return inRange ? "colorchannelmixer=" + s.str()
                   : std::string(sixteen ? "format=gbrp16le," : "format=gbrp,") + "geq=" + s.str();
}

class LookStages : public stagetest::TexturePathTest {};

constexpr unsigned int kW = 320, kH = 180;
const std::string kSource = "testsrc2=size=320x180";

// Each colour node on its own against colorchannelmixer with the node's
// matrix, on the CPU and with OpenGL (the two within 2 levels of each
// other too), in BGRA and in 16-bit RGB.
TEST_F(LookStages, ColourNodesMatchColorChannelMixer) {
    SXMetaData2::Camera sourceCamera;
    const double source[12] = {0.9, 0.1, 0, 0, 0.05, 0.85, 0.1, 0, 0, 0.2, 0.8, 0};
    std::copy(source, source + 12, sourceCamera.sourceColorMatrix);
    sourceCamera.validateColorSourceMatrix();
    const double custom[12] = {1.2, -0.1, -0.1, 0, -0.05, 1.1, -0.05, 0, 0, -0.2, 1.2, 0};
    lookmath::ColorAccumulator wb, grey, saturated, run;
    wb.blue = 1.2;
    run.blue = 1.2, run.exposure = 0.8, run.saturation = 0.5;
    grey.saturation = 0;
    saturated.saturation = 4;
    lookmath::ColorMatrix named[4];
    lookmath::NamedMatrix(SXMetaData2::ColorMatrixZeph3Silver, sourceCamera, custom, &named[0]);
    lookmath::NamedMatrix(SXMetaData2::ColorMatrixZeph3Black, sourceCamera, custom, &named[1]);
    lookmath::NamedMatrix(SXMetaData2::ColorMatrixCustom, sourceCamera, custom, &named[2]);
    lookmath::NamedMatrix(SXMetaData2::ColorMatrixSource, sourceCamera, custom, &named[3]);
    auto matrixNode = [&](SXMetaData2::ColorMatrixName name) {
        return [&, name](SXMetaData2& look) {
            auto* fx = look.addColorMatrixFx();
            fx->matrixName = name;
            std::copy(custom, custom + 12, fx->matrix);
            look.setCamera(sourceCamera);
        };
    };
    struct Case {
        const char* name;
        std::function<void(SXMetaData2&)> fill;
        lookmath::ColorMatrix matrix;
    };
    const Case cases[] = {
        {"white balance blue 1.2", [](SXMetaData2& l) { Constant(l.addWhiteBalanceFx()->blue, 1.2); },
         lookmath::AccumulatorMatrix(wb)},
        {"saturation 0", [](SXMetaData2& l) { Constant(l.addSaturationFx()->amount, 0); },
         lookmath::AccumulatorMatrix(grey)},
        {"saturation 4", [](SXMetaData2& l) { Constant(l.addSaturationFx()->amount, 4); },
         lookmath::AccumulatorMatrix(saturated)},
        // A run: each value once, as the accumulator's one matrix of all three
        // (carried by the run's last stage).
        {"white balance, exposure, saturation",
         [](SXMetaData2& l) {
             Constant(l.addWhiteBalanceFx()->blue, 1.2);
             Constant(l.addExposureFx()->amount, 0.8);
             Constant(l.addSaturationFx()->amount, 0.5);
         },
         lookmath::AccumulatorMatrix(run)},
        {"zeph3silver", matrixNode(SXMetaData2::ColorMatrixZeph3Silver), named[0]},
        {"zeph3black", matrixNode(SXMetaData2::ColorMatrixZeph3Black), named[1]},
        {"custom", matrixNode(SXMetaData2::ColorMatrixCustom), named[2]},
        {"source", matrixNode(SXMetaData2::ColorMatrixSource), named[3]},
    };
    const auto bgra = FfmpegFrame(kSource + ",format=bgra", "bgra");
    const auto rgb48 = FfmpegFrame(kSource + ",format=rgb48le", "rgb48le");
    ASSERT_FALSE(bgra.empty());
    ASSERT_FALSE(rgb48.empty());
    std::map<std::string, std::vector<uint8_t>> cpu, references;
    const bool gl = RunModes([&](int mode) {
        for (const Case& c : cases)
            for (bool sixteen : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (sixteen ? " rgb48le" : " bgra") + " mode " + std::to_string(mode));
                const std::string key = std::string(c.name) + (sixteen ? "16" : "8");
                auto& reference = references[key];
                if (reference.empty())
                    reference = FfmpegFrame(
                        kSource + (sixteen ? ",format=rgb48le," : ",format=bgra,") + MixerArgs(c.matrix, sixteen),
                        sixteen ? "rgb48le" : "bgra");
                auto data = WithLook(c.fill);
                const auto out = RunEffect(*data, sixteen ? rgb48 : bgra, kW, kH, sixteen);
                // Border 1: geq's reference differs from the matrix in two
                // pixels of the last column, where ffmpeg is alone.
                EXPECT_LE(WorstDifference(out, reference, kW, kH, sixteen, 1), 2);
                if (mode == 1) {
                    cpu[key] = out;
                } else {
                    EXPECT_LE(WorstDifference(out, cpu[key], kW, kH, sixteen), 2) << "OpenGL against the CPU";
                }
            }
    });
    if (!gl)
        GTEST_SKIP() << "no OpenGL context: the CPU runs only";
}

// Sharpen 0.2 and 1.0 and blur -1 at resolution 1 against two passes of
// ffmpeg's convolution (a row, then a column) with the same kernels as
// integers over a divisor; a 16:9 mask on 4:3 against drawbox bars of 12.5 %.
TEST_F(LookStages, KernelsAndMaskMatchConvolutionAndDrawbox) {
    struct Kernel {
        double amount;
        const char* taps;
        const char* divisor;
    };
    const Kernel kernels[] = {
        {0.2, "-1 4 10 4 -1", "1/16"}, {1.0, "-1 0 4 0 -1", "1/2"}, {-1.0, "1 1 1 1 1 1 1 1 1", "1/9"}};
    const auto bgra = FfmpegFrame(kSource + ",format=bgra", "bgra");
    const unsigned int mw = 320, mh = 240;
    const std::string maskSource = "testsrc2=size=320x240,format=bgra";
    const auto maskFrame = FfmpegFrame(maskSource, "bgra");
    const auto bars = FfmpegFrame(maskSource, "bgra",
                                  "drawbox=x=0:y=0:w=iw:h=30:color=black:t=fill,"
                                  "drawbox=x=0:y=210:w=iw:h=30:color=black:t=fill");
    const bool gl = RunModes([&](int mode) {
        for (const Kernel& k : kernels) {
            SCOPED_TRACE(std::to_string(k.amount) + " mode " + std::to_string(mode));
            std::ostringstream pass;
            for (const char* axis : {"row", "column"}) {
                pass << (axis[0] == 'r' ? "" : ",") << "convolution=";
                for (int p = 0; p < 4; ++p)
                    pass << (p ? ":" : "") << p << "m='" << k.taps << "':" << p << "rdiv=" << k.divisor << ":" << p
                         << "mode=" << axis;
            }
            const auto reference =
                FfmpegFrame(kSource + ",format=bgra", "bgra", "format=gbrap," + pass.str() + ",format=bgra");
            auto data = WithLook([&](SXMetaData2& l) { Constant(l.addSharpenFx()->amount, k.amount); });
            const auto ours = RunEffect(*data, bgra, kW, kH, false);
            // Two rounded passes each side: a level more than one pass.
            EXPECT_LE(WorstDifference(ours, reference, kW, kH, false, 5), 3);
        }
        auto mask = WithLook([](SXMetaData2& l) { l.addMaskFx()->maskType = SXMetaData2::Mask16x9; });
        const auto masked = RunEffect(*mask, maskFrame, mw, mh, false);
        // The rows either side of each bar's edge are left out: the
        // filter library's CPU crop keeps row 210 (0.875 x 240 rounded up)
        // where its OpenGL crop and drawbox black it.
        int worst = 0;
        for (unsigned int y = 0; y < mh; ++y) {
            if ((y >= 29 && y <= 30) || (y >= 209 && y <= 210))
                continue;
            const size_t row = static_cast<size_t>(y) * mw * 4;
            worst = std::max(worst, WorstDifference({masked.begin() + row, masked.begin() + row + mw * 4},
                                                    {bars.begin() + row, bars.begin() + row + mw * 4}, mw, 1, false));
        }
        EXPECT_LE(worst, 2) << "mask";
    });
    if (!gl)
        GTEST_SKIP() << "no OpenGL context: the CPU runs only";
}

// The reference numbers of the stages: kernels, accumulator matrices and
// mask fractions, with the amounts and ratios that once went wrong (an
// amount beyond int's range, a custom ratio with a zero or non-finite part).
TEST(LookMath, KernelsMatricesAndCrops) {
    struct KernelCase {
        double amount;
        int resolution;
        std::vector<float> kernel;  // empty: no stage
    };
    const float ninth = 1.0f / 9;
    const KernelCase kernels[] = {
        {0.2, 1, {-0.0625f, 0.25f, 0.625f, 0.25f, -0.0625f}},
        {1.0, 1, {-0.5f, 0, 2, 0, -0.5f}},
        {-1.0, 1, {ninth, ninth, ninth, ninth, ninth, ninth, ninth, ninth, ninth}},
        {-1.0, 3, {}},
        {-0.4, 2, {0.05f, 0.1f, 0.7f, 0.1f, 0.05f}},
        {0.0, 1, {}},
        {1.3, 1, {-0.0625f * 0.5f, 0.25f * 0.5f, 0.5f + 0.3125f, 0.25f * 0.5f, -0.0625f * 0.5f}},  // n = 6
        {1e300, 1, {0, 0, 1, 0, 0}},
        {-1e300, 1, {0, 0, 1, 0, 0}},
        {std::numeric_limits<double>::infinity(), 1, {}},
    };
    for (const KernelCase& k : kernels) {
        SCOPED_TRACE(std::to_string(k.amount) + " at " + std::to_string(k.resolution));
        std::vector<float> kernel;
        ASSERT_EQ(lookmath::SharpenKernel(k.amount, k.resolution, &kernel), !k.kernel.empty());
        ASSERT_EQ(kernel.size(), k.kernel.size());
        float sum = 0;
        for (size_t i = 0; i < kernel.size(); ++i) {
            EXPECT_NEAR(kernel[i], k.kernel[i], 1e-6) << i;
            sum += kernel[i];
        }
        if (!kernel.empty()) {
            EXPECT_NEAR(sum, 1.0f, 1e-6);
        }
    }

    auto matrix = [](double s, double e, double r, double g, double b) {
        lookmath::ColorAccumulator a;
        a.saturation = s, a.exposure = e, a.red = r, a.green = g, a.blue = b;
        return lookmath::AccumulatorMatrix(a);
    };
    const auto wb = matrix(1, 1, 1, 1, 1.2);
    const float wbWant[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1.2f};
    const auto grey = matrix(0, 1, 1, 1, 1);
    const float greyWant[9] = {0.309f, 0.609f, 0.082f, 0.309f, 0.609f, 0.082f, 0.309f, 0.609f, 0.082f};
    const auto clamped = matrix(1, 2, 0.1, 20, 1);
    const float clampedWant[9] = {0.8f, 0, 0, 0, 20, 0, 0, 0, 2};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(wb.matrix[i], wbWant[i], 1e-6) << i;
        EXPECT_NEAR(grey.matrix[i], greyWant[i], 1e-6) << i;
        EXPECT_NEAR(clamped.matrix[i], clampedWant[i], 1e-6) << i;
    }

    struct MaskCase {
        SXMetaData2::MaskType type;
        double ratio[2];
        unsigned int width, height;
        bool stage;
        float left, top;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const MaskCase masks[] = {
        {SXMetaData2::Mask16x9, {1, 1}, 320, 240, true, 0, 0.125f},
        {SXMetaData2::Mask16x9, {1, 1}, 320, 180, false, 0, 0},
        {SXMetaData2::Mask4x3, {1, 1}, 320, 180, true, 0.125f, 0},
        {SXMetaData2::MaskCustom, {2, 1}, 320, 240, true, 0, 1.0f / 6},
        {SXMetaData2::MaskCustom, {1, 0}, 320, 240, false, 0, 0},
        {SXMetaData2::MaskCustom, {0, 0}, 320, 240, false, 0, 0},
        {SXMetaData2::MaskCustom, {nan, 1}, 320, 240, false, 0, 0},
        {SXMetaData2::MaskNone, {1, 1}, 320, 240, false, 0, 0},
    };
    for (const MaskCase& m : masks) {
        SCOPED_TRACE(std::to_string(m.type) + " " + std::to_string(m.ratio[0]) + "/" + std::to_string(m.ratio[1]));
        float left = -1, top = -1;
        ASSERT_EQ(lookmath::MaskCrop(m.type, m.ratio, m.width, m.height, m.width, m.height, &left, &top), m.stage);
        if (m.stage) {
            EXPECT_NEAR(left, m.left, 1e-6);
            EXPECT_NEAR(top, m.top, 1e-6);
        }
    }
}

// A clip without a look: the effect's development of a decoded frame equals
// the codec's own decode of the sample with the same look items, for BGRA
// and for 16-bit RGB (developed in its own six-byte layout).
TEST(CodecLookDeveloper, EqualsTheCodecsDecodeWithTheSameItems) {
    using namespace kavro::sxhd;
    MetadataItems items;
    items.AddFloats(Key("WBGN"), {1.1f, 1.0f, 0.8f}).AddFloats(Key("EXPO"), {0.4f}).AddFloats(Key("SATU"), {1.3f});
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const auto rgba =
            FfmpegFrame(kSource + (sixteen ? ",format=rgba64le" : ",format=rgba"), sixteen ? "rgba64le" : "rgba");
        EncoderSettings settings;
        settings.width = kW, settings.height = kH, settings.bitDepth = sixteen ? 16 : 8;
        auto encoder = SampleEncoder::Create(settings);
        ASSERT_TRUE(encoder);
        std::vector<uint8_t> sample;
        const uint8_t* eyes[1] = {rgba.data()};
        ASSERT_EQ(encoder->Encode(eyes, kW * (sixteen ? 8 : 4), nullptr, nullptr, &sample), SXHD_ERROR_OKAY);
        const SXHD_PixelFormat format = sixteen ? SXHD_PIXEL_FORMAT_RG48 : SXHD_PIXEL_FORMAT_BGRa;
        const size_t row = kW * (sixteen ? 6 : 4);
        auto decode = [&](bool withItems) {
            SXHD_DecoderRef d = nullptr;
            SXHD_MetadataRef m = nullptr;
            EXPECT_EQ(SXHD_OpenDecoder(&d, nullptr), SXHD_ERROR_OKAY);
            EXPECT_EQ(SXHD_OpenMetadata(&m), SXHD_ERROR_OKAY);
            if (withItems) {
                EXPECT_EQ(SXHD_SetActiveMetadata(d, m, 0, SXHD_METADATA_TYPE_BLOCK, items.Bytes().data(),
                                                 static_cast<SXHD_MetadataSize>(items.Bytes().size())),
                          SXHD_ERROR_OKAY);
            }
            int w = 0, h = 0;
            SXHD_PixelFormat actual = 0;
            EXPECT_EQ(SXHD_PrepareToDecode(d, 0, 0, format, 1, 0, sample.data(), sample.size(), &w, &h, &actual),
                      SXHD_ERROR_OKAY);
            std::vector<uint8_t> out(row * kH);
            EXPECT_EQ(SXHD_DecodeSample(d, sample.data(), sample.size(), out.data(), row), SXHD_ERROR_OKAY);
            SXHD_CloseMetadata(m);
            SXHD_CloseDecoder(d);
            return out;
        };
        const auto decoded = decode(false), reference = decode(true);
        std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(
            SXMediaPlayerImporterUserDataSXHD::Create(items.Bytes().data(), items.Bytes().size()));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->getMetaData2(), nullptr);
        const auto developed = RunEffect(*data, decoded, kW, kH, sixteen);
        ASSERT_EQ(developed.size(), reference.size());
        int worst = 0;
        for (size_t i = 0; i < developed.size(); i += sixteen ? 2 : 1) {
            if (!sixteen && i % 4 == 3)
                continue;
            const int a = sixteen ? developed[i] | developed[i + 1] << 8 : developed[i];
            const int b = sixteen ? reference[i] | reference[i + 1] << 8 : reference[i];
            worst = std::max(worst, std::abs(a - b));
        }
        EXPECT_LE(worst, 1);
        EXPECT_NE(developed, decoded);
    }
}

// A zoom keyed from 1.0 to 1.2 adds its stage on the second frame and
// rebuilds the pipeline once; a refreshed look that gained a neutral node
// in front keeps the list of codes but moves the nodes: the pipeline is
// rebuilt (the filter ids are the nodes') and the picture stays the same.
TEST_F(LookStages, PipelineFollowsTheLookAcrossFramesAndRefreshes) {
    const auto bgra = FfmpegFrame(kSource, "bgra");
    ASSERT_FALSE(bgra.empty());
    const bool gl = RunModes([&](int mode) {
        SCOPED_TRACE(mode);
        SXMediaPlayerImage input, output;
        ASSERT_EQ(input.Alloc(kW, kH, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
        std::copy(bgra.begin(), bgra.end(), input.Buffer());
        ASSERT_EQ(output.Alloc(&input), ERROR_OKAY);
        auto zoom = WithLook([](SXMetaData2& l) {
            double *keys = nullptr, *values = nullptr;
            l.addGeometryFx()->zoom.allocate(2, &keys, &values, SXMetaData2::KeyTimeUnitsFrames,
                                             SXMetaData2::InterpolatorLinear, SXMetaData2::BasisSource,
                                             SXMetaData2::KeyTimeUnitsNormalized, 0);
            keys[0] = 0, keys[1] = 1, values[0] = 1.0, values[1] = 1.2;
        });
        std::unique_ptr<Effect> effect(Effect::Create(&input, zoom.get()));
        ASSERT_NE(effect, nullptr);
        const unsigned int buildsAfter[] = {1, 2, 2, 2};
        for (unsigned int frame = 0; frame < 4; ++frame) {
            FrameUtility utility(frame);
            ASSERT_TRUE(effect->RefreshEffectProperties(&input, zoom.get()));
            ASSERT_EQ(effect->Process(&input, &output, &utility), ERROR_OKAY) << frame;
            EXPECT_EQ(effect->stageSignature().size(), frame == 0 ? 0u : 1u) << frame;
            EXPECT_EQ(effect->pipelineBuilds(), buildsAfter[frame]) << frame;
        }

        auto before = WithLook([](SXMetaData2& l) {
            Constant(l.addSaturationFx()->amount, 0.3);
            Constant(l.addSharpenFx()->amount, 0.4);
        });
        auto after = WithLook([](SXMetaData2& l) {
            Constant(l.addExposureFx()->amount, 1.0);  // switched on at its neutral value
            Constant(l.addSaturationFx()->amount, 0.3);
            Constant(l.addSharpenFx()->amount, 0.4);
        });
        std::unique_ptr<Effect> refreshed(Effect::Create(&input, before.get()));
        ASSERT_NE(refreshed, nullptr);
        FrameUtility utility(0);
        ASSERT_EQ(refreshed->Process(&input, &output, &utility), ERROR_OKAY);
        if (output.getTexture() != nullptr) {
            ASSERT_EQ(output.downloadTexture(), ERROR_OKAY);
        }
        const std::vector<uint8_t> first(output.Buffer(), output.Buffer() + output.BufferSize());
        const std::vector<int32_t> codes = refreshed->stageSignature();
        ASSERT_TRUE(refreshed->RefreshEffectProperties(&input, after.get()));
        ASSERT_EQ(refreshed->Process(&input, &output, &utility), ERROR_OKAY);
        if (output.getTexture() != nullptr) {
            ASSERT_EQ(output.downloadTexture(), ERROR_OKAY);
        }
        EXPECT_EQ(refreshed->stageSignature(), codes);
        EXPECT_EQ(refreshed->activeIndexes(), (std::vector<int>{1, 2}));
        EXPECT_EQ(refreshed->pipelineBuilds(), 2u);
        const std::vector<uint8_t> second(output.Buffer(), output.Buffer() + output.BufferSize());
        EXPECT_EQ(WorstDifference(first, second, kW, kH, false), 0);
    });
    if (!gl)
        GTEST_SKIP() << "no OpenGL context: the CPU runs only";
}

// A shader's uniforms reach its program on every frame: after a refresh
// (fresh node copies) with a new value and the same stages, the picture
// shows the new value.
TEST_F(LookStages, ShaderUniformsReachTheProgramAfterRefreshes) {
    const bool gl = RunModes([&](int mode) {
        if (mode != 2)
            return;
        auto look = [](float level) {
            return WithLook([level](SXMetaData2& l) {
                auto* fx = l.addShaderFx();
                fx->fragmentShader =
                    "uniform float level;\nvoid main()\n{\nvec4 p = texture2DRect(image, TexCoord);\n"
                    "FragColor = vec4(level, level, level, p.a);\n}\n";
                fx->uniforms1f["level"] = level;
            });
        };
        SXMediaPlayerImage input, output;
        ASSERT_EQ(input.Alloc(16, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
        std::fill(input.Buffer(), input.Buffer() + input.BufferSize(), 255);
        ASSERT_EQ(output.Alloc(&input), ERROR_OKAY);
        auto dark = look(0.25f), light = look(0.75f);
        std::unique_ptr<Effect> effect(Effect::Create(&input, dark.get()));
        ASSERT_NE(effect, nullptr);
        const struct {
            SXMediaPlayerImporterUserDataSXHD* data;
            int level;
        } frames[] = {{dark.get(), 64}, {dark.get(), 64}, {light.get(), 191}, {dark.get(), 64}};
        for (const auto& f : frames) {
            ASSERT_TRUE(effect->RefreshEffectProperties(&input, f.data));
            FrameUtility utility(0);
            ASSERT_EQ(effect->Process(&input, &output, &utility), ERROR_OKAY);
            ASSERT_EQ(output.downloadTexture(), ERROR_OKAY);
            EXPECT_NEAR(output.Buffer()[5 * 4 + 1], f.level, 1);
        }
        EXPECT_EQ(effect->pipelineBuilds(), 1u);
    });
    if (!gl)
        GTEST_SKIP() << "no OpenGL context";
}

}  // namespace
