// The player facade over the real engine: page documents written by hand
// through its checks and the engine's reader, the keyed cache, one-clip
// playlists, and the swap between the playback and frame-extraction
// playlists on pause and play. Sizes and rates are compared with ffprobe's,
// shown frames with ffmpeg's decode.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>

#include "FacadeTestSupport.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/PlayListDocument.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

namespace {

using namespace facadetest;
using namespace playerobjecttest;
using namespace SXMediaPlayerError;

// Each test gets its own page and its own player, so no cache, loaded playlist or page text
// carries over from one test to the next. The helpers use EXPECT, not ASSERT, because they return
// a value; after a failed call the test goes on with whatever the zeroed variables hold.
class PlayerPlayLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the bodies can use the clips
        // without asking again.
        if (!HaveClips())
            GTEST_SKIP() << "ffmpeg could not make the clips";
        // A fatal failure here stops the body as well, which lets EngineHasPlayList() and the
        // tests use enginePlayer() with no null check of their own.
        ASSERT_NE(player.enginePlayer(), nullptr);
    }
    // The frame count of a playlist.
    static unsigned Frames(SXMediaPlayerPlayList* list) {
        unsigned frames = 0;
        EXPECT_EQ(list->GetTotalNumPlayableFrames(&frames), ERROR_OKAY);
        return frames;
    }
    static std::pair<unsigned, unsigned> Size(SXMediaPlayerPlayList* list) {
        unsigned w = 0, h = 0;
        EXPECT_EQ(list->GetFrameDimensions(&w, &h), ERROR_OKAY);
        return {w, h};
    }
    // Whether the engine holds any playlist.
    bool EngineHasPlayList() {
        // Only the status counts. The dimensions are required as outputs and then dropped, and any
        // status but ERROR_OKAY is taken as no playlist.
        unsigned w = 0, h = 0;
        return player.enginePlayer()->GetPlayListFrameDimensions(&w, &h) == ERROR_OKAY;
    }
    // The whole clip, as long as ffprobe says.
    static std::string ClipDocument(const std::string& clip, const std::string& top = "") {
        // The entry's duration is the probed length, so the playlist should have as many frames as
        // the clip. The second argument goes into the document's top level and is where the tests
        // put a preset.
        return Document({VideoEntry(clip, ClipSeconds(clip))}, top);
    }

    // The page must be declared before the player: members are built in this order, and the
    // player's initializer already asks for the page's frame. They are destroyed in reverse, so
    // the page outlives the player.
    Page page;
    KavroEditQtPlayer player{page.frame()};
};

// ---------------------------------------------------------------------------
// Document checks

TEST(PlayListDocumentChecks, RefusedDocumentsGiveTheirCodeAndLine) {
    // Opens no brace and ends in a comma, so a case can put "{" before it and go straight on with
    // "playlist". It holds a good version and method, which leaves the fault in the case's own
    // part as the one found.
    const std::string top = R"("version":1,"playlist_interpretation_method":"template_edl_user",)";
    // A missing key gives ERROR_OP_FAILED, while a version that is present but wrong gives
    // ERROR_INVALID_OBJECT. A negative preset width is reported with the same line as a missing
    // one. The last three cases expect an empty line: bad tracks and entries are refused by code
    // alone, even when printing is asked for.
    const struct {
        const char* what;
        std::string text;
        SXMediaPlayerError::Type code;
        std::string line;
    } cases[] = {
        {"not JSON", "{\"version\":", ERROR_OP_FAILED, "Error parsing json dump:\n\n{\"version\":\n"},
        {"empty", "", ERROR_OP_FAILED, "Error parsing json dump:\n\n\n"},
        {"no version", R"({"playlist_interpretation_method":"x","playlist":{}})", ERROR_OP_FAILED,
         "Error finding top level JSON object - key:version\n"},
        {"no method", R"({"version":1,"playlist":{}})", ERROR_OP_FAILED,
         "Error finding top level JSON object - key:playlist_interpretation_method\n"},
        {"no playlist", R"({"version":1,"playlist_interpretation_method":"x"})", ERROR_OP_FAILED,
         "Error finding top level JSON object - key:playlist\n"},
        {"version 2", R"({"version":2,"playlist_interpretation_method":"x","playlist":{}})", ERROR_INVALID_OBJECT,
         "Error - invalid version in top level object - version:2\n"},
        {"preset without version", "{" + top + R"("playlist":{},"playback_preset":{"width":1}})", ERROR_OP_FAILED,
         "Error finding top level JSON object - key:version\n"},
        {"preset version 3", "{" + top + R"("playlist":{},"playback_preset":{"version":3}})", ERROR_INVALID_OBJECT,
         "Error - invalid version in top level object - version:3\n"},
        {"preset without audio rate",
         "{" + top +
             R"("playlist":{},"playback_preset":{"version":1,"width":640,"height":480,"frame_rate":1001,)"
             R"("frame_scale":30000}})",
         ERROR_OP_FAILED, "Error finding key:audio_sample_rate in playback_preset\n"},
        {"preset width negative",
         "{" + top +
             R"("playlist":{},"playback_preset":{"version":1,"width":-640,"height":480,"frame_rate":1001,)"
             R"("frame_scale":30000,"audio_sample_rate":48000}})",
         ERROR_OP_FAILED, "Error finding key:width in playback_preset\n"},
        {"null track", "{" + top + R"("playlist":{"video_tracks":{"0":null}}})", ERROR_INVALID_ARG, ""},
        {"track without entries", "{" + top + R"("playlist":{"video_tracks":{"0":{"version":1}}}})",
         ERROR_INVALID_OBJECT, ""},
        {"null entry", "{" + top + R"("playlist":{"video_tracks":{"0":{"entries":[null]}}}})", ERROR_INVALID_ARG, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each read, so that no case can pass on values left behind by the one
        // before.
        PlayListDocument document;
        ::testing::internal::CaptureStdout();
        // This has to be EXPECT: an ASSERT would return with the capture still open, and
        // googletest allows only one stdout capture at a time.
        EXPECT_EQ(document.Read(c.text, true), c.code);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        // The same text read with printing off must give the same code and print nothing, so the
        // flag changes the output and not the verdict.
        PlayListDocument quiet;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(quiet.Read(c.text, false), c.code);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    PlayListDocument preset;
    // A document with no entries at all is still accepted by these checks; an empty playlist is
    // not one of the refused cases.
    ASSERT_EQ(preset.Read(Document({}, Preset(640, 480, 1001, 24000)), false), ERROR_OKAY);
    EXPECT_TRUE(preset.presetGiven());
    EXPECT_EQ(preset.method(), "template_edl_user");
    // The frame rate is scale divided by rate, here 24000 / 1001 or about 23.976 frames per
    // second, so swapping the two fields would give a wholly different speed. The audio rate of
    // 48000 is not among the arguments passed to Preset().
    EXPECT_EQ(std::vector<unsigned>({preset.width, preset.height, preset.rate, preset.scale, preset.audioSampleRate}),
              std::vector<unsigned>({640, 480, 1001, 24000, 48000}));
}

TEST_F(PlayerPlayLists, RefusedDocumentLeavesNothingLoaded) {
    // Before any playlist, a pause swaps nothing.
    EXPECT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_NONE);
    // Asking for a rate with nothing loaded answers 0, so a caller that divides by it has to check
    // first.
    EXPECT_EQ(player.GetPlayListFrameRate(), 0);
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(HdClip()))), ERROR_OKAY);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_PLAYBACK);
    // The pages unload with SetPlayList(null): an empty text.
    EXPECT_EQ(player.SetPlayList(QString()), ERROR_OP_FAILED);
    // The good playlist loaded just above is gone too: a refused text does not fall back to the
    // earlier one. The engine is asked separately because the facade's state alone would not show
    // a playlist still attached there.
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_NONE);
    EXPECT_FALSE(EngineHasPlayList());
    // A document the engine's reader refuses (a clip that does not exist).
    const QString missing = QString::fromStdString(Document({VideoEntry("/nonexistent/clip.mp4", 1.0)}));
    EXPECT_EQ(player.SetPlayList(QStringLiteral("K"), missing, false, 16, 9), ERROR_INVALID_OBJECT);
    // A refused document leaves no entry under its key. Since a key that has an entry is not read
    // again, an entry left here would hide a corrected document sent later under "K".
    EXPECT_EQ(player.cacheEntry(QStringLiteral("K")), nullptr);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_NONE);
    EXPECT_EQ(player.playbackPlayList(), nullptr);
    // Play and pause with nothing loaded swap nothing.
    EXPECT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
    EXPECT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_NONE);
    EXPECT_EQ(player.GetTotalNumberOfPlayablePlayListFrames(), 0);
    // The source text is the last one handed in, even though it was refused, so it cannot be used
    // to tell what is loaded.
    EXPECT_EQ(player.getPlayListSrc(), missing);
}

// ---------------------------------------------------------------------------
// Properties against ffprobe

TEST_F(PlayerPlayLists, PropertiesFollowTheClipsAsFfprobeSeesThem) {
    // The clip is held by address because the clip functions return references; the cases then
    // share those strings and copy none.
    struct Case {
        const std::string* clip;
        bool swap;
    };
    for (const Case& c : {Case{&HdClip(), false}, Case{&FourThreeClip(), false}, Case{&BigClip(), false},
                          Case{&FourThreeClip(), true}}) {
        const std::string& clip = *c.clip;
        SCOPED_TRACE(clip + (c.swap ? " swapped" : ""));
        const unsigned width = Probed(clip, "v:0", "width"), height = Probed(clip, "v:0", "height");
        // Frames per second is scale / rate throughout, for example 30000 / 1001 for 29.97.
        const auto [rate, scale] = ProbedRateAndScale(clip);
        ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(clip)), c.swap, 16, 9), ERROR_OKAY);
        // The largest picture is the clip itself.
        EXPECT_EQ(player.HighestResVisualPropertyFrameWidth(), width);
        EXPECT_EQ(player.HighestResVisualPropertyFrameHeight(), height);
        EXPECT_EQ(player.HighestResVisualPropertyFrameRate(), rate);
        EXPECT_EQ(player.HighestResVisualPropertyFrameScale(), scale);
        // This is the clip's own audio rate, unlike the frame-extraction rate checked further
        // down, which is 48000 for each of these clips.
        EXPECT_EQ(player.GetHighestResVisualPropertyAudioSampleRate(), Probed(clip, "a:0", "sample_rate"));
        // The suggestion: sizes the engine can make, rates above 59.9 folded.
        const auto [w, h] = Size(player.playbackPlayList());
        EXPECT_EQ(w % 16, 0u);
        EXPECT_EQ(h % 4, 0u);
        // The longer side is the bound, so the check holds whether or not the case swaps. The
        // extra 16 leaves room for rounding up to a multiple of 16: a longer side of 640 allows up
        // to 656.
        EXPECT_LE(w, std::max(width, height) + 16);
        unsigned playRate = 0, playScale = 0;
        ASSERT_EQ(player.playbackPlayList()->GetPlayRateAndScale(&playRate, &playScale), ERROR_OKAY);
        // 60000 / 1001 is about 59.94 and so must be brought down, while 30000 / 1001, about
        // 29.97, lies under the limit and must come through unchanged.
        EXPECT_LT(double(playScale) / playRate, 59.9);
        if (double(scale) / rate < 59.9) {
            // Comparing doubles exactly is sound here: equal ratios divide to the same double,
            // even if one pair has been reduced to lower terms.
            EXPECT_EQ(double(playScale) / playRate, double(scale) / rate);
        }
        // The frame-extraction copy has the playback playlist's properties.
        EXPECT_EQ(Size(player.frameExtractionPlayList()), Size(player.playbackPlayList()));
        EXPECT_EQ(player.FrameExtractionPropertyWidth(), w);
        EXPECT_EQ(player.FrameExtractionPropertyHeight(), h);
        EXPECT_EQ(player.GetFrameExtractionPropertyFrameRate(), playRate);
        EXPECT_EQ(player.GetFrameExtractionPropertyFrameScale(), playScale);
        EXPECT_EQ(player.FrameExtractionPropertyAudioSampleRate(), 48000u);
        // Export stays within the default limits (at most 1920 x 1080, 29.97).
        EXPECT_LE(player.ExportPropertyFrameWidth(), 1920u);
        EXPECT_LE(player.ExportPropertyFrameHeight(), 1080u);
        // Without this lower bound, a width of 0 would pass the limits above.
        EXPECT_GT(player.ExportPropertyFrameWidth(), 0u);
        EXPECT_LE(double(player.ExportPropertyFrameScale()) / player.ExportPropertyFrameRate(), 30.0);
        EXPECT_EQ(player.GetPlayListFrameRate(), int(playRate));
        EXPECT_EQ(player.GetPlayListFrameScale(), int(playScale));
    }
    // The 4:3 clip, swapped or not, is suggested at another aspect than the
    // 16:9 clip, and the preset is used as given.
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(FourThreeClip(), Preset(320, 240)))), ERROR_OKAY);
    EXPECT_EQ(Size(player.playbackPlayList()), std::make_pair(320u, 240u));
}

// Without a page frame the suggested size is an eighth.
TEST_F(PlayerPlayLists, WithoutAPageFrameTheSuggestionIsAnEighth) {
    KavroEditQtPlayer framed(page.frame(), "Framed");
    // A null frame is a valid argument: the player still loads the document and only the suggested
    // size differs.
    KavroEditQtPlayer frameless(nullptr);
    const QString text = QString::fromStdString(ClipDocument(HdClip()));
    ASSERT_EQ(framed.SetPlayList(text), ERROR_OKAY);
    ASSERT_EQ(frameless.SetPlayList(text), ERROR_OKAY);
    const auto big = Size(framed.playbackPlayList());
    // The shift divides by 8 and drops the remainder, so 1280 x 720 would become 160 x 90. That
    // height is no longer a multiple of 4, so the alignment checked for framed players does not
    // carry over to this case.
    EXPECT_EQ(Size(frameless.playbackPlayList()), std::make_pair(big.first >> 3, big.second >> 3));
}

// ---------------------------------------------------------------------------
// The cache

TEST_F(PlayerPlayLists, KeyedPlayListsAreBuiltOnceAndFreedButDefault) {
    const QString hd = QString::fromStdString(ClipDocument(HdClip()));
    const QString small = QString::fromStdString(ClipDocument(SilentClip()));
    ASSERT_EQ(player.SetPlayList(QStringLiteral("story"), hd, false, 16, 9), ERROR_OKAY);
    // Plain pointers kept only to compare identity. The cache owns the playlists, so these must
    // not be used once FreePlayListCache() has released "story".
    SXMediaPlayerPlayList* first = player.playbackPlayList();
    SXMediaPlayerPlayList* firstCopy = player.frameExtractionPlayList();
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_PLAYBACK);
    // The second call under the key does not read its text.
    ASSERT_EQ(player.SetPlayList(QStringLiteral("story"), QStringLiteral("not read"), false, 16, 9), ERROR_OKAY);
    // The same two addresses show that nothing was rebuilt. The text passed was not even JSON, so
    // reading it would have failed the call.
    EXPECT_EQ(player.playbackPlayList(), first);
    EXPECT_EQ(player.frameExtractionPlayList(), firstCopy);
    // The source follows the latest call, not the text the cached pair was built from; for a
    // reused key the two can differ.
    EXPECT_EQ(player.getPlayListSrc(), QStringLiteral("not read"));
    EXPECT_EQ(player.GetTotalNumberOfPlayablePlayListFrames(), int(Frames(first)));

    // "DEFAULT" is built again each time.
    ASSERT_EQ(player.SetPlayList(hd), ERROR_OKAY);
    SXMediaPlayerPlayList* defaultList = player.playbackPlayList();
    ASSERT_EQ(player.SetPlayList(small), ERROR_OKAY);
    // The frame count is what shows the rebuild. Addresses would not, since a new playlist can be
    // given the memory of one just released.
    EXPECT_EQ(Frames(player.playbackPlayList()), Probed(SilentClip(), "v:0", "nb_frames"));
    // The call without a key stores its pair under "DEFAULT", and the facade's pointer names the
    // very playlist held there.
    EXPECT_EQ(player.cacheEntry(QStringLiteral("DEFAULT"))->playback.get(), player.playbackPlayList());
    (void)defaultList;

    // Freeing while a keyed pair is loaded stops and detaches first.
    ASSERT_EQ(player.SetPlayList(QStringLiteral("story"), QString(), false, 16, 9), ERROR_OKAY);
    // Pausing puts the frame-extraction copy into the engine, so the free that follows meets a
    // loaded playlist that is not the playback one.
    ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_FRAME_EXTRACTION);
    EXPECT_EQ(player.FreePlayListCache(), ERROR_OKAY);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_NONE);
    // The engine must have let go before the playlists are released, or it would be left pointing
    // at freed memory.
    EXPECT_FALSE(EngineHasPlayList());
    EXPECT_EQ(player.cacheEntry(QStringLiteral("story")), nullptr);
    auto kept = player.cacheEntry(QStringLiteral("DEFAULT"));
    ASSERT_NE(kept, nullptr);
    // "DEFAULT" survives with both halves although it was not the loaded pair, so a pause and play
    // on it remain possible.
    EXPECT_NE(kept->playback, nullptr);
    EXPECT_NE(kept->frameExtraction, nullptr);
    // Freeing while "DEFAULT" is loaded keeps it loaded.
    ASSERT_EQ(player.SetPlayList(small), ERROR_OKAY);
    EXPECT_EQ(player.FreePlayListCache(), ERROR_OKAY);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_PLAYBACK);
    EXPECT_TRUE(EngineHasPlayList());
    // The key is built afresh after the free.
    ASSERT_EQ(player.SetPlayList(QStringLiteral("story"), small, false, 16, 9), ERROR_OKAY);
    // "story" was first built from the HD clip. Getting the silent clip's count shows that the old
    // pair is gone and that the text was read this time.
    EXPECT_EQ(Frames(player.playbackPlayList()), Probed(SilentClip(), "v:0", "nb_frames"));
}

TEST_F(PlayerPlayLists, PlayListFileArgumentReplacesThePagesText) {
    T::TempDir dir;
    const std::string file = dir.file("player.json");
    ASSERT_TRUE(T::writeFile(file, ClipDocument(SilentClip())));
    // Only the path is set here. The file is read again at each SetPlayList(), which is why
    // emptying it later changes the result without another call to this setter.
    player.setJSONCommandArg(QString::fromStdString(file));
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(HdClip()))), ERROR_OKAY);
    EXPECT_EQ(Frames(player.playbackPlayList()), Probed(SilentClip(), "v:0", "nb_frames"));
    // The source reported is the file's text, not the page's, so it matches what was built.
    EXPECT_EQ(player.getPlayListSrc().toStdString(), ClipDocument(SilentClip()));
    // An empty file leaves the page's text.
    ASSERT_TRUE(T::writeFile(file, ""));
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(FourThreeClip()))), ERROR_OKAY);
    EXPECT_EQ(Frames(player.playbackPlayList()), Probed(FourThreeClip(), "v:0", "nb_frames"));
}

// ---------------------------------------------------------------------------
// One clip from a file

TEST_F(PlayerPlayLists, OneClipFromAFileReplacesBothPlayLists) {
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(HdClip()))), ERROR_OKAY);
    // Starting from a pause means that the HD clip's frame-extraction copy is the one in the
    // engine when the first file arrives.
    ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    // The silent clip comes back after another one, so returning to an earlier path is covered as
    // well as moving to a new one.
    for (const std::string* clip : {&SilentClip(), &FourThreeClip(), &SilentClip()}) {
        SCOPED_TRACE(*clip);
        ASSERT_EQ(player.SetVideoEntryFilePath(QString::fromStdString(*clip)), ERROR_OKAY);
        // Setting a file loads the playback playlist even though the player was paused, as it is
        // at the start of each pass.
        EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_PLAYBACK);
        auto entry = player.cacheEntry(QStringLiteral("DEFAULT"));
        ASSERT_NE(entry, nullptr);
        // The facade's pointers and the cache entry must name the same pair. If they differed,
        // replacing or freeing the entry could leave the facade on a released playlist.
        EXPECT_EQ(entry->playback.get(), player.playbackPlayList());
        EXPECT_EQ(entry->frameExtraction.get(), player.frameExtractionPlayList());
        const unsigned frames = Probed(*clip, "v:0", "nb_frames");
        EXPECT_EQ(Frames(player.playbackPlayList()), frames);
        // Paused, the engine shows this clip's copy, not the earlier one.
        ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
        EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_FRAME_EXTRACTION);
        EXPECT_EQ(player.GetTotalNumberOfPlayablePlayListFrames(), int(frames));
        // Freeing the cache keeps "DEFAULT", and the copy stays usable.
        EXPECT_EQ(player.FreePlayListCache(), ERROR_OKAY);
        EXPECT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
        EXPECT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
        EXPECT_EQ(player.GetTotalNumberOfPlayablePlayListFrames(), int(frames));
    }
    // The page's document after a single file: "DEFAULT" is rebuilt, each
    // playlist released once.
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(HdClip()))), ERROR_OKAY);
    EXPECT_EQ(Frames(player.playbackPlayList()), Probed(HdClip(), "v:0", "nb_frames"));
    ASSERT_EQ(player.SetVideoEntryFilePath(QString::fromStdString(SilentClip())), ERROR_OKAY);
    // Naming "DEFAULT" outright reaches the same entry that the single file has just filled, and
    // the call without a key then replaces it again.
    ASSERT_EQ(player.SetPlayList(QStringLiteral("DEFAULT"), QString::fromStdString(ClipDocument(FourThreeClip())),
                                 false, 16, 9),
              ERROR_OKAY);
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(SilentClip()))), ERROR_OKAY);
    EXPECT_EQ(Frames(player.frameExtractionPlayList()), Probed(SilentClip(), "v:0", "nb_frames"));
    // A file the engine cannot open.
    EXPECT_EQ(player.SetVideoEntryFilePath(QStringLiteral("/nonexistent.mp4")), ERROR_OP_FAILED);
    EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_NONE);
}

// ---------------------------------------------------------------------------
// Pause, play and seeks against ffmpeg's frames

TEST_F(PlayerPlayLists, PausedFramesAreFfmpegsFramesAtTheReportedIndex) {
    const std::string& clip = FourThreeClip();
    // The decode, the preset and the capturing output must all use 640 x 480, because the pictures
    // are compared with no difference allowed.
    const auto decoded = Decoded(clip, 640, 480);
    // One picture per frame is what makes decoded[frame] valid for each index used below, up to 29
    // of 30.
    ASSERT_EQ(decoded.size(), Probed(clip, "v:0", "nb_frames"));
    ASSERT_EQ(player.SetResolution(1), ERROR_OKAY);
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(clip, Preset(640, 480)))), ERROR_OKAY);
    SXMediaPlayer* engine = player.enginePlayer();
    CapturingOutput output(640, 480);
    ASSERT_EQ(engine->AddMediaPlayerVisualizer(&output), ERROR_OKAY);
    // The picture reaches the output some time after the call that asks for it, so this polls for
    // up to five seconds instead of comparing once.
    auto shownIs = [&](unsigned frame) {
        return T::eventually([&] { return LargestDifference(output.Shown(), decoded[frame]) == 0; }, 5000);
    };
    // Paused at the start: the frame-extraction playlist.
    ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
    ASSERT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_FRAME_EXTRACTION);
    // The order jumps back as well as forward, and 29 is the clip's last frame.
    for (unsigned seek : {17u, 3u, 29u, 12u}) {
        SCOPED_TRACE("seek " + std::to_string(seek));
        ASSERT_EQ(player.SetFrameIndexPlayheadLocation(seek), ERROR_OKAY);
        // A seek returns before it is finished; without this wait the index read next could still
        // be the old one.
        ASSERT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), ERROR_OKAY);
        EXPECT_EQ(player.GetFrameIndexPlayheadLocation(), seek);
        EXPECT_TRUE(shownIs(seek));
    }
    // A normalized seek: (frame + 0.25) / total.
    ASSERT_EQ(player.SetNormalizedPlayheadLocation((20 + 0.25) / 30), ERROR_OKAY);
    ASSERT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), ERROR_OKAY);
    // The value sent was 20.25 / 30 = 0.675, and 0.675 x 30 gives 20.25, which falls in frame 20.
    // The quarter frame keeps it off the boundary, where rounding could land on frame 19.
    EXPECT_EQ(player.GetFrameIndexPlayheadLocation(), 20u);
    EXPECT_TRUE(shownIs(20));
    // Play from there, pause, and the paused frame is the one reported.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const double before = player.GetNormalizedPlayheadLocation();
        ASSERT_EQ(player.SetPlaySpeed(1), ERROR_OKAY);
        EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_PLAYBACK);
        EXPECT_EQ(player.GetPlaySpeed(), 1);
        double played = 0;
        player.playbackPlayList()->GetNormalizedPlayHeadLocation(&played);
        // Play carries the paused position over to the playback playlist. It is "at least" and not
        // "equal" because playback may already have moved on by the time it is read.
        EXPECT_GE(played, before);
        // About four and a half frames at 29.97 per second, so a start at frame 20 stays short of
        // the end of the 30 frames.
        QThread::msleep(150);
        ASSERT_EQ(player.SetPlaySpeed(0), ERROR_OKAY);
        EXPECT_EQ(player.loadedPlayList(), KavroEditQtPlayer::LOADED_FRAME_EXTRACTION);
        // The two start values differ, so if both calls failed and wrote nothing, the comparison
        // would fail and not pass by accident.
        double atPause = -1, copied = -2;
        player.playbackPlayList()->GetNormalizedPlayHeadLocation(&atPause);
        player.frameExtractionPlayList()->GetNormalizedPlayHeadLocation(&copied);
        // The pause copies the position exactly from one playlist to the other; a small drift
        // could already show a neighbouring frame.
        EXPECT_EQ(atPause, copied);
        EXPECT_EQ(player.GetNormalizedPlayheadLocation(), copied);
        const unsigned index = player.GetFrameIndexPlayheadLocation();
        // Fatal on purpose, because the index goes straight into decoded[].
        ASSERT_LT(index, decoded.size());
        ASSERT_EQ(player.RefreshVideo(), ERROR_OKAY);
        EXPECT_TRUE(shownIs(index)) << "index " << index;
        // Back near the start, so that the second round has frames left to play; the wait keeps
        // this seek from running into the next play.
        ASSERT_EQ(player.SetFrameIndexPlayheadLocation(2), ERROR_OKAY);
        ASSERT_EQ(engine->WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), ERROR_OKAY);
    }
    EXPECT_EQ(player.GetTotalNumberOfPlayablePlayListFrames(), 30);
    // The output is a local of this test, so the engine has to drop it before it goes out of
    // scope.
    EXPECT_EQ(engine->RemoveMediaPlayerVisualizer(&output), ERROR_OKAY);
}

// ---------------------------------------------------------------------------
// Looks and telemetry

TEST_F(PlayerPlayLists, MetaDataGoesToBothPlayLists) {
    // Looks belong to entries of a loaded playlist, so even well-formed JSON is refused before
    // there is one.
    EXPECT_EQ(player.SetMetaData(0, 0, QStringLiteral("{}")), ERROR_INVALID_OBJECT);
    ASSERT_EQ(player.SetPlayList(QString::fromStdString(ClipDocument(SilentClip()))), ERROR_OKAY);
    const QString look =
        QStringLiteral(R"({"effects":{"FxOrder":["warmth"],"warmth":{"fx":"exposure","enable":1,"amount":0.25}}})");
    EXPECT_EQ(player.SetMetaData(0, 0, look), ERROR_OKAY);
    // The text comes back exactly as it was given, not written anew from the parsed form.
    EXPECT_EQ(player.getMetaData(), look);
    EXPECT_EQ(player.SetMetaData(0, 0, QStringLiteral("not json")), ERROR_INVALID_OBJECT);
    // The document has a single video entry, so 7 names none. Bad JSON, a missing entry and a
    // missing playlist all share this status.
    EXPECT_EQ(player.SetMetaData(0, 7, look), ERROR_INVALID_OBJECT);
}

TEST_F(PlayerPlayLists, KeptPassCarriesThePagesTelemetryValues) {
    // Starts with a comma because it is appended to the members of an entry already written. The
    // switch is the string "true" or "false", not a JSON boolean.
    const std::string on = R"(,"telemetry_entry":{"version":1,"template_name":"Zeph5_Template_Metric",)"
                           R"("files":[],"enabled":"true","language":"en","gauges":[]})";
    const std::string off = R"(,"telemetry_entry":{"version":1,"template_name":"Zeph5_Template_Metric",)"
                            R"("files":[],"enabled":"false","language":"en","gauges":[]})";
    // The entry belongs to the playlist, so its pointer is used only while the tracks map is
    // locked, and the answer is copied out before unlocking. An entry that is missing or not a
    // video counts as not enabled.
    auto enabled = [&](SXMediaPlayerPlayList* list, unsigned index) {
        EXPECT_EQ(list->LockVisualTracksMapLock(), ERROR_OKAY);
        auto* video = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(list->GetPlayListEntryVisual(0, index));
        const bool result = video && video->TelemetryRenderingIsEnabled();
        list->UnlockVisualTracksMapLock();
        return result;
    };
    // With a preset (the first pass kept), and without one. Until the
    // overlay engine is there, a clip whose gauges are on is refused by the
    // reader with its line: that line shows the page's "true" reached it.
    ASSERT_EQ(player.VerboseErrors(true), ERROR_OKAY);
    for (const std::string& top : {Preset(640, 480), std::string()}) {
        SCOPED_TRACE(top.empty() ? "suggested" : "preset");
        // The same clip twice with opposite switches: values mixed up between entries, or one
        // value applied to both, would show.
        const std::string text =
            Document({VideoEntry(FourThreeClip(), 0.5, on), VideoEntry(FourThreeClip(), 0.5, off)}, top);
        ::testing::internal::CaptureStdout();
        // The status is kept and checked later, so that the capture is closed whichever way the
        // call goes.
        const int status = player.SetPlayList(QString::fromStdString(text));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (status == ERROR_OKAY) {
            EXPECT_TRUE(enabled(player.playbackPlayList(), 0));
            EXPECT_FALSE(enabled(player.playbackPlayList(), 1));
            EXPECT_TRUE(enabled(player.frameExtractionPlayList(), 0));
        } else {
            EXPECT_EQ(status, ERROR_INVALID_OBJECT);
            EXPECT_NE(printed.find("telemetry entry"), std::string::npos) << printed;
            // The line must name entry 0, the one switched on; a refusal naming entry 1 would mean
            // that the wrong value had arrived.
            EXPECT_NE(printed.find("VideoTracks::Track::0 videoentryIndex:0"), std::string::npos) << printed;
        }
        // Gauges off throughout load, and stay off.
        ASSERT_EQ(player.SetPlayList(QString::fromStdString(
                      Document({VideoEntry(FourThreeClip(), 0.5, off), VideoEntry(FourThreeClip(), 0.5, off)}, top))),
                  ERROR_OKAY);
        EXPECT_FALSE(enabled(player.playbackPlayList(), 0));
    }
}

// ---------------------------------------------------------------------------
// Slots without a loaded playlist or an engine answer

TEST_F(PlayerPlayLists, WaveformTextComesFromTheEngine) {
    // A clip without sound gives an empty JSON object, not an empty string, so the page can parse
    // the answer either way.
    EXPECT_EQ(player.GetNormalizedAudioWaveformJSONString(QString::fromStdString(SilentClip()), 10),
              QStringLiteral("{ }"));
    const std::string wav = ClipFolder().file("tone.wav");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2", wav}));
    const QString text = player.GetNormalizedAudioWaveformJSONString(QString::fromStdString(wav), 10);
    // Text that does not parse gives an empty object here, so the version then reads 0 and the
    // failure prints the text received.
    const QJsonObject root = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(root.value("version").toInt(), 1) << text.toStdString();
    const QJsonObject waveform = root.value("waveform").toObject();
    EXPECT_EQ(waveform.value("size").toInt(), 10);
    // The count asked for is both stated in "size" and met by the array, so the page may rely on
    // either.
    EXPECT_EQ(waveform.value("values").toArray().size(), 10);
}

}  // namespace
