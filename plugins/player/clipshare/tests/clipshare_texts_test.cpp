// The texts the clip export object derives from the page's request: the
// analytics texts (the cases worked out by hand from the export presets the
// pages send) and the share request that a share list asks for.
#include <gtest/gtest.h>

#include <string>

#include "kavro/player/clipshare/ClipShareTexts.h"

namespace {

using namespace clipshare;
using namespace PVMessageBus::ShareService;

TEST(ClipShareTexts, AnalyticsTextsOfTheExportPreset) {
    struct Duration {
        double seconds;
        const char* text;
    };
    for (const Duration& d :
         {Duration{3725.9, "1:02:05"}, Duration{65, "1:05"}, Duration{59.99, "0:59"}, Duration{3600, "1:00:00"},
          Duration{0, "0:00"}, Duration{-5, "0:00"}, Duration{1e300, "0:00"}}) {
        SCOPED_TRACE(d.seconds);
        EXPECT_EQ(durationText(d.seconds), d.text);
    }
    EXPECT_EQ(frameRateText(1001, 30000), "29.97");
    EXPECT_EQ(frameRateText(1, 25), "25.00");
    EXPECT_EQ(frameRateText(1001, 60000), "59.94");
    EXPECT_EQ(frameRateText(0, 30000), "0.00");
    EXPECT_EQ(bitRateText(8000000), "8000000");
    EXPECT_EQ(bitRateText(0), "");
    EXPECT_EQ(estimatedBytes(10, 8000000), 10187500u);
    EXPECT_EQ(estimatedBytes(0, 8000000), 0u);
    EXPECT_EQ(megapixelText(4000, 3000), "12MP");
    EXPECT_EQ(dimensionsText(4000, 3000), "4000x3000");
    // Beyond int: 2.5e9 pixels.
    EXPECT_EQ(megapixelText(50000, 50000), "2500MP");
    EXPECT_EQ(megapixelText(2147483647, 2147483647), "4611686014132MP");
}

TEST(ClipShareTexts, ExportDescriptionMembers) {
    const ExportFacts f = readExportFacts(
        R"({"playlist":{"video_tracks":{"0":{"entries":[{"file_path_sequence_implicit":{"initial_file_path":"/m/G1.JPG"},)"
        R"("playback_duration_seconds":10}]}}},"export_file_path":"/o/x.MP4","export_preset":{"export_format":"mp4",)"
        R"("width":1e12,"height":1080,"frame_rate":1001,"frame_scale":30000,"current_date":true,)"
        R"("export_format_properties":{"video_bit_rate":8000000}}})");
    EXPECT_EQ(f.sourcePath, "/m/G1.JPG");
    EXPECT_EQ(f.exportPath, "/o/x.MP4");
    EXPECT_EQ(f.width, 0) << "outside int";
    EXPECT_EQ(f.height, 1080);
    EXPECT_EQ(f.videoBitRate, 8000000);
    EXPECT_TRUE(f.currentDate);
    EXPECT_FALSE(readExportFacts(R"({"export_preset":{"current_date":"true"}})").currentDate);
    const ClipShareRequest r = readClipShareRequest("not json");
    EXPECT_EQ(r.record.exportInfo, "");
    EXPECT_EQ(r.record.sourcePath, "");
}

TEST(ClipShareTexts, ShareListGivesOneRequest) {
    ShareRequest fb;
    ASSERT_TRUE(readShareList(R"([{"shareType":"facebook","title":"Run","description":"Up hill","activities":"Ski",)"
                              R"("accessLevel":"friendsOnly","tags":["snow",7,"alps"],)"
                              R"("media":{"guid":"g1","type":"video","subtype":"clip","path":"/o/a.MP4"}}])",
                              &fb));
    EXPECT_EQ(fb.service, ShareServiceFacebook);
    EXPECT_EQ(fb.tags, "Ski #snow #alps ");
    EXPECT_EQ(fb.description, "Up hill Ski #snow #alps ");
    EXPECT_EQ(fb.level, SharingLevelFriendsOrUnlisted);
    EXPECT_EQ(fb.info.files, std::vector<std::string>{"/o/a.MP4"});
    EXPECT_EQ(fb.info.kumi, "g1");
    EXPECT_EQ(fb.info.mediaType, MediaTypeVideo);
    EXPECT_EQ(fb.info.mediaSubtype, MediaSubTypeClip);

    ShareRequest yt;
    ASSERT_TRUE(readShareList(R"([{"shareType":"youtube","description":"D","accessLevel":"unlisted","tags":["a","b"],)"
                              R"("media":{"type":"burst","subtype":"export","file_path":"/o/b.jpg"}}])",
                              &yt));
    EXPECT_EQ(yt.service, ShareServiceYouTube);
    EXPECT_EQ(yt.tags, "a,b,");
    EXPECT_EQ(yt.description, "D");
    EXPECT_EQ(yt.info.files, std::vector<std::string>{"/o/b.jpg"});
    EXPECT_EQ(yt.info.mediaType, MediaTypeBurst);
    EXPECT_EQ(yt.info.mediaSubtype, MediaSubTypeExport);

    // Items without a known destination are skipped, not sent somewhere.
    ShareRequest none;
    EXPECT_FALSE(readShareList("[]", &none));
    EXPECT_FALSE(readShareList(R"([{"title":"no type"},{"shareType":"flickr","title":"x"}])", &none));
    ShareRequest mixed;
    ASSERT_TRUE(readShareList(R"([{"shareType":"kavro","title":"A","accessLevel":"private"},{"shareType":"mystery",)"
                              R"("title":"B","media":{"path":"/o/c.mp4"}}])",
                              &mixed));
    EXPECT_EQ(mixed.service, ShareServiceKavro);
    EXPECT_EQ(mixed.title, "A");
    EXPECT_EQ(mixed.level, SharingLevelPrivate);
    EXPECT_TRUE(mixed.info.files.empty());
}

}  // namespace
