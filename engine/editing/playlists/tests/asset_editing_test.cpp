// The asset-editing base: the window the original's play head is handed into,
// the listeners that hear its state, and what the base answers for every
// kind. A kind of the test's own stands in for the sources, which use the
// base's window as it is.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"

using namespace SXMediaPlayerError;
using storyboard_test::StateLog;

namespace {

// A one-entry playlist of 100 frames that uses the base's window.
class Window : public SXMediaPlayerPlayListAssetEditingStoryboard {
public:
    Window() {
        EXPECT_EQ(SXMediaPlayerPlayList::Init(this, 320, 240, 1, 25, 48000, 1.0), 0u);
        std::unique_ptr<SXMediaPlayerPlayListEntryVisual> colour(
            SXMediaPlayerPlayListEntryVisualSolidColor::Create(0, 0, 0, 1, 100, 1, 25));
        EXPECT_EQ(SetPlayListEntryVisual(colour.get(), 0, 0, true, nullptr), 0u);
    }
    unsigned int GetType() const override { return 10; }
    bool IsEditingPrimaryEntry(SXMediaPlayerPlayListEntry*) override { return false; }
    bool ExtractablePlayListBeingEditedPropertiesHaveChanged() override { return false; }
    void ClearExtractablePlayListBeingEditedPropertiesHaveChanged() override {}
    void SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool) override {}
    void InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool) override {}
    Type NotifyOrgPlayListOfPlayHeadLocation() override {
        ++reports;
        return ERROR_OKAY;
    }
    Type DetachFromOriginalPlayList() override { return ERROR_OKAY; }
    Type GetSelectionIdentifiers(unsigned int*, unsigned int*, unsigned int*, bool) override {
        return ERROR_INVALID_OP;
    }
    int reports = 0;
};

}  // namespace

TEST(AssetEditing, ListenersHearWhenThePlayHeadLeavesOrEntersTheWindow) {
    Window window;
    ASSERT_TRUE(window.IsValid());
    ASSERT_EQ(window.SetNormalizedPointIn(0.2), 0u);
    ASSERT_EQ(window.SetNormalizedPointOut(0.6), 0u);
    std::vector<uint32_t> heard, other;
    StateLog log(&heard), second(&other);
    ASSERT_EQ(window.AddPlayHeadStateChangeNotificationRequest(&log), 0u);
    ASSERT_EQ(window.AddPlayHeadStateChangeNotificationRequest(&second), 0u);
    struct Case {
        double handed;
        unsigned int frame;
        std::vector<uint32_t> heard;
    };
    const Case cases[] = {
        {0.4, 40, {}},   // inside: moves, nobody hears
        {0.7, 60, {1}},  // outside: parks at the point out
        {0.9, 60, {}},   // still outside
        {0.1, 20, {}},   // outside on the other side
        {0.3, 30, {0}},  // back inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handed " << c.handed);
        heard.clear();
        other.clear();
        EXPECT_EQ(window.SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(c.handed), 0u);
        unsigned int frame = 0;
        window.GetFrameIndexPlayHeadLocation(&frame);
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(other, c.heard);
    }
    // The handed play head is not reported back.
    EXPECT_EQ(window.reports, 0);

    // Two adds keep two copies; one removal of an equal procedure drops both.
    ASSERT_EQ(window.AddPlayHeadStateChangeNotificationRequest(&log), 0u);
    heard.clear();
    window.SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(0.8);
    EXPECT_EQ(heard, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(window.RemovePlayHeadStateChangeNotificationRequest(&log), 0u);
    heard.clear();
    other.clear();
    window.SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(0.5);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(other, std::vector<uint32_t>{0});
    EXPECT_EQ(window.RemoveAllPlayHeadStateChangeNotificationRequests(), 0u);
    window.SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(0.9);
    EXPECT_EQ(other, std::vector<uint32_t>{0});

    StateLog broken(&heard, false);
    EXPECT_EQ(window.AddPlayHeadStateChangeNotificationRequest(&broken), 5u);
    EXPECT_EQ(window.AddPlayHeadStateChangeNotificationRequest(nullptr), 2u);
    EXPECT_EQ(window.RemovePlayHeadStateChangeNotificationRequest(nullptr), 2u);
}

TEST(AssetEditing, UnlinkedPlaylistKeepsItsPlayHeadToItself) {
    Window window;
    EXPECT_EQ(window.SetFrameIndexPlayHeadLocation(12, true), 0u);
    EXPECT_EQ(window.SetNormalizedPlayHeadLocation(0.5, true), 0u);
    EXPECT_EQ(window.reports, 0);
    // A failed change is not reported either.
    EXPECT_EQ(window.SetNormalizedPlayHeadLocation(1.5, true), 2u);
    EXPECT_FALSE(window.IsEditingEntryExtractedFromTemplateLockedPlayList());
    EXPECT_EQ(window.Serialize(nullptr), 4u);
    EXPECT_EQ(window.Deserialize(nullptr), 4u);
    EXPECT_FALSE(window.RepresentsSourceBinAsset());
    SXMediaPlayerPlayListAssetEditing::PlayHeadMappingBasis basis;
    EXPECT_EQ(window.GetPlayHeadMappingBasis(&basis), 5u);
    // An asset-editing playlist never suggests optical flow, not even for a
    // 30 frames-per-second clip conformed to its 25.
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> clip(
        SXMediaPlayerPlayListEntryVisualVideo::Create("clip.mov", 50, 30, 1));
    ASSERT_EQ(window.SetPlayListEntryVisual(clip.get(), 1, 0, true, nullptr), 0u);
    ASSERT_EQ(window.SetOpticallyFlowConform(true), 0u);
    EXPECT_FALSE(window.PlayListVisualContentsSuggestOpticalFlowProcessing());
}
