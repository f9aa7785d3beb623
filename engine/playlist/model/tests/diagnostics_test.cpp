// The developer dumps: their texts, what each kind of entry prints, the
// numbering around placeholders, and user texts longer than a line (run
// under AddressSanitizer, a 300-character title and a long path must not
// write past the line buffer).
#include <memory>
#include <string>

#include "PlayListFixtures.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace playlist_test;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;

namespace {

// Runs one dump with stdout captured, checks its return code and hands back the text. The capture
// must start before the dump and be ended after it, since googletest allows one stdout capture at
// a time. EXPECT_EQ does not leave the function, so the capture is closed even when the code is
// wrong.
template <typename Dump>
std::string Captured(Dump dump, unsigned int expected = 0) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(dump(), expected);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Diagnostics, EmptyAndInvalidPlayLists) {
    auto list = MakePlayList(1001, 30000);
    // With no tracks, the dump is the properties line and a blank line. The whole text is
    // compared, so the double spaces and the closing newlines count too.
    EXPECT_EQ(Captured([&] { return list->DebugOutput(); }),
              "PlayList Properties: FrameLength:0  BkgdR:0.00  BkgdG:0.00  BkgdB:0.00  BkgdA:1.00  Rate:1001  "
              "Scale:30000  In:0.00  Out:1.00  TemplateLockState:0\n\n");
    EXPECT_EQ(Captured([&] { return list->DumpTemplateEntries(); }), "PlayList TemplateLockState:0\n\n");

    // A playlist whose reading failed prints nothing.
    TestPlayList broken;
    // The node carries a class name and a version and nothing else. Deserialize returns 5 for it,
    // which puts the playlist in the failed state that the loop below needs.
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    node->SetSerializedClassName("SXMediaPlayerPlayList");
    node->SetVersion(7);
    ASSERT_EQ(broken.Deserialize(node.get()), 5u);
    // The braced list works only while all five dumps share one signature, because their member
    // pointers must deduce to a single type. Each must return 1 and leave stdout empty.
    for (auto dump : {&PlayList::DebugOutput, &PlayList::DumpTemplateEntries, &PlayList::DumpEntryAddresses,
                      &PlayList::DumpAttachmentMaps, &PlayList::DumpAssociationSnapShot}) {
        EXPECT_EQ(Captured([&] { return (broken.*dump)(); }, 1), "");
    }
}

TEST(Diagnostics, EntriesOfEveryKind) {
    auto list = MakePlayList(1001, 30000);
    // Create takes the scale before the rate, while the helpers Title and Colour take the rate
    // first. The dump below shows the clip as Rt:1001 Sc:30000.
    VisualPtr clip =
        VisualPtr(SXMediaPlayerPlayListEntryVisualVideo::Create("/media/card/GX010001.MP4", 60, 30000, 1001));
    // Half a second at 30000/1001 frames per second is 14.985 frames, which rounds to a 15-frame
    // dissolve.
    clip->SetTransition(Dissolve(0.5).get());
    VisualPtr title = Title(30, 1001, 30000), last = Colour(20, 1001, 30000);
    last->SetTransition(Dissolve(0.5).get());  // the last entry's transition is never printed
    Append(list.get(), 0, {clip.get(), title.get(), last.get()});
    // A colour placed at frame 10 of track 2 leaves a placeholder before it.
    VisualPtr above = Colour(10, 1001, 30000);
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(above.get(), 2, 10, true, true, true, true, nullptr),
              0u);
    // A Windows path here and a slash path for the video above: both must be printed as the bare
    // file name.
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> clipAudio(
        SXMediaPlayerPlayListEntryAudibleClipAudio::Create("C:\\clips\\GX010001.MP4", 48000, 1001, 30000, 60));
    ASSERT_EQ(list->SetPlayListEntryAudible(clipAudio.get(), 0, 0, true, nullptr), 0u);
    // Starting at frame 5 of an otherwise empty audio track, the silence also gets a placeholder
    // before it, so its index is 1.
    AudiblePtr silence = Silence(10, 1001, 30000);
    ASSERT_EQ(list->SetPlayListEntryAudibleAtPlayListFrameIndex(silence.get(), 1, 5, true, true, true, true, nullptr),
              0u);

    const std::string out = Captured([&] { return list->DebugOutput(); });
    EXPECT_NE(out.find("FrameLength:95"), std::string::npos) << out;  // 110 less the dissolve's 15 frames
    // The clip's line goes on with "-T StartIndex:" because its dissolve leads into the title. The
    // title has no transition, so its line must end right after the restriction.
    EXPECT_NE(out.find("VideoTrack:0 - \n\t| Video - FN:GX010001.MP4  Rt:1001  Sc:30000  PlLen:60  In:0.000000  "
                       "Out:1.000000 FrameIndexIn:0  FrameIndexOut:60  TemplateRestriction:0|-T StartIndex:"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("| Title - Contents:\"Kavro\"  Rt:1001  Sc:30000  PlLen:30  TemplateRestriction:0|\n\t"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("TemplateRestriction:0|\n\t Track Total PlayFrames:"), std::string::npos) << out;
    // Track 2 is printed as the second track.
    EXPECT_NE(out.find("VideoTrack:1 - \n\t| SolidColor"), std::string::npos) << out;
    EXPECT_NE(out.find("AudioTrack:0 - \n\t| ClipAudio - FN:GX010001.MP4  Rt:48000  FIStartActual:0  "
                       "FIDurationActual:60  FIStartEffective:0  FIDurationEffective:60|"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("| Silence - Rt:48000  PlLen:10   In:0.000000  Out:1.000000  |"), std::string::npos) << out;
    // The search begins at the first solid colour, which is the last entry of track 0. Starting
    // there skips the clip's own transition text and covers everything printed afterwards.
    EXPECT_EQ(out.find("-T StartIndex", out.find("| SolidColor - Colors R:0.50")), std::string::npos) << out;

    // The first column is printed track number, dot, entry index. Placeholders get no line but
    // still use up an index, hence 1.1 for the colour and the silence. The file name column
    // appears for file-based entries, and silence shows N/A in place of a restriction.
    EXPECT_EQ(Captured([&] { return list->DumpTemplateEntries(); }),
              "PlayList TemplateLockState:0\n\nVideoTrack:0\n  0.0 | Video | None | GX010001.MP4\n"
              "  0.1 | Title | None\n  0.2 | SolidColor | None\nVideoTrack:1\n  1.1 | SolidColor | None\n"
              "AudioTrack:0\n  0.0 | ClipAudio | None | GX010001.MP4\nAudioTrack:1\n  1.1 | Silence | N/A\n");

    // Addresses differ from run to run, so the checks stop at "0x" and look for the headings and
    // the type names.
    const std::string addresses = Captured([&] { return list->DumpEntryAddresses(); });
    EXPECT_NE(addresses.find("Contents Track Visual:0\n\tObject Address:0x"), std::string::npos) << addresses;
    EXPECT_NE(addresses.find(" \tType:Video\n"), std::string::npos);
    EXPECT_NE(addresses.find(" \tType:Title\n"), std::string::npos);
    EXPECT_NE(addresses.find("Contents Track Audible:1\n"), std::string::npos);
    EXPECT_NE(addresses.find(" \tType:ClipAudio\n"), std::string::npos);
    EXPECT_NE(addresses.find(" \tType:Silence\n"), std::string::npos);

    // The attachment must join the list's own entries, fetched by position, because clip and
    // clipAudio are the caller's objects and the list holds others.
    ASSERT_EQ(list->AttachPlayListEntryVisualAndAudible(EntryAt(list.get(), 0, 0), AudibleAt(list.get(), 0, 0)), 0u);
    const std::string maps = Captured([&] { return list->DumpAttachmentMaps(); });
    const std::string visualGUID = EntryAt(list.get(), 0, 0)->GetGUID().Get();
    const std::string audibleGUID = AudibleAt(list.get(), 0, 0)->GetGUID().Get();
    EXPECT_NE(maps.find("Visual -> Audible Attachements\n" + visualGUID + " -> 0x"), std::string::npos) << maps;
    // The audible GUID directly followed by the second heading shows that this pair closes the
    // first map, and the same GUID must then open the reverse map.
    EXPECT_NE(maps.find("::" + audibleGUID + "\nAudible -> Visual Attachements\n" + audibleGUID), std::string::npos)
        << maps;

    const std::string snapshot = Captured([&] { return list->DumpAssociationSnapShot(); });
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "starts with". The expected prefix ends at "0x", before the varying address.
    EXPECT_EQ(snapshot.rfind("SnapShot PlayRate:1001  PlayScale:30000\n-- Associations to Altered Entries\nEMPTY\n\n"
                             "-- Associations to Unaltered Entries\nEntry:0x",
                             0),
              0u)
        << snapshot;
}

TEST(Diagnostics, LongUserTextsAreCutNotOverrun) {
    auto list = MakePlayList();
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
        SXMediaPlayerPlayListEntryVisualTitle::Create(std::string(300, 'T'), &style));
    title->SetFrameRateAndScale(1, 30);
    title->SetOriginalNumFrames(30);
    // The file name alone is longer than a line, so dropping the 300-character directory is not
    // enough to make it fit.
    const std::string name(400, 'n');
    VisualPtr clip =
        VisualPtr(SXMediaPlayerPlayListEntryVisualVideo::Create("/" + std::string(300, 'd') + "/" + name, 30, 30, 1));
    Append(list.get(), 0, {title.get(), clip.get()});
    const std::string out = Captured([&] { return list->DebugOutput(); });
    EXPECT_NE(out.find("| Title - Contents:\"TTTT"), std::string::npos);
    EXPECT_NE(out.find("| Video - FN:nnnn"), std::string::npos);
    const std::string entries = Captured([&] { return list->DumpTemplateEntries(); });
    EXPECT_NE(entries.find("  0.1 | Video | None | nnnn"), std::string::npos);
    // Each line was cut at 255 bytes (after the tab that ends the line before).
    size_t begin = 0;
    // end - begin is the line's length without its newline. The tab written after a newline counts
    // towards the next line, which makes the limit 1 + 255 = 256. The comma order matters: begin
    // must move on before find uses it.
    for (size_t end = out.find('\n'); end != std::string::npos; begin = end + 1, end = out.find('\n', begin))
        EXPECT_LE(end - begin, 256u);
}

TEST(Diagnostics, BaseFile) {
    // The name starts after the last separator of either kind, even when both are mixed:
    // "C:\a/b\c" gives "c". A path that ends in a separator gives an empty name, not the last
    // directory.
    struct Case {
        std::string path, expected;
    } cases[] = {{"C:\\media\\clip.mp4", "clip.mp4"},
                 {"/media/card/clip.mp4", "clip.mp4"},
                 {"clip.mp4", "clip.mp4"},
                 {"/media/card/", ""},
                 {"C:\\a/b\\c", "c"},
                 {"a/b\\", ""}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(basefile(c.path), c.expected);
    }
}
