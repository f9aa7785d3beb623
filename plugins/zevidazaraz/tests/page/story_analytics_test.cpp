// The storyteller's usage events as the bus carries them to the analytics
// stand-in ("kavro/analytics/command/event"), each read by Python's json:
// the analytics object is made on the real page as the story model makes it.
#include "StoryPageFixture.h"

namespace {

using namespace storypage;

class StoryAnalytics : public StoryPage {
protected:
    void SetUp() override {
        StoryPage::SetUp();
        if (IsSkipped()) {
            return;
        }
        startPage();
        eval(
            "var A = new KavroApp.KavroStoryAnalytics(), C = KavroApp.KavroAnalyticsConstants;"
            " A.getSession('KavroStoryAnalytics')");
        // The story model hands over the session the storyteller was
        // opened with.
        ASSERT_FALSE(eval("A.getSession('KavroStoryAnalytics')").isEmpty());
        session = "5d1c2a9e-7b7e-4f36-9a51-0c6f4a1d2e3b";
        eval(QStringLiteral("A.setSession('KavroStoryAnalytics', '%1')").arg(QString::fromStdString(session)));
    }
    std::string session;
};

// The duration texts round to whole seconds before taking the minutes, so
// that 59.6 s reads 1:00 (not 0:60); a 62.4 s track at play head 0.37 is
// 1:02 and 37%. The origin is the preview button in the edit view, else the
// music tab.
TEST_F(StoryAnalytics, PreviewAndSongTexts) {
    struct Case {
        double duration;
        double playhead;
        const char* view;
        const char* text;
        const char* percent;
        const char* origin;
    } cases[] = {
        {62.4, 0.37, ".YSEditView", "1:02", "37%", "preview_button"},
        {59.6, 0.005, ".YSEditView", "1:00", "1%", "preview_button"},
        {119.6, 1, ".YSMusicView", "2:00", "100%", "all_tracks"},
        {9.4, 0, ".YSMusicView", "0:09", "0%", "all_tracks"},
        {600, 0.994, ".YSEditView", "10:00", "99%", "preview_button"},
    };
    eval("A.setValue(C.TAB, C.TABS.ALL_TRACKS); A.setValue(C.PREVIOUS_TRACK_NAME, 'click \"7\"')");
    for (const Case& c : cases) {
        eval(QStringLiteral("A.setValue(C.VIEW, '%1'); A.setValue(C.PLAYHEAD_POSITION, %2); A.preview(%3, 4);"
                            " A.addSong(%3)")
                 .arg(QLatin1String(c.view))
                 .arg(c.playhead)
                 .arg(c.duration));
    }
    const auto previews = waitAnalytics("preview_story", std::size(cases));
    const auto songs = waitAnalytics("add_music", std::size(cases));
    ASSERT_EQ(previews.size(), std::size(cases));
    ASSERT_EQ(songs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].duration);
        EXPECT_EQ(previews[i], std::string(R"({"action_origin_id":")") + cases[i].origin +
                                   R"(","event_category":"zevidazaraz","event_type":"preview_story",)"
                                   R"("moments_count_metric":4,"music_duration_text":")" +
                                   cases[i].text + R"(","music_percentage_played_metric":")" + cases[i].percent +
                                   R"(","music_title_text":"click \"7\"","session_id":")" + session + R"("})");
        EXPECT_EQ(songs[i], std::string(R"({"event_category":"zevidazaraz","event_type":"add_music",)"
                                        R"("music_duration_text":")") +
                                cases[i].text + R"(","music_title_text":"click \"7\"","session_id":")" + session +
                                R"("})");
    }
}

// The events of the table with their members; the page view's type follows
// the music tab.
TEST_F(StoryAnalytics, EventsOfTheTable) {
    eval(
        "A.beginExitZevidazaraz('KavroUIHeaderMediaEditorToggle'); A.beginExitZevidazaraz('KavroMenu');"
        " A.beginExitZevidazaraz('KavroUIStoryReset'); A.beginSave(-1); A.beginSave(0); A.cancelSave();"
        " A.selectMusic(); A.sortMusic('Rock'); A.resetStoryboard();"
        " A.setValue(C.TAB, C.TABS.ALL_TRACKS); A.pageView(); A.setValue(C.TAB, C.TABS.RECENT_TRACKS);"
        " A.pageView(); A.endOpenZevidazaraz(3, 3000, 2.5, 4, 1, 7.5, 2000, 500, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,"
        " 'none')");
    const std::string s = R"("session_id":")" + session + R"(")";
    const auto exits = waitAnalytics("exit_zevidazaraz_start", 3);
    ASSERT_EQ(exits.size(), 3u);
    EXPECT_NE(exits[0].find(R"("action_origin_id":"st_media_button")"), std::string::npos) << exits[0];
    EXPECT_NE(exits[1].find(R"("action_origin_id":"application_menu")"), std::string::npos) << exits[1];
    EXPECT_NE(exits[2].find(R"("action_origin_id":"unknown")"), std::string::npos) << exits[2];
    const auto saves = waitAnalytics("save_story_start", 2);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0],
              R"({"event_category":"zevidazaraz","event_type":"save_story_start","outro_used":"false",)" + s + "}");
    EXPECT_NE(saves[1].find(R"("outro_used":"true")"), std::string::npos);
    for (const char* type :
         {"save_story_cancel", "music_button_clicked", "clear_button_clicked", "view_all_music", "view_recent_music"}) {
        const auto got = waitAnalytics(type, 1);
        ASSERT_EQ(got.size(), 1u) << type;
        EXPECT_EQ(got[0], std::string(R"({"event_category":"zevidazaraz","event_type":")") + type + "\"," + s + "}");
    }
    const auto sorts = waitAnalytics("sort_music", 1);
    ASSERT_EQ(sorts.size(), 1u);
    // The analytics client lowers the case of texts.
    EXPECT_NE(sorts[0].find(R"("music_category":"rock")"), std::string::npos) << sorts[0];
    // The page's first show (from the View menu, no media) may report an
    // opening of its own before this one: the one of the three sources counts.
    std::string opened;
    ASSERT_TRUE(pagetest::waitFor(
        [&] {
            for (const std::string& e : analytics("open_zevidazaraz_finish")) {
                if (pluginhost::PythonJson(e, "m['files_added_count_metric']") == "3") {
                    opened = e;
                }
            }
            return !opened.empty();
        },
        10000));
    EXPECT_EQ(pluginhost::PythonJson(opened,
                                     "[m['files_added_count_metric'], m['files_added_average_duration_metric'],"
                                     " m['files_added_total_duration_metric'], m['total_videos_metric'],"
                                     " m['total_extracts_metric'], m['error_text']]"),
              R"([3,2.5,7.5,2,0,"none"])");
}

// At a save, one event per moment in storyboard order: what changed since
// the moment was cached (slip, volumes, rotation), its colour values, the
// editor flag and its gauges.
TEST_F(StoryAnalytics, MomentStates) {
    eval(
        "A.cacheMomentsState([{id: 1, point_in: 1.5, rotation: 90}, {id: 2, point_in: 2.0,"
        " audio_mix: {source: 1.0, music: 0.5}}, {id: 3, point_in: 0.25, audio_mix: {source: 0.4, music: 'x'}}]);"
        " A.addMomentState({id: 4, point_in: 3});"
        " A.setManualEdit({id: 2, edit: true});"
        " A.saveMomentsState([{id: 1, point_in: 1.5, rotation: 270},"
        " {id: 2, point_in: 2.0001, audio_mix: {source: 0.75, music: 0.25}, has_telemetry: true,"
        "  gauges: [{gauge_name: 'Kavro Map', visible: true}],"
        "  effects: {enhance_brightness: {fx: 'brightness', enable: 1, amount: 1.234},"
        "  enhance_contrast: {fx: 'contrast', enable: 1, amount: 0.5},"
        "  enhance_warmth: {fx: 'cdl', enable: 1, rgain: 1.0, ggain: 1.2, bgain: 1.0}}},"
        " {id: 3, point_in: 0.25, audio_mix: {source: 0.5, music: 1}},"
        " {id: 4, point_in: 3, audio_mix: {source: 0.3, music: 0.9}},"
        " {id: 5, point_in: 9}])");
    const auto states = waitAnalytics("moment_state", 5);
    ASSERT_EQ(states.size(), 5u);
    const std::string pick =
        "[m['manual_edit'], m['slip_change'], m['source_volume_change'], m['music_volume_change'], m['rotate_media'],"
        " m['brightness_value'], m['contrast_value'], m['shadow_value'], m['vibrance_value'], m['warmth_value'],"
        " m['telemetry_enabled_flag'], m['small_white_map'], m['kavro_gplot']]";
    const char* wanted[] = {
        R"([false,false,0,1,180,1,1,1,1,false,false,"disabled","disabled"])",
        R"([true,true,"-0.25","-0.25",0,"1.2","0.50",1,1,true,true,"enabled","disabled"])",
        R"([false,false,"0.10",0,0,1,1,1,1,false,false,"disabled","disabled"])",
        R"([false,false,0.3,0.9,0,1,1,1,1,false,false,"disabled","disabled"])",
        R"([false,false,0,1,0,1,1,1,1,false,false,"disabled","disabled"])",
    };
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pluginhost::PythonJson(states[i], pick), wanted[i]) << states[i];
    }
    EXPECT_NE(consoleText().find("the music volume of moment 3 is no number"), std::string::npos);
}

}  // namespace
