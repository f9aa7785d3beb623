// The effect stage's synchronous pass over records of video nodes made
// here: which nodes get the copy look (both eyes, identities kept), which
// are left alone, the sweep that keeps only what the pass used, and the
// failures that end the pass without losing an image.
#include "EffectStageFixtures.h"

using namespace effecttest;
using namespace SXMediaPlayerError;

namespace {

// User data of a kind that carries no look.
class OtherUserData : public SXMediaPlayerImporterUserData {
public:
    unsigned int GetSubtype() const override { return kAVC1; }
};

class EffectSync : public testing::Test {
protected:
    ~EffectSync() override { r.GetImageManager()->ReleaseImages(&record); }

    SXMediaPlayerEffectManager* stage() { return r.GetEffectManager(); }

    SXMediaPlayerRendererVisual r{E::RENDERQUALITY_PLAYBACK, true};
    SXMediaPlayerPlayListRenderInfoVisualSync record;
};

TEST_F(EffectSync, TheLookReplacesBothEyesWithCopiesThatKeepTheirIdentities) {
    VideoNode* node = AddVideoNode(r, record, NewGUID(), kAVC1, CodecUserData(true).release(), true, 3);
    SXMediaPlayerImage* const before[2] = {node->leftEyeImage, node->rightEyeImage};
    const std::string guids[2] = {before[0]->GetGUID().Get(), before[1]->GetGUID().Get()};
    const std::string pixels[2] = {Pixels(before[0]), Pixels(before[1])};
    ASSERT_EQ(stage()->FilterImagesSync(&record), ERROR_OKAY);
    SXMediaPlayerImage* const after[2] = {node->leftEyeImage, node->rightEyeImage};
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        ASSERT_NE(after[eye], nullptr);
        EXPECT_NE(after[eye], before[eye]);
        EXPECT_EQ(after[eye]->GetGUID().Get(), guids[eye]);
        EXPECT_EQ(Pixels(after[eye]), pixels[eye]);
    }
    EXPECT_EQ(r.NumAcquiredImages(), 2u);  // the inputs went back
    EXPECT_EQ(stage()->SyncEffectKeys(), std::set<std::string>{node->entryGUID.Get()});
}

TEST_F(EffectSync, NodesWithoutTheCodecsUserDataOrWithItsOwnCodePassUntouched) {
    const struct {
        const char* name;
        unsigned int code;
        bool userData;
    } cases[] = {
        {"the codec's code", kSXHD, true},
        {"the codec's code swapped", __builtin_bswap32(kSXHD), true},
        {"no user data", kAVC1, false},
    };
    std::vector<std::pair<VideoNode*, SXMediaPlayerImage*>> nodes;
    for (const auto& c : cases) {
        VideoNode* node =
            AddVideoNode(r, record, NewGUID(), c.code, c.userData ? CodecUserData(true).release() : nullptr);
        nodes.emplace_back(node, node->leftEyeImage);
    }
    ASSERT_EQ(stage()->FilterImagesSync(&record), ERROR_OKAY);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i].first->leftEyeImage, nodes[i].second) << cases[i].name;
    EXPECT_EQ(stage()->NumEffectsBuilt(), 0u);
    EXPECT_EQ(stage()->FilterImagesSync(nullptr), ERROR_OKAY);
}

// User data of another kind with no effect cached for its clip: that node
// stays as it is and the pass goes on to the nodes after it.
TEST_F(EffectSync, UserDataOfAnotherKindSkipsOnlyItsNode) {
    VideoNode* other = AddVideoNode(r, record, NewGUID(), kAVC1, new OtherUserData);
    VideoNode* look = AddVideoNode(r, record, NewGUID(), kAVC1, CodecUserData(true).release());
    SXMediaPlayerImage* const otherImage = other->leftEyeImage;
    SXMediaPlayerImage* const lookImage = look->leftEyeImage;
    ASSERT_EQ(stage()->FilterImagesSync(&record), ERROR_OKAY);
    EXPECT_EQ(other->leftEyeImage, otherImage);
    EXPECT_NE(look->leftEyeImage, lookImage);
    EXPECT_EQ(stage()->SyncEffectKeys(), std::set<std::string>{look->entryGUID.Get()});
}

// Two clips in one record: each node's sweep drops the other clip's effect,
// so the second clip's is built again on every pass; a failing refresh
// rebuilds too. Five hundred passes of two nodes: a thousand frames.
TEST_F(EffectSync, TheCacheKeepsOnlyWhatThePassHasUsedSoFar) {
    const SXMediaPlayerCrossPlatformGUID a = NewGUID(), b = NewGUID();
    AddVideoNode(r, record, a, kAVC1, CodecUserData(true).release(), false, 1);
    AddVideoNode(r, record, b, kAVC1, CodecUserData(true).release(), false, 2);
    ASSERT_EQ(stage()->FilterImagesSync(&record), ERROR_OKAY);
    EXPECT_EQ(stage()->NumEffectsBuilt(), 2u);
    for (int pass = 1; pass < 500; ++pass)
        ASSERT_EQ(stage()->FilterImagesSync(&record), ERROR_OKAY);
    EXPECT_EQ(stage()->NumEffectsBuilt(), 2u + 499u);  // a reused, b rebuilt
    EXPECT_EQ(stage()->SyncEffectKeys(), (std::set<std::string>{a.Get(), b.Get()}));
    EXPECT_EQ(r.NumAcquiredImages(), 2u);

    SXMediaPlayerPlayListRenderInfoVisualSync alone;
    AddVideoNode(r, alone, a, kAVC1, CodecUserData(false).release());  // no look: the refresh fails
    testing::internal::CaptureStderr();
    ASSERT_EQ(stage()->FilterImagesSync(&alone), ERROR_OKAY);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no src SXMetaData2 failed\n");
    EXPECT_EQ(stage()->NumEffectsBuilt(), 502u);
    EXPECT_EQ(stage()->SyncEffectKeys(), std::set<std::string>{a.Get()});
    r.GetImageManager()->ReleaseImages(&alone);
    EXPECT_EQ(stage()->ShutDownSyncEffects(), ERROR_OKAY);
    EXPECT_TRUE(stage()->SyncEffectKeys().empty());
}

TEST_F(EffectSync, AFailureEndsThePassWithItsCodeAndLosesNoImage) {
    // No time mapper: the look cannot ask for the frame's time.
    VideoNode* unmapped = AddVideoNode(r, record, NewGUID(), kAVC1, CodecUserData(true).release());
    delete unmapped->timeMapper;
    unmapped->timeMapper = nullptr;
    VideoNode* later = AddVideoNode(r, record, NewGUID(), kAVC1, CodecUserData(true).release());
    SXMediaPlayerImage* const laterImage = later->leftEyeImage;
    EXPECT_EQ(stage()->FilterImagesSync(&record), ERROR_INVALID_ARG);
    EXPECT_NE(unmapped->leftEyeImage, nullptr);
    EXPECT_EQ(later->leftEyeImage, laterImage);
    EXPECT_EQ(r.NumAcquiredImages(), 2u);

    // A format the look does not take: it cannot be made.
    SXMediaPlayerPlayListRenderInfoVisualSync deep;
    VideoNode* node = AddVideoNode(r, deep, NewGUID(), kAVC1, CodecUserData(true).release());
    ASSERT_EQ(node->leftEyeImage->Alloc(24, 12, E::COLORSPACE_BGRA, E::BITDEPTH_16, 1), ERROR_OKAY);
    EXPECT_EQ(stage()->FilterImagesSync(&deep), ERROR_OP_FAILED);
    r.GetImageManager()->ReleaseImages(&deep);
}

}  // namespace
