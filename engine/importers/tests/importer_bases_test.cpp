// The importer bases: what construction records and what the defaults of
// the optional operations answer.
#include <gtest/gtest.h>

#include "kavro/importers/SXMediaPlayerImporter.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"

namespace {

using namespace SXMediaPlayerError;

// Stubs with fixed answers that make the base constructible. DeriveScalingFactors and PumpDecoder
// are deliberately absent from the overrides, so the calls below reach the base's own versions.
struct AsyncImporter : SXMediaPlayerImporterAsync {
    using SXMediaPlayerImporterAsync::SXMediaPlayerImporterAsync;
    Type CloseAllFiles() override { return ERROR_OKAY; }
    Type StartUpAsync() override { return ERROR_OKAY; }
    Type ShutDownAsync(bool) override { return ERROR_OKAY; }
    Type QueueImportRequest(ImportProperties) override { return ERROR_OKAY; }
    Type Pump(unsigned int) override { return ERROR_OKAY; }
    Type Cancel(const std::set<std::string>&) override { return ERROR_OKAY; }
    Type SetVisualTrackIndexAndEntryIndex(unsigned int, unsigned int) override { return ERROR_OKAY; }
    bool Busy() override { return false; }
};

// The same for the pseudo-synchronous base. PreparePseudoSync is not overridden either, which lets
// the test see its default.
struct PseudoSyncImporter : SXMediaPlayerImporterPseudoSync {
    using SXMediaPlayerImporterPseudoSync::SXMediaPlayerImporterPseudoSync;
    Type CloseAllFiles() override { return ERROR_OKAY; }
    Type ImportPseudoSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync*, SXMediaPlayerEnums::ColorSpace,
                          SXMediaPlayerEnums::ColorSpace, SXMediaPlayerEnums::BitDepth, SXMediaPlayerEnums::Resolution,
                          bool) override {
        return ERROR_OKAY;
    }
    Type ImportPseudoSyncWait() override { return ERROR_OKAY; }
};

TEST(ImporterBases, ConstructionAndDefaults) {
    // The importer hands back this same pointer later, so the manager is declared first and
    // outlives it.
    SXMediaPlayerSampleBufferManager samples;
    AsyncImporter async(nullptr, &samples, "entry-guid", "clip.mov", SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 3);
    EXPECT_TRUE(async.IsValid());
    // Validity can also be asked through a const reference, without access to a modifiable
    // importer.
    EXPECT_TRUE(static_cast<const AsyncImporter&>(async).IsValid());
    EXPECT_EQ(async.GetEntryGUID(), "entry-guid");
    EXPECT_EQ(async.GetFileName(), "clip.mov");
    EXPECT_EQ(async.GetRenderQuality(), SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    EXPECT_EQ(async.GetImporterSpecificValue(), 3);
    EXPECT_EQ(async.GetPlayListFrameIndex(), 0u);
    EXPECT_EQ(async.GetIdleCounter(), 0u);
    // The counter answers with its value after the increment, so the first call gives 1.
    EXPECT_EQ(async.IncrementIdleCounter(), 1u);
    EXPECT_EQ(async.GetRendererVisual(), nullptr);
    EXPECT_EQ(async.GetSampleBufferManager(), &samples);
    EXPECT_EQ(async.NumberOfImagesRequestedForPrivateCache(), 0u);
    EXPECT_EQ(async.NumberOfSampleBuffersRequestedForPrivateCache(), 0u);
    EXPECT_FALSE(async.SupportsNativeMultiResolutionDecoding());
    double v = 0.5, h = 0.5;
    // A caller has to tell this answer from a real failure: ERROR_UNIMPLEMENTED says that the
    // importer offers no scaling of its own. The same variables serve as inputs and outputs.
    EXPECT_EQ(async.DeriveScalingFactors(SXMediaPlayerEnums::RESOLUTION_FULL, v, h, &v, &h), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(async.PumpDecoder(1), ERROR_UNIMPLEMENTED);

    PseudoSyncImporter sync(nullptr, "e", "f.jpg", SXMediaPlayerEnums::RENDERQUALITY_EXPORT, 0);
    EXPECT_TRUE(sync.IsValid());
    // This base takes no manager in its constructor and reports null, so code that handles both
    // kinds must check the pointer before using it.
    EXPECT_EQ(sync.GetSampleBufferManager(), nullptr);
    EXPECT_FALSE(sync.RequiresPlaySpeedUpdates());
    // Unlike the scaling default, the default preparation reports success, so an importer with
    // nothing to prepare need not override it.
    EXPECT_EQ(sync.PreparePseudoSync(0, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::COLORSPACE_RGBA,
                                     SXMediaPlayerEnums::BITDEPTH_8, SXMediaPlayerEnums::RESOLUTION_FULL, false),
              ERROR_OKAY);
    EXPECT_EQ(sync.DeriveScalingFactors(SXMediaPlayerEnums::RESOLUTION_FULL, v, h, &v, &h), ERROR_UNIMPLEMENTED);
    sync.SetPlayListFrameIndex(90);
    EXPECT_EQ(sync.GetPlayListFrameIndex(), 90u);
}

}  // namespace
