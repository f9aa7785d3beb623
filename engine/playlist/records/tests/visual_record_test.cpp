// The visual render record: pushing and popping nodes with their GUID texts,
// clearing, the settings, the compositor's soft copy (what moves, what
// stays, who deletes the effects) and the request vectors.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "kavro/playlist/SXMediaPlayerEffectProperty.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/telemetry/SXMediaPlayerTelemetryEntry.h"

namespace {

using Record = SXMediaPlayerPlayListRenderInfoVisual;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using Video = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using Still = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet;
using Colour = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using Title = SXMediaPlayerPlayListRenderInfoVisualNodeTitle;
using Generator = SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator;
using Telemetry = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay;
using namespace SXMediaPlayerError;

// An effect that counts how often effects are destroyed.
struct CountedEffect : SXMediaPlayerEffectProperty {
    // Stores the address of the test's counter, which must outlive the effects because the
    // destructor writes to it.
    explicit CountedEffect(int* deleted) : deleted_(deleted) {}
    ~CountedEffect() override { ++*deleted_; }
    int* deleted_;
};

// A node whose class disagrees with the type it reports.
struct Liar : Colour {
    unsigned int GetType() const override { return TypeVideo; }
};

// Pushes through a local base pointer, since the record nulls the pointer it is given once it
// accepts a node. The test's own variable keeps the address for later checks, but the record owns
// the node from then on.
template <typename T>
Type PushNode(Record* record, T* node) {
    Node* raw = node;
    return record->PushBackRenderInfoVisualNode(&raw, true);
}

// Tells whether a call has left the mutex held. A successful try takes the lock, so it must be
// released before returning.
bool Locked(pthread_mutex_t* lock) {
    if (pthread_mutex_trylock(lock) != 0)
        return true;
    pthread_mutex_unlock(lock);
    return false;
}

// Runs the same four nodes in mono and in stereo, as the right-eye GUIDs are registered in stereo
// alone.
TEST(VisualRecord, PushRegistersGUIDTextsAndPopErasesThem) {
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        Record record;
        record.SetStereo(stereo);
        auto* video = new Video;
        auto* still = new Still;
        auto* generator = new Generator;
        // This source kind makes the record register the import GUID of the embedded video node
        // too. The next generator keeps its default kind and registers just its eye GUIDs.
        generator->sourceKind = Node::TypeVideo;
        auto* loose = new Generator;  // a source kind of neither 1 nor 8
        ASSERT_EQ(PushNode(&record, video), ERROR_OKAY);
        ASSERT_EQ(PushNode(&record, still), ERROR_OKAY);
        ASSERT_EQ(PushNode(&record, generator), ERROR_OKAY);
        ASSERT_EQ(PushNode(&record, loose), ERROR_OKAY);

        // Seven texts are expected in mono: two each for the video, the still set and the first
        // generator, and one for the loose generator. Stereo adds four right-eye texts, which
        // makes eleven.
        std::set<std::string> expected = {video->leftEyeGUID.Get(),     video->importGUID.Get(),
                                          still->leftEyeGUID.Get(),     still->setGUID.Get(),
                                          generator->leftEyeGUID.Get(), generator->videoNode.importGUID.Get(),
                                          loose->leftEyeGUID.Get()};
        if (stereo) {
            for (Node* n : std::initializer_list<Node*>{video, still, generator, loose})
                expected.insert(n->rightEyeGUID.Get());
        }
        std::set<std::string> keys;
        ASSERT_EQ(record.GetGUIDMapKeys(&keys, true), ERROR_OKAY);
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(record.FindNodeByGUIDText(video->importGUID.Get(), true), video);
        // In mono the node still has a right-eye GUID, but a search for it finds nothing.
        EXPECT_EQ(record.FindNodeByGUIDText(video->rightEyeGUID.Get(), true), stereo ? video : nullptr);

        // Popping all four nodes must remove every text again, import and set GUIDs included, or
        // the map would keep pointers to deleted nodes.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(record.PopFrontRenderInfoVisualNode(true), ERROR_OKAY);
        EXPECT_TRUE(record.guidMap.empty());
        // A pop from an empty record fails, and the check after it shows that this failure path
        // also releases the lock.
        EXPECT_EQ(record.PopFrontRenderInfoVisualNode(true), ERROR_OP_FAILED);
        EXPECT_FALSE(Locked(&record.lock));
    }
}

TEST(VisualRecord, RefusedPushesLeaveTheNodeWithTheCaller) {
    Record record;
    EXPECT_EQ(record.PushBackRenderInfoVisualNode(nullptr, true), ERROR_INVALID_ARG);
    // Both levels are checked: a null address for the pointer, and a valid address that holds a
    // null node.
    Node* none = nullptr;
    EXPECT_EQ(record.PushBackRenderInfoVisualNode(&none, true), ERROR_INVALID_ARG);

    // The node lives on the stack, so a record that kept it would later delete an object that was
    // never allocated. The unchanged pointer shows that ownership stayed here.
    Liar liar;
    Node* raw = &liar;
    EXPECT_EQ(record.PushBackRenderInfoVisualNode(&raw, true), ERROR_OP_FAILED);
    EXPECT_EQ(raw, &liar);
    EXPECT_FALSE(Locked(&record.lock));

    // The sync and hit-test records take only their own variants.
    SXMediaPlayerPlayListRenderInfoVisualSync sync;
    SXMediaPlayerPlayListRenderInfoVisualCollisionDetection hit;
    Colour plain;
    raw = &plain;
    EXPECT_EQ(sync.PushBackRenderInfoVisualNode(&raw), ERROR_INVALID_ARG);
    EXPECT_EQ(hit.PushBackRenderInfoVisualNode(&raw), ERROR_INVALID_ARG);
    // Accepted nodes must come from the heap, since the record deletes them. The nulled pointer
    // marks the handover.
    raw = new SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
    EXPECT_EQ(sync.PushBackRenderInfoVisualNode(&raw), ERROR_OKAY);
    EXPECT_EQ(raw, nullptr);
    raw = new SXMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection;
    EXPECT_EQ(hit.PushBackRenderInfoVisualNode(&raw), ERROR_OKAY);
    EXPECT_EQ(record.GetType(), 1u);
    EXPECT_EQ(sync.GetType(), 2u);
    EXPECT_EQ(hit.GetType(), 3u);
    // The slip record reports a type of its own and adds a track index to the common interface.
    SXMediaPlayerPlayListRenderInfoVisualCutPointSlip slip;
    EXPECT_EQ(slip.GetType(), 4u);
    slip.SetTrackIndex(3);
    EXPECT_EQ(slip.GetTrackIndex(), 3u);
}

// Two nodes share a left-eye text. The first one pushed answers for it, and popping that node
// removes the text altogether: the second stays in the record but is not found by this text.
TEST(VisualRecord, SharedGUIDKeepsTheFirstNodeUntilItIsPopped) {
    Record record;
    auto* first = new Colour;
    auto* second = new Colour;
    second->leftEyeGUID = first->leftEyeGUID;
    const std::string text = first->leftEyeGUID.Get();
    ASSERT_EQ(PushNode(&record, first), ERROR_OKAY);
    ASSERT_EQ(PushNode(&record, second), ERROR_OKAY);
    EXPECT_EQ(record.FindNodeByGUIDText(text, true), first);
    ASSERT_EQ(record.PopFrontRenderInfoVisualNode(true), ERROR_OKAY);
    EXPECT_EQ(record.FindNodeByGUIDText(text, true), nullptr);
    unsigned int count = 0;
    record.GetNumberOfNodes(&count, true);
    EXPECT_EQ(count, 1u);
}

TEST(VisualRecord, SettingsAndClear) {
    Record record;
    // The components must lie from 0 to 1 with both ends allowed. Values just outside are refused,
    // while the accepted call below uses 0 and 1 themselves.
    EXPECT_EQ(record.SetBackgroundColor(0, 0, 0, 1.0000001), ERROR_INVALID_ARG);
    EXPECT_EQ(record.SetBackgroundColor(0, 0, -0.1, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(record.SetBackgroundColor(0.5, 0, 0, 1), ERROR_OKAY);
    double r = 0, g = 0, b = 0, a = 0;
    // A single missing output pointer is enough for a refusal.
    EXPECT_EQ(record.GetBackgroundColor(&r, &g, &b, nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(record.GetBackgroundColor(&r, &g, &b, &a), ERROR_OKAY);
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(a, 1.0);

    unsigned int w = 0, h = 0;
    record.SetFrameDimensions(1920, 1080);
    EXPECT_EQ(record.GetFrameDimensionsAtResolution(&w, &h), ERROR_INVALID_OBJECT);  // no resolution yet
    // Each step halves both sides, from 1920 by 1080 to 240 by 135. All divisions come out even,
    // so the table says nothing about rounding.
    const struct {
        SXMediaPlayerEnums::Resolution resolution;
        unsigned int width, height;
    } sizes[] = {{SXMediaPlayerEnums::RESOLUTION_FULL, 1920, 1080},
                 {SXMediaPlayerEnums::RESOLUTION_HALF, 960, 540},
                 {SXMediaPlayerEnums::RESOLUTION_QUARTER, 480, 270},
                 {SXMediaPlayerEnums::RESOLUTION_EIGHTH, 240, 135}};
    for (const auto& s : sizes) {
        record.SetResolution(s.resolution);
        ASSERT_EQ(record.GetFrameDimensionsAtResolution(&w, &h), ERROR_OKAY);
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
    }
    // The automatic setting names no definite size, so it is answered like a missing resolution.
    record.SetResolution(SXMediaPlayerEnums::RESOLUTION_AUTOMATIC);
    EXPECT_EQ(record.GetFrameDimensionsAtResolution(&w, &h), ERROR_INVALID_OBJECT);

    // Values that differ from those expected after clearing are set first; otherwise the checks
    // could not tell a reset from a value that was never changed.
    record.SetRenderQuality(SXMediaPlayerEnums::RENDERQUALITY_EXPORT);
    record.SetVideoImportColorSpaceGPU(SXMediaPlayerEnums::COLORSPACE_ARGB);
    record.SetRenderColorSpace(SXMediaPlayerEnums::COLORSPACE_RGBA);
    record.SetBitDepth(SXMediaPlayerEnums::BITDEPTH_16);
    record.SetStereo(true);
    record.SetCancelled(true);
    record.SetPlayListFrameIndex(7);
    ASSERT_EQ(PushNode(&record, new Colour), ERROR_OKAY);
    record.Clear(true);

    // Both outputs start at 1, so a getter that wrote nothing would fail the checks for 0. The
    // stereo flag further down starts at true for the same reason.
    unsigned int count = 1, index = 1;
    record.GetNumberOfNodes(&count, true);
    record.GetPlayListFrameIndex(&index);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(record.guidMap.empty());
    SXMediaPlayerEnums::RenderQuality quality{};
    SXMediaPlayerEnums::ColorSpace gpu{}, render{};
    SXMediaPlayerEnums::BitDepth depth{};
    bool stereo = true;
    record.GetRenderQuality(&quality);
    record.GetVideoImportColorSpaceGPU(&gpu);
    record.GetRenderColorSpace(&render);
    record.GetBitDepth(&depth);
    record.GetStereo(&stereo);
    // Clear keeps the render quality, the GPU import colour space and the frame dimensions. The
    // render colour space, bit depth, stereo, cancel flag and frame index go back to their
    // defaults.
    EXPECT_EQ(quality, SXMediaPlayerEnums::RENDERQUALITY_EXPORT);
    EXPECT_EQ(gpu, SXMediaPlayerEnums::COLORSPACE_ARGB);
    EXPECT_EQ(render, SXMediaPlayerEnums::COLORSPACE_BGRA);
    EXPECT_EQ(depth, SXMediaPlayerEnums::BITDEPTH_8);
    EXPECT_FALSE(stereo);
    EXPECT_FALSE(record.GetCancelled());
    record.GetFrameDimensions(&w, &h);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(record.GetRenderQuality(nullptr), ERROR_INVALID_ARG);
}

// A video node carrying every owned part.
Video* LoadedVideo(int* effectsDeleted) {
    auto* video = new Video;
    // Two effects per video give the counters of the tests below an exact number to reach.
    video->effectProperties.push_back(new CountedEffect(effectsDeleted));
    video->effectProperties.push_back(new CountedEffect(effectsDeleted));
    video->alphaMaskLeft = new SXMediaPlayerImage;
    video->alphaMaskRight = new SXMediaPlayerImage;
    video->importerUserData = SXMediaPlayerImporterUserData::Create(SXMediaPlayerImporterUserDataSXHD::kCode);
    SXMediaPlayerNormalizedBidirectionalSpeedRamp ramp;
    // Frame 5 of a 100-frame playlist, with an entry that starts at 0 and a source of equal rate
    // and length. Rates and lengths must not be zero, or Create would return null and there would
    // be no mapper to move.
    video->timeMapper = SXMediaPlayerPlayListRenderInfoTimeMapper::Create(1001, 30000, 5, 100, 0, 1001, 30000, 100, 0,
                                                                          1, ramp, SXMediaPlayerEnums::RESOLUTION_FULL);
    video->fileName = "clip.mp4";
    video->sourceFrameIndex = 12;
    video->opacity = 0.25;
    return video;
}

TEST(VisualRecord, SoftCopyMovesOwnedPartsAndLeavesTheEffectsWithTheSource) {
    int effectsDeleted = 0;
    {
        // The inner scope destroys both records before the final count is read. The copy was
        // declared later and so goes first, while the source still holds the effects.
        Record source;
        source.SetStereo(true);
        source.SetPlayListFrameIndex(33);
        source.SetRenderQuality(SXMediaPlayerEnums::RENDERQUALITY_EXPORT);
        Video* video = LoadedVideo(&effectsDeleted);
        auto* title = new Title;
        title->titleText = "Hello";
        ASSERT_EQ(PushNode(&source, video), ERROR_OKAY);
        ASSERT_EQ(PushNode(&source, title), ERROR_OKAY);

        Record copy;
        // Moves the masks, time mapper and importer user data into new nodes, while the source
        // keeps its nodes and their effects.
        ASSERT_EQ(copy.SoftCopyTransferForCompositing(&source, true), ERROR_OKAY);
        ASSERT_EQ(copy.nodes.size(), 2u);
        auto* v = dynamic_cast<Video*>(copy.nodes[0]);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->effectProperties.empty());
        EXPECT_NE(v->alphaMaskLeft, nullptr);
        EXPECT_NE(v->timeMapper, nullptr);
        EXPECT_NE(v->importerUserData, nullptr);
        EXPECT_EQ(v->sourceFrameIndex, 12u);
        EXPECT_EQ(v->opacity, 0.25);
        EXPECT_EQ(dynamic_cast<Title*>(copy.nodes[1])->titleText, "Hello");
        // The moved pointers must be null in the source, as both nodes will be destroyed and each
        // would delete what it still holds.
        EXPECT_EQ(video->alphaMaskLeft, nullptr);
        EXPECT_EQ(video->alphaMaskRight, nullptr);
        EXPECT_EQ(video->timeMapper, nullptr);
        EXPECT_EQ(video->effectProperties.size(), 2u);  // still the source's
        // Both eyes of every copy are registered in a stereo copy.
        EXPECT_EQ(copy.FindNodeByGUIDText(video->rightEyeGUID.Get(), true), copy.nodes[0]);
        EXPECT_EQ(copy.FindNodeByGUIDText(title->rightEyeGUID.Get(), true), copy.nodes[1]);
        unsigned int index = 0;
        copy.GetPlayListFrameIndex(&index);
        EXPECT_EQ(index, 33u);
        SXMediaPlayerEnums::RenderQuality quality{};
        copy.GetRenderQuality(&quality);
        // The source was set to export quality, so the playback value seen here is the copy's own.
        // Frame index and creation time do carry over.
        EXPECT_EQ(quality, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);  // not copied
        EXPECT_EQ(copy.GetCreationTime(), source.GetCreationTime());
        // Making the copy must not destroy an effect, because the source still needs them.
        EXPECT_EQ(effectsDeleted, 0);
    }
    EXPECT_EQ(effectsDeleted, 2);  // deleted once, by the source node
}

TEST(VisualRecord, SoftCopyStopsAtAPixelGenerator) {
    // The generator sits between two colour nodes. The first colour is copied before the failure
    // and the last one is never reached, which explains the count of 1.
    Record source;
    ASSERT_EQ(PushNode(&source, new Colour), ERROR_OKAY);
    ASSERT_EQ(PushNode(&source, new Generator), ERROR_OKAY);
    ASSERT_EQ(PushNode(&source, new Colour), ERROR_OKAY);
    Record copy;
    EXPECT_EQ(copy.SoftCopyTransferForCompositing(&source, true), ERROR_INVALID_ARG);
    EXPECT_EQ(copy.nodes.size(), 1u);
    // Two records take part, so the early return has to release both locks.
    EXPECT_FALSE(Locked(&copy.lock));
    EXPECT_FALSE(Locked(&source.lock));
    // Even the refused call empties the target: the node left over from the failed copy is gone
    // afterwards.
    EXPECT_EQ(copy.SoftCopyTransferForCompositing(nullptr, true), ERROR_INVALID_ARG);
    EXPECT_TRUE(copy.nodes.empty());
}

// Run under LeakSanitizer in the sanitizer build: hundreds of composited
// frames lose and double-free nothing.
TEST(VisualRecord, ManySoftCopiesLeakNothing) {
    int effectsDeleted = 0, effectsMade = 0;
    // The target outlives the loop, so each new copy has to release the nodes of the frame before
    // it.
    Record copy;
    for (int frame = 0; frame < 300; ++frame) {
        Record source;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(PushNode(&source, LoadedVideo(&effectsDeleted)), ERROR_OKAY);
            effectsMade += 2;
        }
        // A telemetry node is included because its entry is handled differently from the parts
        // that move.
        auto* telemetry = new Telemetry;
        telemetry->telemetryRenderPointMilliseconds = 40;
        ASSERT_EQ(PushNode(&source, telemetry), ERROR_OKAY);
        ASSERT_EQ(copy.SoftCopyTransferForCompositing(&source, true), ERROR_OKAY);
        ASSERT_EQ(copy.nodes.size(), 4u);
    }
    // Each frame makes six effects, 1800 in all. The last copy still exists at this point, so the
    // equal counts also show that no effect stayed with it.
    EXPECT_EQ(effectsDeleted, effectsMade);
}

TEST(VisualRecord, RequestVectors) {
    Record record;
    record.SetStereo(true);
    // Videos and still images get different resolutions, so the checks below can tell which
    // setting reached which request.
    record.SetResolution(SXMediaPlayerEnums::RESOLUTION_HALF);
    record.SetJPEGImportResolution(SXMediaPlayerEnums::RESOLUTION_QUARTER);
    record.SetFrameDimensions(1280, 720);

    auto* sxhd = new Video;
    sxhd->codecFourCC = SXMediaPlayerImporterUserDataSXHD::kCode;
    sxhd->importerUserData = SXMediaPlayerImporterUserData::Create(SXMediaPlayerImporterUserDataSXHD::kCode);
    // Carries user data under a different codec, to show that the codec and not the presence of
    // the data decides the handover.
    auto* avc = new Video;
    avc->codecFourCC = 0x61766331;  // "avc1"
    avc->importerUserData = SXMediaPlayerImporterUserData::Create(SXMediaPlayerImporterUserDataSXHD::kCode);
    Still set;
    set.fileName = "a.jpg";
    set.numImages = 4;
    // A video filled from a still set must come out among the video requests, yet decode at the
    // still-image resolution.
    auto* fromStill = new Video;
    *fromStill = set;
    auto* still = new Still;
    auto* colour = new Colour;
    colour->red = 0.5;
    auto* title = new Title;
    title->titleText = "T";
    auto* telemetry = new Telemetry;
    telemetry->telemetryRenderPointMilliseconds = 3003;
    const std::string sxhdKey = sxhd->importGUID.Get();
    // Eight nodes go in but seven requests come out: three videos and one of each other kind. The
    // generator yields none.
    for (Node* n : std::initializer_list<Node*>{sxhd, avc, fromStill, still, colour, title, telemetry, new Generator})
        ASSERT_EQ(PushNode(&record, n), ERROR_OKAY);

    Record::VideoRequests videos;
    Record::StillImageSetRequests stills;
    Record::SolidColorRequests colours;
    Record::TitleRequests titles;
    Record::TelemetryOverlayRequests overlays;
    // All output vectors are needed. The refusal comes before any user data has moved, since the
    // next call still delivers it.
    EXPECT_EQ(record.GetFrameCreationVectors(&videos, nullptr, &colours, &titles, &overlays, true), ERROR_INVALID_ARG);
    ASSERT_EQ(record.GetFrameCreationVectors(&videos, &stills, &colours, &titles, &overlays, true), ERROR_OKAY);
    ASSERT_EQ(videos.size(), 3u);
    // A video request is keyed by its import GUID, whereas the colour request further down uses
    // the left-eye GUID.
    EXPECT_EQ(videos[0].GetKey(), sxhdKey);
    EXPECT_NE(videos[0].importerUserData, nullptr);  // moved for the codec's importer
    EXPECT_EQ(sxhd->importerUserData, nullptr);
    EXPECT_EQ(videos[1].importerUserData, nullptr);  // other codecs keep theirs
    EXPECT_NE(avc->importerUserData, nullptr);
    EXPECT_EQ(videos[0].decodeResolution, SXMediaPlayerEnums::RESOLUTION_HALF);
    EXPECT_TRUE(videos[2].stillSource);
    // The still origin outweighs the node class: quarter from the still-image setting, not half
    // from the record's resolution.
    EXPECT_EQ(videos[2].decodeResolution, SXMediaPlayerEnums::RESOLUTION_QUARTER);
    EXPECT_EQ(videos[2].originalNumFrames, 4u);
    EXPECT_TRUE(videos[0].stereo);
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_EQ(stills[0].decodeResolution, SXMediaPlayerEnums::RESOLUTION_QUARTER);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].red, 0.5);
    // This is the full frame width, not the 640 that the half resolution would give.
    EXPECT_EQ(colours[0].frameWidth, 1280u);
    EXPECT_EQ(colours[0].GetKey(), colour->leftEyeGUID.Get());
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].titleText, "T");
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_FALSE(overlays[0].stereo);  // never stereo
    EXPECT_EQ(overlays[0].telemetryRenderPointMilliseconds, 3003u);
}

TEST(VisualNode, AssignmentsAndConversion) {
    Video source;
    // Set on purpose, so that the check after the assignment shows the flag being reset and not
    // copied.
    source.stillSource = true;
    source.importerUserData = SXMediaPlayerImporterUserData::Create(SXMediaPlayerImporterUserDataSXHD::kCode);
    source.codecFourCC = 7;
    source.originalNumFrames = 90;
    Video target;
    target = source;
    EXPECT_FALSE(target.stillSource);
    EXPECT_NE(target.importerUserData, nullptr);
    // The user data is moved by the assignment although the source looks like a mere input,
    // whereas the import GUID is then equal on both sides.
    EXPECT_EQ(source.importerUserData, nullptr);
    EXPECT_EQ(target.importGUID, source.importGUID);

    Still still;
    // The second move in a row: the data that went from source to target now ends in the still
    // node.
    target.ConvertToStillImageSetNode(&still);
    EXPECT_EQ(still.imageFourCC, 7u);
    EXPECT_EQ(still.numImages, 90u);
    EXPECT_EQ(still.setGUID, target.importGUID);
    EXPECT_NE(still.importerUserData, nullptr);
    EXPECT_EQ(target.importerUserData, nullptr);

    // Sync images move between sync nodes.
    SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync syncVideo;
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync syncStill;
    // These images live on the stack and are lent by address, so no node may still hold them when
    // it is destroyed.
    SXMediaPlayerImage left, right;
    syncVideo.leftEyeImage = &left;
    syncVideo.rightEyeImage = &right;
    syncVideo.ConvertToStillImageSetNode(&syncStill);
    EXPECT_EQ(syncStill.leftEyeImage, &left);
    EXPECT_EQ(syncVideo.leftEyeImage, nullptr);
    SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync back;
    // Going back to a video node sets stillSource and returns both images, leaving the still node
    // empty.
    back = syncStill;
    EXPECT_TRUE(back.stillSource);
    EXPECT_EQ(back.rightEyeImage, &right);
    EXPECT_EQ(syncStill.rightEyeImage, nullptr);
    back.leftEyeImage = back.rightEyeImage = nullptr;  // lent, not owned

    // Assignment releases what the target held before.
    Telemetry overlay, other;
    other.telemetryRenderPointMilliseconds = 12;
    // The assignment below must delete this entry; a leak checker would report it otherwise.
    overlay.telemetryEntry = SXMediaPlayerTelemetryEntry::Create();  // released, not leaked
    overlay = other;
    EXPECT_EQ(overlay.telemetryRenderPointMilliseconds, 12u);
    // Ninety frames of 1001/30000 seconds last 3.003 seconds. The next two calls cover the zero
    // scale and a negative position, which both give 0.
    EXPECT_EQ(Telemetry::RenderPointMilliseconds(1001, 30000, 90.0), 3003u);
    EXPECT_EQ(Telemetry::RenderPointMilliseconds(1001, 0, 90.0), 0u);
    EXPECT_EQ(Telemetry::RenderPointMilliseconds(1001, 30000, -1.0), 0u);
}

// Checks two properties of the debug output: a line without a break runs on into the next one, and
// a line that is too long is cut.
TEST(VisualNode, DebugLinesAreCutAt255Bytes) {
    Colour colour;
    colour.red = 0.5;
    colour.alpha = 1;
    testing::internal::CaptureStdout();
    colour.DebugOutput();
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(out.rfind("Solid Color - R:0.50  G:0.00  B:0.00  A:1.00  Left Eye GUID:", 0), 0u) << out;

    Video::ImportProperties request;
    // The path has 300 characters, so with the label before it the text passes the limit within
    // the file name, and none of the later fields appear.
    request.fileName = "/" + std::string(299, 'x');
    testing::internal::CaptureStdout();
    request.DebugOutput();
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.rfind("FileName:/xxx", 0), 0u);
}

TEST(TimeMapper, RemapsByUnitsAndBasis) {
    // At speed 1 the ramp leaves times unchanged, so the expected values follow from the frame
    // rates alone.
    SXMediaPlayerNormalizedBidirectionalSpeedRamp ramp;  // speed 1
    // A 29.97 playlist of 1000 frames; an entry starting at frame 100 of a
    // 300-frame 59.94 source.
    std::unique_ptr<SXMediaPlayerPlayListRenderInfoTimeMapper> mapper(SXMediaPlayerPlayListRenderInfoTimeMapper::Create(
        1001, 30000, 130, 1000, 100, 1001, 60000, 300, 0.0, 1.0, ramp, SXMediaPlayerEnums::RESOLUTION_FULL));
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->getPlayListFrameIndex(), 130u);
    EXPECT_EQ(mapper->getResolution(), SXMediaPlayerEnums::RESOLUTION_FULL);
    using M = SXMetaData2;
    // The length of one playlist frame, about 0.0334 seconds.
    const double frame = 1001.0 / 30000.0;
    // Relative times count from the entry's start: frame 130 less 100 gives 30 frames, or 1.001
    // seconds.
    EXPECT_DOUBLE_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsSeconds, M::BasisPlayListRelative),
                     30 * frame);
    EXPECT_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsFrames, M::BasisPlayListRelative), 30.0);
    // A frame before the entry's start lies at a negative time.
    EXPECT_DOUBLE_EQ(mapper->remapFromPlayListFrameIndex(90, M::KeyTimeUnitsSeconds, M::BasisPlayListRelative),
                     -10 * frame);
    // The absolute basis ignores where the entry starts. Normalized, the frame is divided by the
    // playlist length: 130 / 1000 gives 0.13.
    EXPECT_DOUBLE_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsSeconds, M::BasisPlayListAbsolute),
                     130 * frame);
    EXPECT_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsFrames, M::BasisPlayListAbsolute), 130.0);
    EXPECT_DOUBLE_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsNormalized, M::BasisPlayListAbsolute),
                     0.13);
    // 30 playlist frames at 29.97 cover 60 source frames at 59.94.
    EXPECT_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsFrames, M::BasisSource), 60.0);
    // The same moment as the 30 playlist frames above, 1.001 seconds, now counted in source
    // frames. Normalized it is 60 of 300 frames, or 0.2.
    EXPECT_DOUBLE_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsSeconds, M::BasisSource),
                     60 * 1001.0 / 60000.0);
    EXPECT_DOUBLE_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsNormalized, M::BasisSource), 0.2);
    // The relative normalized time divides by the entry's length in playlist frames. The ramp
    // works that length out from both rates, so the test asks it and does not repeat the
    // calculation.
    unsigned int duration = 0;
    ASSERT_EQ(ramp.GetRampedDuration(1001, 60000, 1001, 30000, 300, 0, 1, &duration), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsNormalized, M::BasisPlayListRelative),
                     30.0 / duration);
    // Values outside either enumeration give 0 on a valid mapper.
    EXPECT_EQ(mapper->remapFromPlayListFrameIndex(130, static_cast<M::KeyTimeUnits>(3), M::BasisSource), 0.0);
    EXPECT_EQ(mapper->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsFrames, static_cast<M::Basis>(3)), 0.0);

    // The copy must answer on its own with the same rates and start, so the 60 source frames are
    // checked again.
    std::unique_ptr<SXMediaPlayerPlayListRenderInfoTimeMapper> copy(
        SXMediaPlayerPlayListRenderInfoTimeMapper::Create(*mapper));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->remapFromPlayListFrameIndex(130, M::KeyTimeUnitsFrames, M::BasisSource), 60.0);

    // Zero rates, lengths or counts make no mapper; an invalid one answers
    // the frame index whatever the units and basis.
    EXPECT_EQ(SXMediaPlayerPlayListRenderInfoTimeMapper::Create(1001, 30000, 0, 0, 0, 1001, 60000, 300, 0, 1, ramp,
                                                                SXMediaPlayerEnums::RESOLUTION_FULL),
              nullptr);
    // A default-constructed mapper is the invalid kind, and copying it gives null as well.
    SXMediaPlayerPlayListRenderInfoTimeMapper invalid;
    EXPECT_EQ(SXMediaPlayerPlayListRenderInfoTimeMapper::Create(invalid), nullptr);
    // Goes through all nine pairs of units and basis. Frame 77 comes back unchanged each time,
    // unlike the 0 that a valid mapper gives for unknown values.
    for (auto units : {M::KeyTimeUnitsSeconds, M::KeyTimeUnitsFrames, M::KeyTimeUnitsNormalized})
        for (auto basis : {M::BasisPlayListRelative, M::BasisPlayListAbsolute, M::BasisSource})
            EXPECT_EQ(invalid.remapFromPlayListFrameIndex(77, units, basis), 77.0);
}

}  // namespace
