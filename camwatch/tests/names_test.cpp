/*
 * Tests the media name rules: which file and folder names count as the camera's, the order in
 * which media are listed, the collapsing of photo sequences and the flattening of mixed items into
 * file URLs. The name tests are tables of inputs and expected answers. The order tests turn path
 * strings into URLs with urls(), sort them in place and compare the result through paths(). Only
 * the flattening test works on real files, in a temporary folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "kavro/camwatch/PV_MediaHelperFileName.h"
#include "kavro/testing/Support.h"

namespace cw = kavro::camwatch;
namespace kt = kavro::testing;
using Names = cw::PV_MediaHelperFileName;

namespace {

// A name and the expected answers of the three file name tests; a row has at most one true, as the
// kinds exclude each other.
struct NameCase {
    const char* name;
    bool video, photo, sequence;
};

// Names are matched without regard to case and must have 12 characters, extension included. In the
// PV, 3L and 3R forms the two characters after the prefix must read as a number, for which a
// leading space or minus will do: " 9" and "-1" pass, "AB" and "+A" do not. The extension decides
// too: K0010001 is a video as MP4 and part of a photo sequence as JPG.
TEST(MediaNames, FileNameTests) {
    const NameCase cases[] = {
        {"KVRO0001.MP4", true, false, false},
        {"kvro0001.mp4", true, false, false},
        {"K0010001.MP4", true, false, false},
        {"3D_R0001.MP4", true, false, false},
        {"3D_L0001.MP4", true, false, false},
        {"PV010001.MP4", true, false, false},
        {"3L020001.mp4", true, false, false},
        {"3R 90001.MP4", true, false, false},
        {"PV-10001.MP4", true, false, false},
        {"PVAB0001.MP4", false, false, false},
        {"PV+A0001.MP4", false, false, false},
        {"KVRO001.MP4", false, false, false},
        {"XVRO0001.MP4", false, false, false},
        {"KVRO0001.JPG", false, true, false},
        {"3d_l0001.jpg", false, true, false},
        {"K0010001.JPG", false, false, true},
        {"L0010001.JPG", false, false, true},
        {"R0010001.jpg", false, false, true},
        {"KX010001.JPG", false, false, false},
        {"KVRO00001.JPG", false, false, false},
        {"K001000.JPG", false, false, false},
        {"KVRO0001MP4", false, false, false},
        {"PV\xC3\xA9"
         "10001.MP4",
         false, false, false},  // 12 characters, 13 bytes, no number
        {"", false, false, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names::isKavroVideoFileName(c.name), c.video);
        // Passes a std::string where the neighbouring calls pass a character pointer, so both
        // kinds of argument are covered.
        EXPECT_EQ(Names::isKavroPhotoFileName(std::string(c.name)), c.photo);
        EXPECT_EQ(Names::isKavroPhotoSequenceFileName(c.name), c.sequence);
    }
    // Characters, not bytes: a 12-character name with a two-byte letter.
    EXPECT_TRUE(
        Names::isKavroVideoFileName("KVRO\xC3\xA9"
                                    "001.MP4"));
    // A null name matches nothing rather than being an error.
    EXPECT_FALSE(Names::isKavroVideoFileName(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(Names::isKavroPhotoFileName(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(Names::isKavroPhotoSequenceFileName(static_cast<const char*>(nullptr)));
}

// Unlike file names, folder names are matched with regard to case: 100kavro and 0X00010001 fail.
// The number needs three plain digits and 099 is too low, while 999 is accepted; a sign, a letter
// or a fourth digit rules the name out.
TEST(MediaNames, FolderNameTest) {
    const std::pair<const char*, bool> cases[] = {
        {"100KAVRO", true},   {"999K3D_L", true},    {"123M3D_R", true},  {"500S3D_L", true},  {"101K3D_R", true},
        {"0x00010001", true}, {"0X00010001", false}, {"099KAVRO", false}, {"100kavro", false}, {"1000KAVRO", false},
        {"100ABCDE", false},  {"10AKAVRO", false},   {"+10KAVRO", false}, {"", false},         {"DCIM", false},
    };
    for (const auto& [name, want] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Names::isKavroFolderName(name), want);
    }
    EXPECT_FALSE(Names::isKavroFolderName(static_cast<const char*>(nullptr)));
}

// The comparison ignores case on both sides, so Mp4 matches MP4. An empty list matches nothing,
// and a file called just MP4 has no extension.
TEST(MediaNames, ExtensionTest) {
    KavroFileURLRef url = KavroFileURL::FileURLWithPath("/card/DCIM/100KAVRO/KVRO0001.Mp4");
    EXPECT_TRUE(Names::fileURLHasExtension(url, {"jpg", "MP4"}));
    EXPECT_FALSE(Names::fileURLHasExtension(url, {"jpg"}));
    EXPECT_FALSE(Names::fileURLHasExtension(url, {}));
    EXPECT_FALSE(Names::fileURLHasExtension(nullptr, {"mp4"}));
    EXPECT_FALSE(Names::fileURLHasExtension(KavroFileURL::FileURLWithPath("/card/MP4"), {"mp4"}));
}

// The paths are only text to the order tests; none of these files has to exist.
std::vector<KavroFileURLRef> urls(const std::vector<std::string>& paths) {
    std::vector<KavroFileURLRef> out;
    for (const std::string& p : paths) {
        out.push_back(std::make_shared<const KavroFileURL>(p, false));
    }
    return out;
}

std::vector<std::string> paths(const std::vector<KavroFileURLRef>& list) {
    std::vector<std::string> out;
    for (const KavroFileURLRef& u : list) {
        out.push_back(u->Path());
    }
    return out;
}

// Recordings sort by their last four digits first and by chapter second: PV020001 is chapter 02 of
// recording 0001, so it comes before KVRO0002, and the KVRO file leads its own chapters. Sequence
// photos sort by group first, so K0010002 precedes K0020001. The extension outranks the folder, as
// the JPG in /d comes before the MP4 in /c.
TEST(MediaOrder, ExamplesSortAndCollapse) {
    struct Case {
        std::vector<std::string> in, sorted, collapsed;
    } cases[] = {
        {{"/c/KVRO0002.MP4", "/c/PV020001.MP4", "/c/KVRO0001.MP4", "/c/PV010001.MP4"},
         {"/c/KVRO0001.MP4", "/c/PV010001.MP4", "/c/PV020001.MP4", "/c/KVRO0002.MP4"},
         {"/c/KVRO0001.MP4", "/c/PV010001.MP4", "/c/PV020001.MP4", "/c/KVRO0002.MP4"}},
        {{"/c/K0020001.JPG", "/c/K0010002.JPG", "/c/K0010001.JPG"},
         {"/c/K0010001.JPG", "/c/K0010002.JPG", "/c/K0020001.JPG"},
         {"/c/K0010001.JPG", "/c/K0020001.JPG"}},
        // JPG before MP4; a run is cut by another folder.
        {{"/c/KVRO0001.MP4", "/d/K0010002.JPG", "/c/K0010001.JPG"},
         {"/c/K0010001.JPG", "/d/K0010002.JPG", "/c/KVRO0001.MP4"},
         {"/c/K0010001.JPG", "/d/K0010002.JPG", "/c/KVRO0001.MP4"}},
        // The folder ends with "/": recording 0001 of /a/b1 does not mix
        // with /a/b10's recording 0001 through a joined key.
        {{"/a/b10/PV010001.MP4", "/a/b1/PV010001.MP4", "/a/b1/KVRO0001.MP4", "/a/b10/KVRO0001.MP4"},
         {"/a/b1/KVRO0001.MP4", "/a/b1/PV010001.MP4", "/a/b10/KVRO0001.MP4", "/a/b10/PV010001.MP4"},
         {"/a/b1/KVRO0001.MP4", "/a/b1/PV010001.MP4", "/a/b10/KVRO0001.MP4", "/a/b10/PV010001.MP4"}},
        // The three names that cycled under a pairwise rule.
        {{"/c/PV010001.MP4", "/c/3D_L0002.MP4", "/c/KVRO0001.MP4"},
         {"/c/KVRO0001.MP4", "/c/PV010001.MP4", "/c/3D_L0002.MP4"},
         {"/c/KVRO0001.MP4", "/c/PV010001.MP4", "/c/3D_L0002.MP4"}},
        // Case is ignored; short names stand by name before recordings.
        {{"/c/kvro0002.mp4", "/c/B.MP4", "/c/KVRO0001.MP4", "/c/a.mp4"},
         {"/c/a.mp4", "/c/B.MP4", "/c/KVRO0001.MP4", "/c/kvro0002.mp4"},
         {"/c/a.mp4", "/c/B.MP4", "/c/KVRO0001.MP4", "/c/kvro0002.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.front());
        std::vector<KavroFileURLRef> list = urls(c.in);
        Names::sortInMediaOrder(list);
        EXPECT_EQ(paths(list), c.sorted);
        // Works on the list just sorted, where the photos of one group stand next to each other,
        // and keeps the first of each run: K0010001 and K0010002 become K0010001.
        Names::collapsePhotoSequences(list);
        EXPECT_EQ(paths(list), c.collapsed);
    }
}

// Random camera-like names: sorting with the order must give a sequence in
// which every earlier element precedes every later one.
TEST(MediaOrder, IsTransitiveOnRandomCameraNames) {
    // The fixed seed makes the generator give the same numbers on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    // Some folders and prefixes differ only in case. Such paths still need a fixed order between
    // them, or the shuffled list could sort differently from the first.
    const char* folders[] = {"/c/100KAVRO", "/c/100KAVRO1", "/C/100kavro", "/c/101KAVRO", "/c"};
    const char* prefixes[] = {"KVRO", "3D_L", "3D_R", "PV01", "PV02", "3L01", "K001", "XY12", "kvro", "pv01"};
    const char* exts[] = {"MP4", "mp4", "JPG", "LRV"};
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> in;
        for (int i = 0; i < 40; ++i) {
            char number[8];
            // Only the numbers 0 to 3 occur, so the 40 names often share a recording number. Four
            // digits and the terminator fit the buffer.
            std::snprintf(number, sizeof number, "%04d", static_cast<int>(rng() % 4));
            // About one name in ten is the short "A", which has no recording number and must still
            // find a consistent place.
            std::string name = rng() % 10 == 0 ? std::string("A") : std::string(prefixes[rng() % 10]) + number;
            in.push_back(std::string(folders[rng() % 5]) + "/" + name + "." + exts[rng() % 4]);
        }
        std::vector<KavroFileURLRef> list = urls(in);
        Names::sortInMediaOrder(list);
        ASSERT_EQ(list.size(), in.size());
        // Re-sorting any permutation gives the same sequence.
        std::vector<KavroFileURLRef> shuffled = list;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        Names::sortInMediaOrder(shuffled);
        ASSERT_EQ(paths(shuffled), paths(list));
        // And every pair of the sorted sequence is in order when sorted alone.
        for (size_t i = 0; i < list.size(); i += 3) {
            for (size_t j = i + 1; j < list.size(); j += 5) {
                // The later element goes first, so the sort has to swap the two unless their paths
                // are equal.
                std::vector<KavroFileURLRef> pair = {list[j], list[i]};
                Names::sortInMediaOrder(pair);
                ASSERT_EQ(pair[0]->Path(), list[i]->Path()) << list[j]->Path();
            }
        }
    }
}

// The file of level n lies n + 1 levels below F. The walk covers files up to seven levels down, so
// KVRO0006 is the last one found and KVRO0007 is too deep.
TEST(Flatten, WalksFoldersSixLevelsDownAndKeepsListedFiles) {
    kt::TempDir dir;
    std::string deep = dir.file("F");
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    for (int level = 1; level <= 7; ++level) {
        deep += "/" + std::to_string(level);
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
        ASSERT_TRUE(kt::writeFile(deep + "/KVRO000" + std::to_string(level) + ".MP4", "x"));
    }
    // Neither of these two may appear: one has an unlisted extension, the other is hidden.
    ASSERT_TRUE(kt::writeFile(dir.file("F/notes.txt"), "x"));
    ASSERT_TRUE(kt::writeFile(dir.file("F/.KVRO0009.MP4"), "x"));

    // Of the five items the folder is walked and the missing mp4 is kept by its extension. The web
    // address, the missing txt file and the item of another kind are dropped.
    std::unique_ptr<std::vector<KavroFileURLRef>> out = Names::filterAndFlattenURLs(
        {cw::MediaItem::Path(dir.file("F")), cw::MediaItem::Location("https://example.com/KVRO0001.MP4"),
         cw::MediaItem::Location("file://" + dir.file("missing/GOOD0001.mp4")),
         cw::MediaItem::Path(dir.file("absent.txt")), cw::MediaItem::Other()},
        {"mp4"});
    ASSERT_TRUE(out);
    std::vector<std::string> want;
    std::string path = dir.file("F");
    for (int level = 1; level <= 6; ++level) {
        path += "/" + std::to_string(level);
        want.push_back(path + "/KVRO000" + std::to_string(level) + ".MP4");
    }
    want.push_back(dir.file("missing/GOOD0001.mp4"));  // a missing file with a listed extension
    // Both lists are sorted because this test checks which files come out, not their order.
    std::sort(want.begin(), want.end());
    std::vector<std::string> got = paths(*out);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // A folder given as a file URL is walked too.
    KavroFileURLRef folder = KavroFileURL::FileURLWithPath(dir.file("F/1/2/3/4/5"));
    out = Names::filterAndFlattenURLs({cw::MediaItem::Location(*folder)}, {"MP4"});
    ASSERT_TRUE(out);
    // The depth is counted from the given folder, so level 7, out of reach from F, is now
    // included.
    EXPECT_EQ(out->size(), 3u);  // levels 5, 6 and 7

    // No items at all gives null, whereas items of which none is usable give an empty list;
    // callers must tell the two apart.
    EXPECT_EQ(Names::filterAndFlattenURLs({}, {"mp4"}), nullptr);
    out = Names::filterAndFlattenURLs({cw::MediaItem::Other()}, {"mp4"});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->empty());
}

}  // namespace
