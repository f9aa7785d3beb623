// The intermediate codec's importers over real clips: every frame a
// pseudo-synchronous import returns, and every image the asynchronous
// importer hands on, equals the ffmpeg-made source frame (both eyes for
// stereo); the protocols' refusals; cancel, shut down and destruction while
// frames decode; the importer manager's stage making the importer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SXHDAsyncClips.h"
#include "SXMediaPlayerImporterSXHDWorker.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerImporterSXHDAsync.h"
#include "kavro/importers/SXMediaPlayerImporterSXHDPseudoSync.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

using namespace sxhdclips;
namespace E = SXMediaPlayerEnums;
using Request = SXMediaPlayerImporterAsync::ImportProperties;
using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;

namespace {

// The importers get pointers to both pools, so a Pools object must be declared before the importer
// that uses it and thereby outlive it.
struct Pools {
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
};

// ---------------------------------------------------------------- pseudo-sync

struct Job {
    // Result of one import. An eye that received no image stays empty, which is how a mono import
    // is told from a stereo one.
    SXMediaPlayerError::Type status = SXMediaPlayerError::ERROR_OKAY;
    std::vector<uint8_t> left, right;
};

// Runs one complete job: post, wait, copy the pixels, give the images back. The importer works on
// node between the two calls, so the wait has to come before node goes out of scope.
Job Import(Pools& pools, SXMediaPlayerImporterSXHDPseudoSync& importer, unsigned frame, bool stereo) {
    Node node;
    node.sourceFrameIndex = frame;
    Job job;
    EXPECT_EQ(importer.ImportPseudoSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                        E::RESOLUTION_FULL, stereo),
              0u);
    job.status = importer.ImportPseudoSyncWait();
    if (node.leftEyeImage != nullptr)
        job.left = Pixels(*node.leftEyeImage);
    if (node.rightEyeImage != nullptr)
        job.right = Pixels(*node.rightEyeImage);
    // The images return to the pool after the copies are made, since a pool image can be filled
    // again by a later job.
    pools.images.ReleaseImage(node.leftEyeImage);
    pools.images.ReleaseImage(node.rightEyeImage);
    return job;
}

TEST(SXHDPseudoSyncImporter, EveryFrameEqualsItsSourceFrame) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    struct Clip {
        std::string file;
        bool stereo;
    };
    for (const Clip& clip :
         {Clip{c.mono, false}, Clip{c.monoAvi, false}, Clip{c.stereo, true}, Clip{c.stereoAvi, true}}) {
        SCOPED_TRACE(clip.file);
        Pools pools;
        SXMediaPlayerImporterSXHDPseudoSync importer(&pools.images, &pools.samples, "clip", clip.file);
        ASSERT_TRUE(importer.IsRunning());
        // Going from the last frame to the first makes every read a jump backwards, so the result
        // cannot depend on reading in order.
        for (int f = kFrames - 1; f >= 0; --f) {
            SCOPED_TRACE(f);
            const Job job = Import(pools, importer, unsigned(f), clip.stereo);
            ASSERT_EQ(job.status, 0u);
            EXPECT_TRUE(job.left == c.left[f]);
            // For a mono clip the right eye must be empty, not a copy of the left one.
            EXPECT_TRUE(job.right == (clip.stereo ? c.right[f] : std::vector<uint8_t>()));
        }
        EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
    }
}

TEST(SXHDPseudoSyncImporter, AFrameDroppedFromTheAviIndexShowsTheFrameBefore) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    Pools pools;
    SXMediaPlayerImporterSXHDPseudoSync importer(&pools.images, &pools.samples, "clip", c.holes);
    const Job job = Import(pools, importer, kDroppedFrame, false);
    ASSERT_EQ(job.status, 0u);
    // The expected index is one below the dropped frame, so kDroppedFrame must be at least 1.
    EXPECT_TRUE(job.left == c.left[kDroppedFrame - 1]);
}

TEST(SXHDPseudoSyncImporter, ProtocolRefusalsAndRecovery) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    Pools pools;
    // Not a file of the codec (an ffmpeg MOV of another codec), a missing
    // file, a name without a movie type: not running.
    const std::string other = c.dir.file("other.mov");
    ASSERT_TRUE(
        kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x32", "-frames:v", "2", "-c:v", "mjpeg", other}));
    Node node;
    for (const std::string& file : {other, c.dir.file("none.mov"), c.dir.file("clip.raw"), std::string()}) {
        SCOPED_TRACE(file);
        SXMediaPlayerImporterSXHDPseudoSync refused(&pools.images, &pools.samples, "clip", file);
        EXPECT_FALSE(refused.IsRunning());
        // A refused importer answers 1 to every call. The node is used again below and must still
        // hold no image by then, as a node with an image is refused.
        EXPECT_EQ(refused.ImportPseudoSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                           E::RESOLUTION_FULL, false),
                  1u);
        EXPECT_EQ(refused.ImportPseudoSyncWait(), 1u);
        EXPECT_EQ(refused.CloseAllFiles(), 1u);
    }

    SXMediaPlayerImporterSXHDPseudoSync importer(&pools.images, &pools.samples, "clip", c.mono);
    ASSERT_TRUE(importer.IsRunning());
    // Waiting with no job posted answers at once.
    EXPECT_EQ(importer.ImportPseudoSyncWait(), 1u);
    // A second post before the wait is refused.
    node.sourceFrameIndex = 1;
    ASSERT_EQ(importer.ImportPseudoSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                        E::RESOLUTION_FULL, false),
              0u);
    // The extra post gives 5 and leaves the first job alone: the wait below still returns 0 with
    // that job's image.
    EXPECT_EQ(importer.ImportPseudoSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                        E::RESOLUTION_FULL, false),
              5u);
    ASSERT_EQ(importer.ImportPseudoSyncWait(), 0u);
    // A node that holds an image is left as it is.
    SXMediaPlayerImage* held = node.leftEyeImage;
    ASSERT_NE(held, nullptr);
    // The post itself succeeds. The node is judged afterwards, and the refusal comes back as 2
    // from the wait; the null node below behaves the same way.
    ASSERT_EQ(importer.ImportPseudoSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                        E::RESOLUTION_FULL, false),
              0u);
    EXPECT_EQ(importer.ImportPseudoSyncWait(), 2u);
    EXPECT_EQ(node.leftEyeImage, held);
    // The test took ownership of this image with the first job and has to return it. The node
    // keeps the old pointer until it is cleared further down.
    pools.images.ReleaseImage(held);
    EXPECT_EQ(importer.ImportPseudoSync(nullptr, E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                        E::RESOLUTION_FULL, false),
              0u);
    EXPECT_EQ(importer.ImportPseudoSyncWait(), 2u);

    // Past the last frame: the reader's failure, nothing acquired.
    EXPECT_EQ(Import(pools, importer, kFrames, false).status, 7u);
    // An unknown colour space: the worker cannot make decoder parameters;
    // both images go back. The next job reports its own result.
    node.leftEyeImage = nullptr;
    // Stereo is requested so that two images are involved and both have to be given back after the
    // failure.
    ASSERT_EQ(importer.ImportPseudoSync(&node, E::ColorSpace(99), E::COLORSPACE_RGBA, E::BITDEPTH_8, E::RESOLUTION_FULL,
                                        true),
              0u);
    EXPECT_EQ(importer.ImportPseudoSyncWait(), 5u);
    EXPECT_EQ(node.leftEyeImage, nullptr);
    EXPECT_EQ(node.rightEyeImage, nullptr);
    EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
    // A good import straight after the failed one shows that neither the error nor the images of
    // that job linger.
    const Job mono = Import(pools, importer, 2, false);
    EXPECT_EQ(mono.status, 0u);
    EXPECT_TRUE(mono.left == c.left[2]);

    // Closed files open again with the next job.
    EXPECT_EQ(importer.CloseAllFiles(), 0u);
    EXPECT_TRUE(Import(pools, importer, 3, false).left == c.left[3]);
    EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
}

// Drives the two decoding workers directly, without an importer, to count the decoders each keeps
// open.
TEST(SXHDWorkers, OpenDecodersAreReusedForTheSameRequestAndAtMostFourStayOpen) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    SXMediaPlayerMOVFileReader reader;
    ASSERT_EQ(reader.Open(c.mono), 0u);
    SXMediaPlayerSampleBufferAsyncPipeline sample;
    // One sample is read once and decoded many times. Only the output settings stored in it change
    // between the calls.
    ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(4, sample), 0u);
    SXMediaPlayerImporterSXHDWorkers workers;
    ASSERT_TRUE(workers.Start());
    struct Output {
        unsigned cs, depth, resolution;
        size_t bytes;
    };
    // Each resolution step halves both sides. Step 2 leaves a quarter of the pixels at 4 bytes
    // each, which is kW * kH bytes; step 3 gives a quarter of that, and step 4 a sixteenth. The
    // last two rows are full size with three and four 16-bit channels.
    const Output outputs[] = {{6, 8, 1, kW * kH * 4},  {6, 8, 2, kW * kH},      {6, 8, 3, kW * kH / 4},
                              {6, 8, 4, kW * kH / 16}, {2, 16, 1, kW * kH * 6}, {3, 16, 1, kW * kH * 8}};
    SXMediaPlayerImage image;
    auto decode = [&](const Output& o) {
        sample.SetColorSpace(E::ColorSpace(o.cs));
        sample.SetBitDepth(E::BitDepth(o.depth));
        sample.SetResolution(E::Resolution(o.resolution));
        // Both results start as an error, so a 0 afterwards must have been written by Decode. This
        // covers the second worker too, which gets no image and still has to report success.
        SXMediaPlayerError::Type first = SXMediaPlayerError::ERROR_INVALID_OBJECT, second = first;
        workers.Decode(&sample, &image, nullptr, &first, &second);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(second, 0u);  // idle
        EXPECT_EQ(image.BufferSize(), o.bytes);
    };
    // The same request again and again: one decoder.
    for (int i = 0; i < 5; ++i)
        decode(outputs[0]);
    EXPECT_EQ(workers.OpenDecoders(0), 1u);
    EXPECT_TRUE(Pixels(image) == c.left[4]);
    // The first output is already open, so the cap of four is reached at the fourth. The fifth
    // closes outputs[0] and the sixth closes outputs[1], leaving outputs[2] to outputs[5] open.
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.resolution);
        decode(o);
        EXPECT_LE(workers.OpenDecoders(0), 4u);
    }
    EXPECT_EQ(workers.OpenDecoders(0), 4u);
    // No right-eye image was ever passed, so the second worker has opened nothing.
    EXPECT_EQ(workers.OpenDecoders(1), 0u);
    // The first output was closed as the least recently used; it opens
    // again and still decodes the frame.
    decode(outputs[0]);
    EXPECT_EQ(workers.OpenDecoders(0), 4u);
    EXPECT_TRUE(Pixels(image) == c.left[4]);
    // A sample that cannot say its format (no resolution in the table) is
    // not decoded and fails.
    sample.SetResolution(E::RESOLUTION_SCREENNAIL);
    // The results start as success here, the reverse of the lambda above, so the failure has to be
    // reported explicitly.
    SXMediaPlayerError::Type first = SXMediaPlayerError::ERROR_OKAY, second = first;
    workers.Decode(&sample, &image, nullptr, &first, &second);
    EXPECT_EQ(first, 5u);
    workers.Stop();
}

// ---------------------------------------------------------------- asynchronous

// The importer with the image originator played by the test: it keeps a
// copy of every image handed on (by image GUID text), and records the
// frames cancelled downstream.
class Collecting : public SXMediaPlayerImporterSXHDAsync {
public:
    Collecting(Pools& pools, const std::string& file)
        : SXMediaPlayerImporterSXHDAsync(&pools.images, &pools.samples, "clip", file), pools_(pools) {}
    // The importer's threads call the two overrides below, which use lock_ and the containers.
    // They must be stopped here, while those members still exist; the base destructor would run
    // too late. The result is ignored because a test may already have shut the importer down.
    ~Collecting() override { ShutDownAsync(true); }

    // Returns a copy made under the lock, so a test can look through it while more images arrive.
    std::map<std::string, std::vector<uint8_t>> Images() {
        std::lock_guard<std::mutex> guard(lock_);
        return images_;
    }
    std::vector<unsigned> Cancelled() {
        std::lock_guard<std::mutex> guard(lock_);
        return cancelled_;
    }
    // Counts each distinct image GUID and each cancelled frame as one. A stereo frame therefore
    // adds two when it succeeds and one when it fails, and an image under a GUID seen before adds
    // nothing.
    size_t Settled() {
        std::lock_guard<std::mutex> guard(lock_);
        return images_.size() + cancelled_.size();
    }
    // What HandOverImage replies. It is atomic because the test changes it while the importer's
    // threads may be reading it.
    std::atomic<SXMediaPlayerError::Type> answer{SXMediaPlayerError::ERROR_OKAY};

protected:
    SXMediaPlayerError::Type HandOverImage(SXMediaPlayerImage* image) override {
        // On a refusal the image is neither copied nor released: it still belongs to the importer,
        // which has to give it back itself.
        if (answer != SXMediaPlayerError::ERROR_OKAY)
            return answer;
        {
            std::lock_guard<std::mutex> guard(lock_);
            images_[image->GetGUID().Get()] = Pixels(*image);
        }
        // Accepting the image makes this class its owner. The copy is finished by now, and lock_
        // is already free when the pool is called.
        pools_.images.ReleaseImage(image);
        return SXMediaPlayerError::ERROR_OKAY;
    }
    // Receives the playlist index of the frame, not its index in the source file.
    SXMediaPlayerError::Type CancelFailedFrame(unsigned int frame) override {
        std::lock_guard<std::mutex> guard(lock_);
        cancelled_.push_back(frame);
        return SXMediaPlayerError::ERROR_OKAY;
    }

private:
    Pools& pools_;
    std::mutex lock_;
    std::map<std::string, std::vector<uint8_t>> images_;  // guarded by lock_
    std::vector<unsigned> cancelled_;                     // guarded by lock_
};

// Sets no GUIDs. The tests rely on each new Request carrying its own, because the collected images
// are looked up by eye GUID.
Request MakeRequest(const std::string& file, unsigned frame, bool stereo) {
    Request r;
    r.fileName = file;
    r.sourceFrameIndex = frame;
    // The offset keeps the two indices apart: source frame 2 has playlist index 1002, so mixing
    // them up would show.
    r.playListFrameIndex = 1000 + frame;
    r.stereo = stereo;
    r.decodeResolution = E::RESOLUTION_FULL;
    r.colorSpace = E::COLORSPACE_BGRA;
    r.bitDepth = E::BITDEPTH_8;
    r.codecFourCC = SXMediaPlayerFourCC::kSXHD;
    return r;
}

// A request waits in the importer's queue until Pump passes it on. A failed assertion leaves this
// helper but not the calling test.
void Queue(SXMediaPlayerImporterAsync& importer, const Request& r) {
    ASSERT_EQ(importer.QueueImportRequest(r), 0u);
    ASSERT_EQ(importer.Pump(1), 0u);
}

TEST(SXHDAsyncImporter, ImagesHandedOnEqualTheSourceFrames) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    for (bool stereo : {false, true}) {
        for (const std::string& file :
             stereo ? std::vector<std::string>{c.stereo, c.stereoAvi} : std::vector<std::string>{c.mono, c.holes}) {
            SCOPED_TRACE(file);
            Pools pools;
            Collecting importer(pools, file);
            ASSERT_EQ(importer.StartUpAsync(), 0u);
            // The requests are kept because their eye GUIDs are the keys for finding the images
            // later; the order in which images arrive does not matter.
            std::vector<Request> sent;
            for (int f = 0; f < kFrames; ++f) {
                sent.push_back(MakeRequest(file, unsigned(f), stereo));
                Queue(importer, sent.back());
            }
            const size_t want = size_t(kFrames) * (stereo ? 2 : 1);
            ASSERT_TRUE(kavro::testing::eventually([&] { return importer.Settled() >= want; }, 60000));
            const auto images = importer.Images();
            // Settled also counts cancelled frames, so reaching the number wanted does not prove
            // that each frame gave its images. This check and the size check below do.
            EXPECT_TRUE(importer.Cancelled().empty());
            ASSERT_EQ(images.size(), want);
            for (int f = 0; f < kFrames; ++f) {
                SCOPED_TRACE(f);
                // In the clip with the hole, the dropped frame must show the picture of the frame
                // before it.
                const int shown = file == c.holes && f == kDroppedFrame ? f - 1 : f;
                EXPECT_TRUE(images.at(sent[f].leftEyeGUID.Get()) == c.left[shown]);
                if (stereo) {
                    EXPECT_TRUE(images.at(sent[f].rightEyeGUID.Get()) == c.right[shown]);
                }
            }
            // The last image can be handed on shortly before its job is finished, so the test
            // waits for idle before it shuts down and counts the images.
            ASSERT_TRUE(kavro::testing::eventually([&] { return !importer.Busy(); }, 60000));
            EXPECT_EQ(importer.ShutDownAsync(false), 0u);
            EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
        }
    }
}

TEST(SXHDAsyncImporter, WithoutARendererImagesGoBackToThePool) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    Pools pools;
    SXMediaPlayerImporterSXHDAsync importer(&pools.images, &pools.samples, "clip", c.stereo);
    EXPECT_TRUE(importer.SupportsNativeMultiResolutionDecoding());
    // Before the start, queueing, pumping, cancelling and shutting down all answer 15, while Busy
    // simply says no.
    EXPECT_EQ(importer.QueueImportRequest(MakeRequest(c.stereo, 0, true)), 15u);
    EXPECT_EQ(importer.Pump(1), 15u);
    EXPECT_EQ(importer.Cancel({}), 15u);
    EXPECT_FALSE(importer.Busy());
    EXPECT_EQ(importer.ShutDownAsync(true), 15u);
    ASSERT_EQ(importer.StartUpAsync(), 0u);
    // A second start is refused with 18 and leaves the running importer usable, as the requests
    // below show.
    EXPECT_EQ(importer.StartUpAsync(), 18u);
    for (int f = 0; f < kFrames; ++f)
        Queue(importer, MakeRequest(c.stereo, unsigned(f), true));
    // Both eyes of every frame were decoded into pool images and handed
    // back: the pool made two images and holds them again.
    ASSERT_TRUE(kavro::testing::eventually([&] { return !importer.Busy(); }, 60000));
    EXPECT_EQ(importer.ShutDownAsync(true), 0u);
    EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
    // At least two, because a stereo frame needs an image for each eye at the same time.
    EXPECT_GE(pools.images.NumAvailableImages(), 2u);
    EXPECT_EQ(importer.CloseAllFiles(), 0u);

    SXMediaPlayerImporterSXHDAsync noPools(nullptr, nullptr, "clip", c.stereo);
    // The constructor accepts missing pools; the start is what refuses them.
    EXPECT_EQ(noPools.StartUpAsync(), 6u);
}

TEST(SXHDAsyncImporter, CancelledImagesAndFailedFrames) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    Pools pools;
    Collecting importer(pools, c.stereo);
    ASSERT_EQ(importer.StartUpAsync(), 0u);
    // The right eye of frame 1 is cancelled before it is decoded: the frame
    // decodes, its right image goes back, and the cancel is spent.
    const Request one = MakeRequest(c.stereo, 1, true);
    // The cancel arrives before its request is queued, so the importer has to remember the GUID
    // until the image turns up.
    ASSERT_EQ(importer.Cancel({one.rightEyeGUID.Get()}), 0u);
    Queue(importer, one);
    // An unknown colour space fails the decode: the frame is cancelled
    // downstream by its playlist index.
    Request bad = MakeRequest(c.stereo, 2, true);
    bad.colorSpace = E::ColorSpace(99);
    Queue(importer, bad);
    Request two = MakeRequest(c.stereo, 3, true);
    // Frame 3 goes out under the GUIDs of frame 1. If the cancel of the right eye were still in
    // force, this right image would be missing too.
    two.leftEyeGUID = one.leftEyeGUID;
    two.rightEyeGUID = one.rightEyeGUID;
    Queue(importer, two);
    // Frame 1 adds its left image and the bad request one cancelled frame. Frame 3 replaces that
    // left image and adds a right one, which makes three.
    ASSERT_TRUE(kavro::testing::eventually([&] { return importer.Settled() >= 3 && !importer.Busy(); }, 60000));
    const auto images = importer.Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(images.at(one.leftEyeGUID.Get()) == c.left[3]);
    EXPECT_TRUE(images.at(one.rightEyeGUID.Get()) == c.right[3]);
    // One entry for a stereo frame: the failure is reported once per frame, not once per eye.
    EXPECT_EQ(importer.Cancelled(), std::vector<unsigned>{bad.playListFrameIndex});
    // The whole request cancelled by its GUID while queued: nothing comes.
    const Request three = MakeRequest(c.stereo, 4, true);
    // The Queue helper is not used here because the cancel has to fall between queueing and
    // pumping.
    ASSERT_EQ(importer.QueueImportRequest(three), 0u);
    ASSERT_EQ(importer.Cancel({three.importGUID.Get()}), 0u);
    ASSERT_EQ(importer.Pump(1), 0u);
    ASSERT_TRUE(kavro::testing::eventually([&] { return !importer.Busy(); }, 60000));
    // A refused hand-over gives the images back.
    importer.answer = SXMediaPlayerError::ERROR_INVALID_OP;
    Queue(importer, MakeRequest(c.stereo, 5, true));
    ASSERT_TRUE(kavro::testing::eventually([&] { return !importer.Busy(); }, 60000));
    EXPECT_EQ(importer.ShutDownAsync(true), 0u);
    // Still the two images from before: neither the cancelled request nor the refused frame added
    // one.
    EXPECT_EQ(importer.Images().size(), 2u);
    EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
}

TEST(SXHDAsyncImporter, ShutDownAndDestructionWhileFramesDecode) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        Pools pools;
        {
            // The inner block destroys the importer before the pool is counted, so images still
            // held by running decodes have to be back by then.
            Collecting importer(pools, c.stereoAvi);
            ASSERT_EQ(importer.StartUpAsync(), 0u);
            for (int f = 0; f < kFrames; ++f)
                Queue(importer, MakeRequest(c.stereoAvi, unsigned(f), true));
            // Rounds 0, 2 and 4 stop and restart the importer, with true passed to the shutdown in
            // 0 and 4 and false in 2. Rounds 1, 3 and 5 go straight to destruction with all their
            // frames queued.
            if (round % 2 == 0) {
                // Stopped with work queued, then started again and stopped.
                EXPECT_EQ(importer.ShutDownAsync(round % 4 == 0), 0u);
                EXPECT_EQ(importer.StartUpAsync(), 0u);
                Queue(importer, MakeRequest(c.stereoAvi, 0, true));
            }
            // Destroyed with work in flight.
        }
        EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
    }
}

TEST(SXHDAsyncImporter, TheManagersStageMakesItForTheCodec) {
    const Clips& c = Get();
    ASSERT_TRUE(c.ok);
    Pools pools;
    SXMediaPlayerImporterManager manager(&pools.images, &pools.samples, E::RENDERQUALITY_PLAYBACK);
    ASSERT_EQ(manager.StartUpAsync(), 0u);
    // All three requests carry this one GUID as their entry, so they belong to the same clip, and
    // the manager is asked for its importer by it.
    SXMediaPlayerCrossPlatformGUID clip;
    std::vector<Request> requests;
    for (int f = 0; f < 3; ++f) {
        // Each pass replaces the whole list, so the manager gets one request at a time.
        requests.assign(1, MakeRequest(c.stereo, unsigned(f), true));
        requests[0].entryGUID = clip;
        requests[0].playListFrameIndex = unsigned(f);
        ASSERT_EQ(manager.QueueImportRequests(requests), 0u);
        ASSERT_EQ(manager.Pump(1), 0u);
    }
    ASSERT_TRUE(kavro::testing::eventually([&] { return manager.HasAsyncImporter(clip.Get()); }, 60000));
    // Decoded into pool images, which come back (no renderer to take them).
    ASSERT_TRUE(kavro::testing::eventually(
        [&] { return pools.images.NumAvailableImages() >= 2 && pools.images.NumAcquiredImages() == 0; }, 60000));
    EXPECT_EQ(manager.ShutDownAsync(true), 0u);
    EXPECT_EQ(pools.images.NumAcquiredImages(), 0u);
}

}  // namespace
