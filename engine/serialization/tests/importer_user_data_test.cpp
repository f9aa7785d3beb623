// Byte blobs and the intermediate codec's user data: allocation, identity,
// tuples and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

namespace {

using namespace SXMediaPlayerError;
using SXHD = SXMediaPlayerImporterUserDataSXHD;
using UserData = SXMediaPlayerImporterUserData;
using Node = SXMediaPlayerSerializationObject;

// One tuple: tag, payload bytes, padded to 4.
std::string Tuple(const char* tag, const std::string& payload) {
    std::string t(tag, 4);
    t += static_cast<char>(payload.size() & 0xFF);
    t += static_cast<char>((payload.size() >> 8) & 0xFF);
    t += static_cast<char>((payload.size() >> 16) & 0xFF);
    t += 'b';
    t += payload;
    while (t.size() % 4)
        t += '\0';
    return t;
}

TEST(ImporterUserData, Kinds) {
    EXPECT_EQ(UserData::Create(0x61766331), nullptr);  // "avc1"
    EXPECT_EQ(UserData::Create(0x6A706567), nullptr);  // "jpeg"
    std::unique_ptr<UserData> made(UserData::Create(SXHD::kCode));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetType(), 1u);
    EXPECT_EQ(made->GetSubtype(), SXHD::kCode);
    EXPECT_EQ(made->Size(), 0u);
}

TEST(ImporterUserData, Allocation) {
    std::unique_ptr<SXHD> d(SXHD::Create());
    ASSERT_EQ(d->Alloc(100), ERROR_OKAY);
    std::memset(d->Buffer(), 7, 100);
    uint8_t* buffer = d->Buffer();
    ASSERT_EQ(d->Alloc(40), ERROR_OKAY);
    EXPECT_EQ(d->Buffer(), buffer);
    EXPECT_EQ(d->Capacity(), 100u);
    EXPECT_EQ(d->Size(), 40u);
    EXPECT_EQ(d->Buffer()[39], 7);
    ASSERT_EQ(d->AllocToDefinitiveSize(40), ERROR_OKAY);
    EXPECT_EQ(d->Capacity(), 40u);
    EXPECT_EQ(d->Alloc(nullptr, 5), ERROR_OKAY);
    EXPECT_EQ(d->Size(), 0u);
    EXPECT_EQ(d->Buffer(), nullptr);
}

TEST(ImporterUserData, IdentityCopiesAndTuples) {
    const std::string blob = Tuple("FLIP", "\x01") + Tuple("LOOK", "abcde") + Tuple("GAIN", "xy");
    std::unique_ptr<SXHD> a(SXHD::Create(blob.data(), blob.size()));
    std::unique_ptr<SXHD> b(SXHD::Create(blob.data(), blob.size()));
    EXPECT_FALSE(*a == *b);  // same bytes, another object
    EXPECT_TRUE(*a == *a);
    std::unique_ptr<UserData> copy(UserData::Copy(a.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Size(), blob.size());
    EXPECT_EQ(std::memcmp(copy->Buffer(), blob.data(), blob.size()), 0);

    // A payload of 5 puts the next tuple 16 bytes on.
    const uint8_t* bytes = a->Buffer();
    EXPECT_EQ(SXHD::FindMetaDataTagMatch(0x4B4F4F4C, bytes, a->Size()), bytes + 12);  // "LOOK"
    EXPECT_EQ(SXHD::FindMetaDataTagMatch(0x4E494147, bytes, a->Size()), bytes + 28);  // "GAIN"
    EXPECT_EQ(SXHD::FindMetaDataTagMatch(0x50494C46, bytes, 11), nullptr);
    const std::string lower = Tuple("FLIP", "\x01") + Tuple("look", "abcde") + Tuple("GAIN", "xy");
    EXPECT_EQ(SXHD::FindMetaDataTagMatch(0x4E494147, reinterpret_cast<const uint8_t*>(lower.data()), lower.size()),
              nullptr);
    // A payload size reaching past the end ends the walk.
    std::string broken = Tuple("FLIP", "\x01") + Tuple("GAIN", "xy");
    broken[12 + 5] = 0x7F;
    const uint8_t* brokenBytes = reinterpret_cast<const uint8_t*>(broken.data());
    EXPECT_EQ(SXHD::FindMetaDataTagMatch(0x4E494147, brokenBytes, broken.size()), brokenBytes + 12);
    EXPECT_EQ(SXHD::FindMetaDataTagMatch(0x4E494147, brokenBytes + 12, 12), brokenBytes + 12);
    EXPECT_EQ(SXHD::FindMetaDataTagMatch(0x50494C46, brokenBytes + 12, 11), nullptr);

    const std::string one = Tuple("FLIP", "\x02") + Tuple("LOOK", "abcde") + Tuple("GAIN", "xy");
    const std::string two = Tuple("FLIP", "\x02") + Tuple("LOOK", "abcdf") + Tuple("GAIN", "xy");
    std::unique_ptr<SXHD> c(SXHD::Create(one.data(), one.size()));
    std::unique_ptr<SXHD> e(SXHD::Create(two.data(), two.size()));
    std::unique_ptr<SXHD> empty(SXHD::Create());
    EXPECT_FALSE(a->DeltaSufficientForNewUndoState(c.get()));
    EXPECT_TRUE(a->DeltaSufficientForNewUndoState(e.get()));
    EXPECT_FALSE(a->DeltaSufficientForNewUndoState(empty.get()));
    EXPECT_FALSE(a->DeltaSufficientForNewUndoState(a.get()));
}

TEST(ImporterUserData, StoredForm) {
    const std::string blob = Tuple("FLIP", "\x01") + Tuple("LOOK", "abcde");
    std::unique_ptr<SXHD> a(SXHD::Create(blob.data(), blob.size()));
    std::unique_ptr<Node> node(Node::Create());
    ASSERT_EQ(a->Serialize(node.get()), ERROR_OKAY);
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node.get());
    ASSERT_NE(text, nullptr);
    std::unique_ptr<Node> back(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text));
    free(text);
    ASSERT_TRUE(back);
    std::unique_ptr<SXMediaPlayerData> made(SXMediaPlayerData::Create(back.get()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetSubtype(), SXHD::kCode);
    ASSERT_EQ(made->Size(), blob.size());
    EXPECT_EQ(std::memcmp(made->Buffer(), blob.data(), blob.size()), 0);

    // An empty blob cannot be stored; an unknown version reads as empty.
    std::unique_ptr<SXHD> empty(SXHD::Create());
    std::unique_ptr<Node> emptyNode(Node::Create());
    EXPECT_EQ(empty->Serialize(emptyNode.get()), ERROR_INVALID_ARG);
    back->SetVersion(7);
    std::unique_ptr<SXHD> seven(SXHD::Create());
    EXPECT_EQ(seven->Deserialize(back.get()), ERROR_OKAY);
    EXPECT_EQ(seven->Size(), 0u);
    back->SetSerializedClassName("SXMediaPlayerData");
    EXPECT_EQ(SXMediaPlayerData::Create(back.get()), nullptr);
    EXPECT_EQ(seven->Deserialize(back.get()), ERROR_INVALID_ARG);
    EXPECT_EQ(SXMediaPlayerData::Create(nullptr), nullptr);
}

// A look read from a "kavro_metadata_2" effect object.
SXMetaData2* Look(const char* json) {
    cJSON* effects = cJSON_Parse(json);
    auto* look = new SXMetaData2;
    const bool failed = parseMetaData2(look, effects, false) != 0;
    cJSON_Delete(effects);
    if (failed) {
        delete look;
        return nullptr;
    }
    return look;
}

TEST(ImporterUserData, LooksTravelWithTheirUserData) {
    SXMetaData2* warm = Look(R"({"FxOrder":["warmth"],"warmth":{"fx":"exposure","enable":1,"amount":0.25}})");
    ASSERT_TRUE(warm);
    const auto amount = [](const SXMetaData2* look) {
        const SXMetaData2::ExposureFx* fx = look->getExposureFx(0);
        return fx && fx->amount.count == 1 ? fx->amount.values[0] : -1.0;
    };
    EXPECT_EQ(amount(warm), 0.25);

    std::unique_ptr<SXHD> source(SXHD::Create("ab", 2));
    source->setMetaData2(warm);
    EXPECT_EQ(source->getMetaData2(), warm);
    std::unique_ptr<UserData> copy(UserData::Copy(source.get()));
    auto* copied = dynamic_cast<SXHD*>(copy.get());
    ASSERT_TRUE(copied && copied->getMetaData2());
    EXPECT_NE(copied->getMetaData2(), warm);
    source.reset();
    EXPECT_EQ(amount(copied->getMetaData2()), 0.25);

    // performCopy: a source without a look keeps the target's own; one with
    // a look replaces it.
    std::unique_ptr<SXHD> plain(SXHD::Create("xyz", 3));
    ASSERT_EQ(copied->performCopy(plain.get()), ERROR_OKAY);
    ASSERT_TRUE(copied->getMetaData2());
    EXPECT_EQ(copied->Size(), 3u);
    plain->setMetaData2(Look(R"({"fxorder":[]})"));
    ASSERT_EQ(copied->performCopy(plain.get()), ERROR_OKAY);
    EXPECT_EQ(copied->getMetaData2()->getNumFxs(), 0);
    EXPECT_NE(copied->getMetaData2(), plain->getMetaData2());
    // Assignment copies the blob only.
    SXHD assigned;
    assigned = *copied;
    EXPECT_EQ(assigned.getMetaData2(), nullptr);

    // The stored form carries the bytes, not the look.
    std::unique_ptr<Node> node(Node::Create());
    ASSERT_EQ(copied->Serialize(node.get()), ERROR_OKAY);
    std::unique_ptr<SXMediaPlayerData> read(SXMediaPlayerData::Create(node.get()));
    auto* back = dynamic_cast<SXHD*>(read.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Size(), 3u);
    EXPECT_EQ(back->getMetaData2(), nullptr);
}

}  // namespace
