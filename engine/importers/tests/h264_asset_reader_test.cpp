// The H.264 asset reader over real clips: every read pattern (forwards,
// backwards, jumps, repeats, cadences) in lite latency-hiding mode for both
// importers, in per-GOP mode, and as textures on an EGL context, compared
// with ffmpeg's frames; refused frames, a corrupt P-frame, a cut clip, a
// stalled decode call, a decode call whose callback waits long for the
// OpenGL lock, the latency vector's limits, the frame cache and
// shutdown while every thread is busy.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "H264Clips.h"
#include "H264SharedContext.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

namespace {

using h264test::Answer;
using h264test::Clip;
using h264test::Fetch;
using NumberList = SXVideoToolboxRingBuffer::NumberList;
using Reader = SXVideoToolboxMediaAssetReader;
using Ring = SXVideoToolboxRingBuffer;
namespace kt = kavro::testing;

enum class Mode { Lite, PerGOP, Texture };

struct Options {
    Mode mode = Mode::Lite;
    int masterType = 1;
    const NumberList* responsible = nullptr;
};

std::unique_ptr<Reader> OpenReader(const Clip& clip, const Options& options, const std::string& path = "") {
    auto reader = std::make_unique<Reader>();
    reader->setProcessDataOnGPU(options.mode == Mode::Texture ? 1 : 0);
    reader->setMasterThreadType(options.masterType);
    reader->setRunInLatencyHidingMode(options.mode == Mode::PerGOP ? 0 : 1);
    reader->setPlayBackRunMode(1);
    if (options.responsible)
        reader->GetArrayOfResponsibleFrames() = *options.responsible;
    reader->setValuesLite(clip.width, clip.height, static_cast<uint32_t>(clip.frames()), 1, 25);
    reader->parseAvcCBufferValues(clip.avcC.data(), clip.avcC.size());
    EXPECT_EQ(reader->CreateAndLaunchRingBuffers(path.empty() ? clip.path : path, 0), 0);
    return reader;
}

// Expects ffmpeg's frame at each index of the pattern.
void ExpectFrames(Reader& reader, const std::vector<std::string>& expected, const std::vector<int32_t>& pattern,
                  int masterType = 1) {
    int32_t last = -1;
    for (int32_t frame : pattern) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Answer answer = Fetch(reader, frame, masterType, last);
        ASSERT_TRUE(answer.answered);
        ASSERT_FALSE(answer.error);
        ASSERT_LT(static_cast<size_t>(frame), expected.size());
        EXPECT_TRUE(answer.pixels == expected[static_cast<size_t>(frame)]);
        last = frame;
    }
}

std::vector<int32_t> Range(int32_t from, int32_t to, int32_t step = 1) {
    std::vector<int32_t> frames;
    for (int32_t f = from; step > 0 ? f < to : f > to; f += step)
        frames.push_back(f);
    return frames;
}

struct Pattern {
    const char* name;
    std::vector<int32_t> frames;
};

std::vector<Pattern> Patterns(int32_t n) {
    return {
        {"forwards", Range(0, n)},
        {"backwards", Range(n - 1, -1, -1)},
        {"jumps", {0, 12, 27, 3, 16, 29, 1, 14, 2}},
        {"repeats", {5, 5, 5, 6, 6, 20, 20, 6, 5}},
    };
}

// Decode position of every display index of a clip.
std::vector<int64_t> DecodePositions(const Clip& clip) {
    std::vector<int64_t> positions(clip.displayIndex.size());
    for (size_t p = 0; p < clip.displayIndex.size(); ++p)
        positions[static_cast<size_t>(clip.displayIndex[p])] = static_cast<int64_t>(p);
    return positions;
}

// Collects the reader's log while it lives.
class LogLines {
public:
    LogLines() {
        SXVideoToolboxSetLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogLines() { SXVideoToolboxSetLogHook(nullptr); }
    // Whether a line starting with prefix was logged.
    bool Logged(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;  // guarded by mutex_
};

class H264AssetReader : public h264test::ClipsTest {
protected:
    void SetUp() override {
        h264test::ClipsTest::SetUp();
        // A busy machine may take seconds over a decode call or a frame: the
        // tests that are not about the watchdog or the retrieval's wait take
        // those limits out of their way, and the ones about them set them.
        Ring::SetTimeLimitsForTesting(kGenerousSeconds, kGenerousSeconds);
        // KAVRO_H264_LOG=1 shows the reader's log on standard error.
        if (std::getenv("KAVRO_H264_LOG"))
            SXVideoToolboxSetLogHook([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    }
    void TearDown() override {
        SXVideoToolboxSetLogHook(nullptr);
        Ring::SetTimeLimitsForTesting(Ring::kStallSeconds, Ring::kRetrievalTimeOutSeconds);
    }
    static void UseTheLimitsOfARun() {
        Ring::SetTimeLimitsForTesting(Ring::kStallSeconds, Ring::kRetrievalTimeOutSeconds);
    }
    static constexpr double kGenerousSeconds = 120.0;
    const std::vector<std::string>& Bgra(const std::string& name) {
        return expected_[name] =
                   clips_->frames(name, "bgra", size_t(h264test::Clips::kWidth) * h264test::Clips::kHeight * 4);
    }
    std::map<std::string, std::vector<std::string>> expected_;
};

TEST_F(H264AssetReader, EveryReadPatternReturnsFfmpegsFramesInLiteModeForBothImporters) {
    for (const char* name : {"bframes", "plain", "intra", "negcts"}) {
        const Clip& clip = (*clips_)[name];
        const auto& expected = Bgra(name);
        ASSERT_EQ(expected.size(), static_cast<size_t>(clip.frames()));
        for (int masterType : {1, 2}) {
            for (const Pattern& pattern : Patterns(static_cast<int32_t>(clip.frames()))) {
                SCOPED_TRACE(std::string(name) + " importer " + std::to_string(masterType) + " " + pattern.name);
                auto reader = OpenReader(clip, {Mode::Lite, masterType});
                ExpectFrames(*reader, expected, pattern.frames, masterType);
            }
        }
    }
}

TEST_F(H264AssetReader, EveryReadPatternReturnsFfmpegsFramesInPerGopMode) {
    for (const char* name : {"bframes", "plain", "opengop"}) {
        const Clip& clip = (*clips_)[name];
        const auto& expected = Bgra(name);
        for (const Pattern& pattern : Patterns(static_cast<int32_t>(clip.frames()))) {
            SCOPED_TRACE(std::string(name) + " " + pattern.name);
            auto reader = OpenReader(clip, {Mode::PerGOP, 1});
            EXPECT_EQ(reader->getSizeOfRingBuffers(), 2);
            ExpectFrames(*reader, expected, pattern.frames);
        }
    }
}

// Reading on from each key frame, as a seek onto one does, from a fresh
// reader: the key frame after the first is followed by leading pictures.
TEST_F(H264AssetReader, OpenGopClipReadOnFromEveryKeyFrameGivesFfmpegsFrames) {
    const Clip& clip = (*clips_)["opengop"];
    const auto& expected = Bgra("opengop");
    for (Mode mode : {Mode::Lite, Mode::PerGOP}) {
        for (int64_t key : clip.idrs) {
            const int32_t shown = static_cast<int32_t>(clip.displayIndex[static_cast<size_t>(key)]);
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " key frame " + std::to_string(shown));
            auto reader = OpenReader(clip, {mode, 1});
            ExpectFrames(*reader, expected, Range(shown, static_cast<int32_t>(clip.frames())));
        }
    }
}

TEST_F(H264AssetReader, CadencesReadOnlyTheirResponsibleFrames) {
    const Clip& clip = (*clips_)["bframes"];
    const auto& expected = Bgra("bframes");
    const int32_t n = static_cast<int32_t>(clip.frames());
    // Twice the speed: every other frame; half the speed: every frame twice.
    const NumberList even = [&] {
        NumberList list;
        for (int32_t f = 0; f < n; f += 2)
            list.push_back(f);
        return list;
    }();
    std::vector<int32_t> doubled;
    for (int32_t f = 0; f < n; ++f)
        doubled.insert(doubled.end(), {f, f});
    NumberList all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    for (int masterType : {1, 2}) {
        SCOPED_TRACE(masterType);
        auto fast = OpenReader(clip, {Mode::Lite, masterType, &even});
        ExpectFrames(*fast, expected, Range(0, n, 2), masterType);
        auto slow = OpenReader(clip, {Mode::Lite, masterType, &all});
        ExpectFrames(*slow, expected, doubled, masterType);
    }
}

TEST_F(H264AssetReader, FramesOutsideTheClipAndClipsWithoutIdrFramesAreRefused) {
    const Clip& clip = (*clips_)["plain"];
    for (Mode mode : {Mode::Lite, Mode::PerGOP}) {
        auto reader = OpenReader(clip, {mode, 1});
        for (int32_t frame : {-1, static_cast<int32_t>(clip.frames()), static_cast<int32_t>(clip.frames()) + 100}) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(reader->FindRingBufferToReadFrameFrom(frame, 1), -1);
            const Answer answer = Fetch(*reader, frame);
            EXPECT_TRUE(answer.answered);
            EXPECT_TRUE(answer.error);
        }
    }
    // The same clip with its IDR list taken away.
    Reader reader;
    reader.setProcessDataOnGPU(0);
    reader.setRunInLatencyHidingMode(1);
    reader.setMasterThreadType(1);
    reader.setValuesLite(clip.width, clip.height, static_cast<uint32_t>(clip.frames()), 1, 25);
    reader.parseAvcCBufferValues(clip.avcC.data(), clip.avcC.size());
    reader.setSampleTables({}, {}, {}, {});
    EXPECT_EQ(reader.CreateAndLaunchRingBuffers(clip.path, 0), 1);
    const Answer answer = Fetch(reader, 3);
    EXPECT_TRUE(answer.answered);
    EXPECT_TRUE(answer.error);
}

TEST_F(H264AssetReader, ACorruptPFrameGivesErrorFramesForTheRestOfItsGroup) {
    const Clip& clip = (*clips_)["bframes"];
    const auto& expected = Bgra("bframes");
    ASSERT_GE(clip.idrs.size(), 2u);
    const auto [first, end] = clip.groupOf(0);
    // The first P-frame after the group's IDR: the next sample shown later.
    int64_t corrupt = -1;
    for (int64_t p = first + 1; p < end && corrupt < 0; ++p)
        if (clip.displayIndex[static_cast<size_t>(p)] > clip.displayIndex[static_cast<size_t>(p) - 1])
            corrupt = p;
    ASSERT_GT(corrupt, 0);
    std::string bytes = kt::readFile(clip.path);
    const auto& packet = clip.packets[static_cast<size_t>(corrupt)];
    ASSERT_LE(packet.pos + packet.size, static_cast<int64_t>(bytes.size()));
    std::memset(&bytes[static_cast<size_t>(packet.pos)], 0xFF, static_cast<size_t>(packet.size));
    const std::string path = clips_->folder() + "/corrupt.mp4";
    ASSERT_TRUE(kt::writeFile(path, bytes));

    const std::vector<int64_t> positions = DecodePositions(clip);
    for (int masterType : {1, 2}) {
        SCOPED_TRACE(masterType);
        auto reader = OpenReader(clip, {Mode::Lite, masterType}, path);
        for (int32_t frame = 0; frame < clip.frames(); ++frame) {
            SCOPED_TRACE(frame);
            const Answer answer = Fetch(*reader, frame, masterType);
            ASSERT_TRUE(answer.answered);
            const int64_t position = positions[static_cast<size_t>(frame)];
            const bool broken = position >= corrupt && position < end;
            EXPECT_EQ(answer.error, broken);
            if (!broken) {
                EXPECT_TRUE(answer.pixels == expected[static_cast<size_t>(frame)]);
            }
        }
    }
}

TEST_F(H264AssetReader, AClipCutInsideItsLastSampleEndsTheDecodeThread) {
    const Clip& clip = (*clips_)["plain"];
    const auto& expected = Bgra("plain");
    // The movie header first, so that the cut takes only sample data.
    const std::string whole = clips_->folder() + "/faststart.mp4";
    ASSERT_TRUE(kt::ffmpeg({"-i", clip.path, "-c", "copy", "-movflags", "+faststart", whole}));
    const auto packets = kt::probePackets(whole, "v:0");
    ASSERT_EQ(packets.size(), clip.packets.size());
    const auto& lastPacket = packets.back();
    std::string bytes = kt::readFile(whole);
    ASSERT_EQ(lastPacket.pos + lastPacket.size, static_cast<int64_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(lastPacket.pos + lastPacket.size / 2));
    const std::string path = clips_->folder() + "/cut.mp4";
    ASSERT_TRUE(kt::writeFile(path, bytes));

    auto reader = OpenReader(clip, {Mode::Lite, 1}, path);
    const int32_t last = static_cast<int32_t>(clip.frames()) - 1;
    for (int32_t frame = 0; frame < last; ++frame) {
        SCOPED_TRACE(frame);
        const Answer answer = Fetch(*reader, frame);
        ASSERT_TRUE(answer.answered);
        ASSERT_FALSE(answer.error);
        EXPECT_TRUE(answer.pixels == expected[static_cast<size_t>(frame)]);
    }
    const Answer answer = Fetch(*reader, last);
    EXPECT_TRUE(answer.answered);
    EXPECT_TRUE(answer.error);
    Ring* ring = reader->getRingBuffer(0);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(kt::eventually([&] { return !ring->getIsLatencyThreadRunning(); }, 30000));
}

TEST_F(H264AssetReader, TheWatchdogAbandonsAStalledDecodeCallAndGoesOnAtTheNextGroup) {
    UseTheLimitsOfARun();
    const Clip& clip = (*clips_)["bframes"];
    const auto& expected = Bgra("bframes");
    const auto [first, end] = clip.groupOf(0);
    const std::vector<int64_t> positions = DecodePositions(clip);
    LogLines log;
    auto reader = OpenReader(clip, {Mode::Lite, 1});
    // The sixth sample fed hangs in the decoder for longer than the watchdog
    // allows.
    constexpr int64_t kStalled = 5;
    kvt::HoldDecodeCallForTesting(kStalled + 1, std::chrono::milliseconds(3600));
    for (int32_t frame = 0; frame < clip.frames(); ++frame) {
        SCOPED_TRACE(frame);
        const Answer answer = Fetch(*reader, frame);
        ASSERT_TRUE(answer.answered);
        const int64_t position = positions[static_cast<size_t>(frame)];
        if (position >= kStalled && position < end) {
            EXPECT_TRUE(answer.error);  // the rest of the stalled group
        } else if (position >= end) {
            ASSERT_FALSE(answer.error);
            EXPECT_TRUE(answer.pixels == expected[static_cast<size_t>(frame)]);
        }
    }
    kvt::HoldDecodeCallForTesting(0, std::chrono::milliseconds(0));
    Ring* ring = reader->getRingBuffer(0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getStallsRecovered(), 1);
    EXPECT_EQ(ring->getWatchDogMode(), 0);
    // Shut down while the abandoned thread may still sit in the decoder.
    reader.reset();
    EXPECT_TRUE(log.Logged("Dead Lock decoding Frame: "));
}

TEST_F(H264AssetReader, ACallbackWaitingLongForTheOpenGLLockIsNoDecoderStall) {
    UseTheLimitsOfARun();
    h264test::SharedContextForTest shared;
    if (!shared.ok())
        GTEST_SKIP() << "no EGL display";
    const Clip& clip = (*clips_)["bframes"];
    const auto& expected = Bgra("bframes");
    LogLines log;
    auto reader = OpenReader(clip, {Mode::Texture, 1});
    // A render stage holds the engine's OpenGL lock for longer than the
    // watchdog allows a decode call, while the first frames' output
    // callbacks wait for it inside their decode calls.
    std::promise<void> held;
    std::thread stage([&] {
        H264SharedContextLock busy;
        held.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    });
    held.get_future().wait();
    ExpectFrames(*reader, expected, Range(0, static_cast<int32_t>(clip.frames())));
    stage.join();
    Ring* ring = reader->getRingBuffer(0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getStallsRecovered(), 0);
    reader.reset();
    EXPECT_FALSE(log.Logged("Dead Lock decoding Frame: "));
}

TEST_F(H264AssetReader, LatencyVectorPausesAtElevenAndRefusesTheThirtyFirst) {
    Ring ring;
    ring.setRunModeLatencyHiding(true);
    ring.setProcessRingBufDataOnGPU(false);
    EXPECT_EQ(ring.findSmallestFrameInLatencyArray(true, false), -4);
    for (int32_t f = 0; f < Ring::kLatencyVectorSize + 1; ++f) {
        auto record = std::make_unique<ringBufferData>();
        record->frameID = 100 - f;
        EXPECT_EQ(ring.addStructToLatencyVector(std::move(record), 0), f < Ring::kLatencyVectorSize) << f;
        EXPECT_EQ(ring.getPausePuttingFramesIntoDecoder(), f >= 10) << f;
    }
    EXPECT_EQ(ring.getSizeOfLatencyVector(), Ring::kLatencyVectorSize);
    EXPECT_FALSE(ring.isFrameInLatencyArray(100 - Ring::kLatencyVectorSize));  // refused
    EXPECT_EQ(ring.findSmallestFrameInLatencyArray(true, false), 100 - Ring::kLatencyVectorSize + 1);
    int32_t highest = -1;
    ring.highestFrameInArray(&highest);
    EXPECT_EQ(highest, 100);
    ring.clearLatencyVector(0);
    EXPECT_EQ(ring.getSizeOfLatencyVector(), 0);

    struct Rate {
        double rate;
        bool synchronous;
    };
    for (const Rate& r : {Rate{70, false}, Rate{71, true}, Rate{-1, true}, Rate{25, false}}) {
        ring.ProcessFrameRate(r.rate);
        EXPECT_EQ(ring.getLatencyTurnOffAsyncDecoding(), r.synchronous) << r.rate;
    }
}

TEST_F(H264AssetReader, TheFrameErrorArrayMarksTheRestOfAGroupWithinBothArrays) {
    const Clip& clip = (*clips_)["bframes"];
    auto reader = OpenReader(clip, {Mode::Lite, 1});
    Ring* ring = reader->getRingBuffer(0);
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(kt::eventually([&] { return ring->getThreadIsReady(); }, 30000));
    const auto [first, end] = clip.groupOf(0);
    const int32_t n = static_cast<int32_t>(clip.frames());
    bool reset = false;
    int32_t next = -1;
    // An error array longer than the clip's maps: the copy stays inside both.
    ring->processFrameErrorArray(n + 50, 5, &reset, &next);
    EXPECT_TRUE(reset);
    EXPECT_EQ(next, end);
    for (int64_t p = 0; p < clip.frames(); ++p) {
        const int32_t display = static_cast<int32_t>(clip.displayIndex[static_cast<size_t>(p)]);
        EXPECT_EQ(ring->isFrameInFrameErrorArray(display, 0), p >= 5 && p < end) << p;
    }
    // In the last group the position moves to the clip's last frame.
    ring->processFrameErrorArray(n, static_cast<int32_t>(clip.idrs.back()) + 2, &reset, &next);
    EXPECT_TRUE(reset);
    EXPECT_EQ(next, n - 1);
}

// On the CPU a frame handed out stays in the frame cache as the decoder's
// own image, not a copy of its pixels; asked for again once the ring buffer
// has moved on, it comes back from the cache as ffmpeg decodes it.
TEST_F(H264AssetReader, TheFrameCacheKeepsTheDecodersImageAndHandsItOutAgain) {
    const Clip& clip = (*clips_)["bframes"];
    const auto& expected = Bgra("bframes");
    auto reader = OpenReader(clip, {Mode::Lite, 1});
    for (int32_t frame : Range(0, 8)) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Answer answer = Fetch(*reader, frame);
        ASSERT_TRUE(answer.answered);
        ASSERT_FALSE(answer.error);
        EXPECT_FALSE(answer.copied);
        EXPECT_TRUE(answer.pixels == expected[static_cast<size_t>(frame)]);
        const Reader::decodedFrameDataStruct* cached = reader->FindFrameStructDataPtr(frame);
        ASSERT_NE(cached, nullptr);
        EXPECT_NE(cached->keptImage, nullptr);
        EXPECT_TRUE(cached->frameBytesData.empty());
        EXPECT_EQ(cached->pixels(), answer.handedOut);
    }
    // The last four come back from the cache; the first four have left it.
    ExpectFrames(*reader, expected, {4, 7, 5, 6});
    EXPECT_EQ(reader->FindFrameStructDataPtr(3), nullptr);
}

TEST_F(H264AssetReader, TexturesReadBackAsFfmpegsFramesAndLeaveTheCacheOnReleaseThreads) {
    h264test::SharedContextForTest shared;
    if (!shared.ok())
        GTEST_SKIP() << "no EGL display";
    {
        const Clip& clip = (*clips_)["bframes"];
        const auto& expected = Bgra("bframes");
        const int32_t n = static_cast<int32_t>(clip.frames());
        for (const Pattern& pattern : {Pattern{"forwards", Range(0, n)}, Pattern{"jumps", {0, 12, 27, 3, 16, 3}}}) {
            SCOPED_TRACE(pattern.name);
            auto reader = OpenReader(clip, {Mode::Texture, 1});
            EXPECT_EQ(reader->getSizeOfRingBuffers(), 1);
            ExpectFrames(*reader, expected, pattern.frames);
            // The fifth frame handed out evicted the first, whose texture a
            // release thread let go.
            EXPECT_EQ(reader->FindFrameStructDataPtr(pattern.frames[0]), nullptr);
            EXPECT_TRUE(kt::eventually([&] { return reader->getFramesReleasedAsync() >= 1; }, 30000));
        }
    }
}

TEST_F(H264AssetReader, ShutdownWhileTheDecodeWatchdogAndReleaseThreadsAreBusy) {
    const Clip& clip = (*clips_)["bframes"];
    for (int round = 0; round < 3; ++round) {
        auto reader = OpenReader(clip, {Mode::Lite, 1});
        // Far jumps restart the decode thread; the reader goes while it decodes.
        for (int32_t frame : {0, 20, 4 + round})
            EXPECT_TRUE(Fetch(*reader, frame).answered);
        reader->shutdown();
        reader.reset();
    }
}

}  // namespace
