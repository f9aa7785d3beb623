// The video entry: the factory from numbers, file properties, retiming
// settings, the cadence set across threads, the class-level factories and
// the persisted form, also through Python's JSON reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/json/cJSON.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/telemetry/SXMediaPlayerTelemetryEntry.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Entry = SXMediaPlayerPlayListEntry;
using VideoPtr = std::unique_ptr<Video>;

TEST(VideoEntry, FromNumbers) {
    EXPECT_EQ(Video::Create("/no/such/clip.mp4", 0, 30000, 1001), nullptr);
    EXPECT_EQ(Video::Create("/no/such/clip.mp4", 300, 0, 1001), nullptr);
    EXPECT_EQ(Video::Create("/no/such/clip.mp4", 300, 30000, 0), nullptr);
    VideoPtr v(Video::Create("/no/such/clip.mp4", 300, 30000, 1001));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetType(), Entry::TypeVisualVideo);
    unsigned int frames = 0, rate = 0, scale = 0, number = 0;
    v->GetOriginalNumFrames(&frames);
    v->GetFrameRateAndScale(&rate, &scale);
    v->GetStartingUniqueFrameNumber(&number);
    EXPECT_EQ(frames, 300u);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    EXPECT_EQ(number, 1u);
    std::string name;
    v->GetFileName(&name);
    EXPECT_EQ(name, "/no/such/clip.mp4");
    EXPECT_EQ(v->TruncateFileNameToShortName(), ERROR_OKAY);
    v->GetFileName(&name);
    EXPECT_EQ(name, "clip.mp4");
    EXPECT_TRUE(v->KronosIsEngaged());
    double value = 0;
    v->GetKronosScale(&value);
    EXPECT_EQ(value, 0.2);
    v->GetKronosShutterSamples(&value);
    EXPECT_EQ(value, 1.0);
    EXPECT_TRUE(v->ImporterUserDataIsTrivial());
    EXPECT_EQ(v->GetKronosScale(nullptr), ERROR_INVALID_ARG);
    // Through the effects interface, the same object.
    SXMediaPlayerPlayListEntryVisualEffectsInterface* effects = v.get();
    EXPECT_EQ(effects->SetKronosStrength(0.5), ERROR_OKAY);
    v->GetKronosStrength(&value);
    EXPECT_EQ(value, 0.5);
    bool automatic = true;
    effects->SetKronosAutoShutterTime(true);
    EXPECT_EQ(v->GetKronosAutoShutterTime(&automatic), ERROR_OKAY);
    EXPECT_TRUE(automatic);
}

TEST(VideoEntry, PointInRequiresThumbnailRefresh) {
    VideoPtr v(Video::Create("clip.mp4", 300, 30000, 1001));
    v->InvalidateThumbnail(false);
    EXPECT_EQ(v->SetNormalizedPointOut(0.5), ERROR_OKAY);
    EXPECT_FALSE(v->ThumbnailRefreshRequired());
    EXPECT_EQ(v->SetFrameIndexPointIn(10), ERROR_OKAY);
    EXPECT_TRUE(v->ThumbnailRefreshRequired());
    v->InvalidateThumbnail(false);
    EXPECT_EQ(v->SetNormalizedPointIn(0.25), ERROR_OKAY);
    EXPECT_TRUE(v->ThumbnailRefreshRequired());

    SXMediaPlayerPlayListEntryVisualizationAsset asset;
    EXPECT_EQ(v->GetEntryVisualizationAsset(16, 9, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
                                            1, false, &asset),
              ERROR_OKAY);
    EXPECT_EQ(asset.entryType, Entry::TypeVisualVideo);
    EXPECT_EQ(asset.fileName, "clip.mp4");
    EXPECT_EQ(asset.image, nullptr);

    v->SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional);
    v->SetTemplateSourceIgnoresImporterUserData(true);
    EXPECT_FALSE(v->TemplateSourceIgnoresImporterUserDataConditional());
    v->SetTemplateRestriction(Entry::TemplateRestrictionReplacementRequired);
    EXPECT_TRUE(v->TemplateSourceIgnoresImporterUserDataConditional());
}

// The frame preparation adds source frames while the decoder's threads read
// the set and playback clears it: the set is guarded (run under the
// ThreadSanitizer build to see it).
TEST(VideoEntry, CadenceSetAcrossThreads) {
    VideoPtr v(Video::Create("clip.mp4", 300, 30000, 1001));
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<int> reads{0};
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            std::set<unsigned int> frames;
            while (!stop) {
                ASSERT_EQ(v->GetSourceFrameIndexForCurrentPlaybackCadenceSet(&frames), ERROR_OKAY);
                for (unsigned int f : frames)
                    ASSERT_LT(f, 1000u);
                ++reads;
            }
        });
    }
    for (unsigned int round = 0; round < 200; ++round) {
        for (unsigned int f = 0; f < 50; ++f)
            ASSERT_EQ(v->AddToSourceFrameIndexForCurrentPlaybackCadenceSet((round * 7 + f) % 1000), ERROR_OKAY);
        if (round % 10 == 9) {
            ASSERT_EQ(v->ClearSourceFrameIndexForCurrentPlaybackCadenceSet(), ERROR_OKAY);
        }
    }
    kavro::testing::eventually([&] { return reads > 100; }, 30000);
    stop = true;
    for (auto& t : readers)
        t.join();
    std::set<unsigned int> frames;
    v->ClearSourceFrameIndexForCurrentPlaybackCadenceSet();
    v->AddToSourceFrameIndexForCurrentPlaybackCadenceSet(5);
    v->AddToSourceFrameIndexForCurrentPlaybackCadenceSet(5);
    v->GetSourceFrameIndexForCurrentPlaybackCadenceSet(&frames);
    EXPECT_EQ(frames, std::set<unsigned int>{5});
    EXPECT_EQ(v->GetSourceFrameIndexForCurrentPlaybackCadenceSet(nullptr), ERROR_INVALID_ARG);
    // Copies start with an empty set.
    Video copy(*v);
    copy.GetSourceFrameIndexForCurrentPlaybackCadenceSet(&frames);
    EXPECT_TRUE(frames.empty());
}

VideoPtr MakeRich() {
    VideoPtr v(Video::Create("/media/card/DCIM/clip.mov", 300, 30000, 1001));
    v->SetEntryIndex(3);
    v->SetNormalizedPointOut(0.75);
    v->SetNormalizedPointIn(0.25);
    v->SetSwapChannels(true);
    v->SetOpacity(0.5);
    v->SetFadeDuration(1, 0.5);
    v->SetSpeed(2.0);
    v->EngageKronos(false);
    v->SetKronosShutterTime(0.25);
    v->SetKronosShutterSamples(4);
    v->TelemetryRenderingEnabled(false);
    return v;
}

TEST(VideoEntry, ClassLevelFactories) {
    VideoPtr v = MakeRich();
    std::unique_ptr<Visual> copy(Visual::Copy(v.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetType(), Entry::TypeVisualVideo);
    EXPECT_TRUE(*static_cast<Video*>(copy.get()) == *v);
    EXPECT_NE(copy->GetGUID(), v->GetGUID());
    EXPECT_NE(static_cast<Video*>(copy.get())->GetFileNameGUID(), v->GetFileNameGUID());

    VideoPtr destination(Video::Create("other.mp4", 10, 25, 1));
    destination->SetEntryIndex(9);
    EXPECT_EQ(Visual::SoftCopy(destination.get(), v.get(), true), ERROR_OKAY);
    EXPECT_EQ(destination->GetEntryIndex(), 9u);
    EXPECT_TRUE(*destination == *v);
    EXPECT_EQ(Visual::SoftCopy(destination.get(), v.get(), false), ERROR_OKAY);
    EXPECT_EQ(destination->GetEntryIndex(), 3u);
    TestVisualEntry plain(1001, 30000, 300);
    EXPECT_EQ(Visual::SoftCopy(destination.get(), &plain, false), ERROR_INVALID_ARG);
    EXPECT_EQ(Visual::SoftCopy(&plain, v.get(), false), ERROR_OP_FAILED);
    EXPECT_EQ(Visual::Copy(&plain), nullptr);  // type 2, but not a video entry
}

// Written, printed as JSON, read by Python's json and written again, then
// made by the class-level factory: the same entry with the same GUID.
TEST(VideoEntry, PersistedFormThroughPython) {
    VideoPtr v = MakeRich();
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    ASSERT_EQ(v->Serialize(node.get()), ERROR_OKAY);
    kavro::testing::TempDir dir;
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("video.json"), ToJSON(node.get())));
    auto py = kavro::testing::run(
        {"python3", "-c", "import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))", dir.file("video.json")});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    NodePtr back = ReadJSON(py.out);
    ASSERT_TRUE(back);
    std::unique_ptr<Visual> made(Visual::Create(back.get()));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->IsValid());
    auto* video = dynamic_cast<Video*>(made.get());
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(*video == *v);
    EXPECT_EQ(video->GetGUID(), v->GetGUID());
    EXPECT_EQ(video->GetFileNameGUID(), v->GetFileNameGUID());
    EXPECT_EQ(video->GetEntryIndex(), 3u);
    double samples = 0;
    video->GetKronosShutterSamples(&samples);
    EXPECT_EQ(samples, 4);
}

TEST(VideoEntry, PersistedFormDefaultsAndFailures) {
    VideoPtr v = MakeRich();
    v->EngageKronos(true);
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    ASSERT_EQ(v->Serialize(node.get()), ERROR_OKAY);
    EditMap<SXMediaPlayerSerializationObject::PropertyMap>(node.get(), [](auto& map) {
        for (const char* key : {"EngageKronos", "KronosShutterSamples"}) {
            delete map[key];
            map.erase(key);
        }
    });
    Video read;
    ASSERT_EQ(read.Deserialize(node.get()), ERROR_OKAY);
    ASSERT_TRUE(read.IsValid());
    EXPECT_FALSE(read.KronosIsEngaged());
    double samples = -1;
    read.GetKronosShutterSamples(&samples);
    EXPECT_EQ(samples, 0.0);

    node->SetSerializedClassName("SXMediaPlayerPlayListEntryVisualTitle");
    EXPECT_EQ(read.Deserialize(node.get()), ERROR_INVALID_ARG);
    EXPECT_TRUE(read.IsValid());
    node->SetSerializedClassName("SXMediaPlayerPlayListEntryVisualVideo");
    node->SetVersion(2);
    EXPECT_EQ(read.Deserialize(node.get()), ERROR_OKAY);
    EXPECT_FALSE(read.IsValid());
    EXPECT_FALSE(read == read);
}

TEST(VideoEntry, ImporterUserData) {
    using SXHD = SXMediaPlayerImporterUserDataSXHD;
    VideoPtr v(Video::Create("clip.mov", 300, 30000, 1001));
    EXPECT_TRUE(v->ImporterUserDataIsTrivial());
    int subtype = 0;
    EXPECT_EQ(v->GetImporterUserData(nullptr, &subtype), ERROR_INVALID_OP);
    EXPECT_EQ(v->GetImporterUserData(nullptr, nullptr), ERROR_INVALID_ARG);

    const char bytes[] = "FLIP\x01\0\0b\x01\0\0\0";
    std::unique_ptr<SXHD> look(SXHD::Create(bytes, 12));
    v->InvalidateThumbnail(false);
    ASSERT_EQ(v->SetImporterUserData(look.get()), ERROR_OKAY);
    EXPECT_TRUE(v->ThumbnailRefreshRequired());
    EXPECT_FALSE(v->ImporterUserDataIsTrivial());
    EXPECT_EQ(v->SetImporterUserDataIsTrivial(), ERROR_OKAY);
    EXPECT_FALSE(v->ImporterUserDataIsTrivial());
    ASSERT_EQ(v->GetImporterUserData(nullptr, &subtype), ERROR_OKAY);
    EXPECT_EQ(static_cast<unsigned int>(subtype), SXHD::kCode);
    std::unique_ptr<SXHD> out(SXHD::Create());
    ASSERT_EQ(v->GetImporterUserData(out.get(), nullptr), ERROR_OKAY);
    ASSERT_EQ(out->Size(), 12u);

    // The held data itself: nothing changes, no refresh.
    v->InvalidateThumbnail(false);
    ASSERT_EQ(v->LockImporterUserData(), ERROR_OKAY);
    SXMediaPlayerImporterUserData* held = v->ImporterUserData();
    ASSERT_EQ(v->UnlockImporterUserData(), ERROR_OKAY);
    EXPECT_EQ(v->SetImporterUserData(held), ERROR_OKAY);
    EXPECT_FALSE(v->ThumbnailRefreshRequired());

    // A look travels with the data: the entry keeps its own copy, hands a
    // copy out, and a new look asks for a new thumbnail.
    std::unique_ptr<SXHD> withLook(SXHD::Create(bytes, 12));
    auto* warm = new SXMetaData2;
    cJSON* effects = cJSON_Parse(R"({"fxorder":["warmth"],"warmth":{"fx":"exposure","enable":1,"amount":0.5}})");
    ASSERT_FALSE(parseMetaData2(warm, effects, false));
    cJSON_Delete(effects);
    withLook->setMetaData2(warm);
    ASSERT_EQ(v->SetImporterUserData(withLook.get()), ERROR_OKAY);
    EXPECT_TRUE(v->ThumbnailRefreshRequired());
    withLook.reset();
    std::unique_ptr<SXHD> lookOut(SXHD::Create());
    ASSERT_EQ(v->GetImporterUserData(lookOut.get(), nullptr), ERROR_OKAY);
    ASSERT_NE(lookOut->getMetaData2(), nullptr);
    ASSERT_NE(lookOut->getMetaData2()->getExposureFx(0), nullptr);
    EXPECT_EQ(lookOut->getMetaData2()->getExposureFx(0)->amount.values[0], 0.5);
    v->LockImporterUserData();
    held = v->ImporterUserData();
    v->UnlockImporterUserData();

    // A copy holds its own data; entries holding data never compare equal.
    Video copy(*v);
    EXPECT_FALSE(copy == *v);
    copy.LockImporterUserData();
    EXPECT_NE(copy.ImporterUserData(), held);
    EXPECT_NE(copy.ImporterUserData(), nullptr);
    copy.UnlockImporterUserData();

    // Stored and read back with its bytes.
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    ASSERT_EQ(v->Serialize(node.get()), ERROR_OKAY);
    NodePtr back = ReadJSON(ToJSON(node.get()));
    ASSERT_TRUE(back);
    Video read;
    ASSERT_EQ(read.Deserialize(back.get()), ERROR_OKAY);
    ASSERT_TRUE(read.IsValid());
    std::unique_ptr<SXHD> readOut(SXHD::Create());
    ASSERT_EQ(read.GetImporterUserData(readOut.get(), nullptr), ERROR_OKAY);
    ASSERT_EQ(readOut->Size(), 12u);
    EXPECT_EQ(std::memcmp(readOut->Buffer(), bytes, 12), 0);
    // A foreign tag is refused, and the data is gone.
    back->SetSerializedClassName("SXMediaPlayerPlayListEntryVisualTitle");
    EXPECT_EQ(read.Deserialize(back.get()), ERROR_INVALID_ARG);
    EXPECT_EQ(read.GetImporterUserData(nullptr, &subtype), ERROR_INVALID_OP);

    // Null removes the data.
    ASSERT_EQ(v->SetImporterUserData(nullptr), ERROR_OKAY);
    EXPECT_TRUE(v->ImporterUserDataIsTrivial());
}

// The overlay without an overlay engine: it is made by the first added file
// (which the engine refuses), answers 1 to every other operation, and never
// leaves its lock taken.
TEST(VideoEntry, TelemetryOverlay) {
    VideoPtr v(Video::Create("clip.mp4", 300, 30000, 1001));
    unsigned int count = 0;
    std::string text;
    EXPECT_EQ(v->GetNumberOfTelemetryEntryFiles(&count), ERROR_INVALID_OBJECT);
    EXPECT_EQ(v->DeleteFileFromTelemetryEntry(0), ERROR_OKAY);
    EXPECT_FALSE(v->TelemetryRenderingIsEnabled());
    EXPECT_EQ(v->TelemetryEntryDeepCopy(false, false), nullptr);
    unsigned int index = 0;
    EXPECT_EQ(v->AddFileToTelemetryEntry("/tmp/ride.gpx", &index), ERROR_INVALID_OP);
    EXPECT_TRUE(v->TelemetryRenderingIsEnabled());                        // an overlay is held
    EXPECT_EQ(v->DeleteFileFromTelemetryEntry(0), ERROR_INVALID_OBJECT);  // refused by the overlay
    EXPECT_EQ(v->GetTelemetryEntryJSON(text), ERROR_INVALID_OBJECT);      // the lock is free again
    EXPECT_EQ(v->SetTelemetryEntryGaugeSelected(0, SXMediaPlayerEnums::TELEMETRYGAUGESELECTION_ROUNDED_FRAME),
              ERROR_INVALID_OBJECT);
    EXPECT_EQ(v->DebugOutput(), ERROR_OKAY);
    v->TelemetryRenderingEnabled(false);
    EXPECT_FALSE(v->TelemetryRenderingIsEnabled());

    // A version-0 record leaves the overlay and the switch as they were.
    VideoPtr other(Video::Create("other.mp4", 300, 30000, 1001));
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    ASSERT_EQ(other->Serialize(node.get()), ERROR_OKAY);
    const auto keysOf = [](const std::string& tag) -> std::pair<const char* const*, int> {
        if (tag == Entry::kClassName)
            return {Entry::SerializationKeyStrings, Entry::kKeyCount};
        if (tag == Visual::kClassName)
            return {Visual::SerializationKeyStrings, Visual::kKeyCount};
        return {Video::SerializationKeyStrings, Video::kKeyCount};
    };
    ToIndexMap(node.get(), keysOf, 0);
    // The base levels at version 0 need their abstracted points.
    SXMediaPlayerSerializationObject::IndexMap videoMap, visualMap;
    node->GetMap(&videoMap);
    videoMap[1]->GetMap(&visualMap);
    EditMap<SXMediaPlayerSerializationObject::IndexMap>(visualMap[1], [](auto& map) {
        map[1028] = DoubleNode(0.0);
        map[1029] = DoubleNode(1.0);
    });
    ASSERT_EQ(v->Deserialize(node.get()), ERROR_OKAY);
    ASSERT_TRUE(v->IsValid());
    v->TelemetryRenderingEnabled(true);
    EXPECT_TRUE(v->TelemetryRenderingIsEnabled());
}

}  // namespace
