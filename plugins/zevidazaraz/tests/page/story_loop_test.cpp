// Looping in the real plug-in: the host menu's loop item goes into the
// settings object, and a stop of the engine then restarts the story,
// unless a window resize caused it; the outro chooser stops either way
// under a resize.
#include "SmallClip.h"
#include "StoryPageFixture.h"

namespace {

using namespace storypage;

TEST_F(StoryPage, LoopRestartsUnlessTheWindowWasResized) {
    kt::TempDir dir;
    const std::string clip = MakeSmallClip(dir);
    ASSERT_FALSE(clip.empty());
    startPage();
    // A one-moment story of the clip, loaded and paused. The page's own
    // models may hand the preview model their getters again at any time:
    // the story's are put back before each load.
    eval(QStringLiteral("var p = KavroApp.storyController._models.preview;"
                        " window.__oneMoment = function () { p._media = {getItemMetadata: function () { return {type: "
                        "'video', file_path: %1,"
                        " width: 320, height: 240, duration: 1.001, frame_rate: 1001, frame_scale: 30000}; }};"
                        " p._storyboard = {getMoment: function () { return undefined; }, getPlayableMoments:"
                        " function () { return [{id: 1, kumi: 'clip', frame: 0, total_frames: 30, position: 0,"
                        " source_duration: 1.001, duration: 1.001, point_in: 0, music_seconds: 0, audio_mix: 0}]; }};"
                        " }; __oneMoment(); p.playStory(true); 1")
             .arg(Literal(clip)));
    ASSERT_EQ(eval("KavroEditPlayer.GetTotalNumberOfPlayablePlayListFrames()"), "30") << consoleText();
    ASSERT_EQ(eval("KavroEditPlayer.GetPlaySpeed()"), "0");
    app()->menuItem(QStringLiteral("LOOP"), true);
    ASSERT_TRUE(pagetest::waitForScript(frame, "TKASettings.GetLoopMediaPlayback() === true")) << consoleText();

    eval("p.onPlaybackStopped(JSON.stringify({event: 'window_resize'})); 1");
    EXPECT_EQ(eval("KavroEditPlayer.GetPlaySpeed()"), "0");
    eval("p.onPlaybackStopped(JSON.stringify({event: 'end'})); 1");
    EXPECT_EQ(eval("KavroEditPlayer.GetPlaySpeed()"), "1");
    // The outro model stops under a resize and says so.
    eval("KavroApp.storyController._models.bumpers.onPlaybackStopped(JSON.stringify({event: 'window_resize'})); 1");
    EXPECT_EQ(eval("KavroEditPlayer.GetPlaySpeed()"), "0");
    EXPECT_TRUE(pluginhost::WaitFor([&] { return !topic("modelPauseBumper").empty(); }));

    app()->menuItem(QStringLiteral("LOOP"), false);
    ASSERT_TRUE(pagetest::waitForScript(frame, "TKASettings.GetLoopMediaPlayback() === false"));
    eval("__oneMoment(); p.playStory(false); p.onPlaybackStopped(JSON.stringify({event: 'end'})); 1");
    EXPECT_TRUE(pluginhost::WaitFor([&] { return !topic("modelPauseStoryboard").empty(); }));
}

}  // namespace
