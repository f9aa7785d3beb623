// Frames rendered synchronously through every stage at render resolution 1,
// against outside references: ffmpeg's own frame where one clip shows, the
// compositing model over ffmpeg's frames where layers overlap (a colour over
// a clip, two clips in a dissolve); the one-shot renders against the
// renderer's; a cut-point render against the same render without the other
// track; what a failing composite leaves behind; and the future state only
// while playing.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "SyncFixtures.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using namespace synctest;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using Status = SXMediaPlayerError::Type;

namespace {

// The bytes a colour node's image holds: the colour at full size, when each
// component is exactly 0 or 1.
bool ColourBytes(double red, double green, double blue, double alpha, std::string* bytes) {
    // Only 0 and 1 are taken, because they become exactly 0 and 255 without any rounding rule. A
    // value such as 0.5 gives 127.5, whose byte would depend on how the renderer rounds. On
    // refusal the output string is left as it was.
    for (double c : {red, green, blue, alpha})
        if (c != 0.0 && c != 1.0)
            return false;
    const auto byte = [](double c) { return static_cast<char>(static_cast<unsigned char>(c * 255)); };
    // Bytes are stored in the order blue, green, red, alpha, so opaque blue (0, 0, 1, 1) becomes
    // 255, 0, 0, 255.
    const char pixel[4] = {byte(blue), byte(green), byte(red), byte(alpha)};
    bytes->clear();
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        bytes->append(pixel, 4);
    return true;
}

// The threads of this process.
size_t ThreadCount() {
    // Linux lists one directory entry per thread of the process. Names that start with a dot are
    // the "." and ".." entries and are not counted. The result is 0 if the directory cannot be
    // opened.
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Each test gets its own renderer and scratch folder. SetUp puts the process on the CPU path,
// SyncFrame fetches the bytes of a frame, and ModelFrames computes what those bytes should be from
// the same playlist record.
class RendererSyncFrames : public testing::Test {
protected:
    // A skip here returns before the renderer is made, and googletest then does not run the test
    // body, so no test sees a null renderer.
    void SetUp() override {
        if (!SharedClips().ok())
            GTEST_SKIP() << "ffmpeg cannot make the clips";
        // The CPU path: every stage, the H.264 decoder included, works on
        // the images' pixels.
        SXGlobalOpenGLContext::teardown();
        // The run mode and the affinity belong to the process, not to a renderer. They are set for
        // every test, and before MakeRenderer, so that the renderer is built with them already in
        // force.
        kil_force_runmode(1);
        R::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
        renderer = MakeRenderer();
        ASSERT_NE(renderer, nullptr);
    }

    // Full resolution is set explicitly because results are compared byte for byte with frames of
    // kWidth by kHeight. Null stands for either failure, an invalid renderer or a refused
    // resolution.
    static std::unique_ptr<R> MakeRenderer() {
        auto made = std::make_unique<R>(E::RENDERQUALITY_EXPORT, true);
        if (!made->IsValid() || made->SetRenderResolution(E::RESOLUTION_FULL) != ERROR_OKAY)
            return nullptr;
        return made;
    }

    // The frame's type-8 image rendered synchronously; empty on failure.
    static std::string SyncFrame(R& r, unsigned int frame) {
        // The checks are EXPECT, not ASSERT, because a fatal googletest assertion cannot be used
        // in a function that returns a value. A failed render therefore carries on and shows up
        // again as a mismatch in the caller.
        SXMediaPlayerImageSet set;
        const Status result = r.GetImageSetSync(frame, &set, 0);
        EXPECT_EQ(result, ERROR_OKAY) << "frame " << frame;
        // The rows are copied out before ReleaseImages, since the set's image must not be read
        // once it has been given back.
        const std::string rows = Rows(set.GetImage(E::IMAGETYPE_FIRST));
        EXPECT_EQ(r.ReleaseImages(&set), ERROR_OKAY);
        return rows;
    }

    // The rows of a frame the model is asked for: both rows at each edge of
    // the compositor's eight bands and a row inside each band.
    static std::vector<unsigned int> SampledRows() {
        // Each band is 30 rows high. Band 1 gives rows 30, 43 and 59, and band 0 ends with row 29,
        // so both sides of the seam at 29/30 are sampled. In all that makes 24 rows, in ascending
        // order.
        std::vector<unsigned int> rows;
        for (unsigned int band = 0; band < 8; ++band)
            for (unsigned int y : {band * 30, band * 30 + 13, band * 30 + 29})
                rows.push_back(y);
        return rows;
    }

    // The rows are joined in the order of SampledRows, which is also the order given to the model.
    // The two byte strings can be compared directly only while both use that one list.
    static std::string Sampled(const std::string& frame) {
        std::string rows;
        for (unsigned int y : SampledRows())
            rows += frame.substr(size_t(y) * kWidth * 4, size_t(kWidth) * 4);
        return rows;
    }

    // The sampled rows of each frame as the compositing model makes it from
    // the frame's record: ffmpeg's frame of each clip layer, the exact colour
    // of each colour layer, over the record's background (one run of the
    // model for all frames).
    std::vector<std::string> ModelFrames(R& r, const std::vector<unsigned int>& frames) {
        // The model's input is one JSON document: the frame size and row list once, then for each
        // frame its background bytes and its layers in the order of the record's nodes.
        std::ostringstream json;
        json << "{\"width\": " << kWidth << ", \"height\": " << kHeight << ", \"rows\": [";
        // The comma is left out for row 0. That works because the list starts with row 0 and
        // contains it only once.
        for (unsigned int y : SampledRows())
            json << (y == 0 ? "" : ", ") << y;
        json << "], \"frames\": [";
        for (size_t f = 0; f < frames.size(); ++f) {
            SXMediaPlayerPlayListRenderInfoVisual record;
            // Layers, opacities and source frame numbers come from the renderer's own record. The
            // comparison therefore tests decoding and compositing, not whether the playlist picked
            // the right layers.
            EXPECT_EQ(r.GetRenderInfoVisual(frames[f], &record), ERROR_OKAY);
            double bg[4] = {0, 0, 0, 0};
            record.GetBackgroundColor(&bg[0], &bg[1], &bg[2], &bg[3]);
            std::string background;
            EXPECT_TRUE(ColourBytes(bg[0], bg[1], bg[2], bg[3], &background));
            json << (f == 0 ? "" : ", ") << "{\"background\": [";
            for (int c = 0; c < 4; ++c)
                json << (c == 0 ? "" : ", ") << static_cast<int>(static_cast<unsigned char>(background[c]));
            json << "], \"layers\": [";
            bool first = true;
            for (Node* node : record.nodes) {
                std::string file;
                size_t offset = 0;
                // The kind of layer decides where its pixels come from: a clip layer points into a
                // file of ffmpeg's frames, a colour layer gets a file written here.
                if (auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node)) {
                    // A path that is not the plain clip's is taken to be the B-frame clip. A test
                    // that puts a third clip in its playlist has to extend this choice first.
                    const Clip& clip =
                        video->fileName == SharedClips().plain.path ? SharedClips().plain : SharedClips().bframes;
                    // The raw frames lie beside the clip under the same name, with the
                    // four-character extension replaced. They follow each other without gaps, so
                    // source frame 2 starts at byte 2 * kFrameBytes.
                    file = clip.path.substr(0, clip.path.size() - 4) + ".bgra";
                    offset = size_t(video->sourceFrameIndex) * kFrameBytes;
                } else if (auto* colour = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(node)) {
                    std::string bytes;
                    EXPECT_TRUE(ColourBytes(colour->red, colour->green, colour->blue, colour->alpha, &bytes));
                    // The counter is a member of the fixture, so names stay unique over all
                    // layers, frames and calls in one test. The model reads the files only after
                    // all of them are written, so a reused name would replace an earlier layer's
                    // colour.
                    file = dir.file("colour" + std::to_string(files++) + ".bgra");
                    EXPECT_TRUE(T::writeFile(file, bytes));
                } else {
                    // An unknown kind fails the test but is left out of the JSON. The flag for the
                    // first layer changes only after a layer is written, so the commas stay right.
                    ADD_FAILURE() << "a layer of kind " << node->GetType();
                    continue;
                }
                json << (first ? "" : ", ") << "{\"file\": \"" << file << "\", \"offset\": " << offset
                     << ", \"opacity\": " << node->opacity
                     << ", \"alpha\": " << (node->useImplicitAlpha ? "true" : "false") << "}";
                first = false;
            }
            json << "]}";
        }
        json << "]}";
        const std::string cases = dir.file("cases.json"), out = dir.file("expected.bgra");
        EXPECT_TRUE(T::writeFile(cases, json.str()));
        const auto model = T::run({"python3", LAYER_MODEL, cases, out});
        // The model's error output is attached, because the size mismatch that follows a failed
        // run would not say what went wrong.
        EXPECT_EQ(model.exitCode, 0) << model.err;
        const std::string all = T::readFile(out);
        const size_t bytes = SampledRows().size() * kWidth * 4;
        std::vector<std::string> expected;
        // Only complete frames are cut out; a partial one at the end is dropped and shows up in
        // the count below.
        for (size_t at = 0; at + bytes <= all.size(); at += bytes)
            expected.push_back(all.substr(at, bytes));
        EXPECT_EQ(expected.size(), frames.size());
        // The result always has one entry for each requested frame, so callers may index it even
        // after a failed run. Entries added here are empty and cannot match a rendered frame.
        expected.resize(frames.size());
        return expected;
    }

    std::unique_ptr<R> renderer;
    T::TempDir dir;
    int files = 0;
};

TEST_F(RendererSyncFrames, OneClipEqualsFfmpegAndTheOneShotRendersAgree) {
    const Clip& clip = SharedClips().bframes;
    VisualPtr video = Video(clip);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {video.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    std::vector<std::string> frames;
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        frames.push_back(SyncFrame(*renderer, frame));
        // The strings are compared inside EXPECT_TRUE so that a failure reports the first
        // difference. EXPECT_EQ would try to print both whole frames.
        EXPECT_TRUE(frames.back() == clip.frames[frame])
            << "frame " << frame << ": " << FirstDifference(frames.back(), clip.frames[frame]);
    }
    // Synchronous renders feed the speed record as well, and every image acquired for them is back
    // once its set has been released.
    EXPECT_GT(renderer->NumRenderSpeedSamples(), 0u);
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);

    for (unsigned int frame : {0u, 13u, 29u}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        SXMediaPlayerImage image;
        // The one-shot render takes only the playlist and works without the fixture's renderer. It
        // is compared with the frames stored above, which have already been matched against
        // ffmpeg.
        ASSERT_EQ(
            R::GetFrame(list.get(), frame, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RENDERREQUIREMENTS_FIRST, &image),
            ERROR_OKAY);
        EXPECT_TRUE(Rows(&image) == frames[frame]);
    }
    SXMediaPlayerImage middle;
    // The position 0.5 has to land on frames[kFrames / 2], the middle frame of the clip.
    ASSERT_EQ(R::GetSubframe(list.get(), 0.5, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RENDERREQUIREMENTS_FIRST, &middle),
              ERROR_OKAY);
    EXPECT_TRUE(Rows(&middle) == frames[kFrames / 2]);
    // The right eye is not rendered for a mono playlist; the temporary
    // renderer goes all the same, its stages' threads with it.
    const size_t threads = ThreadCount();
    SXMediaPlayerImage right;
    // The playlist has no second eye, so this request fails. It shows that the one-shot call also
    // cleans up on its failure path: the image stays unallocated, and the thread count equals the
    // one taken just before.
    EXPECT_EQ(R::GetFrame(list.get(), 3, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RENDERREQUIREMENTS_SECOND, &right),
              ERROR_OP_FAILED);
    EXPECT_FALSE(right.IsAllocated());
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(RendererSyncFrames, OverlapsMatchTheCompositingModel) {
    if (!T::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Track 0: the B-frame clip dissolving over 10 frames into the plain
    // one; track 1: a half-transparent blue over the first 8 frames.
    VisualPtr a = Video(SharedClips().bframes), b = Video(SharedClips().plain), blue = Colour(0, 0, 1, 1, 8);
    // The dissolve is set on the outgoing clip before the playlist is built from it. The position
    // of the second clip is read back from the list afterwards, not worked out here.
    DissolveInto(a.get(), 10);
    ASSERT_EQ(blue->SetOpacity(0.5), 0u);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {a.get(), b.get()});
    Append(list.get(), 1, {blue.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    // This is the first playlist frame of the second clip. From here the two clips overlap for 10
    // frames, incoming to incoming + 9.
    const unsigned int incoming = Span(list.get(), 0, 1).first;
    // The blue layer covers frames 0 to 7. The dissolve must start after frame 8, because that
    // frame is used below as one where the first clip shows alone.
    ASSERT_GT(incoming, 8u);

    // Where layers overlap: the model.
    const std::vector<unsigned int> overlaps = {0, 7, incoming, incoming + 4, incoming + 9};
    // The chosen frames are the first and last under the blue layer, 0 and 7, and the first, a
    // middle and the last of the dissolve. An error of one frame in the length of either overlap
    // would show at these ends.
    const std::vector<std::string> modelled = ModelFrames(*renderer, overlaps);
    for (size_t i = 0; i < overlaps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << overlaps[i]);
        // The model produces only the sampled rows, so the rendered frame is cut down to the same
        // rows before it is compared.
        const std::string got = Sampled(SyncFrame(*renderer, overlaps[i]));
        EXPECT_TRUE(got == modelled[i]) << FirstDifference(got, modelled[i]);
    }
    // Where one clip shows: ffmpeg's frame.
    const struct {
        // The source is counted from the clip's own first frame. The second clip is already at its
        // frame 10 when the dissolve ends, so playlist frame incoming + 10 has to equal source
        // frame 10, not 0.
        unsigned int frame;
        const Clip& clip;
        unsigned int source;
    } alone[] = {{8, SharedClips().bframes, 8},
                 {incoming + 10, SharedClips().plain, 10},
                 {incoming + 29, SharedClips().plain, 29}};
    // These frames come from one clip without blending, so they are compared whole and not by
    // sampled rows. The loop variable hides the outer a, the first clip.
    for (const auto& a : alone) {
        SCOPED_TRACE(testing::Message() << "frame " << a.frame);
        const std::string got = SyncFrame(*renderer, a.frame);
        EXPECT_TRUE(got == a.clip.frames[a.source]) << FirstDifference(got, a.clip.frames[a.source]);
    }
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
}

TEST_F(RendererSyncFrames, ACutPointRenderShowsItsTrackAlone) {
    // The cover is opaque and 60 frames long, so at the frame tested, kFrames + 5, it hides track
    // 0 in a normal render.
    VisualPtr a = Video(SharedClips().bframes), b = Video(SharedClips().plain), cover = Colour(0, 0, 1, 1, 60);
    auto alone = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(alone.get(), 0, {a.get(), b.get()});
    auto covered = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(covered.get(), 0, {a.get(), b.get()});
    Append(covered.get(), 1, {cover.get()});

    std::string views[2];
    for (int i = 0; i < 2; ++i) {
        // Each playlist gets a new renderer, so nothing kept from the first render can help the
        // second.
        auto other = MakeRenderer();
        ASSERT_EQ(other->SetPlayList(i == 0 ? alone.get() : covered.get()), ERROR_OKAY);
        SXMediaPlayerImageSet set;
        ASSERT_EQ(other->GetImageSetSyncForCutPointSlip(kFrames + 5, &set, 0), ERROR_OKAY);
        views[i] = Rows(set.GetImage(E::IMAGETYPE_FIRST));
        EXPECT_EQ(other->ReleaseImages(&set), ERROR_OKAY);
        EXPECT_EQ(other->NumAcquiredImages(), 0u);
    }
    // The size is checked first, because two failed renders would both give empty strings and
    // compare as equal.
    ASSERT_EQ(views[0].size(), kFrameBytes);
    EXPECT_TRUE(views[0] == views[1]) << FirstDifference(views[1], views[0]);
    // The plain render of that frame is the cover alone.
    ASSERT_EQ(renderer->SetPlayList(covered.get()), ERROR_OKAY);
    // This is the counter-check. If the normal render of the covered list were not pure blue, the
    // cover would not have been in the way, and the equal views above would prove nothing about
    // leaving out its track.
    std::string blue;
    ASSERT_TRUE(ColourBytes(0, 0, 1, 1, &blue));
    EXPECT_TRUE(SyncFrame(*renderer, kFrames + 5) == blue);
}

TEST_F(RendererSyncFrames, AFailingCompositeLeavesNoImagesBehind) {
    VisualPtr video = Video(SharedClips().plain), colour = Colour(1, 0, 0, 1, 30);
    ASSERT_EQ(colour->SetOpacity(0.5), 0u);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {video.get()});
    Append(list.get(), 1, {colour.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);

    // A parallax on the colour layer cannot be blended on the CPU.
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    // The record is fetched from the playlist and not through the renderer, so the test can change
    // it and pass it to the overload of GetImageSetSync that takes a record.
    ASSERT_EQ(list->GetFrameIndexRenderInfo(4, &record, false, E::RENDERQUALITY_EXPORT), ERROR_OKAY);
    ASSERT_EQ(record.nodes.size(), 2u);
    // The colour was appended on track 1 and is the second node. The clip below it stays valid, so
    // the failure comes from combining the layers.
    record.nodes[1]->parallax = 3.0;
    SXMediaPlayerImageSet set;
    // Only the fact of failure is checked, not a particular error code. What matters is the state
    // left behind: an empty set, no acquired images and no image pointers in the nodes.
    EXPECT_NE(renderer->GetImageSetSync(&record, &set), ERROR_OKAY);
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
    for (Node* node : record.nodes) {
        // The images of a synchronous render hang on the nodes through this extension class. Both
        // eyes' pointers must be null again, since the record outlives the call and a pointer left
        // in it would refer to an image already returned.
        auto* images = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
        ASSERT_NE(images, nullptr);
        EXPECT_EQ(images->leftEyeImage, nullptr);
        EXPECT_EQ(images->rightEyeImage, nullptr);
    }
    // The count is taken after the failure, so the growth checked below can only come from the
    // good render that follows.
    const unsigned int samples = renderer->NumRenderSpeedSamples();
    // The renderer still renders that frame afterwards.
    EXPECT_EQ(SyncFrame(*renderer, 4).size(), kFrameBytes);
    EXPECT_GT(renderer->NumRenderSpeedSamples(), samples);
}

TEST_F(RendererSyncFrames, TheFutureStateIsPreparedOnlyWhilePlaying) {
    VisualPtr a = Video(SharedClips().bframes), b = Video(SharedClips().plain);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {a.get(), b.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    // The importer manager is asked about the second clip by its entry's GUID, so the test can
    // tell that clip's importer from the one in use for the first.
    const std::string next = EntryGUID(list.get(), 0, 1);
    SXMediaPlayerImageSet set;
    // The play speed has not been set yet. The same call is repeated below with speed 1, so the
    // speed is the only difference between the two results. The negative case has to run first,
    // because an importer prepared by the playing call would spoil it.
    ASSERT_EQ(renderer->GetImageSetSync(25, &set, 5), ERROR_OKAY);
    EXPECT_EQ(renderer->ReleaseImages(&set), ERROR_OKAY);
    EXPECT_FALSE(renderer->GetImporterManager<SXMediaPlayerImporterManager>()->HasPseudoSyncImporter(next));
    ASSERT_EQ(renderer->SetPlaySpeed(1), ERROR_OKAY);
    ASSERT_EQ(renderer->GetImageSetSync(25, &set, 5), ERROR_OKAY);
    EXPECT_EQ(renderer->ReleaseImages(&set), ERROR_OKAY);
    EXPECT_TRUE(renderer->GetImporterManager<SXMediaPlayerImporterManager>()->HasPseudoSyncImporter(next));
}

}  // namespace

namespace {

// The frame the asynchronous pipeline hands out, asked with option 1 (no
// pump, no catch-up) until it arrives; empty when it does not.
std::string AsyncFrame(R& r, unsigned int frame) {
    // As in SyncFrame, the rows are copied before the set is released, and a set that never
    // arrives is reported here and again by the caller's comparison.
    SXMediaPlayerImageSet set;
    EXPECT_EQ(WaitForAsyncSet(r, frame, &set), ERROR_OKAY) << "frame " << frame;
    const std::string rows = Rows(set.GetImage(E::IMAGETYPE_FIRST));
    EXPECT_EQ(r.ReleaseImages(&set), ERROR_OKAY);
    return rows;
}

TEST_F(RendererSyncFrames, SyncAndAsyncRendersOfOnePlayListOnTwoRenderersAtOnce) {
    const Clip& clip = SharedClips().bframes;
    VisualPtr video = Video(clip);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {video.get()});
    // Two renderers share one playlist object: this one runs its pipeline while the fixture's
    // renders on a separate thread. Each must still deliver ffmpeg's exact frames.
    auto async = MakeRenderer();
    ASSERT_EQ(async->SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(async->StartUpAsync(0, 3, 0), ERROR_OKAY);

    std::vector<std::string> synced(kFrames);
    // The vector has its full size before the thread starts. The thread only assigns to existing
    // elements, so nothing is reallocated, and the main thread does not read them until after the
    // join.
    std::thread sync([&] {
        for (unsigned int frame = 0; frame < kFrames; ++frame)
            synced[frame] = SyncFrame(*renderer, frame);
    });
    // No ASSERT may stand between the start of the thread and its join. It would return from the
    // test with the thread still joinable, and destroying such a std::thread ends the process.
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        const std::string got = AsyncFrame(*async, frame);
        EXPECT_TRUE(got == clip.frames[frame]) << "frame " << frame << ": " << FirstDifference(got, clip.frames[frame]);
    }
    // The join makes the thread's writes visible here; reading synced any earlier would be a data
    // race.
    sync.join();
    for (unsigned int frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(synced[frame] == clip.frames[frame])
            << "frame " << frame << ": " << FirstDifference(synced[frame], clip.frames[frame]);
    // The pipeline is stopped before its images are counted, so that none is still in the hands of
    // a stage.
    EXPECT_EQ(async->ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(async->NumAcquiredImages(), 0u);
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
}

TEST_F(RendererSyncFrames, TwoHundredStartRenderAndStopCycles) {
    const Clip& clip = SharedClips().bframes;
    VisualPtr video = Video(clip);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {video.get()});
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    // The loop stops at the first failed check, so one broken cycle does not repeat its messages
    // up to 200 times.
    for (unsigned int cycle = 0; cycle < 200 && !HasFailure(); ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        // The start moves on by one in each cycle and wraps, so it is at most kFrames - 4 and the
        // pipeline starts at many different places in the clip.
        const unsigned int start = cycle % (kFrames - 3);
        ASSERT_EQ(renderer->StartUpAsync(start, 3, 0), ERROR_OKAY);
        // A synchronous render is made on the same renderer while its pipeline runs, 7 frames away
        // from the start. The remainder brings it back into the clip: with start at kFrames - 4 it
        // asks for frame 3.
        const std::string synced = SyncFrame(*renderer, (start + 7) % kFrames);
        EXPECT_TRUE(synced == clip.frames[(start + 7) % kFrames]);
        // The first frame of the pipeline is waited for before the stop, so each cycle really
        // delivers a picture and does not just start and end.
        EXPECT_TRUE(AsyncFrame(*renderer, start) == clip.frames[start]);
        ASSERT_EQ(renderer->ShutDownAsync(true), ERROR_OKAY);
        // The count is checked in every cycle, so an image lost by one stop is reported with the
        // cycle it happened in.
        EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
    }
}

}  // namespace

namespace {

// This test does not use the fixture, because it switches the process between the two paths
// itself. It therefore repeats the check for the clips.
TEST(RendererSyncFramesTexturePath, FramesAreWithinTwoOfFfmpegAndOfTheCPUPath) {
    if (!SharedClips().ok())
        GTEST_SKIP() << "ffmpeg cannot make the clips";
    const Clip& clip = SharedClips().bframes;
    VisualPtr video = Video(clip), blue = Colour(0, 0, 1, 1, 8);
    ASSERT_EQ(blue->SetOpacity(0.5), 0u);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {video.get()});
    Append(list.get(), 1, {blue.get()});
    // Frame 3 lies under the blue layer, which covers frames 0 to 7; frames 12 and 29 show the
    // clip alone.
    const unsigned int frames[] = {3, 12, 29};
    std::map<unsigned int, std::string> rendered[2];
    for (int mode : {1, 2}) {
        // The global context is torn down before the mode changes, so nothing set up for the
        // previous mode is carried over. Mode 1 goes with the CPU affinity and mode 2 with the GPU
        // one.
        SXGlobalOpenGLContext::teardown();
        kil_force_runmode(mode);
        R::SetPipelineAffinity(mode == 1 ? E::PIPELINEAFFINITY_CPU : E::PIPELINEAFFINITY_GPU);
        if (mode == 2 && !SXGlobalOpenGLContext::instance()->useTexturePath()) {
            SXGlobalOpenGLContext::teardown();
            GTEST_SKIP() << "no OpenGL context for the texture path";
        }
        // The renderer is local to the loop body. It is built after the mode is set and is gone
        // before the next pass tears the context down.
        R r(E::RENDERQUALITY_EXPORT, true);
        ASSERT_EQ(r.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
        ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
        for (unsigned int frame : frames) {
            SXMediaPlayerImageSet set;
            ASSERT_EQ(r.GetImageSetSync(frame, &set, 0), ERROR_OKAY) << "mode " << mode << " frame " << frame;
            SXMediaPlayerImage* image = set.GetImage(E::IMAGETYPE_FIRST);
            ASSERT_NE(image, nullptr);
            // On the texture path the result may still be in a texture and has to be downloaded
            // before Rows can read its pixels. An image without a texture is read as it is.
            if (image->getTexture() != nullptr)
                image->downloadTexture();
            // Index 0 holds the CPU frames and index 1 the GPU frames.
            rendered[mode - 1][frame] = Rows(image);
            EXPECT_EQ(r.ReleaseImages(&set), ERROR_OKAY);
        }
    }
    // Context, run mode and affinity outlive this test, so they are put back to the CPU path
    // before the comparisons, which need only the stored bytes.
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(1);
    R::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    for (unsigned int frame : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        if (frame >= 8) {  // the clip alone
            // The limit is on the largest difference of a single byte, so one bad pixel is enough
            // to fail; an average would hide it. The clip alone is held to 2 against both
            // references.
            EXPECT_LE(LargestDifference(rendered[1][frame], rendered[0][frame]), 2);
            EXPECT_LE(LargestDifference(rendered[1][frame], clip.frames[frame]), 2);
        } else {
            // The half-transparent blend: the GPU's rounding of the blend
            // differs from the CPU kernel's fixed point by up to 3.
            EXPECT_LE(LargestDifference(rendered[1][frame], rendered[0][frame]), 3);
        }
    }
}

}  // namespace
