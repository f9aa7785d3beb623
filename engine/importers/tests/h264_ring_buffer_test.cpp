// Per-GOP ring buffers decoding real clips on their own threads, compared
// frame by frame with ffmpeg; the slots, responsible frames, read-through
// trimming, the output callback's copies and textures, and shutdown.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "H264Clips.h"
#include "H264SharedContext.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

namespace {

using h264test::Clip;
using h264test::ReaderFor;
using NumberList = SXVideoToolboxRingBuffer::NumberList;
using Ring = SXVideoToolboxRingBuffer;
namespace kt = kavro::testing;

// Limit given to each kt::eventually call below. Frames arrive from the ring's own thread, so the
// tests poll for a state instead of expecting it right after the start.
constexpr int kWaitMs = 60000;

// Pairs the pixel format asked of the ring with the name ffmpeg gets for the reference pictures.
// Both must describe the same byte layout, since the rows are compared with memcmp.
struct Format {
    uint32_t type;
    const char* ffmpeg;
    // Rows are sized as width / 2 times this, so an odd width would lose its last pixel. A width
    // of 320 gives 160 * 8 = 1280 bytes in bgra and 160 * 4 = 640 in uyvy422.
    size_t bytesPerPixel2;  // bytes per two pixels
};
const Format kBGRA{kvt::kPixelFormat32BGRA, "bgra", 8};
const Format k2vuy{kvt::kPixelFormat422YpCbCr8, "uyvy422", 4};
const Format kYuvs{kvt::kPixelFormat422YpCbCr8_yuvs, "yuyv422", 4};
// Three components of 16 bits make 6 bytes a pixel, hence 12 for two.
const Format kB48r{kvt::kPixelFormat48RGB, "rgb48be", 12};

// True once every frame from first to end (exclusive) has its pixels.
bool AllFramesArrive(Ring& ring, int64_t first, int64_t end) {
    // A poll goes through the frames from first again and gives up at the first one absent, so
    // success means that a single poll found them all. A frame decoded without pixels counts as
    // absent, so for a ring limited to some frames of the range this runs into the time limit and
    // gives false.
    return kt::eventually(
        [&] {
            for (int64_t d = first; d < end; ++d)
                if (!ring.isFrameInRingBuffer(static_cast<int32_t>(d)))
                    return false;
            return true;
        },
        kWaitMs);
}

// StartRing returns a ring that may still be decoding, and ExpectGroupEqualsFfmpeg takes one from
// start to shutdown. Tests that look into a ring in between call StartRing themselves.
class H264RingBuffer : public h264test::ClipsTest {
protected:
    // A per-GOP ring buffer for group g, configured the way the asset reader
    // does it, and started.
    static std::unique_ptr<Ring> StartRing(SXVideoToolboxMediaAssetReader& reader, const Clip& clip, size_t g,
                                           uint32_t pixelFormat, const NumberList* responsible = nullptr) {
        // groupOf gives a half-open range, while setEndReadingFrame takes the last frame itself: a
        // group from 12 to 24 has length 12 and ends at frame 23.
        const auto [first, end] = clip.groupOf(g);
        const int32_t f = static_cast<int32_t>(first), length = static_cast<int32_t>(end - first);
        auto ring = std::make_unique<Ring>();
        ring->setProcessRingBufDataOnGPU(false);
        ring->setMasterTypeThread(1);
        ring->setRunModeLatencyHiding(false);
        ring->setRingBufferCounter(static_cast<int32_t>(g));
        // This is also the number of slots. With one for each frame the whole group fits at once,
        // which lets the tests wait for all frames before they read the first.
        ring->setNumFramesInIDR(length);
        ring->setStartReadingFrame(f);
        ring->setEndReadingFrame(f + length - 1);
        ring->setWidth(clip.width);
        ring->setHeight(clip.height);
        ring->setNumFrames(static_cast<int32_t>(clip.frames()));
        ring->setRate(1);
        ring->setScale(25);
        ring->setPixelFormatTypeForRing(static_cast<int32_t>(pixelFormat));
        ring->setHasReadThroughFrames(false);
        ring->setReadThroughToFrameIndex(0);
        ring->setSPSData(reader.getFirstSPS()->data(), reader.getFirstSPS()->size());
        ring->setPPSData(reader.getFirstPPS()->data(), reader.getFirstPPS()->size());
        // Unlike setEndReadingFrame, the two table calls get the exclusive end, f + length.
        ring->setCttsTableForIDR(&reader.getSetOfCttsSampleDelta(), f, f + length);
        ring->setSttsTableForIDR(&reader.getSetOfSttsSampleDuration(), f, f + length);
        // The group's order maps as the reader makes them, for groups that
        // begin at every key frame ffprobe lists (the reader itself begins
        // groups of an open-GOP clip only where no leading pictures follow).
        NumberList counts, deltas, positions, offsets;
        SXVideoToolboxRingBuffer::GetCttsTable(clip.path, &counts, &deltas);
        // This changes the caller's reader: its groups now begin at the key frames in clip.idrs,
        // so that g means the same group here as in the tests' loops. It has to come before the
        // order maps are calculated, which take g as their group number.
        reader.setSampleTables(clip.idrs, reader.getSetOfSttsSampleDuration(), counts, deltas);
        reader.CalculateOutOfOrderFrameArrayForAnyIDR(static_cast<int32_t>(g), ring.get(), &positions, &offsets);
        ring->setFramePositionArrayForIDR(&positions, 0, static_cast<int32_t>(positions.size()));
        ring->setFrameOffsetArrayForIDR(&offsets, 0, static_cast<int32_t>(offsets.size()));
        // Must follow the start and end frames set above, because the ring drops listed frames
        // outside that range as the list is set. Without a list the ring outputs its whole group.
        if (responsible)
            ring->setValuesForSetOfResponsibleRingFrames(*responsible);
        // The thread that starts the ring ends at once, so decoding must not depend on its starter
        // staying alive. The join only means that the start call has returned, not that frames are
        // there.
        std::thread starter([&] { ring->createRingBufferThread(clip.path); });
        starter.join();
        return ring;
    }

    // Every frame of group g equals ffmpeg's at its display index.
    static void ExpectGroupEqualsFfmpeg(const std::string& name, size_t g, const Format& format) {
        const Clip& clip = (*clips_)[name];
        const size_t rowBytes = clip.width / 2 * format.bytesPerPixel2;
        const auto reference = clips_->frames(name, format.ffmpeg, rowBytes * clip.height);
        // One reference picture for each packet keeps reference[d] within bounds for the display
        // indexes below.
        ASSERT_EQ(reference.size(), clip.packets.size());
        auto reader = ReaderFor(clip);
        auto ring = StartRing(*reader, clip, g, format.type);
        const int64_t first = clip.groupOf(g).first, end = clip.groupOf(g).second;
        // Waits for the whole group first, so that the checks after it don't race with the
        // decoding.
        ASSERT_TRUE(AllFramesArrive(*ring, first, end));
        EXPECT_TRUE(ring->haveAllOfTheFramesBeenDecoded());
        EXPECT_EQ(ring->getHighestFrameFromRingBuffer(), end - 1);
        // Held until the last row is compared, since the ring hands out pointers to pixels and not
        // copies.
        ring->lockRingBuffer();
        for (int64_t d = first; d < end; ++d) {
            SCOPED_TRACE(d);
            uint8_t* pixels = nullptr;
            int32_t bytesPerRow = 0, width = 0, height = 0, total = 0;
            // Starts as true so that the check for false below proves the call has written it.
            bool planar = true;
            ASSERT_TRUE(ring->getFrameFromRingBuffer(&pixels, static_cast<int32_t>(d), &bytesPerRow, &width, &height,
                                                     &total, &planar, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1,
                                                     1));
            ASSERT_EQ(width, clip.width);
            ASSERT_EQ(height, clip.height);
            ASSERT_FALSE(planar);
            // The ring's rows may be longer than the picture's, while ffmpeg's are packed tightly.
            // So the rows are compared one by one, each side with its own step, and the total
            // counts the padding too.
            ASSERT_GE(static_cast<size_t>(bytesPerRow), rowBytes);
            ASSERT_EQ(total, bytesPerRow * height);
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(0, std::memcmp(pixels + y * bytesPerRow, reference[d].data() + y * rowBytes, rowBytes))
                    << "row " << y;
        }
        // Given back before the shutdown, which waits for the ring's thread.
        ring->unlockRingBuffer();
        EXPECT_TRUE(ring->shutdownThread(true));
        EXPECT_FALSE(ring->getIsThreadRunning());
    }
};

TEST_F(H264RingBuffer, EveryClipInBgraEqualsFfmpeg) {
    for (const char* name : {"bframes", "plain", "negcts"}) {
        SCOPED_TRACE(name);
        for (size_t g = 0; g < (*clips_)[name].idrs.size(); ++g)
            ExpectGroupEqualsFfmpeg(name, g, kBGRA);
    }
    // Only three groups of this clip are compared; it needs at least 18 for the last of them to
    // exist.
    for (size_t g : {size_t{0}, size_t{1}, size_t{17}})
        ExpectGroupEqualsFfmpeg("intra", g, kBGRA);
}

// A ring started at a key frame that leading pictures follow (decoded after
// it, shown before it, referring to the group before) gives them too.
TEST_F(H264RingBuffer, OpenGroupsStartedAtEveryKeyFrameEqualFfmpeg) {
    const Clip& clip = (*clips_)["opengop"];
    ASSERT_GE(clip.idrs.size(), 3u);
    // Makes sure that the clip has leading pictures at all, or the comparison below would prove
    // nothing about them. clip.idrs holds decode positions: a key frame decoded at 12 and shown at
    // 14 passes if the picture decoded at 13 is shown at 12. The first key frame has no group
    // before it and is left out.
    for (size_t k = 1; k < clip.idrs.size(); ++k) {
        const size_t key = static_cast<size_t>(clip.idrs[k]);
        ASSERT_LT(key + 1, clip.displayIndex.size());
        ASSERT_LT(clip.displayIndex[key + 1], clip.displayIndex[key]) << key;
    }
    for (size_t g = 0; g < clip.idrs.size(); ++g) {
        SCOPED_TRACE(g);
        ExpectGroupEqualsFfmpeg("opengop", g, kBGRA);
    }
}

// Long: every group in three more formats.
TEST_F(H264RingBuffer, BFrameGroupsInThePackedYuvAndDeepFormatsEqualFfmpeg) {
    for (const Format& format : {k2vuy, kYuvs, kB48r}) {
        SCOPED_TRACE(format.ffmpeg);
        for (size_t g = 0; g < (*clips_)["bframes"].idrs.size(); ++g)
            ExpectGroupEqualsFfmpeg("bframes", g, format);
    }
}

TEST_F(H264RingBuffer, OnlyResponsibleFramesAreOutput) {
    const Clip& clip = (*clips_)["bframes"];
    auto reader = ReaderFor(clip);
    const int64_t first = clip.groupOf(0).first, end = clip.groupOf(0).second;
    const NumberList last = {end - 1, end + 3};  // a frame past the group is not kept
    auto ring = StartRing(*reader, clip, 0, kBGRA.type, &last);
    EXPECT_EQ(ring->responsibleFrames(), NumberList{end - 1});
    ASSERT_TRUE(kt::eventually([&] { return ring->isFrameInRingBuffer(static_cast<int32_t>(end - 1)); }, kWaitMs));
    // Shown last, so every other frame has been answered: without pixels.
    for (int64_t d = first; d < end - 1; ++d)
        EXPECT_FALSE(ring->isFrameInRingBuffer(static_cast<int32_t>(d))) << d;
    // isFrameInRingBuffer gives false both for a frame still to come and for one decoded without
    // pixels. This call tells them apart: the answer is settled, there is no data, and the frame
    // is not missing.
    bool decision = false, noData = false, missing = false;
    ring->theFrameHasBeenDecodedButDoesNotHaveData(static_cast<int32_t>(first + 1), &decision, &noData, &missing);
    EXPECT_TRUE(decision);
    EXPECT_TRUE(noData);
    EXPECT_FALSE(missing);
    // Decoding the group again outputs every frame.
    ring->redecodeTheWholeRingBufferAndReturnAllFrames();
    // The last frame had its pixels before, so it is the others, absent until now, that show the
    // responsible set no longer limits the output.
    EXPECT_TRUE(AllFramesArrive(*ring, first, end));
    EXPECT_TRUE(ring->shutdownThread(true));
}

// A ring buffer whose thread found no file: ready, with slots made anew.
std::unique_ptr<Ring> IdleRing(const std::string& missing, int32_t slots) {
    auto ring = std::make_unique<Ring>();
    ring->setProcessRingBufDataOnGPU(false);
    ring->setStartReadingFrame(0);
    // Ten frames to answer for, whatever the number of slots: the range and the slot count are set
    // apart from each other.
    ring->setEndReadingFrame(9);
    ring->setNumFramesInIDR(slots);
    // 6 by 2 pixels at 4 bytes each give 24 bytes a row and 48 in all, the sizes the callback test
    // expects.
    ring->setWidth(6);
    ring->setHeight(2);
    ring->createRingBufferThread(missing);
    // The slots are made anew only after the thread has ended, so that nothing else works on them
    // meanwhile.
    EXPECT_TRUE(kt::eventually([&] { return !ring->getIsThreadRunning(); }, kWaitMs));
    ring->createTheRingBuffer();
    return ring;
}

TEST_F(H264RingBuffer, MissingFramesTrimTheResponsibleSetOnce) {
    // None of the four slots is ever filled, so every request below misses.
    auto ring = IdleRing(clips_->folder() + "/missing.mp4", 4);
    ring->setValuesForSetOfResponsibleRingFrames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ring->setDidNotFindFrameForceReadThrough(true);
    ring->lockRingBuffer();
    // The flag is armed, so missing frame 5 drops the frames before it from the set: 0 to 4 go, 5
    // to 9 stay.
    EXPECT_FALSE(ring->getFrameFromRingBuffer(nullptr, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, 0, 1, 1));
    EXPECT_EQ(ring->responsibleFrames(), (NumberList{5, 6, 7, 8, 9}));
    EXPECT_FALSE(ring->getFrameFromRingBuffer(nullptr, 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, 0, 1, 1));
    EXPECT_EQ(ring->responsibleFrames(), (NumberList{5, 6, 7, 8, 9}));  // disarmed
    ring->setDidNotFindFrameForceReadThrough(true);
    // Armed again, but nothing in the set lies before frame 1. Trimming only removes, so the
    // frames dropped earlier don't come back.
    EXPECT_FALSE(ring->getFrameFromRingBuffer(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, 0, 1, 1));
    ring->unlockRingBuffer();
    EXPECT_EQ(ring->responsibleFrames(), (NumberList{5, 6, 7, 8, 9}));
    // Both ends are included: of 5 to 9, frames 5 and 6 go.
    ring->removeAllValuesInResponsibleFrameArray(0, 6);
    EXPECT_EQ(ring->responsibleFrames(), (NumberList{7, 8, 9}));
}

TEST_F(H264RingBuffer, OutputCallbackCopiesWithinTheImageAndFilesByIdentifier) {
    auto ring = IdleRing(clips_->folder() + "/missing.mp4", 3);
    ring->lockRingBuffer();
    ring->findAvalibleRingBufferStruct(3);
    ring->findAvalibleRingBufferStruct(4);
    ring->findAvalibleRingBufferStruct(5);
    ring->unlockRingBuffer();
    // A slot counts as full once it is reserved for a frame, before any pixels arrive.
    EXPECT_TRUE(ring->areAllBuffersInRingFull());

    // Two extended pixels on the right of every row are dropped.
    auto image = kvt::PixelBuffer::Create(kvt::kPixelFormat32BGRA, 6, 2, 0, 2);
    // Each byte holds its own offset. The image's rows are (6 + 2) * 4 = 32 bytes long, so the
    // second must start with the value 32; a copy that took the padding along would put 24 there.
    for (size_t i = 0; i < image->DataSize(); ++i)
        image->BaseAddress()[i] = static_cast<uint8_t>(i);
    const uint32_t info = kvt::kDecodeInfoAsynchronous | kvt::kDecodeInfoImageBufferModifiable;
    // Frame 4 has the second slot and is answered first, so the callback must find the slot by the
    // frame's number and not by order of arrival. The context is made with new and left to the
    // callback.
    Ring::DecodedFrameCallbackRingBuffer(ring.get(), new Ring::FrameContext{4, 4, false}, kvt::kNoError, info,
                                         image.get());
    // A dropped frame stores nothing; a failed one becomes an error frame.
    Ring::DecodedFrameCallbackRingBuffer(ring.get(), new Ring::FrameContext{3, 3, false}, kvt::kNoError,
                                         kvt::kDecodeInfoFrameDropped, nullptr);

    ring->lockRingBuffer();
    uint8_t* pixels = nullptr;
    int32_t bytesPerRow = 0, total = 0;
    ASSERT_TRUE(ring->getFrameFromRingBuffer(&pixels, 4, &bytesPerRow, nullptr, nullptr, &total, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, 0, 1, 1));
    EXPECT_EQ(bytesPerRow, 24);
    EXPECT_EQ(total, 48);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(pixels + y * 24, image->BaseAddress() + y * 32, 24)) << y;
    // Frame 3 still has its slot, but a slot without pixels is no hit as long as no decoding error
    // is flagged.
    EXPECT_FALSE(ring->getFrameFromRingBuffer(&pixels, 3, &bytesPerRow, nullptr, nullptr, &total, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, 0, 1, 1));
    ring->unlockRingBuffer();

    Ring::DecodedFrameCallbackRingBuffer(ring.get(), new Ring::FrameContext{5, 5, false}, kvt::kErrorBadData, 0,
                                         nullptr);
    EXPECT_TRUE(ring->getErrorDecodingFrame());
    ring->lockRingBuffer();
    // A pointer that is not null, so that the null check below shows the call has cleared it.
    pixels = reinterpret_cast<uint8_t*>(1);
    // An error frame counts as found and comes with the usual row and total sizes but null pixels.
    // Callers have to check the pointer, not just the result.
    EXPECT_TRUE(ring->getFrameFromRingBuffer(&pixels, 5, &bytesPerRow, nullptr, nullptr, &total, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, 0, 1, 1));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(bytesPerRow, 24);
    EXPECT_EQ(total, 48);
    // With the error flag, the dropped frame's slot is handed out too.
    EXPECT_TRUE(ring->getFrameFromRingBuffer(&pixels, 3, &bytesPerRow, nullptr, nullptr, &total, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, 0, 1, 1));
    ring->unlockRingBuffer();

    // Frame 9 never had a slot, so there is nothing to free.
    EXPECT_FALSE(ring->invalidateBufferFromRing(9));
    ring->lockRingBuffer();
    EXPECT_TRUE(ring->invalidateBufferFromRing(4));
    ring->unlockRingBuffer();
    EXPECT_EQ(ring->getNumberOfFullBuffersInRing(), 1);
    EXPECT_TRUE(ring->areAllFrameIndexesLargerThanThisFrameIndex(5));
    // True even without waiting, as the ring's thread had ended before IdleRing returned.
    EXPECT_TRUE(ring->shutdownThread(false));
}

TEST_F(H264RingBuffer, ConfigurationEdgeCases) {
    Ring ring;
    // Comes first because the error makes the ring refuse the GPU setting that follows.
    ring.setErrorCreatingTextureCache(true);
    ring.setProcessRingBufDataOnGPU(true);
    EXPECT_FALSE(ring.getProcessRingBufDataOnGPU());
    ring.setStartReadingFrame(10);
    ring.setEndReadingFrame(14);
    // Frames 2 and 15 are outside 10 to 14. Frame 11 is inside but comes after larger ones and is
    // left out too, so the list has to be given in ascending order.
    ring.setValuesForSetOfResponsibleRingFrames({2, 10, 12, 14, 15, 11});
    EXPECT_EQ(ring.responsibleFrames(), (NumberList{10, 12, 14}));
    EXPECT_TRUE(ring.amIResponsibleForThisFrame(12));
    EXPECT_FALSE(ring.amIResponsibleForThisFrame(11));
    // The ring was never started, so there is no thread to wait for, yet the shutdown succeeds and
    // clears the responsible set.
    EXPECT_TRUE(ring.shutdownThread(true));
    EXPECT_FALSE(ring.getHasSetOfResponsibleFrames());
}

TEST_F(H264RingBuffer, ShutdownWithoutWaitAnswersTrueOnlyOnceTheThreadHasEnded) {
    const Clip& clip = (*clips_)["plain"];
    auto reader = ReaderFor(clip);
    auto ring = StartRing(*reader, clip, 0, kBGRA.type);
    // Either answer is right here, depending on whether decoding has already finished. After a
    // false one the thread must still end by itself, and asking again must give true.
    if (!ring->shutdownThread(false)) {
        EXPECT_TRUE(kt::eventually([&] { return !ring->getIsThreadRunning(); }, kWaitMs));
        EXPECT_TRUE(ring->shutdownThread(false));
    }
    EXPECT_FALSE(ring->getIsThreadRunning());
}

TEST_F(H264RingBuffer, FramesBecomeTexturesOnTheSharedContext) {
    h264test::SharedContextForTest shared;
    if (!shared.ok())
        GTEST_SKIP() << "no EGL display";
    kgl_context* context = shared.context();
    {
        // This ring gets no file and no slots; the test calls the output callback itself, so no
        // decoding thread takes part.
        Ring ring;
        EXPECT_FALSE(ring.getErrorCreatingTextureCache());
        // In this mode the callback files the frame as a record in the latency vector, from which
        // it is taken below, instead of in a slot.
        ring.setRunModeLatencyHiding(true);
        ring.setProcessRingBufDataOnGPU(true);
        auto image = kvt::PixelBuffer::Create(kvt::kPixelFormat32BGRA, 4, 3);
        for (size_t i = 0; i < image->DataSize(); ++i)
            image->BaseAddress()[i] = static_cast<uint8_t>(3 * i + 1);
        Ring::DecodedFrameCallbackRingBuffer(&ring, new Ring::FrameContext{7, 7, true}, kvt::kNoError,
                                             kvt::kDecodeInfoAsynchronous, image.get());
        // The callback ran on this very thread, so it must not leave the context it made the
        // texture with current.
        EXPECT_EQ(kgl_get_current_context(), nullptr);
        auto record = ring.takeStructFromLatencyVector(7);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->isDataATexture, 1);
        EXPECT_EQ(record->decodeIndex, -1);  // resolved later from the maps
        EXPECT_EQ(record->width, 4);
        EXPECT_EQ(record->height, 3);
        ASSERT_TRUE(record->textureRef);
        ASSERT_EQ(kgl_set_current_context(context), KGL_OK);
        std::vector<uint8_t> back(4 * 3 * 4);
        glBindTexture(record->textureRef->Target(), record->textureName);
        // On a little-endian machine this format and type give the bytes in the order B, G, R, A,
        // as they lie in the image, so the rows can be compared directly.
        glGetTexImage(record->textureRef->Target(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, back.data());
        glBindTexture(record->textureRef->Target(), 0);
        // The pixels read back are packed at 4 * 4 = 16 bytes a row, while the image's rows may be
        // longer.
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, std::memcmp(back.data() + y * 16, image->BaseAddress() + y * image->BytesPerRow(), 16));
        // The record is let go with no context current here, so freeing its texture can't rely on
        // the caller having one.
        kgl_set_current_context(nullptr);
        record.reset();
        EXPECT_TRUE(ring.shutdownThread(true));
    }
}

}  // namespace
