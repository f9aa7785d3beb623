// The look's stages against ffmpeg: ffmpeg-made frames (320 x 180 and
// 1920 x 1080, BGRA and 16-bit RGB) through the codec look effect, on the
// CPU and with OpenGL, compared with the same frames through ffmpeg's
// colorchannelmixer, convolution, drawbox, lutrgb and lut3d with the
// stages' matrices, kernels, bars and curves; 16-bit frames kept at 16-bit
// precision; the developer without a look against the codec's own decode
// and when it fails; and how the pipeline follows a look that changes over
// frames and refreshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/testing/Support.h"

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

// ffmpeg's colour mixing with the matrix and its offsets (fractions of
// full scale): colorchannelmixer (the offsets as factors of an opaque
// alpha), or geq where a factor lies outside colorchannelmixer's range of
// -2 to 2.
std::string MixerArgs(const lookmath::ColorMatrix& m, bool sixteen) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    const char* names[3] = {"r", "g", "b"};
    const bool inRange = std::all_of(m.matrix, m.matrix + 9, [](float v) { return std::fabs(v) <= 2; });
    const int top = sixteen ? 65535 : 255;
    for (int r = 0; r < 3; ++r) {
        if (inRange) {
            for (int c = 0; c < 3; ++c)
                s << (r + c ? ":" : "") << names[r] << names[c] << "=" << m.matrix[3 * r + c];
            s << ":" << names[r] << "a=" << m.offset[r];
        } else {
            s << (r ? ":" : "") << names[r] << "='clip(" << m.matrix[3 * r] << "*r(X,Y)+(" << m.matrix[3 * r + 1]
              << ")*g(X,Y)+(" << m.matrix[3 * r + 2] << ")*b(X,Y)+(" << m.offset[r] * top << "),0," << top << ")'";
        }
    }
    // The 16-bit frames have no alpha: colorchannelmixer runs with an opaque
    // one.
    return inRange ? std::string(sixteen ? "format=rgba64le," : "") + "colorchannelmixer=" + s.str() +
                         (sixteen ? ",format=rgb48le" : "")
                   : std::string(sixteen ? "format=gbrp16le," : "format=gbrp,") + "geq=" + s.str() +
                         (sixteen ? ",format=rgb48le" : ",format=bgra");
}

// The worst colour difference in 8-bit levels of two BGRA or 16-bit R, G,
// B frames within a margin of `border` pixels, over the samples whose input
// is below an 8-bit level.
int WorstDifferenceBelow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                         const std::vector<uint8_t>& input, unsigned int width, unsigned int height, bool sixteen,
                         int below, unsigned int border) {
    if (a.size() != b.size() || a.size() != input.size() || a.empty())
        return 1000;
    int worst = 0;
    const size_t step = sixteen ? 2 : 1, pixelBytes = sixteen ? 6 : 4;
    for (size_t i = 0; i + step <= a.size(); i += step) {
        const size_t pixel = i / pixelBytes, x = pixel % width, y = pixel / width;
        if ((!sixteen && i % 4 == 3) || x < border || x + border >= width || y < border || y + border >= height)
            continue;
        auto level = [&](const std::vector<uint8_t>& v) {
            return sixteen ? (v[i] | v[i + 1] << 8) / 257.0 : double(v[i]);
        };
        if (level(input) >= below)
            continue;
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(level(a) - level(b)))));
    }
    return worst;
}

// The worst difference of two 16-bit R, G, B frames in 16-bit units.
int WorstDifference16(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 1 << 20;
    int worst = 0;
    for (size_t i = 0; i + 1 < a.size(); i += 2)
        worst = std::max(worst, std::abs((a[i] | a[i + 1] << 8) - (b[i] | b[i + 1] << 8)));
    return worst;
}

constexpr unsigned int kW = 320, kH = 180;
// Drawn in 8 bits: the 16-bit frames hold the same picture widened (ffmpeg
// draws testsrc2's bar edges otherwise in 16 bits).
const std::string kSource = "testsrc2=size=320x180,format=bgra";

// A look against ffmpeg: the filters that make the reference from the frame
// in its own format, how far apart the two may be in 16 bits, and from which
// input level on samples are left out.
struct FfmpegCase {
    std::string name;
    std::function<void(SXMetaData2&)> fill;
    std::function<std::string(bool sixteen)> reference;
    int sixteenTolerance = 2;
    int below = 256;
};

class LookStages : public stagetest::TexturePathTest {
protected:
    // Each case's look on the BGRA and the 16-bit frame, on the CPU and
    // with OpenGL, against its ffmpeg reference within 2 levels (the case's
    // tolerance in 16 bits), OpenGL against the CPU alike, within a margin
    // of `border` pixels; look files from lutFolder. Returns: false when no
    // OpenGL context can be made (after the CPU runs).
    bool MatchFfmpeg(const std::vector<FfmpegCase>& cases, unsigned int border = 0, const std::string& lutFolder = "") {
        const auto bgra = FfmpegFrame(kSource, "bgra");
        const auto rgb48 = FfmpegFrame(kSource + ",format=rgb48le", "rgb48le");
        EXPECT_FALSE(bgra.empty());
        EXPECT_FALSE(rgb48.empty());
        std::map<std::string, std::vector<uint8_t>> cpu, references;
        return RunModes([&](int mode) {
            SXGlobalOpenGLContext::instance()->setLutDirectory(lutFolder);
            for (const FfmpegCase& c : cases)
                for (bool sixteen : {false, true}) {
                    SCOPED_TRACE(c.name + (sixteen ? " rgb48le" : " bgra") + " mode " + std::to_string(mode));
                    const std::string key = c.name + (sixteen ? "16" : "8");
                    const std::string format = sixteen ? "rgb48le" : "bgra";
                    auto& reference = references[key];
                    if (reference.empty())
                        reference = FfmpegFrame(kSource + ",format=" + format + "," + c.reference(sixteen), format);
                    ASSERT_FALSE(reference.empty());
                    auto data = WithLook(c.fill);
                    const auto& input = sixteen ? rgb48 : bgra;
                    const auto out = RunEffect(*data, input, kW, kH, sixteen);
                    const int tolerance = sixteen ? c.sixteenTolerance : 2;
                    EXPECT_LE(WorstDifferenceBelow(out, reference, input, kW, kH, sixteen, c.below, border), tolerance);
                    if (mode == 1) {
                        cpu[key] = out;
                    } else {
                        EXPECT_LE(WorstDifferenceBelow(out, cpu[key], input, kW, kH, sixteen, c.below, border),
                                  tolerance)
                            << "OpenGL against the CPU";
                    }
                }
            SXGlobalOpenGLContext::instance()->setLutDirectory("");
        });
    }
};

// Each colour node on its own against colorchannelmixer with the node's
// matrix, on the CPU and with OpenGL (the two within 2 levels of each
// other too), in BGRA and in 16-bit RGB.
TEST_F(LookStages, ColourNodesMatchColorChannelMixer) {
    SXMetaData2::Camera sourceCamera;
    const double source[12] = {0.9, 0.1, 0, 0, 0.05, 0.85, 0.1, 0, 0, 0.2, 0.8, 0};
    std::copy(source, source + 12, sourceCamera.sourceColorMatrix);
    sourceCamera.validateColorSourceMatrix();
    // The custom matrix's offsets are fractions of full scale.
    const double custom[12] = {1.2, -0.1, -0.1, 0.04, -0.05, 1.1, -0.05, -0.03, 0, -0.2, 1.2, 0.02};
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
    auto mixer = [](const lookmath::ColorMatrix& m) { return [m](bool sixteen) { return MixerArgs(m, sixteen); }; };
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
    std::vector<FfmpegCase> table;
    for (const Case& c : cases)
        table.push_back({c.name, c.fill, mixer(c.matrix)});
    // Border 1: geq's reference differs from the matrix in two pixels of the
    // last column, where ffmpeg is alone.
    if (!MatchFfmpeg(table, 1))
        GTEST_SKIP() << "no OpenGL context: the CPU runs only";
}

// Sharpen 0.2 and 1.0 and blur -1 at resolution 1 against two passes of
// ffmpeg's convolution (a row, then a column) with the same kernels as
// integers over a divisor; a 16:9 mask on 4:3 against drawbox bars of
// 12.5 %; BGRA and 16-bit RGB.
TEST_F(LookStages, KernelsAndMaskMatchConvolutionAndDrawbox) {
    struct Kernel {
        double amount;
        const char* taps;
        const char* divisor;
    };
    const Kernel kernels[] = {
        {0.2, "-1 4 10 4 -1", "1/16"}, {1.0, "-1 0 4 0 -1", "1/2"}, {-1.0, "1 1 1 1 1 1 1 1 1", "1/9"}};
    const unsigned int mw = 320, mh = 240;
    const std::string maskSource = "testsrc2=size=320x240,format=bgra";
    const std::string bars =
        "drawbox=x=0:y=0:w=iw:h=30:color=black:t=fill,drawbox=x=0:y=210:w=iw:h=30:color=black:t=fill";
    for (bool sixteen : {false, true}) {
        const std::string format = sixteen ? "rgb48le" : "bgra";
        const auto frame = FfmpegFrame(kSource + ",format=" + format, format);
        const auto maskFrame = FfmpegFrame(maskSource + ",format=" + format, format);
        // The bars drawn on the 8-bit frame, then widened like the frame.
        const auto barred = FfmpegFrame(maskSource, format, bars + ",format=" + format);
        ASSERT_FALSE(frame.empty());
        ASSERT_FALSE(barred.empty());
        const bool gl = RunModes([&](int mode) {
            for (const Kernel& k : kernels) {
                SCOPED_TRACE(std::to_string(k.amount) + " " + format + " mode " + std::to_string(mode));
                std::ostringstream pass;
                for (const char* axis : {"row", "column"}) {
                    pass << (axis[0] == 'r' ? "" : ",") << "convolution=";
                    for (int p = 0; p < 4; ++p)
                        pass << (p ? ":" : "") << p << "m='" << k.taps << "':" << p << "rdiv=" << k.divisor << ":" << p
                             << "mode=" << axis;
                }
                // Convolved in 8 bits (the 16-bit frames are the 8-bit picture
                // widened; ffmpeg 5.1's 16-bit row and column convolution
                // gives 0 for dark samples) and widened like the frame.
                const auto reference = FfmpegFrame(kSource, format, "format=gbrap," + pass.str() + ",format=" + format);
                auto data = WithLook([&](SXMetaData2& l) { Constant(l.addSharpenFx()->amount, k.amount); });
                const auto ours = RunEffect(*data, frame, kW, kH, sixteen);
                // Two rounded passes each side: a level more than one pass.
                EXPECT_LE(WorstDifference(ours, reference, kW, kH, sixteen, 5), 3);
            }
            SCOPED_TRACE("mask " + format + " mode " + std::to_string(mode));
            auto mask = WithLook([](SXMetaData2& l) { l.addMaskFx()->maskType = SXMetaData2::Mask16x9; });
            const auto masked = RunEffect(*mask, maskFrame, mw, mh, sixteen);
            // The rows either side of each bar's edge are left out: the
            // filter library's CPU crop keeps row 210 (0.875 x 240 rounded
            // up) where its OpenGL crop and drawbox black it.
            const size_t rowBytes = size_t(mw) * (sixteen ? 6 : 4);
            int worst = 0;
            for (unsigned int y = 0; y < mh; ++y) {
                if ((y >= 29 && y <= 30) || (y >= 209 && y <= 210))
                    continue;
                const size_t row = static_cast<size_t>(y) * rowBytes;
                worst = std::max(
                    worst, WorstDifference({masked.begin() + row, masked.begin() + row + rowBytes},
                                           {barred.begin() + row, barred.begin() + row + rowBytes}, mw, 1, sixteen));
            }
            EXPECT_LE(worst, 2);
        });
        if (!gl)
            GTEST_SKIP() << "no OpenGL context: the CPU runs only";
    }
}

// A lutrgb filter applying an expression of # (the sample as a fraction of
// full scale) to each of red, green and blue, rounded to the nearest level.
std::string Lutrgb(const std::string& r, const std::string& g, const std::string& b) {
    auto channel = [](const std::string& f) {
        std::string e = f;
        for (size_t at = e.find('#'); at != std::string::npos; at = e.find('#', at))
            e.replace(at, 1, "(val/maxval)");
        return "'clip(maxval*(" + e + ")+0.5,0,maxval)'";
    };
    return "lutrgb=r=" + channel(r) + ":g=" + channel(g) + ":b=" + channel(b);
}

std::string Number(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(9);
    s << v;
    return s.str();
}

// A look file of an n^3 grid ("SXLK", the offset and n, then R, G, B floats
// with red fastest) and the .cube file of the same table.
void WriteLookAndCube(const std::string& look, const std::string& cube, int n,
                      const std::function<void(double, double, double, float*)>& entry) {
    std::vector<float> table;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(9);
    text << "LUT_3D_SIZE " << n << "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float rgb[3];
                entry(double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1), rgb);
                table.insert(table.end(), rgb, rgb + 3);
                text << rgb[0] << " " << rgb[1] << " " << rgb[2] << "\n";
            }
    std::string header(64, '\0');
    std::memcpy(&header[0], "SXLK", 4);
    const uint32_t offset = 64, grid = uint32_t(n);
    std::memcpy(&header[8], &offset, 4);
    std::memcpy(&header[12], &grid, 4);
    FILE* file = std::fopen(look.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(header.data(), 1, header.size(), file);
    std::fwrite(table.data(), sizeof(float), table.size(), file);
    std::fclose(file);
    file = std::fopen(cube.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const std::string cubeText = text.str();
    std::fwrite(cubeText.data(), 1, cubeText.size(), file);
    std::fclose(file);
}

// Tone curves, lift-gamma-gain, vibrance below 1 and a 3D LUT against
// ffmpeg's lutrgb with the published curve (S-Log, y = 0.432699 log10(x +
// 0.037584) + 0.646596, and its inverse), lutrgb with ((x + lift) gain) ^
// gamma, colorchannelmixer with the blend towards grey and lut3d with the
// same table as a .cube. Colour maps are sampled as 3D textures (entry i's
// centre at (i + 0.5) / n), .cube tables at i / (n - 1): lutrgb moves the
// samples from one grid to the other ahead of lut3d. CPU and OpenGL, BGRA
// and 16-bit RGB.
TEST_F(LookStages, ToneGradeAndLutStagesMatchLutrgbMixerAndLut3d) {
    kavro::testing::TempDir dir;
    const int n = 17;
    const auto entry = [](double r, double g, double b, float* out) {
        out[0] = float(0.1 + 0.8 * b);
        out[1] = float(r * r);
        out[2] = float(1 - 0.6 * g);
    };
    ASSERT_NO_FATAL_FAILURE(WriteLookAndCube(dir.file("swap.look"), dir.file("swap.cube"), n, entry));
    const std::string toGrid = "(#*" + std::to_string(n) + "-0.5)/" + std::to_string(n - 1);
    const std::string slog = "0.432699*log(#+0.037584)/log(10)+0.646596";
    const std::string linear = "pow(10,(#-0.646596)/0.432699)-0.037584";
    const double lift[3] = {0.02, -0.03, 0}, gain[3] = {1.1, 0.9, 1.25}, gamma[3] = {0.8, 1.2, 1};
    auto grade = [&](int c) {
        return "pow(max((#+(" + Number(lift[c]) + "))*" + Number(gain[c]) + ",0)," + Number(gamma[c]) + ")";
    };
    const double v = 0.4;
    lookmath::ColorMatrix towardsGrey{};
    const double grey[3] = {0.3, 0.6, 0.1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            towardsGrey.matrix[3 * r + c] = float((r == c ? v : 0) + (1 - v) * grey[c]);
    const std::vector<FfmpegCase> cases = {
        // Tone curves are tables of 256 8-bit entries: a 16-bit sample reads
        // the entry of its upper byte, several levels off on S-Log's slope
        // near black.
        {"lut s-log", [](SXMetaData2& l) { l.addLutFx()->curve = SXMetaData2::ToneCurve(12); },
         [&](bool) { return Lutrgb(slog, slog, slog); }, 6},
        // From level 167 on the inverse curve passes full scale, and table
        // entries keep only the bits that fit (255 reads 127): those samples
        // are left out (a 16-bit sample of level 166.4 reads entry 167).
        {"lut rgb s-log", [](SXMetaData2& l) { l.addLutRgbFx()->curve = SXMetaData2::ToneCurve(12); },
         [&](bool) { return Lutrgb(linear, linear, linear); }, 6, 166},
        {"cdl",
         [&](SXMetaData2& l) {
             auto* fx = l.addCdlFx();
             Constant(fx->rlift, lift[0]), Constant(fx->glift, lift[1]), Constant(fx->blift, lift[2]);
             Constant(fx->rgain, gain[0]), Constant(fx->ggain, gain[1]), Constant(fx->bgain, gain[2]);
             Constant(fx->rgamma, gamma[0]), Constant(fx->ggamma, gamma[1]), Constant(fx->bgamma, gamma[2]);
         },
         [&](bool) { return Lutrgb(grade(0), grade(1), grade(2)); }},
        {"vibrance 0.4", [&](SXMetaData2& l) { Constant(l.addVibranceFx()->amount, v); },
         [&](bool sixteen) { return MixerArgs(towardsGrey, sixteen); }},
        {"lut3d", [](SXMetaData2& l) { std::strcpy(l.addLut3DFx()->lookName, "swap"); },
         [&](bool sixteen) {
             return "format=rgb48le," + Lutrgb(toGrid, toGrid, toGrid) + ",lut3d=file=" + dir.file("swap.cube") +
                    ":interp=trilinear" + (sixteen ? "" : ",format=bgra");
         }},
    };
    if (!MatchFfmpeg(cases, 0, dir.path() + "/"))
        GTEST_SKIP() << "no OpenGL context: the CPU runs only";
}

// Shadows, brightness, contrast, vibrance above 1 and the vignette have no
// ffmpeg filter of the same curve (eq's brightness is an offset and its
// contrast a straight line, ffmpeg's vibrance and vignette weigh otherwise):
// their CPU and OpenGL forms agree within 2 levels, and a 16-bit frame
// comes out as its 8-bit twin does, within 2 levels.
TEST_F(LookStages, CurvesWithoutAnFfmpegTwinAgreeAcrossPathsAndDepths) {
    struct Case {
        const char* name;
        std::function<void(SXMetaData2&)> fill;
        int glTolerance = 2;  // OpenGL against the CPU
    };
    const Case cases[] = {
        {"shadows 0.6", [](SXMetaData2& l) { Constant(l.addShadowsFx()->amount, 0.6); }},
        {"shadows 1.5", [](SXMetaData2& l) { Constant(l.addShadowsFx()->amount, 1.5); }},
        // The filter library draws the brightness curve in x^2 on the CPU
        // and in x^2.2 in its shader: up to 4 levels apart.
        {"brightness 0.7", [](SXMetaData2& l) { Constant(l.addBrightnessFx()->amount, 0.7); }, 4},
        {"brightness 1.4", [](SXMetaData2& l) { Constant(l.addBrightnessFx()->amount, 1.4); }},
        {"contrast 1.3", [](SXMetaData2& l) { Constant(l.addContrastFx()->amount, 1.3); }},
        {"vibrance 1.5", [](SXMetaData2& l) { Constant(l.addVibranceFx()->amount, 1.5); }},
        // The CPU vignette measures from pixel corners, the shader from pixel
        // centres: on a ring 36 pixels wide the half pixel is up to 5 levels.
        {"vignette",
         [](SXMetaData2& l) {
             auto* fx = l.addVignetteFx();
             Constant(fx->vignette, 0.3), Constant(fx->width, 0.2), Constant(fx->level, 0.25);
         },
         5},
    };
    const auto bgra = FfmpegFrame(kSource + ",format=bgra", "bgra");
    const auto rgb48 = FfmpegFrame(kSource + ",format=rgb48le", "rgb48le");
    ASSERT_FALSE(bgra.empty());
    ASSERT_FALSE(rgb48.empty());
    std::map<std::string, std::vector<uint8_t>> cpu;
    const bool gl = RunModes([&](int mode) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            auto data = WithLook(c.fill);
            const auto eight = RunEffect(*data, bgra, kW, kH, false);
            const auto sixteen = RunEffect(*data, rgb48, kW, kH, true);
            EXPECT_NE(eight, bgra);
            // The 16-bit frame's samples as 8-bit BGRA.
            std::vector<uint8_t> narrowed(bgra.size());
            for (size_t p = 0; p < size_t(kW) * kH; ++p) {
                for (int ch = 0; ch < 3; ++ch) {
                    const int value = sixteen[6 * p + 2 * ch] | sixteen[6 * p + 2 * ch + 1] << 8;
                    narrowed[4 * p + 2 - ch] = uint8_t((value + 128) / 257);
                }
                narrowed[4 * p + 3] = 255;
            }
            EXPECT_LE(WorstDifference(narrowed, eight, kW, kH, false), 2) << "16 bits against 8";
            if (mode == 1) {
                cpu[c.name] = eight;
                cpu[std::string(c.name) + "16"] = sixteen;
            } else {
                EXPECT_LE(WorstDifference(eight, cpu[c.name], kW, kH, false), c.glTolerance)
                    << "OpenGL against the CPU";
                EXPECT_LE(WorstDifference(sixteen, cpu[std::string(c.name) + "16"], kW, kH, true), c.glTolerance)
                    << "OpenGL against the CPU, 16 bits";
            }
        }
    });
    if (!gl)
        GTEST_SKIP() << "no OpenGL context: the CPU runs only";
}

// A 16-bit frame with samples between the 8-bit levels keeps 16-bit
// precision through the look: a saturation and a colour matrix against
// colorchannelmixer in 16 bits, within a sixteenth of an 8-bit level.
TEST_F(LookStages, SixteenBitFramesKeepSixteenBitPrecision) {
    const std::string fine = kSource + ",format=rgb48le,colorchannelmixer=rr=0.71:gg=0.69:bb=0.73";
    const auto frame = FfmpegFrame(fine, "rgb48le");
    ASSERT_FALSE(frame.empty());
    lookmath::ColorAccumulator half;
    half.saturation = 0.5;
    const auto matrix = lookmath::AccumulatorMatrix(half);
    const auto reference = FfmpegFrame(fine + "," + MixerArgs(matrix, true), "rgb48le");
    ASSERT_FALSE(reference.empty());
    auto data = WithLook([](SXMetaData2& l) { Constant(l.addSaturationFx()->amount, 0.5); });
    RunModes([&](int mode) {
        SCOPED_TRACE(mode);
        const auto out = RunEffect(*data, frame, kW, kH, true);
        EXPECT_LE(WorstDifference16(out, reference), 16);
    });
}

// The 1920 x 1080 frames: colour nodes and a sharpen against
// colorchannelmixer and convolution, BGRA and 16-bit RGB, CPU and OpenGL.
TEST_F(LookStages, FullHdFramesMatchFfmpeg) {
    const unsigned int w = 1920, h = 1080;
    const std::string source = "testsrc2=size=1920x1080";
    lookmath::ColorAccumulator run;
    run.blue = 1.2, run.exposure = 0.9, run.saturation = 0.5;
    std::ostringstream sharpen;
    for (const char* axis : {"row", "column"}) {
        sharpen << (axis[0] == 'r' ? "" : ",") << "convolution=";
        for (int p = 0; p < 3; ++p)
            sharpen << (p ? ":" : "") << p << "m='-1 4 10 4 -1':" << p << "rdiv=1/16:" << p << "mode=" << axis;
    }
    struct Case {
        const char* name;
        std::function<void(SXMetaData2&)> fill;
        std::function<std::string(bool)> reference;
        unsigned int border;
        int tolerance;
    };
    const Case cases[] = {
        {"white balance, exposure, saturation",
         [](SXMetaData2& l) {
             Constant(l.addWhiteBalanceFx()->blue, 1.2);
             Constant(l.addExposureFx()->amount, 0.9);
             Constant(l.addSaturationFx()->amount, 0.5);
         },
         [&](bool sixteen) { return MixerArgs(lookmath::AccumulatorMatrix(run), sixteen); }, 0, 2},
        {"sharpen 0.2", [](SXMetaData2& l) { Constant(l.addSharpenFx()->amount, 0.2); },
         [&](bool sixteen) {
             return std::string(sixteen ? "format=gbrp16le," : "format=gbrp,") + sharpen.str() +
                    (sixteen ? ",format=rgb48le" : ",format=bgra");
         },
         5, 3},
    };
    for (bool sixteen : {false, true}) {
        const std::string format = sixteen ? "rgb48le" : "bgra";
        const auto frame = FfmpegFrame(source + ",format=" + format, format);
        ASSERT_FALSE(frame.empty());
        for (const Case& c : cases) {
            const auto reference = FfmpegFrame(source + ",format=" + format + "," + c.reference(sixteen), format);
            ASSERT_FALSE(reference.empty()) << c.name;
            std::vector<uint8_t> onCpu;
            RunModes([&](int mode) {
                SCOPED_TRACE(std::string(c.name) + " " + format + " mode " + std::to_string(mode));
                auto data = WithLook(c.fill);
                const auto out = RunEffect(*data, frame, w, h, sixteen);
                EXPECT_LE(WorstDifference(out, reference, w, h, sixteen, c.border), c.tolerance);
                if (mode == 1) {
                    onCpu = out;
                } else {
                    EXPECT_LE(WorstDifference(out, onCpu, w, h, sixteen), 2) << "OpenGL against the CPU";
                }
            });
        }
    }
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
