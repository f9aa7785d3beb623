#include "kavro/quicktime/UserDataAtoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "AtomBytes.h"

using namespace SorvexQuickTime64Atom;
using namespace atombytes;

namespace {

Bytes Tags(uint32_t count, const std::vector<uint32_t>& slots, size_t slotCount = 100) {
    Bytes p;
    p.u32(count);
    for (size_t i = 0; i < slotCount; ++i)
        p.u32(i < slots.size() ? slots[i] : 0);
    return Atom("SMMT", p);
}

Bytes Fov(const Bytes& payload) {
    return Atom(std::string("FOV\0", 4), payload);
}

std::unique_ptr<UserDataAtom> Parsed(const Bytes& bytes) {
    std::unique_ptr<UserDataAtom> udta(new UserDataAtom);
    FileBuffer in;
    Load(in, bytes);
    EXPECT_EQ(udta->Read(in), 0u);
    EXPECT_EQ(in.position, static_cast<int64_t>(bytes.size()));
    return udta;
}

TEST(UserData, CameraAtomsAndUnparsedChildrenAreKeptAndWrittenBack) {
    // Children in writing order: the ten camera kinds, then unparsed by code.
    const Bytes children = Bytes()
                               .add(Atom("FIRM", Bytes().text("HD9.01.01.60.00")))
                               .add(Atom("CAME", Bytes{0xDE, 0xAD, 0xBE, 0xEF}))
                               .add(Atom("SETT", Bytes().u32(1).u32(2)))
                               .add(Atom("Lens", Bytes().text("LAA")))
                               .add(Atom("LENS", Bytes().text("LBB")))
                               .add(Fov(Bytes().text("W")))
                               .add(Atom("KORI", Bytes().text("up")))
                               .add(Atom("KUSI", Bytes().text("on")))
                               .add(Tags(2, {1500, 61005, 7}))
                               .add(Atom("MUID", Bytes(32, 0x5A)))
                               .add(Atom("free", Bytes(4, 0)))
                               .add(Atom("meta", Bytes().text("telemetry")));
    const Bytes udtaBytes = Atom("udta", children);
    UserDataAtom udta;
    ExpectRoundTrip(udta, udtaBytes);
    ASSERT_TRUE(udta.firmwareAtom && udta.cameraIDAtom && udta.cameraSettingsAtom && udta.cameraLensAtom &&
                udta.cameraLENSAtom && udta.cameraFOVAtom && udta.cameraKORIAtom && udta.cameraKUSIAtom &&
                udta.spotmarkTagAtom && udta.mediaUniqueIdAtom);
    EXPECT_STREQ(udta.firmwareAtom->FirmwareVersion(), "HD9.01.01.60.00");
    EXPECT_EQ(udta.cameraSettingsAtom->settings, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(udta.spotmarkTagAtom->tagCount, 2u);
    EXPECT_EQ(udta.unparsedAtoms.size(), 2u);
    EXPECT_EQ(udta.GetDiskSizeOfUnparsedAtoms(), 12u + 17u);

    // Copies are deep.
    UserDataAtom copy(udta);
    udta.firmwareAtom.reset();
    udta.unparsedAtoms.clear();
    EXPECT_EQ(Written(copy), udtaBytes);
    UserDataAtom assigned;
    assigned = copy;
    EXPECT_EQ(Written(assigned), udtaBytes);
}

TEST(UserData, ChildOrderDuplicatesAndTheEndMarker) {
    // The first unparsed child of a code wins; the last camera atom of a kind
    // wins; writing puts camera atoms first.
    auto udta = Parsed(Atom("udta", Bytes()
                                        .add(Atom("FIRM", Bytes().text("old")))
                                        .add(Atom("abcd", Bytes().text("first")))
                                        .add(Tags(1, {500}))
                                        .add(Atom("abcd", Bytes().text("second")))
                                        .add(Atom("FIRM", Bytes().text("0123456789")))));
    EXPECT_STREQ(udta->firmwareAtom->FirmwareVersion(), "0123456789");
    EXPECT_EQ(udta->firmwareAtom->Size(), 18u);
    EXPECT_EQ(Written(*udta), Atom("udta", Bytes()
                                               .add(Atom("FIRM", Bytes().text("0123456789")))
                                               .add(Tags(1, {500}))
                                               .add(Atom("abcd", Bytes().text("first")))));

    // A child of size 0 ends the children; those before it are kept and the
    // buffer moves to the end of the user data.
    auto ended = Parsed(Atom("udta", Bytes().add(Atom("KORI", Bytes().text("x"))).u32(0).text("abcd").u32(99)));
    EXPECT_TRUE(ended->cameraKORIAtom);
    EXPECT_TRUE(ended->unparsedAtoms.empty());
}

TEST(UserData, UnparsedPayloadsAreHandedOut) {
    auto udta = Parsed(Atom("udta", Atom("meta", Bytes().text("abcdef"))));
    uint64_t length = 0;
    EXPECT_EQ(udta->GetUnparsedAtom(FourCC("meta"), nullptr, 0, &length), 0u);
    EXPECT_EQ(length, 6u);
    unsigned char out[6] = {};
    EXPECT_EQ(udta->GetUnparsedAtom(FourCC("meta"), out, 5, &length), 1u);
    EXPECT_EQ(udta->GetUnparsedAtom(FourCC("meta"), out, 6, &length), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "abcdef");
    EXPECT_EQ(udta->GetUnparsedAtom(FourCC("nope"), nullptr, 0, &length), 1u);
    EXPECT_EQ(udta->GetUnparsedAtom(FourCC("meta"), out, 6, nullptr), 1u);
}

TEST(UserData, SpotmarkTagsAreBoundedByCountSlotsAndSize) {
    auto udta = Parsed(Atom("udta", Tags(3, {1500, 1050, 61005})));
    const KavroSpotmarkTagAtom& smmt = *udta->spotmarkTagAtom;
    std::set<uint32_t> tags{42};
    EXPECT_EQ(smmt.GetTags(&tags), 0u);
    EXPECT_EQ(tags, (std::set<uint32_t>{42, 1050, 1500, 61005}));
    EXPECT_EQ(smmt.GetTags(nullptr), 1u);
    EXPECT_EQ(smmt.Size(), 412u);

    // Tag lines in slot order: Print flush left with a trailing blank, Cat
    // indented without it.
    const std::string print = PrintText(smmt, 1);
    EXPECT_NE(
        print.find("|\t|\tCOUNT: 3\nTAG: 1.500 sec \nTAG: 1.050 sec \nTAG: 61.005 sec \n|\t***** Spotmark Tags End\n"),
        std::string::npos);
    const std::string cat = CatText(smmt, 1);
    EXPECT_NE(cat.find("|\t***** Spotmark Tags Begin\n"), std::string::npos);
    EXPECT_NE(cat.find("|\t|\tCOUNT: 3\n|\t|\t|\tTAG: 1.500 sec\n|\t|\t|\tTAG: 1.050 sec\n|\t|\t|\tTAG: 61.005 sec\n"),
              std::string::npos);

    // A count above 100 is read (and written) as 100.
    KavroSpotmarkTagAtom big;
    std::vector<uint32_t> slots(100, 9);
    int64_t position = 0;
    ASSERT_EQ(ReadInto(big, Tags(250, slots), &position), 0u);
    EXPECT_EQ(big.tagCount, 100u);
    EXPECT_EQ(Written(big), Tags(100, slots));
    // Slots beyond the count come back as stored.
    KavroSpotmarkTagAtom unused;
    ExpectRoundTrip(unused, Tags(1, {5, 0x01020304}));

    // A short atom yields the slots it holds and the next sibling is read
    // normally.
    auto shortTags = Parsed(Atom("udta", Tags(5, {100, 200}, 2).add(Atom("KUSI", Bytes().text("s")))));
    EXPECT_EQ(shortTags->spotmarkTagAtom->tagCount, 2u);
    EXPECT_EQ(shortTags->spotmarkTagAtom->tagTimes[1], 200u);
    EXPECT_EQ(shortTags->spotmarkTagAtom->tagTimes[2], 0u);
    ASSERT_TRUE(shortTags->cameraKUSIAtom);
    EXPECT_EQ(Written(*shortTags->spotmarkTagAtom).size(), 412u);

    KavroSpotmarkTagAtom set;
    std::set<uint32_t> many;
    for (uint32_t i = 150; i > 0; --i)
        many.insert(i * 10);
    EXPECT_EQ(set.SetTags(many), 0u);
    EXPECT_EQ(set.tagCount, 100u);
    EXPECT_EQ(set.tagTimes[0], 10u);
    EXPECT_EQ(set.tagTimes[99], 1000u);
}

TEST(UserData, SettingsAreBigEndianWords) {
    KavroCameraSettingsAtom words;
    ExpectRoundTrip(words, Atom("SETT", Bytes().u32(1).u32(2)));
    EXPECT_EQ(words.settings, (std::vector<uint32_t>{1, 2}));

    KavroCameraSettingsAtom odd;
    ExpectRoundTrip(odd, Atom("SETT", Bytes{0, 0, 0, 1, 0xAB, 0xCD}));
    EXPECT_EQ(odd.settings, (std::vector<uint32_t>{1, 0xABCD0000}));
    EXPECT_EQ(odd.payloadLength, 6u);
    // The dump shows the words as they lie in memory.
    EXPECT_NE(CatText(odd).find("|\tCamera Settings: |\t|\t01 00 00 00 00 00 cd ab \n"), std::string::npos);
}

TEST(UserData, CameraAtomsWithoutPayload) {
    struct Case {
        const char* what;
        std::function<QuickTimeAtom*()> make;
        uint32_t writeResult;
    };
    const std::vector<Case> cases = {
        {"FIRM", [] { return new KavroFirmwareAtom; }, 0},       {"CAME", [] { return new KavroCameraIDAtom; }, 5},
        {"SETT", [] { return new KavroCameraSettingsAtom; }, 5}, {"Lens", [] { return new KavroCameraLensAtom; }, 0},
        {"LENS", [] { return new KavroCameraLENSAtom; }, 0},     {"FOV", [] { return new KavroCameraFOVAtom; }, 0},
        {"KORI", [] { return new KavroCameraKORIAtom; }, 0},     {"KUSI", [] { return new KavroCameraKUSIAtom; }, 0},
        {"MUID", [] { return new KavroMediaUniqueIdAtom; }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QuickTimeAtom> atom(c.make());
        uint32_t result = 99;
        const Bytes written = Written(*atom, 64, &result);
        EXPECT_EQ(result, c.writeResult);
        if (result == 0) {
            // Only the header, and Size() agrees.
            EXPECT_EQ(written.size(), 8u);
            EXPECT_EQ(atom->Size(), 8u);
            Bytes header = Bytes().u32(8).u32(atom->Type());
            EXPECT_EQ(written, header);
            // Read back from the 8 bytes it wrote.
            std::unique_ptr<QuickTimeAtom> again(c.make());
            ExpectRoundTrip(*again, header);
        }
    }
    UserDataAtom udta;
    udta.cameraIDAtom.reset(new KavroCameraIDAtom);
    uint32_t result = 0;
    Written(udta, 64, &result);
    EXPECT_EQ(result, 5u);
}

TEST(UserData, MalformedUserDataEndsWithFour) {
    const Bytes firm = Atom("FIRM", Bytes().text("v1"));
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"camera child beyond the buffer", Atom("udta", WithSize(Atom("CAME", Bytes{1, 2}), 50))},
        {"child running past the user data",
         WithSize(Atom("udta", Bytes(firm).add(Atom("abcd", Bytes(8, 1)))), 8 + 10 + 12)},
        {"camera child smaller than a header", Atom("udta", Bytes().u32(4).text("FIRM"))},
        {"tags smaller than their count", Atom("udta", Atom("SMMT", Bytes{0, 0}))},
        {"trailing bytes shorter than a header", Atom("udta", Bytes(firm).add(Bytes{1, 2, 3}))},
        {"size 0 user data", WithSize(Atom("udta", firm), 0)},
        {"user data beyond the buffer", WithSize(Atom("udta", firm), 200)},
        {"other type", Atom("moov", Bytes())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        UserDataAtom udta;
        int64_t position = -1;
        EXPECT_EQ(ReadInto(udta, c.second, &position), 4u);
        EXPECT_EQ(position, 0);
        EXPECT_FALSE(udta.firmwareAtom);
    }
}

TEST(UserData, DumpsShowEachCameraAtom) {
    auto udta = Parsed(Atom("udta", Bytes()
                                        .add(Atom("FIRM", Bytes().text("HD9")))
                                        .add(Atom("CAME", Bytes(27, 0xAB)))
                                        .add(Atom("Lens", Bytes().text("LAA")))
                                        .add(Fov(Bytes().text("W").u8(0).text("junk")))
                                        .add(Atom("KORI", Bytes().text("up")))
                                        .add(Atom("MUID", Bytes()))
                                        .add(Atom("zzzz", Bytes().text("hi")))));
    const std::string cat = CatText(*udta);
    const std::string print = PrintText(*udta);
    EXPECT_EQ(cat.rfind("***** UserData Begin\n|\tSize: ", 0), 0u);
    EXPECT_NE(cat.find("|\t***** FIRMAtom Begin\n|\t|\tSize: 11\n|\t|\tType: FIRM\n|\t|\tFirmwareVersion: HD9\n"
                       "|\t***** FIRMAtom End\n"),
              std::string::npos);
    const std::string row = [] {
        std::string r;
        for (int i = 0; i < 25; ++i)
            r += "ab ";
        return r;
    }();
    EXPECT_NE(cat.find("|\t|\tCamera ID: |\t|\t|\t" + row + "\n|\t|\t|\tab ab \n|\t***** CAMEAtom End\n"),
              std::string::npos);
    EXPECT_NE(cat.find("|\t***** LENSAtom Begin\n"), std::string::npos);
    EXPECT_NE(cat.find("|\t|\tLens Vendor: L\n"), std::string::npos);
    EXPECT_NE(cat.find("|\t|\tFOV: W\n|\t***** FOVAtom End\n"), std::string::npos);
    EXPECT_NE(cat.find("|\t***** KORIAtom Begin\n"), std::string::npos);
    EXPECT_NE(print.find("|\t***** KORItom Begin\n"), std::string::npos);
    EXPECT_NE(cat.find("|\t|\tKORI: up\n|\t***** KORIAtom End\n"), std::string::npos);
    // No payload: the label alone, without line break.
    EXPECT_NE(cat.find("|\t|\tMUID: |\t***** MUIDAtom End\n"), std::string::npos);
    EXPECT_NE(cat.find("|\t***** UnparsedAtom Begin\n"), std::string::npos);
    EXPECT_LT(cat.find("MUIDAtom End"), cat.find("UnparsedAtom Begin"));
    EXPECT_EQ(cat.substr(cat.size() - 19), "***** UserData End\n");
    // Apart from the orientation block's Begin line, Print and Cat agree.
    std::string printAsCat = print;
    printAsCat.replace(printAsCat.find("KORItom"), 7, "KORIAtom");
    EXPECT_EQ(printAsCat, cat);
}

}  // namespace
