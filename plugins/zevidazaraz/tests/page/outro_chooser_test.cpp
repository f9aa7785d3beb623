// The outro chooser on the storyteller page with the real outro model: an
// outro catalog in the music service's message (a clip and a banner made by
// ffmpeg in a folder whose name holds a space, "#" and "?") becomes the
// tiles, whose banners the web kit loads; applying a choice keeps the outro
// in the story document of the user's settings file (read by Python).
#include "StoryPageFixture.h"

namespace storypage {
namespace {

// A text as a JSON string (quotes included).
std::string JsonString(const std::string& text) {
    return Literal(text).toStdString();
}

TEST_F(StoryPage, OutroChooserAppliesAnOutroFromTheCatalog) {
    kt::TempDir outros;
    const std::string folder = outros.path() + "/out ros #1?";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=5", "-pix_fmt", "yuv420p",
                            "-c:v", "libx264", folder + "/outro.mp4"}));
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32", "-frames:v", "1", folder + "/banner.png"}));
    // The page keeps the first catalog that lists outros: the stand-in's
    // lists none here, so the one sent below is taken.
    ASSERT_TRUE(material.writeManifest("[]"));
    startPage();
    ASSERT_FALSE(obs->waitFor("kavro/music/command/ready", 1, 10000).empty());
    plugin()->showPlugin(QStringLiteral("{}"));

    const std::string catalog =
        R"({"videos":[{"id":-1,"type":"outro","display_title":{"en":"No outro"},"folder_path":"","sizes":[],)"
        R"("duration":0,"banner":""},{"id":4,"type":"outro","display_title":{"en":"<i>Test card</i>"},)"
        R"("description":{"en":"Bars"},"folder_path":)" +
        JsonString(folder) +
        R"(,"sizes":[{"file_name":"outro.mp4"}],"duration":5,"media_type":"video","banner":"banner.png"}]})";
    std::string message =
        R"({"msgGUID":"Music::PVMusicVideoCatalogResponseMsg","VideoCatalogKey":)" + JsonString(catalog) + "}";
    message.push_back('\0');
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            obs->publish("kavro/music/command/videocatalogresponse", message);
            return pagetest::waitForScript(frame, "jQuery('#KavroUIBumpersSourceBinItem1').length === 1", 500);
        },
        15000))
        << consoleText();
    EXPECT_EQ(json("jQuery('#KavroUIBumpersSourceBinItem1 .bumper-tile-title').text()"), R"("<i>Test card</i>")");
    EXPECT_TRUE(pagetest::waitForScript(frame, "jQuery('#KavroUIBumpersSourceBinItem1 img')[0].naturalWidth === 64"))
        << eval("jQuery('#KavroUIBumpersSourceBinItem1 img').attr('src')").toStdString();

    publish("userOpenBumpers");
    ASSERT_TRUE(pagetest::waitForScript(frame, "jQuery('.KavroUIBumpersEditView').is(':visible')"));
    // The clicks go to the elements: the loading overlay may still cover
    // the page while the media are added.
    eval("jQuery('#KavroUIBumpersSourceBinItem1 .bumper-tile').click()");
    EXPECT_EQ(json("jQuery('.bumper-display-desc').text()"), R"("This outro will be added to the end of your video.")");
    eval("jQuery('.bumpers-done').click()");
    EXPECT_TRUE(pagetest::waitForScript(frame, "!jQuery('.KavroUIBumpersEditView').is(':visible')"));
    EXPECT_EQ(storedStory("[d['selected_outro_id'], d['selected_outro_duration'], d['selected_outro_filepath'],"
                          " d['selected_outro_banner']]"),
              "[4,5," + JsonString(folder + "/outro.mp4") + "," + JsonString(folder + "/banner.png") + "]");
}

}  // namespace
}  // namespace storypage
