// The codec look effect against ffmpeg on the same frames: a look of CDL,
// saturation, contrast, sharpen 0.4 and vignette on 1920 x 1080 BGRA
// through Process on the CPU (and, quoted, on the texture path with
// whatever OpenGL the machine has, llvmpipe here), and ffmpeg's lutrgb,
// colorchannelmixer, convolution (a row and a column pass) and vignette on
// the same rawvideo frames, timed as the wall time of the ffmpeg run minus
// a pass-through run of the same input. Prints frames per second
// and the ratio (target: at least 1.5x ffmpeg's rate on the CPU).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kavro/effects/SXMediaPlayerEffectSXHDNullCodec.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"

namespace {

namespace E = SXMediaPlayerEnums;
constexpr unsigned int kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 60;

class FrameUtility : public IFPlaylistRenderUtility {
public:
    unsigned int getPlayListFrameIndex() override { return frame; }
    E::Resolution getResolution() override { return static_cast<E::Resolution>(1); }
    double remapFromPlayListFrameIndex(unsigned int f, SXMetaData2::KeyTimeUnits, SXMetaData2::Basis) override {
        return f;
    }
    unsigned int frame = 0;
};

void Constant(SXMetaData2::Keyframes& channel, double value) {
    double *keys = nullptr, *values = nullptr;
    channel.allocate(1, &keys, &values, SXMetaData2::KeyTimeUnitsFrames, SXMetaData2::InterpolatorLinear,
                     SXMetaData2::BasisSource, SXMetaData2::KeyTimeUnitsNormalized, 0);
    keys[0] = 0;
    values[0] = value;
}

// Frames per second of the look over the frames in one run mode; 0 when
// the mode cannot run.
double LookRate(int runMode, const std::string& frames) {
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(runMode);
    if (runMode == 2 && !SXGlobalOpenGLContext::instance()->useGpu())
        return 0;
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(SXMediaPlayerImporterUserDataSXHD::Create());
    auto* look = new SXMetaData2;
    auto* cdl = look->addCdlFx();
    Constant(cdl->rgain, 1.1), Constant(cdl->bgamma, 0.9), Constant(cdl->glift, 0.02);
    Constant(look->addSaturationFx()->amount, 1.3);
    Constant(look->addContrastFx()->amount, 1.2);
    Constant(look->addSharpenFx()->amount, 0.4);
    Constant(look->addVignetteFx()->vignette, 0.8);
    data->setMetaData2(look);
    SXMediaPlayerImage input, output;
    input.Alloc(kWidth, kHeight, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1);
    output.Alloc(&input);
    std::unique_ptr<SXMediaPlayerEffectSXHDNullCodec> effect(
        SXMediaPlayerEffectSXHDNullCodec::Create(&input, data.get()));
    if (!effect)
        return 0;
    FrameUtility utility;
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 4;
    auto run = [&](int i) {
        std::copy(frames.begin() + static_cast<long>(frameBytes * (i % 4)),
                  frames.begin() + static_cast<long>(frameBytes * (i % 4 + 1)), input.Buffer());
        input.textureInvalid();
        utility.frame = static_cast<unsigned int>(i);
        effect->RefreshEffectProperties(&input, data.get());
        const bool ok = effect->Process(&input, &output, &utility) == 0;
        if (ok && output.getTexture() != nullptr)
            output.downloadTexture();
        return ok;
    };
    if (!run(0))
        return 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kFrames; ++i)
        run(i);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    effect.reset();
    SXGlobalOpenGLContext::teardown();
    return kFrames / seconds;
}

// ffmpeg's wall time over the frames with the filters; negative on failure.
double FfmpegSeconds(const std::string& input, const std::string& filters) {
    std::vector<std::string> argv = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "bgra",
                                     "-s",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "-stream_loop",
                                     std::to_string(kFrames / 4 - 1),
                                     "-i",
                                     input};
    if (!filters.empty())
        argv.insert(argv.end(), {"-vf", filters});
    argv.insert(argv.end(), {"-f", "null", "-"});
    const auto start = std::chrono::steady_clock::now();
    const kavro::testing::ProcessResult r = kavro::testing::run(argv);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.exitCode != 0)
        std::fprintf(stderr, "%s", r.err.c_str());
    return r.exitCode == 0 ? seconds : -1;
}

}  // namespace

int main() {
    kavro::testing::TempDir dir;
    const std::string raw = dir.file("frames.raw");
    if (!kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "4", "-f", "rawvideo",
                                 "-pix_fmt", "bgra", raw})) {
        std::fprintf(stderr, "ffmpeg could not make the frames\n");
        return 1;
    }
    const std::string frames = kavro::testing::readFile(raw);
    const double cpu = LookRate(1, frames);
    const double gl = LookRate(2, frames);
    const std::string chain =
        "lutrgb=r='pow(val/255,1)*1.1*255':g='(val/255*0.98+0.02)*255':b='pow(val/255,1/0.9)*255',"
        "colorchannelmixer=rr=1.1:rg=-0.1:gr=-0.05:gg=1.1:gb=-0.05:bb=1.2:br=-0.1:bg=-0.1,"
        "format=gbrp,convolution=0m='-1 4 10 4 -1':0rdiv=1/16:0mode=row:1m='-1 4 10 4 -1':1rdiv=1/16:1mode=row:"
        "2m='-1 4 10 4 -1':2rdiv=1/16:2mode=row,"
        "convolution=0m='-1 4 10 4 -1':0rdiv=1/16:0mode=column:1m='-1 4 10 4 -1':1rdiv=1/16:1mode=column:"
        "2m='-1 4 10 4 -1':2rdiv=1/16:2mode=column,vignette=PI/5,format=bgra";
    const double filtered = FfmpegSeconds(raw, chain), plain = FfmpegSeconds(raw, "");
    const double ffmpeg = filtered > plain && plain >= 0 ? kFrames / (filtered - plain) : 0;
    std::printf("look on the CPU:           %8.1f frames/s\n", cpu);
    std::printf("look on OpenGL (quoted):   %8.1f frames/s\n", gl);
    std::printf("ffmpeg filters:            %8.1f frames/s (%.3f s filtered, %.3f s pass-through)\n", ffmpeg, filtered,
                plain);
    if (ffmpeg > 0)
        std::printf("ratio CPU / ffmpeg:        %8.2fx (target 1.5x)\n", cpu / ffmpeg);
    return 0;
}
