#include "kavro/quicktime/EditAtoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "AtomBytes.h"

using namespace SorvexQuickTime64Atom;
using namespace atombytes;

namespace {

Bytes EditList(uint8_t version, uint32_t count, const std::vector<std::array<uint32_t, 3>>& entries) {
    Bytes p;
    p.u32(count);
    for (auto& e : entries)
        p.u32(e[0]).u32(e[1]).u32(e[2]);
    return FullAtom("elst", version, 0, p);
}

Bytes References(const std::string& code, const std::vector<uint32_t>& ids) {
    Bytes p;
    for (uint32_t id : ids)
        p.u32(id);
    return Atom(code, p);
}

TEST(EditList, ReadsWritesAndSizes) {
    const Bytes elst = EditList(0, 2, {{{300300, 0xFFFFFFFF, 0x10000}}, {{1000, 2002, 0x8000}}});
    EditListAtom list;
    ExpectRoundTrip(list, elst);
    ASSERT_EQ(list.editListTable.size(), 2u);
    EXPECT_EQ(list.editListTable[0].mediaTime, -1);
    EXPECT_EQ(static_cast<uint32_t>(list.editListTable[0].mediaTime), 0xFFFFFFFFu);

    // Version 1 still has 12-byte entries.
    EditListAtom v1;
    ExpectRoundTrip(v1, EditList(1, 1, {{{5, 6, 0x10000}}}));
    EXPECT_EQ(v1.editListTable[0].trackDuration, 5u);

    EditAtom edit;
    ExpectRoundTrip(edit, Atom("edts", elst));
    ASSERT_TRUE(edit.editList);
    EditAtom copy(edit);
    edit.editList.reset();
    EXPECT_EQ(Written(copy), Atom("edts", elst));

    // Other children are skipped; an edit without a list is valid.
    EditAtom onlyFree;
    FileBuffer in;
    Load(in, Atom("edts", Atom("free", Bytes(4, 0))));
    ASSERT_EQ(onlyFree.Read(in), 0u);
    EXPECT_FALSE(onlyFree.editList);
    EXPECT_EQ(in.position, 20);
    EXPECT_EQ(onlyFree.Size(), 8u);
    EditAtom skipped;
    Load(in, Atom("edts", Atom("free", Bytes()).add(elst)));
    ASSERT_EQ(skipped.Read(in), 0u);
    ASSERT_TRUE(skipped.editList);
    EXPECT_EQ(skipped.editList->numberOfEntries, 2u);
}

TEST(EditList, BuildingOneEntryLists) {
    EditAtom edit;
    EXPECT_EQ(edit.SetDuration(300300), 0u);
    ASSERT_TRUE(edit.editList);
    EXPECT_EQ(edit.editList->Size(), 28u);
    EXPECT_EQ(edit.SetDuration(1, 2), 8u);
    EXPECT_EQ(Written(edit), Atom("edts", EditList(0, 1, {{{300300, 0, 0x10000}}})));

    EditAtom withTime;
    EXPECT_EQ(withTime.SetDuration(100, -1), 0u);
    EXPECT_EQ(withTime.editList->editListTable[0].mediaTime, -1);
    EditListAtom list;
    EXPECT_EQ(list.SetEditListTableEntryValues(10, 20, 0.5f), 0u);
    EXPECT_EQ(list.editListTable[0].mediaRate, 0x8000);
    EXPECT_EQ(list.SetEditListTableEntryValues(10, 20, 1.0f), 8u);
    EXPECT_EQ(list.numberOfEntries, 1u);

    list.numberOfEntries = 2;
    uint32_t result = 0;
    EXPECT_TRUE(Written(list, 4096, &result).empty());
    EXPECT_EQ(result, 5u);
}

TEST(EditList, MalformedEditsEndWithFour) {
    const Bytes elst = EditList(0, 1, {{{1, 2, 3}}});
    const std::vector<MalformedCase> cases = {
        {"count 3 with 2 entries", [] { return new EditListAtom; }, EditList(0, 3, {{{1, 2, 3}}, {{4, 5, 6}}})},
        {"count beyond the atom", [] { return new EditListAtom; }, EditList(0, 0x80000000, {{{1, 2, 3}}})},
        {"no count", [] { return new EditListAtom; }, FullAtom("elst", 0, 0, Bytes())},
        {"edit with a broken list", [] { return new EditAtom; }, Atom("edts", WithSize(elst, 100))},
        {"list poking out of the edit", [] { return new EditAtom; }, WithSize(Atom("edts", elst), 20)},
        {"edit of another type", [] { return new EditAtom; }, Atom("tref", Bytes())},
        {"edit of size 0", [] { return new EditAtom; }, WithSize(Atom("edts", elst), 0)},
        {"reference type of size 0", [] { return new TrackReferenceAtom; }, Atom("tref", Bytes().u32(0).text("tmcd"))},
        {"reference type past the parent", [] { return new TrackReferenceAtom; },
         WithSize(Atom("tref", References("tmcd", {1, 2})), 12)},
        {"reference IDs cut by the buffer", [] { return new TrackReferenceAtom; },
         Atom("tref", WithSize(References("tmcd", {1}), 20))},
    };
    ExpectMalformedReads(cases);
}

TEST(TrackReference, FlatIndexesAcrossTypes) {
    const Bytes tref = Atom("tref", References("tmcd", {3}).add(References("chap", {4, 5})));
    TrackReferenceAtom refs;
    ExpectRoundTrip(refs, tref);
    uint32_t type = 1, id = 1;
    EXPECT_EQ(refs.GetReferenceInfo(0, &type, &id), 0u);
    EXPECT_EQ(type, FourCC("tmcd"));
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(refs.GetReferenceInfo(2, &type, &id), 0u);
    EXPECT_EQ(type, FourCC("chap"));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(refs.GetReferenceInfo(3, &type, &id), 1u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(refs.GetReferenceInfo(0, nullptr, &id), 1u);

    EXPECT_EQ(refs.SetReferenceInfo(FourCC("tmcd"), 7), 0u);
    EXPECT_EQ(refs.trackReferenceTypeAtoms[0].trackIDs, (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(refs.SetReferenceInfo(FourCC("hint"), 9), 0u);
    EXPECT_EQ(Written(refs),
              Atom("tref", References("tmcd", {3, 7}).add(References("chap", {4, 5})).add(References("hint", {9}))));

    // A type atom whose size ends inside an ID still reads that ID and moves
    // on by its size.
    TrackReferenceAtom::TrackReferenceTypeAtom ten;
    Bytes odd = WithSize(References("tmcd", {0x01020304}), 10);
    odd.add(Bytes(6, 0));
    FileBuffer in;
    Load(in, odd);
    ASSERT_EQ(ten.Read(in), 0u);
    EXPECT_EQ(ten.trackIDs, (std::vector<uint32_t>{0x01020304}));
    EXPECT_EQ(in.position, 10);
}

TEST(EditAndReference, Dumps) {
    EditAtom edit;
    FileBuffer in;
    Load(in,
         Atom("edts",
              EditList(0, 4, {{{1, 2, 0x10000}}, {{3, 0xFFFFFFFC, 0x8000}}, {{5, 6, 0x10000}}, {{7, 8, 0x10000}}})));
    ASSERT_EQ(edit.Read(in), 0u);
    const std::string expected =
        "***** EditAtom Begin\n"
        "|\tSize: 72\n"
        "|\tType: edts\n"
        "|\t***** EditListAtom Begin\n"
        "|\t|\tSize: 64\n"
        "|\t|\tType: elst\n"
        "|\t|\tVersion: 0\n"
        "|\t|\tFlags: 00 00 00\n"
        "|\t|\tNumberOfEntries In Edit List Table: 4\n"
        "|\t|\tEdit List Table: (TrackDuration, MediaTime, MediaRate) \n"
        "|\t|\t|\t1, 2, 1.000000  3, -4, 0.500000  5, 6, 1.000000  \n"
        "|\t|\t|\t7, 8, 1.000000  \n"
        "|\t***** EditListAtom End\n"
        "***** EditAtom End\n";
    EXPECT_EQ(CatText(edit), expected);
    EXPECT_EQ(PrintText(edit), expected);

    TrackReferenceAtom refs;
    refs.SetReferenceInfo(FourCC("tmcd"), 3);
    Written(refs);
    EXPECT_EQ(CatText(refs),
              "***** TrackReferenceAtom Begin\n"
              "|\tSize: 20\n"
              "|\tType: tref\n"
              "|\t***** TrackReferenceTypeAtom Begin\n"
              "|\t|\tSize: 12\n"
              "|\t|\tType: tmcd\n"
              "|\t|\tTrackID: 3\n"
              "|\t***** TrackReferenceTypeAtom End\n"
              "***** TrackReferenceAtom End\n");
}

}  // namespace
