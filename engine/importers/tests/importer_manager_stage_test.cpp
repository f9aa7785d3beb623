// The importer manager's stage: importers made per clip by codec, requests
// forwarded with their resolution settled, idle importers retired, and the
// control operations. Importers are stand-ins registered as the makers of
// the three kinds; they record what reaches them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Manager = SXMediaPlayerImporterManager;
using Request = Manager::ImportProperties;
namespace T = kavro::testing;

// Filters run on the CPU from before the first renderer is made, so no
// renderer times the filter paths against each other first.
const bool kCpuRunMode = (kil_force_runmode(1), true);

// What the stand-in importers saw, shared by all of them.
struct Log {
    std::mutex lock;
    std::vector<Request> requests;        // in arrival order
    std::map<std::string, int> made;      // per clip
    std::map<std::string, int> shutDown;  // per clip
    std::vector<std::set<std::string>> cancels;
    std::set<std::string> busyClips;  // clips whose importer says it is busy
    bool native = false;              // importers decode at several resolutions
    Manager::AsyncImporterArguments lastArguments;

    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return requests.size();
    }
};

Log* log_ = nullptr;

struct FakeImporter : SXMediaPlayerImporterAsync {
    explicit FakeImporter(const Manager::AsyncImporterArguments& a)
        : SXMediaPlayerImporterAsync(a.images, a.samples, a.entryGUID, a.fileName, a.renderQuality, a.playSpeed) {}
    Type CloseAllFiles() override { return ERROR_OKAY; }
    Type StartUpAsync() override { return ERROR_OKAY; }
    Type ShutDownAsync(bool) override {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->shutDown[GetEntryGUID()];
        return ERROR_OKAY;
    }
    Type QueueImportRequest(ImportProperties request) override {
        std::lock_guard<std::mutex> g(log_->lock);
        log_->requests.push_back(request);
        return ERROR_OKAY;
    }
    Type Pump(unsigned int) override { return ERROR_OKAY; }
    Type Cancel(const std::set<std::string>& guids) override {
        std::lock_guard<std::mutex> g(log_->lock);
        log_->cancels.push_back(guids);
        return ERROR_OKAY;
    }
    Type SetVisualTrackIndexAndEntryIndex(unsigned int, unsigned int) override { return ERROR_OKAY; }
    bool SupportsNativeMultiResolutionDecoding() override { return log_->native; }
    Type DeriveScalingFactors(SXMediaPlayerEnums::Resolution, double v, double h, double* vOut, double* hOut) override {
        *vOut = v * 2;
        *hOut = h * 2;
        return ERROR_OKAY;
    }
    bool Busy() override {
        std::lock_guard<std::mutex> g(log_->lock);
        return log_->busyClips.count(GetEntryGUID()) != 0;
    }
};

std::unique_ptr<SXMediaPlayerImporterAsync> Make(const Manager::AsyncImporterArguments& a) {
    {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->made[a.entryGUID];
        log_->lastArguments = a;
    }
    return std::make_unique<FakeImporter>(a);
}

struct SpeedImporter : SXMediaPlayerImporterPseudoSync {
    SpeedImporter(const std::string& clip, bool dependsOnSpeed)
        : SXMediaPlayerImporterPseudoSync(nullptr, clip, "f.mp4", SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, 0),
          speed_(dependsOnSpeed) {}
    Type CloseAllFiles() override { return ERROR_OKAY; }
    Type ImportPseudoSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync*, SXMediaPlayerEnums::ColorSpace,
                          SXMediaPlayerEnums::ColorSpace, SXMediaPlayerEnums::BitDepth, SXMediaPlayerEnums::Resolution,
                          bool) override {
        return ERROR_OKAY;
    }
    Type ImportPseudoSyncWait() override { return ERROR_OKAY; }
    bool RequiresPlaySpeedUpdates() override { return speed_; }
    bool speed_;
};

struct CountedUserData : SXMediaPlayerImporterUserData {
    unsigned int GetSubtype() const override { return SXMediaPlayerFourCC::kSXHD; }
};

class ImporterStage : public testing::Test {
protected:
    void SetUp() override {
        log_ = &log;
        for (auto kind :
             {Manager::ImporterKind::IntermediateCodec, Manager::ImporterKind::H264, Manager::ImporterKind::JPEG})
            Manager::SetAsyncImporterMaker(kind, &Make);
    }
    void TearDown() override {
        for (auto kind :
             {Manager::ImporterKind::IntermediateCodec, Manager::ImporterKind::H264, Manager::ImporterKind::JPEG})
            Manager::SetAsyncImporterMaker(kind, nullptr);
        log_ = nullptr;
    }

    // A request of the clip for the output frame.
    static Request For(const SXMediaPlayerCrossPlatformGUID& clip, unsigned int codec, unsigned int frame = 0) {
        Request r;
        r.entryGUID = clip;
        r.codecFourCC = codec;
        r.playListFrameIndex = frame;
        r.fileName = "clip";
        r.decodeResolution = SXMediaPlayerEnums::RESOLUTION_FULL;
        return r;
    }

    // Queues one request, wakes the stage and waits until `expected`
    // requests have reached the importers.
    static void Send(Manager& m, Request r, size_t expected) {
        std::vector<Request> one{r};
        ASSERT_EQ(m.QueueImportRequests(one), ERROR_OKAY);
        ASSERT_EQ(m.Pump(1), ERROR_OKAY);
        ASSERT_TRUE(T::eventually([&] { return log_->Count() >= expected; }, 30000));
    }

    Log log;
    SXMediaPlayerSampleBufferManager samples;
    // The manager never touches the image pool itself; any non-null
    // address lets it make importers without a renderer.
    SXMediaPlayerImageManager* images = reinterpret_cast<SXMediaPlayerImageManager*>(&samples);
};

TEST_F(ImporterStage, ControlOperations) {
    Manager m(images, &samples, SXMediaPlayerEnums::RENDERQUALITY_EXPORT);
    std::vector<Request> none;
    EXPECT_EQ(m.Cancel({"x"}), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(m.QueueImportRequests(none), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(m.ShutDownAsync(true), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(m.StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(m.StartUpAsync(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(m.QueueImportRequests(none), ERROR_OKAY);

    // Requests of two frames: those before the first of another frame stay.
    const SXMediaPlayerCrossPlatformGUID clip;
    std::vector<Request> mixed{For(clip, SXMediaPlayerFourCC::kAVC1, 4), For(clip, SXMediaPlayerFourCC::kAVC1, 4),
                               For(clip, SXMediaPlayerFourCC::kAVC1, 5), For(clip, SXMediaPlayerFourCC::kAVC1, 4)};
    EXPECT_EQ(m.QueueImportRequests(mixed), ERROR_INVALID_ARG);
    std::vector<Request> again{mixed[0]};
    EXPECT_EQ(m.QueueImportRequests(again), ERROR_OP_FAILED);  // its GUID is queued already
    // Cancelling one of the two queued requests leaves one to import.
    ASSERT_EQ(m.Cancel({mixed[1].GetKey()}), ERROR_OKAY);
    ASSERT_EQ(m.Pump(2), ERROR_OKAY);
    ASSERT_TRUE(T::eventually([&] { return log.Count() == 1; }));
    EXPECT_EQ(log.requests[0].GetKey(), mixed[0].GetKey());
    EXPECT_EQ(log.lastArguments.renderQuality, SXMediaPlayerEnums::RENDERQUALITY_EXPORT);
    EXPECT_EQ(log.lastArguments.samples, &samples);
    ASSERT_EQ(m.Cancel({"a", "b"}), ERROR_OKAY);  // passed on to the importers
    EXPECT_EQ(log.cancels.back(), (std::set<std::string>{"a", "b"}));

    EXPECT_EQ(m.NumberOfAsyncImporters(), 1u);
    ASSERT_EQ(m.ShutDownAsync(false), ERROR_OKAY);
    EXPECT_EQ(log.shutDown[clip.Get()], 1);
    EXPECT_EQ(m.NumberOfAsyncImporters(), 0u);
    ASSERT_EQ(m.StartUpAsync(), ERROR_OKAY);  // a stopped stage starts again
}

TEST_F(ImporterStage, ImportersByCodecAndSettledResolutions) {
    SXMediaPlayerRendererVisual renderer(SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, false);
    Manager m(&renderer, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    ASSERT_EQ(m.SetPlaySpeed(2), ERROR_OKAY);
    ASSERT_EQ(m.StartUpAsync(), ERROR_OKAY);
    ASSERT_EQ(m.SetPlaySpeed(3), ERROR_OKAY);  // the running stage keeps 2

    const SXMediaPlayerCrossPlatformGUID unknown, video, still, sxhd;
    // An unknown codec is dropped; the request after it arrives alone.
    std::vector<Request> batch{For(unknown, 0x6D6A7061 /* "mjpa" */)};
    Request r = For(video, SXMediaPlayerFourCC::kAVC1);
    r.decodeResolution = SXMediaPlayerEnums::RESOLUTION_QUARTER;
    r.scaleX = 2.0;
    batch.push_back(r);
    ASSERT_EQ(m.QueueImportRequests(batch), ERROR_OKAY);
    ASSERT_EQ(m.Pump(2), ERROR_OKAY);
    ASSERT_TRUE(T::eventually([&] { return log.Count() == 1; }));
    EXPECT_EQ(log.made.count(unknown.Get()), 0u);
    EXPECT_FALSE(m.HasAsyncImporter(unknown.Get()));
    EXPECT_EQ(log.lastArguments.playSpeed, 2);
    EXPECT_EQ(log.lastArguments.renderer, &renderer);
    const Request& got = log.requests[0];
    // Full-size decoding only: quarter size moves into the factors.
    EXPECT_EQ(got.decodeResolution, SXMediaPlayerEnums::RESOLUTION_FULL);
    EXPECT_DOUBLE_EQ(got.scaleX, 0.5);
    EXPECT_DOUBLE_EQ(got.scaleY, 0.25);
    for (const auto* guid : {&r.importGUID, &r.leftEyeGUID, &r.rightEyeGUID}) {
        double h = 0, v = 0;
        ASSERT_EQ(renderer.GetScalingFactorsInDispatcher(guid->Get(), &h, &v), ERROR_OKAY);
        EXPECT_DOUBLE_EQ(h, 0.5);
        EXPECT_DOUBLE_EQ(v, 0.25);
    }

    // A still for an importer without native resolutions: full size.
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties s;
    s.entryGUID = still;
    s.imageFourCC = SXMediaPlayerFourCC::kJPEG;
    s.decodeResolution = SXMediaPlayerEnums::RESOLUTION_EIGHTH;
    std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties> stills{s};
    ASSERT_EQ(m.QueueImportRequests(stills), ERROR_OKAY);
    ASSERT_EQ(m.Pump(1), ERROR_OKAY);
    ASSERT_TRUE(T::eventually([&] { return log.Count() == 2; }));
    EXPECT_TRUE(log.requests[1].stillSource);
    EXPECT_EQ(log.requests[1].decodeResolution, SXMediaPlayerEnums::RESOLUTION_FULL);
    EXPECT_EQ(log.lastArguments.playSpeed, 0);  // only H.264 importers get the speed

    // With native resolutions the importer rewrites a still's factors.
    log.native = true;
    s = {};
    s.entryGUID = still;
    s.imageFourCC = SXMediaPlayerFourCC::kJPEG;
    s.scaleY = 0.25;
    stills = {s};
    ASSERT_EQ(m.QueueImportRequests(stills), ERROR_OKAY);
    ASSERT_EQ(m.Pump(1), ERROR_OKAY);
    ASSERT_TRUE(T::eventually([&] { return log.Count() == 3; }));
    EXPECT_DOUBLE_EQ(log.requests[2].scaleY, 0.5);
    EXPECT_EQ(log.made[still.Get()], 1);  // one importer per clip

    // The user data travels with the request to the importer.
    Request withData = For(sxhd, SXMediaPlayerFourCC::kSXHDSwapped);
    withData.SetImporterUserData(new CountedUserData);
    Send(m, withData, 4);
    EXPECT_NE(log.requests[3].importerUserData.get(), nullptr);
}

TEST_F(ImporterStage, IdleImportersAreRetired) {
    for (unsigned int tracks : {1u, 2u}) {
        SCOPED_TRACE(tracks);
        log.requests.clear();
        Manager m(images, &samples, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
        m.SetVisualTrackCount(tracks);
        ASSERT_EQ(m.StartUpAsync(), ERROR_OKAY);
        const SXMediaPlayerCrossPlatformGUID idle, busy, other;
        {
            std::lock_guard<std::mutex> g(log.lock);
            log.busyClips.insert(busy.Get());
        }
        const unsigned int limit = 50 * tracks;
        Send(m, For(idle, SXMediaPlayerFourCC::kAVC1), 1);
        Send(m, For(busy, SXMediaPlayerFourCC::kAVC1), 2);
        // The idle importer has seen none of the last `limit - 1` requests.
        for (unsigned int i = 0; i < limit - 2; ++i)
            Send(m, For(other, SXMediaPlayerFourCC::kAVC1), 3 + i);
        EXPECT_TRUE(m.HasAsyncImporter(idle.Get()));
        Send(m, For(other, SXMediaPlayerFourCC::kAVC1), limit + 1);
        EXPECT_FALSE(m.HasAsyncImporter(idle.Get()));
        EXPECT_EQ(log.shutDown[idle.Get()], 1);
        for (unsigned int i = 0; i < 3; ++i)
            Send(m, For(other, SXMediaPlayerFourCC::kAVC1), limit + 2 + i);
        EXPECT_TRUE(m.HasAsyncImporter(busy.Get()));  // a busy importer stays
        EXPECT_EQ(m.NumberOfAsyncImporters(), 2u);
    }
}

TEST_F(ImporterStage, PlaySpeedDiscardsSpeedDependentImporters) {
    Manager m(images, &samples, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    ASSERT_EQ(m.AdoptPseudoSyncImporter(std::make_unique<SpeedImporter>("h264", true)), ERROR_OKAY);
    ASSERT_EQ(m.AdoptPseudoSyncImporter(std::make_unique<SpeedImporter>("sxhd", false)), ERROR_OKAY);
    EXPECT_EQ(m.AdoptPseudoSyncImporter(nullptr), ERROR_INVALID_ARG);
    m.MarkClipFailed("h264");
    m.MarkClipFailed("sxhd");
    ASSERT_EQ(m.SetPlaySpeed(0), ERROR_OKAY);  // the same speed: nothing happens
    EXPECT_TRUE(m.HasPseudoSyncImporter("h264"));
    ASSERT_EQ(m.SetPlaySpeed(-1), ERROR_OKAY);
    EXPECT_FALSE(m.HasPseudoSyncImporter("h264"));
    EXPECT_FALSE(m.IsClipFailed("h264"));
    EXPECT_TRUE(m.HasPseudoSyncImporter("sxhd"));
    EXPECT_TRUE(m.IsClipFailed("sxhd"));
    ASSERT_EQ(m.CloseAllFiles(), ERROR_OKAY);
    EXPECT_FALSE(m.HasPseudoSyncImporter("sxhd"));
    EXPECT_FALSE(m.IsClipFailed("sxhd"));

    SXMediaPlayerGraphicReaderManager graphics(nullptr);
    EXPECT_TRUE(graphics.IsValid());
}

}  // namespace
