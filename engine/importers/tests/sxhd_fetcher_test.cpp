// The sample fetcher over real clips: buffers hold the file's bytes where
// ffprobe finds each packet, carry the request's labels, step back over a
// frame dropped from an AVI index, and files stay open per clip until they
// have sat out five fetches for other clips.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "SXHDAsyncClips.h"
#include "kavro/importers/SXMediaPlayerAsyncSampleFetcherVideo.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

using namespace sxhdclips;
namespace E = SXMediaPlayerEnums;
using Request = SXMediaPlayerAsyncSampleFetcherVideo::ImportProperties;

namespace {

// The importer a fetcher pumps: counts the pumps and answers as told.
class PumpCounter : public SXMediaPlayerImporterAsync {
public:
    PumpCounter() : SXMediaPlayerImporterAsync(nullptr, "clip", "", E::RENDERQUALITY_PLAYBACK, 0) {}
    SXMediaPlayerError::Type PumpDecoder(unsigned int count) override {
        pumps += count;
        return answer;
    }
    SXMediaPlayerError::Type CloseAllFiles() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type StartUpAsync() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type ShutDownAsync(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type QueueImportRequest(ImportProperties) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type Pump(unsigned int) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type Cancel(const std::set<std::string>&) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type SetVisualTrackIndexAndEntryIndex(unsigned int, unsigned int) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    bool Busy() override { return false; }

    std::atomic<unsigned> pumps{0};
    std::atomic<SXMediaPlayerError::Type> answer{SXMediaPlayerError::ERROR_OKAY};
};

struct Rig {
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    PumpCounter owner;
    SXMediaPlayerAsyncSampleFetcherVideo fetcher{&images, &samples, &owner};
    SXMediaPlayerCrossPlatformGUID clip;
    unsigned queued = 0;

    Rig() { EXPECT_EQ(fetcher.StartUpAsync(), 0u); }

    Request Make(const std::string& file, unsigned frame, const SXMediaPlayerCrossPlatformGUID& entry) {
        Request r;
        r.fileName = file;
        r.sourceFrameIndex = frame;
        r.entryGUID = entry;
        r.playListFrameIndex = 100 + frame;
        r.decodeResolution = E::RESOLUTION_QUARTER;
        r.colorSpace = E::COLORSPACE_BGRA;
        r.bitDepth = E::BITDEPTH_8;
        return r;
    }
    // Queues and pumps a request; returns its key.
    std::string Queue(Request r) {
        const std::string key = r.importGUID.Get();
        EXPECT_EQ(fetcher.QueueReadRequest(r), 0u);
        EXPECT_EQ(fetcher.Pump(1), 0u);
        ++queued;
        return key;
    }
    // Takes every finished buffer into `taken`, by request GUID text.
    void Drain() {
        SXMediaPlayerSampleBuffer* b = nullptr;
        while (fetcher.GetFrontSampleBuffer(&b) == 0) {
            auto* p = dynamic_cast<SXMediaPlayerSampleBufferAsyncPipeline*>(b);
            ASSERT_NE(p, nullptr);
            taken[p->GetKey()] = p;
            b = nullptr;
        }
    }
    // Waits until every request queued so far was read or dropped: the
    // thread takes requests in order, so it queues one more for frame 0 of
    // the clip and waits for its buffer.
    void Settle(const SXMediaPlayerCrossPlatformGUID& entry = SXMediaPlayerCrossPlatformGUID()) {
        const std::string last = Queue(Make(Get().mono, 0, entry));
        ASSERT_TRUE(kavro::testing::eventually(
            [&] {
                Drain();
                return taken.count(last) == 1;
            },
            60000));
    }
    void Release() {
        for (auto& e : taken)
            samples.ReleaseSampleBuffer(e.second);
        taken.clear();
    }
    ~Rig() { Release(); }

    std::map<std::string, SXMediaPlayerSampleBufferAsyncPipeline*> taken;
};

std::string Bytes(const SXMediaPlayerSampleBuffer& b) {
    int64_t n = 0;
    b.GetByteCount(&n);
    return std::string(reinterpret_cast<const char*>(b.Buffer()), size_t(n));
}

}  // namespace

TEST(SXHDSampleFetcher, BuffersHoldTheFilesBytesAtFfprobesPacketsWithTheRequestsLabels) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    for (const std::string& file : {c.stereo, c.stereoAvi}) {
        SCOPED_TRACE(file);
        const auto packets = kavro::testing::probePackets(file, "v:0");
        ASSERT_EQ(packets.size(), size_t(kFrames));
        const std::string content = kavro::testing::readFile(file);
        Rig rig;
        const SXMediaPlayerCrossPlatformGUID entry;
        std::vector<Request> sent;
        // Backwards, so that no read comes from the reader's window in order.
        for (int f = kFrames - 1; f >= 0; --f) {
            Request r = rig.Make(file, unsigned(f), entry);
            r.stereo = true;
            r.swapEyes = f == 3;
            r.bitDepth = f == 2 ? E::BITDEPTH_16 : E::BITDEPTH_8;
            sent.push_back(r);
            rig.Queue(r);
        }
        rig.Settle();
        auto& all = rig.taken;
        ASSERT_EQ(all.size(), size_t(kFrames) + 1);
        for (const Request& r : sent) {
            SCOPED_TRACE(r.sourceFrameIndex);
            SXMediaPlayerSampleBufferAsyncPipeline* b = all[r.importGUID.Get()];
            ASSERT_NE(b, nullptr);
            const auto& p = packets[r.sourceFrameIndex];
            EXPECT_TRUE(Bytes(*b) == content.substr(size_t(p.pos), size_t(p.size)));
            EXPECT_EQ(b->GetPlayListFrameIndex(), r.playListFrameIndex);
            SXMediaPlayerSampleBufferAsyncPipeline::ImageMap map;
            ASSERT_EQ(b->GetMap(&map), 0u);
            ASSERT_EQ(map.size(), 2u);
            EXPECT_TRUE(map[E::IMAGETYPE_FIRST] == r.leftEyeGUID);
            EXPECT_TRUE(map[E::IMAGETYPE_SECOND] == r.rightEyeGUID);
            std::string entryText;
            b->GetPlayListEntryGUID(&entryText);
            EXPECT_EQ(entryText, entry.Get());
            E::Resolution res;
            E::BitDepth depth;
            bool swap = false;
            b->GetResolution(&res), b->GetBitDepth(&depth), b->GetSwapChannels(&swap);
            EXPECT_EQ(res, E::RESOLUTION_QUARTER);
            EXPECT_EQ(depth, r.bitDepth);
            EXPECT_EQ(swap, r.swapEyes);
            EXPECT_TRUE(b->GetPixelAspectRatio(nullptr, nullptr));
        }
    }
}

TEST(SXHDSampleFetcher, AFrameDroppedFromTheAviIndexGivesTheFrameBeforeIt) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    // The first frame dropped too: nothing before it to give.
    const std::string firstDropped = c.dir.file("first-dropped.avi");
    ASSERT_TRUE(kavro::testing::writeFile(firstDropped, kavro::testing::readFile(c.monoAvi)));
    ASSERT_TRUE(DropAviFrame(firstDropped, 0));
    const auto packets = kavro::testing::probePackets(c.monoAvi, "v:0");
    ASSERT_EQ(packets.size(), size_t(kFrames));
    const std::string content = kavro::testing::readFile(c.monoAvi);
    auto packet = [&](int f) { return content.substr(size_t(packets[f].pos), size_t(packets[f].size)); };

    Rig rig;
    const std::string dropped = rig.Queue(rig.Make(c.holes, kDroppedFrame, SXMediaPlayerCrossPlatformGUID()));
    const std::string after = rig.Queue(rig.Make(c.holes, kDroppedFrame + 1, SXMediaPlayerCrossPlatformGUID()));
    const std::string none = rig.Queue(rig.Make(firstDropped, 0, SXMediaPlayerCrossPlatformGUID()));
    const std::string second = rig.Queue(rig.Make(firstDropped, 1, SXMediaPlayerCrossPlatformGUID()));
    // Neither a name without a movie extension nor a missing file is read.
    const std::string unnamed = rig.Queue(rig.Make(c.dir.file("clip.raw"), 0, SXMediaPlayerCrossPlatformGUID()));
    const std::string missing = rig.Queue(rig.Make(c.dir.file("gone.mov"), 0, SXMediaPlayerCrossPlatformGUID()));
    rig.Settle();
    auto& all = rig.taken;
    ASSERT_NE(all[dropped], nullptr);
    EXPECT_TRUE(Bytes(*all[dropped]) == packet(kDroppedFrame - 1));
    ASSERT_NE(all[after], nullptr);
    EXPECT_TRUE(Bytes(*all[after]) == packet(kDroppedFrame + 1));
    ASSERT_NE(all[second], nullptr);
    EXPECT_TRUE(Bytes(*all[second]) == packet(1));
    for (const std::string& key : {none, unnamed, missing})
        EXPECT_EQ(all.count(key), 0u);
}

TEST(SXHDSampleFetcher, AFileClosesAfterSittingOutFiveFetchesUnlessTheDecoderWasNotPumped) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    for (bool pumpFails : {false, true}) {
        SCOPED_TRACE(pumpFails);
        // A copy of the clip that is deleted while the fetcher holds it open.
        const std::string doomed = c.dir.file("doomed.mov");
        ASSERT_TRUE(kavro::testing::writeFile(doomed, kavro::testing::readFile(c.mono)));
        Rig rig;
        const SXMediaPlayerCrossPlatformGUID doomedClip, otherClip;
        rig.Settle(doomedClip);
        ASSERT_EQ(std::remove(doomed.c_str()), 0);
        rig.owner.answer = pumpFails ? SXMediaPlayerError::ERROR_INVALID_OBJECT : SXMediaPlayerError::ERROR_OKAY;
        // Open: still read after the file is gone. A reader's count starts
        // at 1 when it is used and it closes when the count reaches 5, so
        // three fetches for another clip leave it open and five close it.
        const std::string stillOpen = rig.Queue(rig.Make(doomed, 1, doomedClip));
        for (int i = 0; i < 3; ++i)
            rig.Queue(rig.Make(c.mono, unsigned(i), otherClip));
        const std::string threeLater = rig.Queue(rig.Make(doomed, 2, doomedClip));
        for (int i = 0; i < 5; ++i)
            rig.Queue(rig.Make(c.mono, unsigned(i), otherClip));
        const std::string fiveLater = rig.Queue(rig.Make(doomed, 3, doomedClip));
        rig.Settle(otherClip);
        EXPECT_EQ(rig.taken.count(stillOpen), 1u);
        EXPECT_EQ(rig.taken.count(threeLater), 1u);
        // Closed, it cannot open again; without pumps nothing ages.
        EXPECT_EQ(rig.taken.count(fiveLater), pumpFails ? 1u : 0u);
    }
}

TEST(SXHDSampleFetcher, RefusalsCancelAndStoppedCalls) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    PumpCounter owner;
    SXMediaPlayerAsyncSampleFetcherVideo noPools(nullptr, nullptr, &owner);
    EXPECT_EQ(noPools.StartUpAsync(), 6u);

    SXMediaPlayerAsyncSampleFetcherVideo stopped(&images, &samples, &owner);
    Request r;
    SXMediaPlayerSampleBuffer* b = nullptr;
    unsigned n = 0;
    EXPECT_EQ(stopped.QueueReadRequest(r), 15u);
    EXPECT_EQ(stopped.GetFrontSampleBuffer(&b), 15u);
    EXPECT_EQ(stopped.Cancel({}), 15u);
    EXPECT_EQ(stopped.GetInFlightCount(&n), 15u);
    EXPECT_EQ(stopped.ShutDownAsync(true), 15u);
    EXPECT_EQ(stopped.GetFrontSampleBuffer(nullptr), 2u);
    EXPECT_EQ(stopped.GetInFlightCount(nullptr), 2u);

    Rig rig;
    EXPECT_EQ(rig.fetcher.StartUpAsync(), 18u);
    EXPECT_EQ(rig.fetcher.GetFrontSampleBuffer(&b), 24u);
    // Queued without a pump: a second request with the same GUID is refused.
    Request first = rig.Make(c.mono, 0, SXMediaPlayerCrossPlatformGUID());
    Request again = first;
    Request other = rig.Make(c.mono, 1, SXMediaPlayerCrossPlatformGUID());
    ASSERT_EQ(rig.fetcher.QueueReadRequest(first), 0u);
    EXPECT_EQ(rig.fetcher.QueueReadRequest(again), 5u);
    ASSERT_EQ(rig.fetcher.QueueReadRequest(other), 0u);
    EXPECT_EQ(rig.fetcher.GetInFlightCount(&n), 0u);
    EXPECT_EQ(n, 2u);
    // Cancelled while queued: never read. Cancelled when finished: back to
    // the pool. An unknown GUID changes nothing.
    EXPECT_EQ(rig.fetcher.Cancel({first.importGUID.Get()}), 0u);
    ASSERT_EQ(rig.fetcher.Pump(2), 0u);
    ASSERT_TRUE(kavro::testing::eventually([&] { return rig.owner.pumps == 1; }, 60000));
    EXPECT_EQ(rig.fetcher.Cancel({SXMediaPlayerCrossPlatformGUID().Get()}), 0u);
    EXPECT_EQ(rig.fetcher.GetInFlightCount(&n), 0u);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(rig.fetcher.Cancel({other.importGUID.Get()}), 0u);
    EXPECT_EQ(rig.fetcher.GetInFlightCount(&n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rig.fetcher.GetFrontSampleBuffer(&b), 24u);
    // Finished buffers left at the stop go back to the pool.
    rig.Queue(rig.Make(c.mono, 2, SXMediaPlayerCrossPlatformGUID()));
    ASSERT_TRUE(kavro::testing::eventually([&] { return rig.owner.pumps == 2; }, 60000));
    EXPECT_EQ(rig.fetcher.ShutDownAsync(false), 0u);
    EXPECT_EQ(rig.samples.NumTrackedSampleBuffers(), 1u);
    SXMediaPlayerSampleBuffer* again1 = nullptr;
    SXMediaPlayerSampleBuffer* again2 = nullptr;
    ASSERT_EQ(rig.samples.AcquireAvailableSampleBuffer(&again1), 0u);
    ASSERT_EQ(rig.samples.AcquireAvailableSampleBuffer(&again2), 0u);
    EXPECT_EQ(rig.samples.NumTrackedSampleBuffers(), 2u);  // the first was free
    rig.samples.ReleaseSampleBuffer(again1);
    rig.samples.ReleaseSampleBuffer(again2);
}
