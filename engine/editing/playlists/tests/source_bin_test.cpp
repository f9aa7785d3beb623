// The video source bin over ffmpeg's clips: creation, its persisted form
// through the JSON text (checked by Python's json) and back through the
// playlist factory, the older numbered form, refusals, and its clipboard
// representations.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClipFiles.h"
#include "SourceBinForms.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace storyboard_test;
namespace T = kavro::testing;
using Bin = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using BinPtr = std::unique_ptr<Bin>;
using Node = SXMediaPlayerSerializationObject;
using NodePtr = std::unique_ptr<Node>;

namespace {

// The bin's class, version, the playlist part's class, its window and the
// number of entries on visual and audible track 0, read by Python's json.
constexpr const char* kPythonBin = R"(import json, sys
d = json.load(open(sys.argv[1]))
p = d['Properties']['BaseClass']
q = p['Properties']
def number(o):
    return [v for k, v in o.items() if k not in ('ClassName', 'Version')][0]
def count(key):
    t = q[key]['Properties']['Track0']['Properties']['TrackEntries']['Properties']
    return len(t)
print(d['ClassName'], d['Version'], p['ClassName'], '%.4f %.4f' % (number(q['PointIn']), number(q['PointOut'])),
      count('TracksVisual'), count('TracksAudible'))
)";

}  // namespace

TEST(VideoSourceBin, CreationOwnsCopies) {
    VisualPtr video = FileVideo(120, 0.25, 0.75);
    AudiblePtr sound = FileSound(120, 0.25, 0.75);
    BinPtr bin(Bin::Create(video.get(), sound.get()));
    ASSERT_TRUE(bin);
    EXPECT_TRUE(bin->RepresentsSourceBinAsset());
    EXPECT_EQ(bin->GetType(), 10u);
    EXPECT_FALSE(bin->EditingVisualEntry(video.get()));  // its own copy
    EXPECT_EQ(Window(bin.get()), std::make_pair(0.25, 0.75));
    EXPECT_EQ(bin->SetSpeed(2.0), 0u);
    double speed = 0;
    video->GetSpeed(&speed);
    EXPECT_EQ(speed, 1.0);  // the caller's entry is not touched

    // Without sound: no audio copy, the clip-audio readers answer 5.
    BinPtr silent(Bin::Create(video.get(), nullptr));
    ASSERT_TRUE(silent);
    bool muted = false;
    EXPECT_EQ(silent->GetAudioMuted(&muted), 5u);
    EXPECT_EQ(AudibleAt(silent.get(), 0), nullptr);
    unsigned int count = 9;
    EXPECT_EQ(silent->GetNumAudibleTracks(&count), 0u);
    EXPECT_EQ(count, 0u);
    // A node edit edits the picture alone.
    EXPECT_EQ(silent->SetRampedSpeedNodeSpeed(0, 0.5), 0u);

    // A transition on one side only.
    SXMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetDurationSeconds(0.5);
    ASSERT_EQ(video->SetTransition(&dissolve), 0u);
    EXPECT_EQ(Bin::Create(video.get(), sound.get()), nullptr);
    EXPECT_EQ(Bin::Create(nullptr, sound.get()), nullptr);

    std::unique_ptr<SXMediaPlayerClipboardRepresentationPlayListEntry> clip(bin->ClipboardRepresentation());
    EXPECT_TRUE(clip);
}

TEST(VideoSourceBin, ThroughJSONAndBack) {
    if (!T::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    T::TempDir dir;
    VisualPtr video = FileVideo(150, 0.2, 0.6);
    AudiblePtr sound = FileSound(150, 0.2, 0.6);
    BinPtr bin(Bin::Create(video.get(), sound.get()));
    ASSERT_TRUE(bin);
    ASSERT_EQ(bin->SetSpeed(0.5), 0u);
    ASSERT_EQ(bin->TransposeNormalizedTerminalPoints(0.3, false), 0u);
    const auto window = Window(bin.get());

    const std::string file = dir.file("bin.json");
    NodePtr back = WrittenAsJson(bin.get(), file);
    ASSERT_TRUE(back);
    auto python = T::run({"python3", "-c", kPythonBin, file});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    char expected[160];
    std::snprintf(expected, sizeof expected, "%s 1 SXMediaPlayerPlayList %.4f %.4f 1 1\n", Bin::kClassName,
                  window.first, window.second);
    EXPECT_EQ(python.out, expected);

    // The factory makes a bin of the same window, trims and copies.
    std::unique_ptr<SXMediaPlayerPlayList> made(SXMediaPlayerPlayList::Create(back.get(), nullptr, nullptr));
    auto* read = dynamic_cast<Bin*>(made.get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->ContentsValid());
    EXPECT_EQ(Window(read), window);
    double speed = 0;
    ASSERT_EQ(read->GetSpeed(&speed), 0u);
    EXPECT_EQ(speed, 0.5);
    EXPECT_EQ(Points(VisualAt(read, 0)), std::make_pair(0.0, 1.0));
    EXPECT_EQ(Points(AudibleAt(read, 0)), std::make_pair(0.0, 1.0));
    unsigned int total = 0, readTotal = 0;
    bin->GetTotalNumPlayableFrames(&total);
    read->GetTotalNumPlayableFrames(&readTotal);
    EXPECT_EQ(readTotal, total);
    // The edited entries carry the window: the clipboard shows it.
    std::unique_ptr<SXMediaPlayerClipboardRepresentationPlayListEntry> clip(read->ClipboardRepresentation());
    ASSERT_TRUE(clip);
    NodePtr clipNode(Node::Create());
    ASSERT_EQ(clip->Serialize(clipNode.get()), 0u);

    // Read again into the same bin: the entries it owned are deleted (the
    // leak checker of the sanitizer build sees any that are not).
    ASSERT_EQ(read->Deserialize(back.get()), 0u);
    EXPECT_EQ(Window(read), window);
}

TEST(VideoSourceBin, OlderFormAndRefusals) {
    VisualPtr video = FileVideo(90, 0.1, 0.9);
    AudiblePtr sound = FileSound(90, 0.1, 0.9);
    BinPtr bin(Bin::Create(video.get(), sound.get()));
    ASSERT_TRUE(bin);
    BinPtr target(new Bin());
    ExpectStoredForms(bin.get(), target.get(), "SXMediaPlayerPlayListStoryboard");
    EXPECT_EQ(Window(target.get()), Window(bin.get()));
    // After a refused read the contents are not valid.
    EXPECT_EQ(target->Deserialize(NumberedNode(bin.get(), Bin::kClassName, 2, 1).get()), 5u);
    EXPECT_EQ(target->Deserialize(nullptr), 2u);
    NodePtr out(Node::Create());
    EXPECT_EQ(target->Serialize(out.get()), 1u);
    EXPECT_EQ(target->ClipboardRepresentation(), nullptr);
    EXPECT_EQ(bin->Serialize(nullptr), 2u);
}

TEST(VideoSourceBin, ClipboardWithOtherUserData) {
    using SXHD = SXMediaPlayerImporterUserDataSXHD;
    VisualPtr video = FileVideo(90, 0.2, 0.8);
    AudiblePtr sound = FileSound(90, 0.2, 0.8);
    BinPtr bin(Bin::Create(video.get(), sound.get()));
    ASSERT_TRUE(bin);
    const unsigned char bytes[12] = {'L', 'O', 'O', 'K', 4, 0, 0, 0, 5, 6, 7, 8};
    std::unique_ptr<SXHD> data(SXHD::Create(bytes, sizeof bytes));
    // The bytes a video entry holds, or empty.
    auto held = [](SXMediaPlayerPlayListEntryVisual* e) {
        auto* v = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(e);
        std::unique_ptr<SXHD> out(SXHD::Create());
        if (!v || v->GetImporterUserData(out.get(), nullptr) != 0)
            return std::string();
        return std::string(reinterpret_cast<const char*>(out->Buffer()), out->Size());
    };

    std::unique_ptr<SXMediaPlayerClipboardRepresentationPlayListEntry> plain(bin->ClipboardRepresentation());
    ASSERT_TRUE(plain && plain->GetEntryVisual() && plain->GetEntryAudible());
    for (bool trivial : {false, true}) {
        SCOPED_TRACE(trivial ? "marked trivial" : "as given");
        std::unique_ptr<SXMediaPlayerClipboardRepresentationPlayListEntry> clip(
            bin->ClipboardRepresentation(data.get(), trivial));
        ASSERT_TRUE(clip);
        auto* copied = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(clip->GetEntryVisual());
        ASSERT_NE(copied, nullptr);
        ASSERT_NE(clip->GetEntryAudible(), nullptr);
        // The item carries the data and the bin's clip: its file, trims and
        // the identities the plain item names.
        EXPECT_EQ(held(copied), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
        std::string name;
        ASSERT_EQ(copied->GetFileName(&name), 0u);
        EXPECT_EQ(name, ClipFile(90));
        EXPECT_NEAR(Points(copied).first, 0.2, 1e-12);
        EXPECT_NEAR(Points(copied).second, 0.8, 1e-12);
        EXPECT_NEAR(Points(clip->GetEntryAudible()).first, 0.2, 1e-12);
        EXPECT_EQ(copied->GetGUID(), plain->GetEntryVisual()->GetGUID());
        EXPECT_EQ(clip->GetEntryAudible()->GetGUID(), plain->GetEntryAudible()->GetGUID());
        // The edited video keeps its own (none), and so does the plain item.
        int subtype = 0;
        EXPECT_EQ(bin->GetImporterUserData(nullptr, &subtype), 4u);
        EXPECT_EQ(held(plain->GetEntryVisual()), std::string());
    }
}
