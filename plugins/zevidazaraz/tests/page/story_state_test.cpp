// The story kept across sessions and the undo stack, on the real page in the
// plug-in: the story document is read back from the suite's settings file
// by Python's json and survives reloads and restarts (a stored text that
// does not parse, or members of the wrong kind, give the defaults); Undo is
// clicked in the host's menu as the user does, and its flag read from what
// the host's menu was given.
#include "StoryPageFixture.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/services/testing/Wire.h"

namespace {

using namespace storypage;
using kavro::services::testing::ReadAs;
using kavro::services::testing::Wire;
using namespace PVMessageBus::MediaService;

// A moment record as the source bin publishes it.
QString Moment(int id, const char* kumi, int frame) {
    return QStringLiteral(R"({"id":%1,"position":0.5,"frame":%2,"total_frames":300,"kumi":"%3","duration":10})")
        .arg(id)
        .arg(frame)
        .arg(QLatin1String(kumi));
}

// The storyboard's part in adding a moment: it keeps the record in the
// story's order.
const char kStoryboardStandIn[] =
    "KavroApp.subscribe(KavroApp.KavroStoryConstants.ADD_MOMENT, function (m) {"
    " KavroApp.KavroStoryState.pushMomentOrder(m); });";

// Three moments are saved; the file holds the document's members. After a
// reload, restoring publishes the three moments again in storyboard order,
// marked as undo steps, and Undo stays disabled. A restart keeps them too.
TEST_F(StoryPage, StorySurvivesReloadAndRestart) {
    startPage();
    // The sources are in the media library: the story model drops saved
    // sources the library does not hold when the page opens. The music
    // model makes the catalog's default song (7) the story's.
    kt::TempDir clips;
    ASSERT_TRUE(obs->subscribe("kavro/media/command/mediainfo"));
    auto addClip = [&](const std::string& name) {
        const std::string path = clips.file(name);
        if (!kt::ffmpeg(
                {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=1", "-pix_fmt", "yuv420p", "-c:v", "libx264", path}))
            return std::string();
        PVMsgAddMediaReq add;
        add.SetPath(path);
        obs->publish(add.Topic(), Wire(add));
        std::string kumi;
        pagetest::waitFor(
            [&] {
                for (const auto& r : obs->matching("kavro/media/command/mediainfo")) {
                    PVMsgMediaAdded reply;
                    if (ReadAs(r.payload, &reply) && reply.Media.URL() == path)
                        kumi = reply.Media.Kumi();
                }
                return !kumi.empty();
            },
            20000);
        return kumi;
    };
    const std::string a = addClip("a.mp4"), b = addClip("b.mp4");
    ASSERT_FALSE(a.empty() || b.empty());
    const QString A = QString::fromStdString(a), B = QString::fromStdString(b);
    eval(QString::fromLatin1(kStoryboardStandIn));
    eval("KavroApp.KavroStoryState.restore()");
    eval(QStringLiteral(
             "KavroApp.KavroStoryState.addSourceKumi('%1'); KavroApp.KavroStoryState.addSourceKumi('%2');"
             " KavroApp.KavroStoryState.setSelectedDuration(45); KavroApp.KavroStoryState.setSelectedOutroId(-1)")
             .arg(B, A));
    publish("userAddMoment", Moment(11, a.c_str(), 30));
    publish("userAddMoment", Moment(12, b.c_str(), 60));
    publish("userAddMoment", Moment(13, a.c_str(), 90));
    const std::string ab = "[\"" + a + "\",\"" + b + "\"]";
    const std::string sortedAb = a < b ? ab : "[\"" + b + "\",\"" + a + "\"]";
    EXPECT_EQ(storedStory("[d['source_kumis'], sorted(d['item_moment_map']), [m['id'] for m in d['moment_order']],"
                          " d['selected_duration'], d['selected_song_id'], d['selected_outro_id'],"
                          " d['selected_outro_duration'], d['selected_outro_filepath'], len(d['item_moment_map']['" +
                          a + "'])]"),
              "[" + ab + "," + sortedAb + R"(,[11,12,13],45,7,-1,0,null,2])");

    ASSERT_TRUE(reload()) << consoleText();
    eval(QString::fromLatin1(kStoryboardStandIn));
    eval("KavroApp.KavroStoryState.restore(); KavroApp.KavroStoryState.restore()");
    pagetest::waitFor([&] { return topic("userAddMoment").size() >= 3; }, 10000);
    const auto added = topic("userAddMoment");
    ASSERT_EQ(added.size(), 3u);
    std::string ids;
    for (const QJsonValue& m : added) {
        ids += std::to_string(m["id"].toInt()) + (m["is_undo"].toBool() ? "u " : " ");
    }
    EXPECT_EQ(ids, "11u 12u 13u ");
    EXPECT_EQ(json("KavroApp.KavroStoryState.getMomentsOrder().map(function (m) { return m.id; })"), "[11,12,13]");
    EXPECT_EQ(json("KavroApp.storyController._views.story.undo.getStackSize()"), "0");
    EXPECT_TRUE(topic("userUndoAction").empty());
    EXPECT_FALSE(menuFlag("undo"));

    // A restart: the same home, a new host.
    const std::string saved = storedSettings();
    host.reset();
    services.clear();
    startPage(QString(), [&saved](const std::string& h) { ASSERT_TRUE(WriteSettings(h, saved)); });
    EXPECT_EQ(json("[KavroApp.KavroStoryState.getSourceKumis(), KavroApp.KavroStoryState.getSelectedDuration(),"
                   " KavroApp.KavroStoryState.getMomentsOrder().map(function (m) { return m.id; })]"),
              "[" + ab + R"(,45,[11,12,13]])");
}

// Removing a moment takes the last record of its source with that frame and
// every storyboard entry with its id; removing a source, and the two kinds
// of reset, as the document's table says.
TEST_F(StoryPage, RemovalsAndResets) {
    startPage();
    eval(QString::fromLatin1(kStoryboardStandIn));
    eval(
        "var S = KavroApp.KavroStoryState; S.restore(); S.addSourceKumi('a'); S.addSourceKumi('b');"
        " S.setDefaultSong(7, 'guid-7'); S.setSelectedSongId(9); S.setSelectedSongGuid('guid-9');"
        " S.setSelectedDuration(60); S.setSelectedOutroId(3); S.setSelectedOutroDuration(4.5);"
        " S.setSelectedOutroFilepath('/o/3.mp4'); S.setSelectedOutroBanner('/o/3.png')");
    publish("userAddMoment", Moment(1, "a", 30));
    publish("userAddMoment", Moment(2, "a", 30));
    publish("userAddMoment", Moment(3, "b", 60));
    // Not held by its source: nothing changes.
    publish("userRemoveMoment", Moment(9, "a", 31));
    publish("userRemoveMoment", Moment(9, "c", 30));
    EXPECT_EQ(storedStory("[[m['id'] for m in d['item_moment_map']['a']], [m['id'] for m in d['moment_order']]]"),
              "[[1,2],[1,2,3]]");
    // The last of the same frame leaves its source; the order loses the id.
    publish("userRemoveMoment", Moment(1, "a", 30));
    EXPECT_EQ(storedStory("[[m['id'] for m in d['item_moment_map']['a']], [m['id'] for m in d['moment_order']]]"),
              "[[1],[2,3]]");
    EXPECT_EQ(json("KavroApp.KavroStoryState.getMomentMapItem({kumi: 'a', id: 1}).frame"), "30");
    // A source goes only when confirmed.
    publish("userRemoveItem", R"({"kumi":"b"})");
    EXPECT_EQ(storedStory("d['source_kumis']"), R"(["b","a"])");
    publish("userRemoveItem", R"({"kumi":"b","confirmed":true})");
    EXPECT_EQ(storedStory("[d['source_kumis'], sorted(d['item_moment_map']), [m['id'] for m in d['moment_order']]]"),
              R"([["a"],["a"],[2]])");

    const std::string settings =
        "[d['source_kumis'], d['selected_duration'], d['selected_song_id'],"
        " d.get('selected_song_guid'), d['selected_outro_id'], d['selected_outro_duration'],"
        " d['selected_outro_filepath'], d.get('selected_outro_banner'),"
        " d['item_moment_map'], d['moment_order']]";
    publish("userResetZevidazaraz", R"({"confirmed":true,"storyboard_only":true})");
    EXPECT_EQ(storedStory(settings), R"([["a"],60,9,"guid-9",3,4.5,"/o/3.mp4","/o/3.png",{},[]])");
    publish("userAddMoment", Moment(5, "a", 10));
    publish("userResetZevidazaraz", R"({"confirmed":false})");
    EXPECT_EQ(storedStory("len(d['moment_order'])"), "1");
    publish("userResetZevidazaraz", R"({"confirmed":true})");
    EXPECT_EQ(storedStory(settings), R"([[],30,7,"guid-7",0,0,"/o/3.mp4","/o/3.png",{},[]])");
}

// The page's story document with its members in name order.
const char kSortedDocument[] =
    "(function (d) { var o = {}; Object.keys(d).sort().forEach(function (k) { o[k] = d[k]; }); return o; })"
    "(KavroApp.KavroStoryState._doc)";

// A stored text that does not parse no longer stops the page: it starts with
// the defaults and says so in its log; members of the wrong kind take their
// defaults one by one, and false ones too, while an outro id of -1 stays.
TEST_F(StoryPage, DamagedStoredStoryGivesTheDefaults) {
    startPage(QString(), [](const std::string& home) {
        ASSERT_TRUE(WriteSettings(home, std::string("{\"") + kStoredStateKey + "\": \"{\\\"source_kumis\\\": [\"}"));
    });
    const std::string defaults = R"({"item_moment_map":{},"moment_order":[],"selected_duration":30,)"
                                 R"("selected_outro_duration":0,"selected_outro_filepath":null,"selected_outro_id":0,)"
                                 R"("selected_song_id":false,"source_kumis":[]})";
    EXPECT_EQ(json(kSortedDocument), defaults);
    EXPECT_NE(consoleText().find("the stored story does not parse"), std::string::npos) << consoleText();

    struct Case {
        const char* stored;
        const char* loaded;
    } cases[] = {
        {"[1, 2]", defaults.c_str()},
        {"17", defaults.c_str()},
        {R"({"source_kumis":"abc","item_moment_map":[1],"moment_order":{},"selected_duration":"45",)"
         R"("selected_song_id":{},"selected_song_guid":5,"selected_outro_id":"-1","selected_outro_duration":null,)"
         R"("selected_outro_filepath":3,"selected_outro_banner":[]})",
         defaults.c_str()},
        {R"({"source_kumis":["x"],"item_moment_map":{"x":[{"id":1},7,null],"y":"bad"},"selected_duration":0,)"
         R"("moment_order":[5,{"id":1,"kumi":"x"},[]],)"
         R"("selected_song_id":"12","selected_song_guid":"g","selected_outro_id":-1,"selected_outro_duration":false,)"
         R"("selected_outro_filepath":"/o.mp4","extra":1})",
         R"({"extra":1,"item_moment_map":{"x":[{"id":1}]},"moment_order":[{"id":1,"kumi":"x"}],"selected_duration":30,)"
         R"("selected_outro_duration":0,"selected_outro_filepath":"/o.mp4","selected_outro_id":-1,)"
         R"("selected_song_guid":"g","selected_song_id":"12","source_kumis":["x"]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        eval(QStringLiteral("TKASettings.localStorage_setItem('zevidazaraz_state', %1);"
                            " KavroApp.KavroStoryState.loadState()")
                 .arg(Literal(c.stored)));
        EXPECT_EQ(json(kSortedDocument), c.loaded);
    }
}

// Adding one moment enables Undo (the no-op with size 1, and the host's
// Edit menu item); the Undo click gives the entry back with size 0. Four removals of a cleared storyboard
// come back with one Undo; reorders and songs added to the story are
// recorded, other storyboard updates and songs only clicked are not, nor
// anything an undo did. Undo does nothing while the preview plays or the
// music view is shown; a full reset empties the history.
TEST_F(StoryPage, UndoThroughTheHostMenu) {
    startPage();
    EXPECT_FALSE(menuFlag("undo"));
    publish("userAddMoment", Moment(1, "a", 30));
    ASSERT_EQ(topic("userUndoAction").size(), 1u);
    EXPECT_EQ(Compact(topic("userUndoAction")[0]), R"({"payload":{},"stack_size":1,"topic":"no-op"})");
    EXPECT_TRUE(menuFlag("undo"));
    EXPECT_TRUE(clickMenu("UNDO"));
    ASSERT_EQ(topic("userUndoAction").size(), 2u);
    EXPECT_EQ(Compact(topic("userUndoAction")[1]["topic"]), R"("userAddMoment")");
    EXPECT_EQ(topic("userUndoAction")[1]["payload"]["id"].toInt(), 1);
    EXPECT_EQ(topic("userUndoAction")[1]["stack_size"].toInt(), 0);
    EXPECT_FALSE(menuFlag("undo"));
    // The host's item is disabled now; the page ignores an Undo with
    // nothing to undo, and other items.
    EXPECT_FALSE(clickMenu("UNDO"));
    publish("userClickMenu", R"({"action":{"objectName":"UNDO"}})");
    publish("userClickMenu", R"({"action":{"objectName":"SELECT"}})");
    EXPECT_EQ(topic("userUndoAction").size(), 2u);

    // Not recorded.
    publish("userUpdateStoryboard", R"({"moments":[],"action":"userAddMoment"})");
    publish("userSelectTrack", R"({"catalog_id":7,"is_active":true})");
    publish("userAddMoment", Moment(8, "a", 5).replace("}", ",\"is_undo\":true}"));
    EXPECT_EQ(json("KavroApp.storyController._views.story.undo.getStackSize()"), "0");
    // Recorded: a moment, a reorder, a duration, a song, then a cleared board.
    publish("userAddMoment", Moment(2, "a", 40));
    publish("userUpdateStoryboard", R"({"moments":[{"id":2}],"previous_moment_molecules_order":[2]})");
    publish("userChangeDuration", R"({"duration":45,"previous_duration":30})");
    publish("userSelectTrack", R"({"view":".YSEditView","catalog_id":9,"add_to_video":true,"previous_catalog_id":7})");
    for (int id : {2, 3, 4, 5}) {
        publish("userRemoveMoment", Moment(id, "a", 10 * id).replace("}", ",\"is_remove_all\":true}"));
    }
    EXPECT_EQ(json("KavroApp.storyController._views.story.undo.getStackSize()"), "8");

    const size_t before = topic("userUndoAction").size();
    publish("userPreviewStoryboard");
    EXPECT_TRUE(clickMenu("UNDO"));
    publish("userPauseStoryboard");
    publish("userSelectTrack", R"({"view":".YSMusicView"})");
    EXPECT_TRUE(clickMenu("UNDO"));
    EXPECT_EQ(topic("userUndoAction").size(), before);
    publish("userSelectTrack", R"({"view":".YSEditView"})");
    EXPECT_TRUE(clickMenu("UNDO"));
    const auto undone = topic("userUndoAction");
    ASSERT_EQ(undone.size(), before + 4);
    std::string steps;
    for (size_t i = before; i < undone.size(); ++i) {
        steps += std::to_string(undone[i]["payload"]["id"].toInt()) + ":" +
                 (undone[i].toObject().contains("stack_size") ? std::to_string(undone[i]["stack_size"].toInt())
                                                              : std::string("-")) +
                 " ";
    }
    EXPECT_EQ(steps, "5:7 4:- 3:- 2:- ");
    EXPECT_TRUE(clickMenu("UNDO"));
    EXPECT_EQ(Compact(topic("userUndoAction").back()["topic"]), R"("userSelectTrack")");
    EXPECT_TRUE(menuFlag("undo"));

    // A storyboard-only reset keeps the history, a full one empties it.
    publish("userResetZevidazaraz", R"({"confirmed":true,"storyboard_only":true})");
    EXPECT_EQ(json("KavroApp.storyController._views.story.undo.getStackSize()"), "3");
    publish("userResetZevidazaraz", R"({"confirmed":true})");
    EXPECT_EQ(Compact(topic("userUndoAction").back()), R"({"payload":{},"stack_size":0,"topic":"no-op"})");
    EXPECT_FALSE(menuFlag("undo"));
    EXPECT_FALSE(clickMenu("UNDO"));
    EXPECT_EQ(Compact(topic("userUndoAction").back()["topic"]), R"("no-op")");

    // A click that comes as text is read; one that does not parse is
    // logged and dropped, and the page goes on.
    publish("userAddMoment", Moment(6, "a", 60));
    publish("userClickMenu", "'{not json'");
    EXPECT_EQ(json("KavroApp.storyController._views.story.undo.getStackSize()"), "1");
    EXPECT_NE(consoleText().find("a menu click that does not parse is dropped"), std::string::npos);
    EXPECT_EQ(consoleText().find("subscriber of userClickMenu failed"), std::string::npos) << consoleText();
    publish("userClickMenu", R"('{"action":{"objectName":"UNDO"}}')");
    EXPECT_EQ(json("KavroApp.storyController._views.story.undo.getStackSize()"), "0");

    // A pause with no preview running (the moment editor pauses the story
    // before each slip) leaves Undo working.
    publish("userAddMoment", Moment(7, "a", 70));
    publish("userPauseStoryboard");
    EXPECT_TRUE(clickMenu("UNDO"));
    EXPECT_EQ(json("KavroApp.storyController._views.story.undo.getStackSize()"), "0");
}

}  // namespace
