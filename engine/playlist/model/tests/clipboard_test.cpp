// The clipboard form of timeline entries: copies that keep their GUIDs, the
// persisted form (versions 1 and 0), and a round trip of a clip with its
// sound through JSON that Python reads and writes again.
#include <functional>
#include <memory>

#include "ClipFixtures.h"
#include "PlayListFixtures.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

using namespace playlist_test;
using Clipboard = SXMediaPlayerClipboardRepresentationPlayListEntry;
using ClipboardPtr = std::unique_ptr<Clipboard>;
using Node = SXMediaPlayerSerializationObject;
using NodePtr = std::unique_ptr<Node>;
using VideoEntry = SXMediaPlayerPlayListEntryVisualVideo;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;

namespace {

// Serializes the item into a fresh node and checks the return code. The node is handed back even
// when a refusal is expected, so callers must not take it for a filled one.
NodePtr Write(Clipboard* item, unsigned int expected = 0) {
    NodePtr node(Node::Create());
    EXPECT_EQ(item->Serialize(node.get()), expected);
    return node;
}

// Names of the node's direct children; the map lends their pointers, and the node goes on owning
// them.
std::vector<std::string> Keys(Node* node) {
    Node::PropertyMap map;
    EXPECT_EQ(node->GetMap(&map), 0u);
    std::vector<std::string> keys;
    for (auto& child : map)
        keys.push_back(child.first);
    return keys;
}

// A node of the entry, written by the entry itself.
NodePtr EntryNode(SXMediaPlayerSerializable* entry) {
    NodePtr node(Node::Create());
    EXPECT_EQ(entry->Serialize(node.get()), 0u);
    return node;
}

// A clipboard node of version 0: an index map of the given children.
NodePtr VersionZero(std::vector<std::pair<unsigned long long, NodePtr>> children) {
    // The children are taken by value and released into the map, so the node owns them after
    // SetMap. The class name and the version are set as well, because the reader checks both.
    NodePtr node(Node::Create());
    Node::IndexMap map;
    for (auto& [key, child] : children)
        map[key] = child.release();
    node->SetMap(map);
    node->SetSerializedClassName(Clipboard::kClassName);
    node->SetVersion(0);
    return node;
}

// A node of the silence kind that its reader cannot read (an empty map).
NodePtr UnreadableSilenceNode() {
    // The class name is a known one, so the audible factory still makes a silence of it; it is the
    // reading that fails and leaves the entry not valid.
    NodePtr node(Node::Create());
    node->SetLowLevelRepresentationOfEmptyAggregateType(Node::LowLevelRepresentationTypeProperties);
    node->SetSerializedClassName(SXMediaPlayerPlayListEntryAudibleSilence::kClassName);
    node->SetVersion(1);
    return node;
}

// The dump is a C string that the caller must give back with cJSON_free, so it is copied first. A
// null dump becomes an empty string, which then fails to parse later on.
std::string Text(Node* node) {
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node);
    std::string copy = text ? text : "";
    cJSON_free(text);
    return copy;
}

}  // namespace

// A video clip with its clip audio goes through JSON that Python parses and
// writes out again; the item made from Python's text holds equal entries
// with the originals' GUIDs.
TEST(Clipboard, ClipWithItsSoundThroughPythonJson) {
    if (!HaveFfmpeg() || !kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "ffmpeg and python3 are needed";
    kavro::testing::TempDir dir;
    const std::string path = dir.file("clip.mov");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f",        "lavfi",     "-i",        "testsrc=size=64x36:rate=30000/1001",
                                        "-f",        "lavfi",     "-i",        "sine=sample_rate=48000:duration=2",
                                        "-frames:v", "45",        "-c:v",      "libx264",
                                        "-preset",   "ultrafast", "-pix_fmt",  "yuv420p",
                                        "-c:a",      "pcm_s16le", "-shortest", path}));
    std::unique_ptr<VideoEntry> video(VideoEntry::Create(path));
    std::unique_ptr<ClipAudio> sound(ClipAudio::Create(path, 0));
    ASSERT_TRUE(video && sound);
    // The points in and the opacity are set to values of their own, so that the comparison at the
    // end shows they were carried over and not merely defaulted alike.
    ASSERT_EQ(video->SetFrameIndexPointIn(5), 0u);
    ASSERT_EQ(video->SetOpacity(0.75), 0u);
    ASSERT_EQ(sound->SetNormalizedPointIn(0.1), 0u);

    ClipboardPtr item(Clipboard::Create(video.get(), sound.get()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetEntryVisual()->GetGUID(), video->GetGUID());
    EXPECT_EQ(item->GetEntryAudible()->GetGUID(), sound->GetGUID());
    // The item holds copies: equal GUIDs, but other objects, so the originals stay with the test.
    EXPECT_NE(item->GetEntryVisual(), video.get());
    NodePtr node = Write(item.get());
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("item.json"), Text(node.get())));

    // The script checks the outer object itself; a failed assert ends it with a nonzero exit code
    // and its message in err. It writes a second file, so what is read back below is Python's text
    // and not ours.
    auto python = kavro::testing::run({"python3", "-c", R"PY(
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert doc["ClassName"] == "SXMediaPlayerClipboardRepresentationPlayListEntry", doc["ClassName"]
assert doc["Version"] == 1
print(" ".join(sorted(doc["Properties"])))
json.dump(doc, open(sys.argv[2], "w", encoding="utf-8"))
)PY",
                                       dir.file("item.json"), dir.file("again.json")});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(python.out, "EntryAudible EntryVisual\n");

    NodePtr again(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(
        kavro::testing::readFile(dir.file("again.json")).c_str()));
    ASSERT_TRUE(again);
    ClipboardPtr pasted(Clipboard::Create(again.get()));
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(pasted->IsValid());
    // The casts check that the concrete kinds came back and not just some visual and some audible
    // entry. They give null for another kind, hence the check before they are dereferenced.
    auto* pastedVideo = dynamic_cast<VideoEntry*>(pasted->GetEntryVisual());
    auto* pastedSound = dynamic_cast<ClipAudio*>(pasted->GetEntryAudible());
    ASSERT_TRUE(pastedVideo && pastedSound);
    EXPECT_TRUE(*pastedVideo == *video);
    EXPECT_TRUE(*pastedSound == *sound);
    // The GUIDs are compared on their own, so the test does not depend on whether equality of
    // entries takes them into account.
    EXPECT_EQ(pastedVideo->GetGUID(), video->GetGUID());
    EXPECT_EQ(pastedSound->GetGUID(), sound->GetGUID());
}

TEST(Clipboard, OneEntryAloneAndTheFactoriesRefusals) {
    VisualPtr title = Title(30);
    ClipboardPtr item(Clipboard::Create(title.get()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetEntryVisual()->GetGUID().Get(), title->GetGUID().Get());
    EXPECT_EQ(item->GetEntryAudible(), nullptr);
    NodePtr node = Write(item.get());
    // The missing partner gets no key at all, not an empty one, and reading such a node leaves
    // that side null again.
    EXPECT_EQ(Keys(node.get()), std::vector<std::string>{"EntryVisual"});
    ClipboardPtr back(Clipboard::Create(node.get()));
    ASSERT_TRUE(back);
    EXPECT_NE(back->GetEntryVisual(), nullptr);
    EXPECT_EQ(back->GetEntryVisual()->GetType(), SXMediaPlayerPlayListEntry::TypeVisualTitle);
    EXPECT_EQ(back->GetEntryAudible(), nullptr);

    AudiblePtr quiet = Silence(30);
    ClipboardPtr sound(Clipboard::Create(quiet.get()));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetEntryAudible()->GetGUID(), quiet->GetGUID());
    EXPECT_EQ(Keys(Write(sound.get()).get()), std::vector<std::string>{"EntryAudible"});

    // A not-valid entry is refused, and with it its partner: nothing copied.
    AudiblePtr broken = Silence(30);
    // A silence that was valid becomes not valid by a failed read, which is how the test gets hold
    // of a broken entry.
    broken->Deserialize(UnreadableSilenceNode().get());
    ASSERT_FALSE(broken->IsValid());
    EXPECT_EQ(Clipboard::Create(title.get(), broken.get()), nullptr);
    EXPECT_EQ(Clipboard::Create(broken.get()), nullptr);
    // The casts choose the overload, since a bare nullptr would fit several. One entry alone is
    // fine in the form with one argument, but a null partner in the form with two is refused.
    EXPECT_EQ(Clipboard::Create(static_cast<Visual*>(nullptr)), nullptr);
    EXPECT_EQ(Clipboard::Create(title.get(), static_cast<Audible*>(nullptr)), nullptr);
    EXPECT_EQ(Clipboard::Create(static_cast<Node*>(nullptr)), nullptr);

    // An empty object writes nothing.
    Clipboard nothing;
    // Refusing for lack of content gives 1, while a missing target node gives 2 even for a valid
    // item, as the last check shows.
    NodePtr cleared = Write(&nothing, 1);
    EXPECT_EQ(Write(item.get(), 0)->GetVersion(), 1u);
    EXPECT_EQ(item->Serialize(nullptr), 2u);
}

TEST(Clipboard, ReadingVersionsAndMalformedNodes) {
    VisualPtr colour = Colour(20);
    AudiblePtr quiet = Silence(20);

    // Version 0: the index keys 1026 and 1027; 1025 and 1028 are ignored.
    {
        // The two neighbouring keys carry readable entries, so it is the key that decides and not
        // the content. The block after this one has 1025 alone and yields no item.
        std::vector<std::pair<unsigned long long, NodePtr>> children;
        children.emplace_back(1025, EntryNode(quiet.get()));
        children.emplace_back(1026, EntryNode(colour.get()));
        children.emplace_back(1027, EntryNode(quiet.get()));
        children.emplace_back(1028, EntryNode(colour.get()));
        // The nodes are held by unique pointers and cannot be copied, so the list has to be moved
        // in.
        NodePtr node = VersionZero(std::move(children));
        ClipboardPtr item(Clipboard::Create(node.get()));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetEntryVisual()->GetGUID(), colour->GetGUID());
        EXPECT_EQ(item->GetEntryAudible()->GetGUID(), quiet->GetGUID());
    }
    {
        std::vector<std::pair<unsigned long long, NodePtr>> children;
        children.emplace_back(1025, EntryNode(quiet.get()));
        NodePtr node = VersionZero(std::move(children));
        EXPECT_EQ(Clipboard::Create(node.get()), nullptr);
    }

    ClipboardPtr item(Clipboard::Create(colour.get(), quiet.get()));
    ASSERT_TRUE(item);
    // Written before any of the failures below and kept for the last check, where it must still be
    // readable.
    NodePtr good = Write(item.get());

    // Another class name: 2, and the entries stay.
    NodePtr foreign = Write(item.get());
    // One letter more is enough: the whole name is compared, not its beginning. The refusal comes
    // before anything is replaced, so the item keeps its entries and stays valid.
    foreign->SetSerializedClassName("SXMediaPlayerClipboardRepresentationPlayListEntryX");
    EXPECT_EQ(item->Deserialize(foreign.get()), 2u);
    EXPECT_EQ(item->Deserialize(nullptr), 2u);
    EXPECT_NE(item->GetEntryVisual(), nullptr);
    EXPECT_TRUE(item->IsValid());

    // Each damage is applied to a freshly written node, so the cases do not affect one another.
    // Where a child is damaged, GetMap lends the live child, and the change reaches the node
    // without a SetMap.
    struct Case {
        const char* what;
        std::function<void(Node*)> damage;
    } cases[] = {
        {"only EntryIndex",
         [](Node* n) {
             // Setting a new map replaces both entries, so the node holds a key but nothing to
             // paste. The node takes over the raw child.
             Node::PropertyMap map;
             Node* index = Node::Create();
             index->SetUInt32(3);
             map["EntryIndex"] = index;
             n->SetMap(map);
         }},
        {"version 2", [](Node* n) { n->SetVersion(2); }},
        {"a visual entry that cannot be read",
         [](Node* n) {
             Node::PropertyMap map;
             n->GetMap(&map);
             map["EntryVisual"]->SetSerializedClassName("SXMediaPlayerPlayListEntryVisualNoSuchKind");
         }},
        {"an audible entry whose node is empty",
         [](Node* n) {
             Node::PropertyMap map;
             n->GetMap(&map);
             map["EntryAudible"]->SetLowLevelRepresentationOfEmptyAggregateType(
                 Node::LowLevelRepresentationTypeProperties);
         }},
        {"not a map", [](Node* n) { n->SetUInt32(7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodePtr node = Write(item.get());
        c.damage(node.get());
        // Set again after the damage, so that a refusal cannot come from the class name and must
        // come from the damage itself.
        node->SetSerializedClassName(Clipboard::kClassName);
        Clipboard target;
        // The codes may differ from case to case; what counts is that the read fails and the
        // object is not valid. One bad entry is enough, even if its partner could be read.
        EXPECT_NE(target.Deserialize(node.get()), 0u);
        EXPECT_FALSE(target.IsValid());
        // Not valid: writing refuses (1) and leaves nothing in the node.
        NodePtr out = Write(&target, 1);
        // The clipboard factory returns null for a node it cannot read. The audible factory below
        // hands out an object instead, so its callers have to ask IsValid and not just test the
        // pointer.
        EXPECT_EQ(Clipboard::Create(node.get()), nullptr);
    }
    // The audible factory makes a not-valid entry of a node of its kind that
    // cannot be read (the case above): the item refuses it all the same.
    AudiblePtr made(SXMediaPlayerPlayListEntryAudible::Create(UnreadableSilenceNode().get()));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->IsValid());

    // A failed read followed by a good one makes the object valid again.
    Clipboard target;
    // An unknown version gives 5, unlike a foreign class name, which gives 2. The same target is
    // then reused to show that the failure leaves nothing behind that would block a later read.
    NodePtr bad = Write(item.get());
    bad->SetVersion(9);
    EXPECT_EQ(target.Deserialize(bad.get()), 5u);
    EXPECT_EQ(target.Deserialize(good.get()), 0u);
    EXPECT_TRUE(target.IsValid());
}
