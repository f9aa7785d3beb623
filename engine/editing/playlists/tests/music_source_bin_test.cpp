// The music source bin over ffmpeg's music (a 48 kHz PCM WAV and an AAC
// M4A, their lengths against ffprobe's duration_ts): creation over its own
// copy, its persisted form through the JSON text (checked by Python's json)
// and back through the playlist factory, the older numbered form, refusals,
// a stored silence in place of music, and its clipboard representation.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "SourceBinForms.h"
#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/testing/Support.h"

using namespace storyboard_test;
namespace T = kavro::testing;
using Bin = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using BinPtr = std::unique_ptr<Bin>;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Node = SXMediaPlayerSerializationObject;
using NodePtr = std::unique_ptr<Node>;
using Clipboard = SXMediaPlayerClipboardRepresentationPlayListEntry;

namespace {

// ffmpeg's music, made once: 60 s of 48 kHz 16-bit PCM in a WAV and 20 s of
// 44.1 kHz AAC in an M4A.
struct MusicFiles {
    T::TempDir dir;
    std::string wav, m4a;
};

const MusicFiles& Files() {
    static MusicFiles files;
    static const bool made = [] {
        files.wav = files.dir.file("music.wav");
        files.m4a = files.dir.file("music.m4a");
        return T::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=60", "-c:a", "pcm_s16le",
                          files.wav}) &&
               T::ffmpeg(
                   {"-f", "lavfi", "-i", "sine=frequency=550:sample_rate=44100:duration=20", "-c:a", "aac", files.m4a});
    }();
    EXPECT_TRUE(made);
    return files;
}

std::unique_ptr<Standalone> MusicEntry(const std::string& path, double in = 0.0, double out = 1.0) {
    std::unique_ptr<Standalone> music(Standalone::Create(path, 0));
    EXPECT_TRUE(music) << path;
    if (music) {
        EXPECT_EQ(music->SetNormalizedPointOut(out), 0u);
        EXPECT_EQ(music->SetNormalizedPointIn(in), 0u);
    }
    return music;
}

BinPtr NewBin(Standalone* music) {
    return BinPtr(Bin::Create(music, 320, 240, kRate, kScale));
}

unsigned int Samples(SXMediaPlayerPlayListEntryAudible* e) {
    unsigned int samples = 0;
    EXPECT_EQ(e->GetAudioDuration(&samples), 0u);
    return samples;
}

// The bin's class and version, its playlist part's class, window and rate,
// and the class of the one entry on audible track 0, read by Python's json.
constexpr const char* kPythonBin = R"(import json, sys
d = json.load(open(sys.argv[1]))
p = d['Properties']['BaseClass']
q = p['Properties']
t = q['TracksAudible']['Properties']['Track0']['Properties']['TrackEntries']['Properties']
print(d['ClassName'], d['Version'], p['ClassName'], '%.4f %.4f' % (q['PointIn']['Double'], q['PointOut']['Double']),
      q['AudioSampleRate']['UInt32'], len(t), t['Entry0']['ClassName'])
)";

// The node's JSON text; empty when it cannot be written.
std::string Text(Node* node) {
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node);
    const std::string copy = text ? text : "";
    cJSON_free(text);
    return copy;
}

// A version-1 bin node over the playlist part of `list`.
NodePtr BinNodeOver(SXMediaPlayerPlayList* list) {
    NodePtr child(Node::Create());
    EXPECT_EQ(list->SXMediaPlayerPlayList::Serialize(child.get()), 0u);
    NodePtr node(Node::Create());
    Node::PropertyMap props{{"BaseClass", child.release()}};
    node->SetMap(props);
    node->SetSerializedClassName(Bin::kClassName);
    node->SetVersion(1);
    return node;
}

// A playlist of the bins' frame size and rate with `audible` (when given)
// on audible track 0.
std::unique_ptr<SXMediaPlayerPlayListStandard> PlayListWith(Audible* audible) {
    std::unique_ptr<SXMediaPlayerPlayListStandard> list(
        SXMediaPlayerPlayListStandard::Create(320, 240, kRate, kScale, 48000, 1.0));
    EXPECT_TRUE(list);
    if (list && audible) {
        EXPECT_EQ(list->SetPlayListEntryAudible(audible, 0, 0, true, nullptr), 0u);
    }
    return list;
}

}  // namespace

TEST(MusicSourceBin, CreationOwnsACopy) {
    std::unique_ptr<Standalone> music = MusicEntry(Files().wav, 0.25, 0.75);
    EXPECT_EQ(Bin::Create(nullptr, 320, 240, kRate, kScale), nullptr);
    BinPtr bin = NewBin(music.get());
    ASSERT_TRUE(bin);
    EXPECT_TRUE(bin->RepresentsSourceBinAsset());
    EXPECT_EQ(bin->GetType(), 15u);
    Audible* own = bin->GetOrgAudible();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, music.get());
    EXPECT_EQ(Window(bin.get()), std::make_pair(0.25, 0.75));
    EXPECT_EQ(Points(own), std::make_pair(0.25, 0.75));
    EXPECT_EQ(Points(AudibleAt(bin.get(), 0)), std::make_pair(0.0, 1.0));

    // Its edits reach its own entry, not the caller's, and no storyboard.
    ASSERT_EQ(bin->SetNormalizedPointIn(0.5, false), 0u);
    ASSERT_EQ(bin->SetNormalizedMasterGain(0.5), 0u);
    EXPECT_EQ(Points(own).first, 0.5);
    EXPECT_EQ(Points(music.get()).first, 0.25);
    double gain = 0;
    ASSERT_EQ(music->GetNormalizedMasterGain(&gain), 0u);
    EXPECT_EQ(gain, 1.0);
    EXPECT_FALSE(bin->ExtractablePlayListBeingEditedPropertiesHaveChanged());
    std::string name;
    ASSERT_EQ(bin->GetFileName(&name), 0u);
    EXPECT_EQ(name, Files().wav);

    // The clipboard holds a copy of the trimmed music alone, under its GUID.
    std::unique_ptr<Clipboard> clip(bin->ClipboardRepresentation());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetEntryVisual(), nullptr);
    Audible* held = clip->GetEntryAudible();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, own);
    EXPECT_EQ(held->GetGUID().Get(), own->GetGUID().Get());
    EXPECT_EQ(Points(held), std::make_pair(0.5, 0.75));

    // Taken back, the entry is the caller's: the bin no longer deletes it
    // (the sanitizer build sees a double deletion) and has nothing to put
    // on the clipboard.
    std::unique_ptr<Audible> taken(own);
    ASSERT_EQ(bin->ReleaseSourceBinAsset(own), 0u);
    EXPECT_EQ(bin->GetOrgAudible(), nullptr);
    EXPECT_EQ(bin->ClipboardRepresentation(), nullptr);
    EXPECT_EQ(bin->GetFileName(&name), 5u);
}

// Each file through the JSON text and the factory: the same window, the
// entry trimmed to it over a full-length copy, the file's own length.
TEST(MusicSourceBin, ThroughJSONAndBack) {
    if (!T::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const struct {
        std::string path;
        unsigned int sampleRate;
    } cases[] = {{Files().wav, 48000}, {Files().m4a, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const unsigned int probed =
            static_cast<unsigned int>(std::stoul(T::probeStream(c.path, "a:0").at("duration_ts")));
        std::unique_ptr<Standalone> music = MusicEntry(c.path, 0.1, 0.4);
        ASSERT_TRUE(music);
        EXPECT_EQ(Samples(music.get()), probed);
        BinPtr bin = NewBin(music.get());
        ASSERT_TRUE(bin);
        ASSERT_EQ(bin->TransposeNormalizedTerminalPoints(0.5, false), 0u);
        ASSERT_EQ(bin->SetNormalizedMasterGain(0.75), 0u);
        const auto window = Window(bin.get());
        EXPECT_NEAR(window.first, 0.5, 1e-12);
        EXPECT_NEAR(window.second, 0.8, 1e-12);

        NodePtr node(Node::Create());
        ASSERT_EQ(bin->Serialize(node.get()), 0u);
        const std::string text = Text(node.get());
        ASSERT_FALSE(text.empty());
        T::TempDir dir;
        const std::string file = dir.file("bin.json");
        ASSERT_TRUE(T::writeFile(file, text));
        NodePtr back(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
        ASSERT_TRUE(back);
        auto python = T::run({"python3", "-c", kPythonBin, file});
        ASSERT_EQ(python.exitCode, 0) << python.err;
        char expected[256];
        std::snprintf(expected, sizeof expected, "%s 1 SXMediaPlayerPlayList %.4f %.4f %u 1 %s\n", Bin::kClassName,
                      window.first, window.second, c.sampleRate, Standalone::kClassName);
        EXPECT_EQ(python.out, expected);

        std::unique_ptr<SXMediaPlayerPlayList> made(SXMediaPlayerPlayList::Create(back.get(), nullptr, nullptr));
        auto* read = dynamic_cast<Bin*>(made.get());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->ContentsValid());
        EXPECT_EQ(Window(read), window);
        Audible* edited = read->GetOrgAudible();
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(Points(edited), window);
        EXPECT_EQ(Points(AudibleAt(read, 0)), std::make_pair(0.0, 1.0));
        EXPECT_EQ(Samples(edited), probed);
        EXPECT_EQ(Samples(AudibleAt(read, 0)), probed);
        double gain = 0;
        ASSERT_EQ(read->GetNormalizedMasterGain(&gain), 0u);
        EXPECT_EQ(gain, 0.75);
        std::string name;
        unsigned int rate = 0, total = 0, readTotal = 0;
        ASSERT_EQ(read->GetFileName(&name), 0u);
        EXPECT_EQ(name, c.path);
        ASSERT_EQ(read->GetAudioSampleRate(&rate), 0u);
        EXPECT_EQ(rate, c.sampleRate);
        ASSERT_EQ(bin->GetTotalNumPlayableFrames(&total), 0u);
        ASSERT_EQ(read->GetTotalNumPlayableFrames(&readTotal), 0u);
        EXPECT_EQ(readTotal, total);

        // Written again, the read bin gives the same text.
        NodePtr again(Node::Create());
        ASSERT_EQ(read->Serialize(again.get()), 0u);
        EXPECT_EQ(Text(again.get()), text);

        // Read again into the same bin: the entry it owned is deleted (the
        // leak checker of the sanitizer build sees one that is not).
        ASSERT_EQ(read->Deserialize(back.get()), 0u);
        EXPECT_EQ(Points(read->GetOrgAudible()), window);
    }
}

TEST(MusicSourceBin, OlderFormAndRefusals) {
    std::unique_ptr<Standalone> music = MusicEntry(Files().wav, 0.2, 0.6);
    BinPtr bin = NewBin(music.get());
    ASSERT_TRUE(bin);
    BinPtr target(new Bin());
    ExpectStoredForms(bin.get(), target.get(),
                      SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin::kClassName);
    // Read from version 0, it is the bin version 1 gives.
    EXPECT_EQ(Window(target.get()), Window(bin.get()));
    EXPECT_EQ(Points(target->GetOrgAudible()), std::make_pair(0.2, 0.6));
    NodePtr written(Node::Create()), fromTarget(Node::Create());
    ASSERT_EQ(bin->Serialize(written.get()), 0u);
    ASSERT_EQ(target->Serialize(fromTarget.get()), 0u);
    EXPECT_EQ(Text(fromTarget.get()), Text(written.get()));

    // A playlist without an audible entry gives 5 and leaves the contents
    // not valid: nothing to write or put on the clipboard.
    NodePtr hollow = BinNodeOver(PlayListWith(nullptr).get());
    EXPECT_EQ(target->Deserialize(hollow.get()), 5u);
    EXPECT_FALSE(target->ContentsValid());
    NodePtr out(Node::Create());
    EXPECT_EQ(target->Serialize(out.get()), 1u);
    EXPECT_EQ(target->ClipboardRepresentation(), nullptr);
    EXPECT_EQ(target->Deserialize(nullptr), 2u);
    EXPECT_EQ(bin->Serialize(nullptr), 2u);
    // Through the factory such a node makes no playlist.
    EXPECT_EQ(SXMediaPlayerPlayList::Create(hollow.get(), nullptr, nullptr), nullptr);
}

// A stored bin whose entry is a silence reads (the kind of the entry is not
// asked), but the music readers refuse it with 5.
TEST(MusicSourceBin, MusicReadersRefuseASilence) {
    std::unique_ptr<Audible> silence(
        SXMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(kRate, kScale, 90, 48000));
    NodePtr node = BinNodeOver(PlayListWith(silence.get()).get());
    BinPtr read(new Bin());
    ASSERT_EQ(read->Deserialize(node.get()), 0u);
    ASSERT_NE(read->GetOrgAudible(), nullptr);
    std::string name;
    unsigned int format = 0, track = 0, rate = 0;
    EXPECT_EQ(read->GetFileName(&name), 5u);
    EXPECT_EQ(read->GetDataFormat(&format), 5u);
    EXPECT_EQ(read->GetTrackIndex(&track), 5u);
    EXPECT_EQ(read->GetAudioSampleRate(&rate), 5u);
}
