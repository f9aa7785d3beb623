// The storyteller page's shell in the real plug-in: its start-up with the
// string tables (read by Python's json), its controller and view, the menu
// flags the host receives, handing over to the media library; the story
// document kept in the suite's settings file (read by Python's json) across
// reloads and restarts; the undo stack driven through the host's menu; and
// the usage events as the bus carries them to the analytics stand-in.
#include "StoryPageFixture.h"

namespace {

using namespace storypage;

// The page starts in the plug-in: it asks once for the tables of the
// framework and of the three pages it names, makes its controller only when
// all are read, with its view and the models the bundles hold, and shows
// the edit view with the menu's default flags.
TEST_F(StoryPage, StartsWithItsControllerViewAndTables) {
    startPage(pagetest::tableReadRecorder(QStringLiteral("window.KavroApp && KavroApp.storyController")));
    EXPECT_EQ(eval("__tables.sort().join()"),
              "KavroApp.i18n.en_XX.json:false,KavroHalvanePlugin.i18n.en_XX.json:false,"
              "KavroPlayerPlugin.i18n.en_XX.json:false,KavroStoryPlugin.i18n.en_XX.json:false");
    EXPECT_EQ(eval("document.title"), "TKA 2.0 Zevidazaraz");
    EXPECT_EQ(eval("document.body.className"), "zevidazaraz YSEditViewWrapper");
    EXPECT_EQ(eval("KavroApp.storyController._views.story instanceof KavroApp.KavroStoryView"), "true");
    // The models in the controller's order, those the bundles hold.
    EXPECT_EQ(eval("Object.keys(KavroApp.storyController._models).join() === [['alert', 'KavroAlertModel'],"
                   " ['preview', 'KavroStoryPreviewModel'], ['story', 'KavroStoryModel'],"
                   " ['storyboard', 'KavroStoryboardModel'], ['music', 'KavroStoryMusicModel'],"
                   " ['share', 'KavroShareModel'], ['identity', 'KavroIdentityModel'],"
                   " ['manualEdit', 'KavroManualEditModel'], ['bumpers', 'KavroBumpersModel']].filter(function (e)"
                   " { return KavroApp.classes[e[1]]; }).map(function (e) { return e[0]; }).join()"),
              "true");
    EXPECT_EQ(json("[KavroApp.KavroStoryConstants.SAVE, KavroApp.KavroStoryConstants.USER_START_SAVE_STORYBOARD,"
                   " KavroApp.KavroStoryConstants.MUSIC_DURATIONS, KavroApp.KavroStoryConstants.NO_BUMPER_ID,"
                   " KavroApp.KavroStoryConstants.SELECTOR.MUSIC_VIEW, KavroApp.localize('DURATION_VALUE')]"),
              R"(["userStartSaveStoryboard","userStartSaveStoryboard",[8,15,30,45,60,90],-1,".YSMusicView",)"
              R"(" Seconds"])");
    // Shown: the edit view is selected, the waveform set up, and the host's
    // menu has the default flags.
    ASSERT_FALSE(topic("userSelectTrack").empty());
    EXPECT_EQ(Compact(topic("userSelectTrack").front()), R"({"view":".YSEditView"})");
    EXPECT_EQ(topic("initializeWaveform").size(), 1u);
    EXPECT_EQ(Compact(app()->storyMenu()),
              R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":true,"undo":false})");
    ASSERT_NE(menuItem("UNDO"), nullptr);
    EXPECT_FALSE(menuItem("UNDO")->isEnabled());
    for (const QString& m : console->messages) {
        EXPECT_FALSE(m.contains(QLatin1String("rror"))) << m.toStdString();
    }
}

// The plug-in file carries the page: without a folder given, the
// application's host shows it from the built-in bundle with its modules.
TEST_F(StoryPage, StartsFromTheBuiltInBundle) {
    fromBundle = true;
    startPage();
    EXPECT_EQ(host->root(QStringLiteral("qrc-storyteller")), QStringLiteral("qrc:"));
    EXPECT_EQ(eval("document.title"), "TKA 2.0 Zevidazaraz");
    EXPECT_EQ(json("['KavroStoryConstants', 'KavroStoryState', 'KavroStoryUndo', 'KavroStoryAnalytics',"
                   " 'KavroStoryController', 'KavroStoryView'].filter(function (n) { return !KavroApp[n]; })"),
              "[]");
    EXPECT_EQ(json("KavroApp.localize('NO_MOMENTS.HEADER')"), R"("Select Moments")");
    // The media stand-in takes files for the page's tests.
    const std::string clip = media.path() + "/clip.mp4";
    ASSERT_EQ(
        kt::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=1", "-y", clip})
            .exitCode,
        0);
    EXPECT_FALSE(addMedia(clip, "video", 2).empty());
}

// The menu's flags follow the views, the storyboard, the undo stack and the
// selection: selecting a moment enables its delete entry, deselecting or
// removing it disables it again. Leaving for the media library or the
// settings keeps the story.
TEST_F(StoryPage, MenuFlagsAndSwitchingAway) {
    startPage();
    struct Step {
        const char* topic;
        const char* data;
        const char* menu;
    } steps[] = {
        {"userSelectMoment", "4711",
         R"({"has_moments":false,"moment_is_selected":true,"storyboard_view":true,"undo":false})"},
        {"userSelectMoment", R"({"id":null})",
         R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":true,"undo":false})"},
        {"userSelectMoment", "12",
         R"({"has_moments":false,"moment_is_selected":true,"storyboard_view":true,"undo":false})"},
        {"userRemoveMoment", R"({"id":12,"kumi":"k","frame":3})",
         R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":true,"undo":true})"},
        {"userUpdateStoryboard", R"({"moments":[{"id":1}],"action":"userAddMoment"})",
         R"({"has_moments":true,"moment_is_selected":false,"storyboard_view":true,"undo":true})"},
        {"userSelectTrack", R"({"view":".YSMusicView"})",
         R"({"has_moments":true,"moment_is_selected":false,"storyboard_view":false,"undo":true})"},
        {"userUpdateStoryboard", R"({"moments":[],"action":"userRemoveMoment"})",
         R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":false,"undo":true})"},
        {"userSelectTrack", R"({"view":".YSEditView"})",
         R"({"has_moments":false,"moment_is_selected":false,"storyboard_view":true,"undo":true})"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.topic) + " " + s.data);
        publish(QString::fromLatin1(s.topic), QString::fromLatin1(s.data));
        EXPECT_EQ(Compact(app()->storyMenu()), s.menu);
    }
    // Hidden behind another page, it leaves the host's menu alone; shown
    // again, it gives the menu its flags.
    host->window().showPage(0);
    publish("userSelectMoment", "5");
    EXPECT_FALSE(menuFlag("moment_is_selected"));
    auto* item = host->window().findChild<QAction*>(QStringLiteral("KavroStoryPluginMenuItem"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(menuFlag("moment_is_selected"));

    // Before the story model has published its getters there is no
    // session to hand over; afterwards its analytics session goes along.
    publish("userViewMedia", R"({"target":"KavroHalvanePlugin","referer":"KavroUIStorySourceBin"})");
    eval(
        "var analytics = new KavroApp.KavroStoryAnalytics(); KavroApp.publish('modelPublishMedia', {dirty: [],"
        " getStoryAnalytics: function () { return analytics; }}, true)");
    const std::string session = eval("analytics.getSession('KavroStoryAnalytics')").toStdString();
    ASSERT_FALSE(session.empty());
    publish("userViewMedia", R"({"referer":"KavroUIStoryNoVideosModal","keep_it":true})");
    publish("userSelectSettings", R"({"caller":"KavroUISettingsButton"})");
    const auto switches = topic("userSwitchApp");
    ASSERT_EQ(switches.size(), 3u);
    EXPECT_EQ(Compact(switches[0]), R"({"confirmed":true,"data":{"keep_story":"true","referer":"KavroStoryPlugin",)"
                                    R"("uuid":null},"target":"KavroHalvanePlugin"})");
    EXPECT_EQ(Compact(switches[1]), R"({"confirmed":true,"data":{"keep_story":"true","referer":"KavroStoryPlugin",)"
                                    R"("uuid":")" +
                                        session + R"("},"target":"KavroHalvanePlugin"})");
    EXPECT_EQ(Compact(switches[2]), R"({"confirmed":true,"data":{"keep_story":"true","referer":"KavroStoryPlugin",)"
                                    R"("uuid":")" +
                                        session + R"("},"target":"KavroSettingsPlugin"})");
}

// The same keys in every language's table; the two framing texts of the
// moment editor are in English only.
TEST(StoryTables, TenLanguagesWithTheSameKeys) {
    const std::string folder = std::string(ZEVIDAZARAZ_UI_DIR) + "/kavro/js/";
    const kavro::testing::ProcessResult r = kavro::testing::run(
        {"python3", "-c",
         "import json, sys\n"
         "def keys(t, p=''):\n"
         "    out = set()\n"
         "    for k, v in t.items():\n"
         "        out |= keys(v, p + k + '.') if isinstance(v, dict) else {p + k}\n"
         "    return out\n"
         "en = keys(json.load(open(sys.argv[1] + 'KavroStoryPlugin.i18n.en_XX.json', encoding='utf-8')))\n"
         "english_only = {'MOMENT_EDIT.FRAMING_REMOVE_FISHEYE', 'MOMENT_EDIT.FRAMING_ROTATE'}\n"
         "print(len(en))\n"
         "for lang in 'de es fr it ja ko pt ru zh'.split():\n"
         "    t = keys(json.load(open(sys.argv[1] + 'KavroStoryPlugin.i18n.' + lang + '_XX.json', encoding='utf-8')))\n"
         "    print(lang, sorted(t ^ (en - english_only)))\n",
         folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "159\nde []\nes []\nfr []\nit []\nja []\nko []\npt []\nru []\nzh []\n");
}

}  // namespace
