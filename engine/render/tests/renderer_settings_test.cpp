// The visual renderer's settings: defaults, the checks of each setter, what
// the pipeline refuses while it runs, the render-speed window of a playlist
// and the class-level operations.
#include <cmath>
#include <limits>

#include "RendererFixtures.h"
#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/render/SXMediaPlayerConverterManager.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;

// The renderer is valid as soon as it is constructed, so the explicit Init below is already a
// second one and is refused. The rest reads each setting before any setter has run.
TEST(RendererSettings, DefaultsAndSecondInit) {
    R r(E::RENDERQUALITY_PLAYBACK, true);
    ASSERT_TRUE(r.IsValid());
    EXPECT_EQ(r.Init(), ERROR_INVALID_OP);
    // One variable serves two getters. Their expected values differ, half and then full, so the
    // second check cannot pass on what the first getter left behind.
    E::Resolution res;
    ASSERT_EQ(r.GetRenderResolution(&res), ERROR_OKAY);
    EXPECT_EQ(res, E::RESOLUTION_HALF);
    ASSERT_EQ(r.GetJPEGImportResolution(&res), ERROR_OKAY);
    EXPECT_EQ(res, E::RESOLUTION_FULL);
    E::BitDepth depth;
    ASSERT_EQ(r.GetRenderBitDepth(&depth), ERROR_OKAY);
    EXPECT_EQ(depth, E::BITDEPTH_8);
    E::ColorSpace cs;
    ASSERT_EQ(r.GetRenderColorSpace(&cs), ERROR_OKAY);
    EXPECT_EQ(cs, 6u);
    ASSERT_EQ(r.GetVideoImportColorSpace(&cs), ERROR_OKAY);
    EXPECT_EQ(cs, 6u);
    ASSERT_EQ(r.GetVideoImportColorSpaceGPU(&cs), ERROR_OKAY);
    EXPECT_EQ(cs, 8u);
    // Starting from 0 makes the expected 0.25 proof that the getter wrote its result.
    double period = 0;
    ASSERT_EQ(r.GetCodecImageTypeRefreshPeriod(&period), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(period, 0.25);
    // The getters check their output pointer and answer with an error code, so a null argument
    // does not crash the caller.
    EXPECT_EQ(r.GetRenderResolution(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(r.GetRenderColorSpace(nullptr), ERROR_INVALID_ARG);
    // The window is derived from a playlist's time base, so it stays 0 until a playlist is set.
    EXPECT_EQ(r.GetRenderSpeedWindow(), 0u);
    // Every stage exists; the pools are empty.
    EXPECT_NE(r.GetDispatcher(), nullptr);
    EXPECT_NE(r.GetCancelManager(), nullptr);
    EXPECT_EQ(r.NumTrackedImages(), 0u);
    EXPECT_EQ(r.NumTrackedSampleBuffers(), 0u);
    // Stopped: the asynchronous operations answer 19.
    SXMediaPlayerImageSet out;
    EXPECT_EQ(r.ShutDownAsync(true), ERROR_NOT_ASYNC);
    EXPECT_EQ(r.GetImageSetAsync(0, &out, R::ASYNC_FAILURE_PRESENTATION), ERROR_NOT_ASYNC);
    SXMediaPlayerPlayListRenderInfoVisual record;
    EXPECT_EQ(r.GetNextAsyncRenderInfoVisual(&record), ERROR_NOT_ASYNC);
}

TEST(RendererSettings, ColourSpaceChecks) {
    R r(E::RENDERQUALITY_PLAYBACK, false);
    // The loop runs past 15, the highest accepted code, to 17, so it covers both ends and the gaps
    // at 9, 10 and 14. Codes 0 and 1 are refused by all three setters.
    for (unsigned int code = 0; code <= 17; ++code) {
        SCOPED_TRACE(testing::Message() << "colour space " << code);
        const auto cs = static_cast<E::ColorSpace>(code);
        // The render list is narrower than the import list: code 8, for example, must be refused
        // by the first setter and accepted by the other two.
        const bool render = code >= 2 && code <= 7;
        const bool import = (code >= 2 && code <= 8) || code == 11 || code == 12 || code == 13 || code == 15;
        EXPECT_EQ(r.SetRenderColorSpace(cs), render ? ERROR_OKAY : ERROR_INVALID_ARG);
        EXPECT_EQ(r.SetVideoImportColorSpace(cs), import ? ERROR_OKAY : ERROR_INVALID_ARG);
        EXPECT_EQ(r.SetVideoImportColorSpaceGPU(cs), import ? ERROR_OKAY : ERROR_INVALID_ARG);
    }
}

// Every accepted render format reaches the converter, so that it produces
// what router A compares with.
TEST(RendererSettings, RenderFormatReachesTheConverter) {
    R r(E::RENDERQUALITY_PLAYBACK, false);
    // The converter already holds the renderer's default format, 6 and 8, before any setter is
    // called.
    EXPECT_EQ(r.GetConverterManager()->GetDstColorSpace(), 6u);
    EXPECT_EQ(r.GetConverterManager()->GetDstBitDepth(), 8u);
    ASSERT_EQ(r.SetRenderColorSpace(E::COLORSPACE_RGBA), ERROR_OKAY);
    ASSERT_EQ(r.SetRenderBitDepth(E::BITDEPTH_16), ERROR_OKAY);
    EXPECT_EQ(r.GetConverterManager()->GetDstColorSpace(), E::COLORSPACE_RGBA);
    EXPECT_EQ(r.GetConverterManager()->GetDstBitDepth(), E::BITDEPTH_16);
    // Code 8 is a valid import colour space but not a render one. The setter has to check it
    // before passing it on, or the converter would produce a format the renderer itself refused.
    ASSERT_EQ(r.SetRenderColorSpace(static_cast<E::ColorSpace>(8)), ERROR_INVALID_ARG);
    EXPECT_EQ(r.GetConverterManager()->GetDstColorSpace(), E::COLORSPACE_RGBA);  // a refused value stays out
}

TEST(RendererSettings, AutomaticResolutionNeedsAPlayer) {
    // The automatic resolution depends on having a player, so a renderer made without one refuses
    // it but still takes a fixed resolution.
    R without(E::RENDERQUALITY_PLAYBACK, false);
    EXPECT_EQ(without.SetRenderResolution(E::RESOLUTION_AUTOMATIC), ERROR_INVALID_OP);
    EXPECT_EQ(without.SetRenderResolution(E::RESOLUTION_QUARTER), ERROR_OKAY);
    // The player is declared before the renderer that gets its address, so it is destroyed after
    // it.
    SXMediaPlayer player;
    R with(&player, E::RENDERQUALITY_PLAYBACK, false);
    EXPECT_EQ(with.SetRenderResolution(E::RESOLUTION_AUTOMATIC), ERROR_OKAY);
}

TEST(RendererSettings, RefreshPeriodInMicroseconds) {
    R r(E::RENDERQUALITY_PLAYBACK, false);
    // The period is kept in whole microseconds, so what is read back may differ from what was set.
    // 0.0000004 s is 0.4 microseconds and becomes 0, while 0.0000005 s is 0.5 and becomes 1. 1e300
    // is finite and therefore accepted, but it is held at the largest unsigned 64-bit count,
    // 18446744073709551615 microseconds. Negative values, NaN and infinity are refused, and their
    // readBack column is not used.
    const struct {
        double seconds;
        SXMediaPlayerError::Type result;
        double readBack;
    } cases[] = {
        {0.25, ERROR_OKAY, 0.25},
        {0.0000004, ERROR_OKAY, 0.0},  // rounds to 0 microseconds
        {0.0000005, ERROR_OKAY, 0.000001},
        {0.0, ERROR_OKAY, 0.0},
        {-1.0, ERROR_INVALID_ARG, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), ERROR_INVALID_ARG, 0.0},
        {std::numeric_limits<double>::infinity(), ERROR_INVALID_ARG, 0.0},
        {1e300, ERROR_OKAY, 18446744073709.551615},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seconds " << c.seconds);
        ASSERT_EQ(r.SetCodecImageTypeRefreshPeriod(c.seconds), c.result);
        if (c.result != ERROR_OKAY)
            continue;
        // No case expects -1, so a getter that returned success without writing would be caught.
        double back = -1;
        ASSERT_EQ(r.GetCodecImageTypeRefreshPeriod(&back), ERROR_OKAY);
        EXPECT_DOUBLE_EQ(back, c.readBack);
    }
    EXPECT_EQ(r.GetCodecImageTypeRefreshPeriod(nullptr), ERROR_INVALID_ARG);
}

// A playlist whose time base the test chooses.
class TimeBasePlayList : public TestPlayList {
public:
    TimeBasePlayList(unsigned int rate, unsigned int scale) : rate_(rate), scale_(scale) {}
    // The pair is handed over unchanged, zeros included, so it is the renderer's own arithmetic
    // that has to cope with them.
    SXMediaPlayerError::Type GetPlayRateAndScale(unsigned int* rate, unsigned int* scale) override {
        *rate = rate_;
        *scale = scale_;
        return ERROR_OKAY;
    }

private:
    unsigned int rate_, scale_;
};

TEST(RendererSettings, RenderSpeedWindowIsTwoSecondsOfFrames) {
    R r(E::RENDERQUALITY_PLAYBACK, false);
    // A frame lasts rate / scale seconds, so two seconds hold 2 * scale / rate frames. For
    // 1001/30000 that is 59.94, giving 60, and for 3/1 it is 0.67, giving 1, so the result is not
    // truncated. A zero on either side gives 0. For 1/4294967295 the product 8589934590 does not
    // fit in an unsigned int, and the window stays at the maximum.
    const struct {
        unsigned int rate, scale, window;
    } cases[] = {
        {1001, 30000, 60}, {1, 25, 50},
        {1001, 24000, 48}, {1, 1, 2},
        {3, 1, 1},         {0, 30000, 0},  // no frame duration: no window (and no undefined conversion)
        {1001, 0, 0},      {1, 4294967295u, 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.scale);
        TimeBasePlayList list(c.rate, c.scale);
        // A sample is queued before each SetPlayList, so the count of 0 checked afterwards is the
        // work of that call and not of a record that was empty anyway.
        ASSERT_EQ(r.AddRenderSpeedToRenderSpeedQueue(5), ERROR_OKAY);
        ASSERT_EQ(r.SetPlayList(&list), ERROR_OKAY);
        EXPECT_EQ(r.GetRenderSpeedWindow(), c.window);
        EXPECT_EQ(r.NumRenderSpeedSamples(), 0u);  // the record starts afresh
    }
    // Null is accepted as a playlist here and takes the window back to 0.
    ASSERT_EQ(r.SetPlayList(nullptr), ERROR_OKAY);
    EXPECT_EQ(r.GetRenderSpeedWindow(), 0u);
}

// What the running pipeline refuses, and what it takes.
TEST(RendererSettings, RunningRefusesWhatShapesTheImages) {
    auto list = ClipPlayList();
    if (!list)
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    SXMediaPlayer player;
    R r(&player, E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(r.StartUpAsync(0, 3, 0), ERROR_OKAY);
    EXPECT_TRUE(r.IsRunning());
    // A second start is refused, and the later calls show that the pipeline from the first one is
    // still running.
    EXPECT_EQ(r.StartUpAsync(0, 3, 0), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.SetRenderBitDepth(E::BITDEPTH_16), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.SetRenderColorSpace(E::COLORSPACE_RGBA), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.SetVideoImportColorSpace(E::COLORSPACE_RGBA), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.SetVideoImportColorSpaceGPU(E::COLORSPACE_RGBA), ERROR_ALREADY_ASYNC);
    // Even the playlist already in use is refused: the check is on the running state, not on
    // whether anything would change.
    EXPECT_EQ(r.SetPlayList(list.get()), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.RemovePlayList(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.PrepareTitles(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.ClearTitles(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(r.SetMaxPrerenderedTitles(3), ERROR_ALREADY_ASYNC);
    // These take effect from the next frame prepared.
    EXPECT_EQ(r.SetRenderResolution(E::RESOLUTION_AUTOMATIC), ERROR_OKAY);
    EXPECT_EQ(r.SetJPEGImportResolution(E::RESOLUTION_QUARTER), ERROR_OKAY);
    EXPECT_EQ(r.SetExplicitRenderRequirementsFlagField(2), ERROR_OKAY);
    EXPECT_EQ(r.SetAsyncFailureCancelThreshold(4), ERROR_OKAY);
    // The refused call above must not have stored its value, so the depth is still the default 8.
    E::BitDepth depth;
    ASSERT_EQ(r.GetRenderBitDepth(&depth), ERROR_OKAY);
    EXPECT_EQ(depth, E::BITDEPTH_8);
    // The stop has to come before the calls below. Bit depth, title limit and playlist removal
    // were refused while running and now succeed on the same renderer with the same arguments.
    ASSERT_EQ(r.ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(r.SetRenderBitDepth(E::BITDEPTH_16), ERROR_OKAY);
    EXPECT_EQ(r.SetMaxPrerenderedTitles(3), ERROR_OKAY);
    unsigned int titles = 0;
    ASSERT_EQ(r.GetMaxPrerenderedTitles(&titles), ERROR_OKAY);
    EXPECT_EQ(titles, 3u);
    EXPECT_EQ(r.RemovePlayList(), ERROR_OKAY);
    // This start fails for want of a playlist, not because of the earlier run, and must not leave
    // the renderer marked as running.
    EXPECT_EQ(r.StartUpAsync(0, 3, 0), ERROR_OP_FAILED);  // no playlist
    EXPECT_FALSE(r.IsRunning());
}

TEST(RendererSettings, PlaySpeedSwapAndClassLevelOperations) {
    R r(E::RENDERQUALITY_EXPORT, false);
    EXPECT_EQ(r.SetPlaySpeed(0), ERROR_OKAY);
    EXPECT_EQ(r.SetPlaySpeed(2), ERROR_OKAY);
    EXPECT_EQ(r.GetPlaySpeed(), 2);
    // The play speed, and the render quality given to the constructor, must reach the importer
    // manager as well. The quality is EXPORT here, unlike the PLAYBACK of the other tests.
    EXPECT_EQ(r.GetImporterManager<SXMediaPlayerImporterManager>()->GetPlaySpeed(), 2);
    EXPECT_EQ(r.GetImporterManager<SXMediaPlayerImporterManager>()->GetRenderQuality(), E::RENDERQUALITY_EXPORT);
    bool swap = false;
    ASSERT_EQ(r.SetSwapChannels(true), ERROR_OKAY);
    ASSERT_EQ(r.GetSwapChannels(&swap), ERROR_OKAY);
    EXPECT_TRUE(swap);
    EXPECT_EQ(r.GetSwapChannels(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(r.CloseAllFiles(), ERROR_OKAY);

    // The affinity is set through the class, so it outlives this renderer and applies to the whole
    // process. Both values are set in turn, so at least one of the calls has to change something
    // whatever was in force before.
    R::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    EXPECT_EQ(SXMediaPlayerImporterManager::GetPipelineAffinity(), E::PIPELINEAFFINITY_CPU);
    R::SetPipelineAffinity(E::PIPELINEAFFINITY_GPU);
    EXPECT_EQ(SXMediaPlayerImporterManager::GetPipelineAffinity(), E::PIPELINEAFFINITY_GPU);

    // These refusals are checked before the successful start further down. After that start a
    // further initialization gives the same error code, so a refusal would no longer show that the
    // data folder was looked at.
    EXPECT_EQ(R::ShutDownTelemetryRenderEngine(), ERROR_INVALID_OBJECT);
    EXPECT_EQ(R::InitializeTelemetryRenderEngine(""), ERROR_INVALID_OBJECT);
    // The overlay engine starts on a data folder holding the shipped data
    // types and profiles; one without them is refused and may be retried.
    T::TempDir data;
    // The temporary folder is still empty at this point. The failed attempt must leave the engine
    // uninitialized, or the retry after the copy could not succeed.
    EXPECT_EQ(R::InitializeTelemetryRenderEngine(data.path()), ERROR_INVALID_OBJECT);
    EXPECT_FALSE(Kinetra::KinetraApi::IsInitialized());
    // The trailing "/." makes cp copy the contents of the shipped directory straight into the
    // folder. Without it the data would end up one level too deep.
    T::run({"cp", "-r", Kinetra::ShippedDataDirectory() + "/.", data.path()});
    EXPECT_EQ(R::InitializeTelemetryRenderEngine(data.path()), ERROR_OKAY);
    EXPECT_TRUE(Kinetra::KinetraApi::IsInitialized());
    EXPECT_EQ(R::InitializeTelemetryRenderEngine(data.path()), ERROR_INVALID_OBJECT);  // once per process

    SXMediaPlayerFileInfoVideo info;
    // The folder exists and only the file is missing, so the error comes from the file itself.
    EXPECT_NE(R::GetFileInfo(data.file("missing.mov"), &info), ERROR_OKAY);
}
