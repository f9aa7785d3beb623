// Import requests: the resolution an importer decodes at, and how a request
// and its user data travel from a node through copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"

namespace {

using namespace SXMediaPlayerError;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using VideoNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using Request = VideoNode::ImportProperties;
using StillRequest = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties;

// User data that counts its deletions.
struct CountedUserData : SXMediaPlayerImporterUserData {
    // The counter is borrowed from the test and written by the destructor, so it must be declared
    // before anything that owns such an object.
    explicit CountedUserData(int* deletions) : deletions_(deletions) {}
    ~CountedUserData() override { ++*deletions_; }
    unsigned int GetSubtype() const override { return 0x74657374; }
    int* deletions_;
};

// The decode resolution and the factors change together so that the final size stays the same.
// With native support, a full-size request at 0.2 by 0.1 drops two steps, each halving the
// picture, and the factors grow by 4 to 0.8 by 0.4. Without it the decode stays at 1 and the
// factors shrink instead: a request of 3 at 1.0 becomes 0.25. A factor of exactly 0.5 takes no
// step down, and a request of 5 leaves the factors alone.
TEST(DeriveRenderResolutions, Table) {
    struct Case {
        unsigned requested;
        double h, v;
        bool native;
        unsigned resolution;
        double hOut, vOut;
    } cases[] = {
        {1, 0.2, 0.1, true, 3, 0.8, 0.4},    {1, 0.4, 0.3, true, 2, 0.8, 0.6},     {1, 0.5, 0.5, true, 1, 0.5, 0.5},
        {2, 0.4, 0.4, true, 3, 0.8, 0.8},    {2, 0.6, 0.4, true, 2, 0.6, 0.4},     {5, 0.1, 0.1, true, 5, 0.1, 0.1},
        {1, 0.1, 0.3, true, 2, 0.2, 0.6},  // the larger factor decides
        {3, 1.0, 1.0, false, 1, 0.25, 0.25}, {4, 2.0, 1.0, false, 1, 0.25, 0.125}, {2, 1.0, 0.5, false, 1, 0.5, 0.25},
        {5, 0.7, 0.3, false, 1, 0.7, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " " << c.h << " " << c.v << " native " << c.native);
        auto resolution = SXMediaPlayerEnums::RESOLUTION_NONE;
        double h = 0, v = 0;
        ASSERT_EQ(Node::DeriveRenderResolutions(static_cast<SXMediaPlayerEnums::Resolution>(c.requested), c.h, c.v,
                                                c.native, &resolution, &h, &v),
                  ERROR_OKAY);
        EXPECT_EQ(resolution, c.resolution);
        EXPECT_DOUBLE_EQ(h, c.hOut);
        EXPECT_DOUBLE_EQ(v, c.vOut);
    }
}

// Zero, negative and NaN factors are refused in either position. NaN needs care because each
// ordered comparison with it is false, so a test for "less than or equal to zero" alone would let
// it through.
TEST(DeriveRenderResolutions, RefusesBadFactorsAndOutputsWithoutWriting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[][2] = {{0.0, 1.0}, {1.0, -0.5}, {nan, 1.0}, {1.0, nan}};
    for (const auto& f : bad) {
        // Start values that a successful call with these arguments would not leave, so a write
        // before the check is noticed.
        auto resolution = SXMediaPlayerEnums::RESOLUTION_EIGHTH;
        double h = 7, v = 7;
        EXPECT_EQ(
            Node::DeriveRenderResolutions(SXMediaPlayerEnums::RESOLUTION_FULL, f[0], f[1], true, &resolution, &h, &v),
            ERROR_INVALID_ARG);
        EXPECT_EQ(resolution, SXMediaPlayerEnums::RESOLUTION_EIGHTH);
        EXPECT_EQ(h, 7);
        EXPECT_EQ(v, 7);
    }
    // Null outputs are refused with the same error as bad factors, although the factors here are
    // fine.
    double h = 0;
    auto resolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    EXPECT_EQ(Node::DeriveRenderResolutions(SXMediaPlayerEnums::RESOLUTION_FULL, 1, 1, false, &resolution, &h, nullptr),
              ERROR_INVALID_ARG);
    EXPECT_EQ(Node::DeriveRenderResolutions(SXMediaPlayerEnums::RESOLUTION_FULL, 1, 1, false, nullptr, &h, &h),
              ERROR_INVALID_ARG);
}

// A new request is usable without further setup. Track index and position start at ~0u, which
// leaves 0 free as a real index, and the scale starts at 1 so that an untouched request is not
// scaled.
TEST(ImportProperties, DefaultsAndKey) {
    Request r;
    EXPECT_EQ(r.colorSpace, 6u);
    EXPECT_EQ(r.colorSpaceGPU, 3u);
    EXPECT_EQ(r.bitDepth, 8u);
    EXPECT_EQ(r.decodeResolution, 0u);
    EXPECT_EQ(r.visualTrackIndex, ~0u);
    EXPECT_EQ(r.trackPosition, ~0u);
    EXPECT_EQ(r.scaleX, 1.0);
    EXPECT_EQ(r.importerUserData.get(), nullptr);
    // The key is the text of the import GUID, 36 characters long. It identifies the request, so a
    // copy has the same key and a newly made request a different one.
    EXPECT_EQ(r.GetKey(), r.importGUID.Get());
    EXPECT_EQ(r.GetKey().size(), 36u);
    EXPECT_NE(r.importGUID, r.leftEyeGUID);
    EXPECT_NE(r.leftEyeGUID, r.rightEyeGUID);
    EXPECT_NE(r.importGUID, r.entryGUID);
}

// User data has one owner at a time. A copy takes it from its source, assignment first deletes
// what the target held, and the getter hands ownership to the caller. Four objects are made here,
// and the counter must end at exactly 4: a lower number would be a leak, a higher one a double
// deletion.
TEST(ImportProperties, CopiesMoveTheUserDataAndDeleteItOnce) {
    int deletions = 0;
    {
        Request a;
        a.fileName = "clip.mov";
        // A frame index beyond 32 bits, which would become 0 if any step of the copy narrowed it.
        a.sourceFrameIndex = 1ull << 40;
        a.SetBigCounter(17);
        a.SetImporterUserData(new CountedUserData(&deletions));
        // Copying through a const reference shows that the source loses its user data even when it
        // is const. Whoever copies a request must not expect to find the data in the original
        // afterwards.
        const Request& source = a;
        Request b(source);
        EXPECT_EQ(a.importerUserData.get(), nullptr);
        ASSERT_NE(b.importerUserData.get(), nullptr);
        EXPECT_EQ(b.fileName, "clip.mov");
        EXPECT_EQ(b.sourceFrameIndex, 1ull << 40);
        EXPECT_EQ(b.GetBigCounter(), 17u);
        EXPECT_EQ(b.GetKey(), a.GetKey());
        EXPECT_EQ(b.entryGUID, a.entryGUID);

        Request c;
        c.SetImporterUserData(new CountedUserData(&deletions));
        c = b;  // c's own user data goes first
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(b.importerUserData.get(), nullptr);
        ASSERT_NE(c.importerUserData.get(), nullptr);
        // Self-assignment has to be recognised before the target's data is released, otherwise the
        // request would delete the very object it is about to take.
        const Request& self = c;
        c = self;
        EXPECT_NE(c.importerUserData.get(), nullptr);

        c.SetImporterUserData(new CountedUserData(&deletions));  // replaces and deletes
        EXPECT_EQ(deletions, 2);
        // The getter releases the object, so the request is empty afterwards and the caller has to
        // delete it.
        SXMediaPlayerImporterUserData* taken = c.GetImporterUserData();
        EXPECT_EQ(c.importerUserData.get(), nullptr);
        delete taken;
        EXPECT_EQ(deletions, 3);
        // Left in place on purpose for the destructor: a gave its first object away, and this one
        // accounts for the fourth deletion when the scope ends.
        a.SetImporterUserData(new CountedUserData(&deletions));
    }
    EXPECT_EQ(deletions, 4);
}

// Clear resets what describes the source, such as file, frame, codec, flags, scale and formats, to
// the defaults of a new request. The playlist frame index, the carried value, the GUIDs and the
// user data stay, so the request keeps its identity and can be filled again.
TEST(ImportProperties, ClearKeepsIdentityAndUserData) {
    int deletions = 0;
    Request r;
    r.fileName = "a.mp4";
    r.sourceFrameIndex = 9;
    r.codecFourCC = SXMediaPlayerFourCC::kAVC1;
    r.stillSource = r.stereo = r.swapEyes = true;
    r.playListFrameIndex = 44;
    r.scaleX = 0.5;
    r.visualTrackIndex = 2;
    r.colorSpace = SXMediaPlayerEnums::COLORSPACE_RGBA;
    r.bitDepth = SXMediaPlayerEnums::BITDEPTH_16;
    r.carriedValue64 = 99;
    r.SetImporterUserData(new CountedUserData(&deletions));
    // The copy records the GUIDs for comparison. Since it also takes the user data, r needs a new
    // object before Clear can be shown to keep it.
    const Request before(r);  // moves the user data out of r
    r.SetImporterUserData(new CountedUserData(&deletions));
    r.Clear();
    EXPECT_TRUE(r.fileName.empty());
    EXPECT_EQ(r.sourceFrameIndex, 0u);
    EXPECT_EQ(r.codecFourCC, 0u);
    EXPECT_FALSE(r.stillSource || r.stereo || r.swapEyes);
    EXPECT_EQ(r.scaleX, 1.0);
    EXPECT_EQ(r.visualTrackIndex, ~0u);
    EXPECT_EQ(r.colorSpace, 6u);
    EXPECT_EQ(r.bitDepth, 8u);
    EXPECT_EQ(r.playListFrameIndex, 44u);
    EXPECT_EQ(r.carriedValue64, 99u);
    EXPECT_EQ(r.importGUID, before.importGUID);
    EXPECT_EQ(r.leftEyeGUID, before.leftEyeGUID);
    EXPECT_EQ(r.entryGUID, before.entryGUID);
    EXPECT_NE(r.importerUserData.get(), nullptr);
    // Both objects are still owned here, one by the copy and one by r, so nothing may have been
    // deleted yet.
    EXPECT_EQ(deletions, 0);
}

// A still request turns into a video request under partly different field names: setGUID becomes
// importGUID, imageFourCC becomes codecFourCC and numImages becomes originalNumFrames.
TEST(ImportProperties, FromStillRequest) {
    int deletions = 0;
    StillRequest still;
    still.fileName = "photo.jpg";
    still.imageFourCC = SXMediaPlayerFourCC::kJPEG;
    still.sourceWidth = 4000;
    still.sourceHeight = 3000;
    still.numImages = 3;
    still.scaleY = 0.25;
    still.playListFrameIndex = 12;
    still.decodeResolution = SXMediaPlayerEnums::RESOLUTION_QUARTER;
    still.stereo = true;
    still.carriedValue32 = 5;
    still.carriedValue64 = 6;
    still.SetImporterUserData(new CountedUserData(&deletions));
    {
        Request r(still);
        // The conversion moves the user data as a copy does. The still request must be left empty,
        // or both would delete the same object.
        EXPECT_EQ(still.importerUserData.get(), nullptr);
        EXPECT_NE(r.importerUserData.get(), nullptr);
        EXPECT_EQ(r.fileName, "photo.jpg");
        EXPECT_EQ(r.codecFourCC, SXMediaPlayerFourCC::kJPEG);
        EXPECT_EQ(r.sourceWidth, 4000u);
        EXPECT_EQ(r.originalNumFrames, 3u);
        EXPECT_EQ(r.scaleY, 0.25);
        EXPECT_EQ(r.playListFrameIndex, 12u);
        EXPECT_EQ(r.decodeResolution, SXMediaPlayerEnums::RESOLUTION_QUARTER);
        EXPECT_TRUE(r.stereo);
        // Set by the conversion itself. The fields checked next that a still has no value for,
        // such as the track index, keep their defaults.
        EXPECT_TRUE(r.stillSource);
        EXPECT_FALSE(r.swapEyes);
        EXPECT_EQ(r.sourceFrameIndex, 0u);
        EXPECT_EQ(r.visualTrackIndex, ~0u);
        EXPECT_EQ(r.trackPosition, ~0u);
        EXPECT_EQ(r.carriedValue32, 5u);
        EXPECT_EQ(r.carriedValue64, 6u);
        EXPECT_EQ(r.importGUID, still.setGUID);
        EXPECT_EQ(r.rightEyeGUID, still.rightEyeGUID);
        EXPECT_EQ(r.entryGUID, still.entryGUID);
    }
    EXPECT_EQ(deletions, 1);
}

// The node's fields arrive in the request unchanged for each codec, but ownership of the user data
// depends on the codec: it moves for the two SXHD codes and stays with the node for the others.
TEST(ImportProperties, FromVideoNode) {
    int deletions = 0;
    const unsigned int codecs[] = {SXMediaPlayerFourCC::kAVC1, SXMediaPlayerFourCC::kSXHD,
                                   SXMediaPlayerFourCC::kSXHDSwapped, SXMediaPlayerFourCC::kJPEG};
    for (unsigned int codec : codecs) {
        SCOPED_TRACE(codec);
        VideoNode node;
        node.fileName = "clip.mp4";
        // The largest 32-bit index. It must widen to the same 64-bit number, which a detour
        // through a signed type would turn into a huge one.
        node.sourceFrameIndex = 0xFFFFFFFFu;
        node.codecFourCC = codec;
        node.swapEyes = true;
        node.playListFrameIndex = 77;
        node.decodeResolution = SXMediaPlayerEnums::RESOLUTION_HALF;
        node.originalNumFrames = 300;
        node.sourceFrameWidth = 1920;
        node.sourceFrameHeight = 1080;
        node.visualTrackIndex = 1;
        node.trackPosition = 4;
        node.scaleX = 0.5;
        node.scaleY = 0.75;
        node.stillSource = true;
        node.importerUserData = new CountedUserData(&deletions);

        Request r;
        const auto entry = r.entryGUID;
        node.GetImportProperties(&r);
        // A null target must be ignored, and for the codecs that do not move it the node must
        // still own its user data afterwards.
        node.GetImportProperties(nullptr);
        EXPECT_EQ(r.fileName, "clip.mp4");
        EXPECT_EQ(r.sourceFrameIndex, 0xFFFFFFFFull);
        EXPECT_EQ(r.codecFourCC, codec);
        EXPECT_EQ(r.importGUID, node.importGUID);
        EXPECT_EQ(r.leftEyeGUID, node.leftEyeGUID);
        EXPECT_EQ(r.rightEyeGUID, node.rightEyeGUID);
        EXPECT_TRUE(r.swapEyes);
        EXPECT_EQ(r.playListFrameIndex, 77u);
        EXPECT_EQ(r.decodeResolution, SXMediaPlayerEnums::RESOLUTION_HALF);
        EXPECT_EQ(r.originalNumFrames, 300u);
        EXPECT_EQ(r.sourceWidth, 1920u);
        EXPECT_EQ(r.sourceHeight, 1080u);
        EXPECT_EQ(r.visualTrackIndex, 1u);
        EXPECT_EQ(r.trackPosition, 4u);
        EXPECT_EQ(r.scaleX, 0.5);
        EXPECT_EQ(r.scaleY, 0.75);
        EXPECT_TRUE(r.stillSource);
        EXPECT_EQ(r.entryGUID, entry);  // set by the record, not the node
        const bool moves = codec == SXMediaPlayerFourCC::kSXHD || codec == SXMediaPlayerFourCC::kSXHDSwapped;
        EXPECT_EQ(r.importerUserData.get() != nullptr, moves);
        EXPECT_EQ(node.importerUserData != nullptr, !moves);
    }
    // One deletion per codec: by the request where the data moved and by the node where it stayed.
    // The node's pointer has to be null after a move, or the count would be higher.
    EXPECT_EQ(deletions, 4);
}

}  // namespace
