/*
 * Checks the listing and extraction of zip archives, using archives that the tests write
 * themselves with minizip. Extraction drops the first folder of an entry's name and creates no
 * folders, so the tests look at where each file lands and at what must not appear. Hostile and
 * damaged archives follow: entries that point elsewhere are skipped without failing the whole
 * call, while corrupt data makes it fail and leaves no file for the broken entry.
 */
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/ZipExtract.h"
#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

// The name goes into the archive unchanged, so it may hold slashes, dots or an absolute path; a
// name ending in a slash with no data is a folder entry.
struct Entry {
    std::string name;
    std::string data;
    bool stored = false;  // no compression
};

// Writes a zip archive with minizip.
bool makeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) {
        return false;
    }
    // After the first failure the remaining steps are skipped, but the loop still ends normally so
    // that the archive gets closed.
    bool ok = true;
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // Method 0 keeps the bytes as they are, which lets a test find and damage them in the
        // finished file.
        ok = ok && zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok &&
             (e.data.empty() || zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK);
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // The close stands left of the && so that it runs, and releases the handle, even when an entry
    // failed.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

bool exists(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

KavroFileURIRef loc(const std::string& p) {
    return KavroFileURIObj::CreateKavroFileURI(p, nullptr);
}

class ZipTest : public ::testing::Test {
protected:
    TempHome home_;
    TempDir dir_;
    std::unique_ptr<KavroFileManager> fm_ = KavroFileManager::CreateFileManager();
};

TEST_F(ZipTest, ListsEntriesInArchiveOrder) {
    ASSERT_TRUE(makeZip(dir_.file("a.zip"), {{"dir/", ""}, {"dir/a.txt", "A"}, {"top.txt", "T"}}));
    auto names = fm_->ContentsOfZip(loc(dir_.file("a.zip")));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(*names, (std::vector<std::string>{"dir/", "dir/a.txt", "top.txt"}));

    ASSERT_TRUE(writeFile(dir_.file("not.zip"), "PK but not really an archive"));
    // Not an archive, no such file, and an empty path: each gives an empty list, never null, so
    // callers need not check the pointer.
    for (const std::string& p : {dir_.file("not.zip"), dir_.file("missing.zip"), std::string()}) {
        auto none = fm_->ContentsOfZip(loc(p));
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(none->empty());
    }
    EXPECT_TRUE(fm_->ContentsOfZip(nullptr)->empty());
}

TEST_F(ZipTest, ExtractsWithoutFoldersAndKeepsTheWorkingFolder) {
    // Without its first folder, dir/a.txt becomes a.txt and x/sub/b.txt becomes sub/b.txt. The
    // latter is written because out/sub exists; nosuch/c.txt has no folder to land in and is
    // dropped rather than moved to the top.
    ASSERT_TRUE(makeZip(dir_.file("a.zip"), {{"dir/", ""},
                                             {"dir/a.txt", "in a folder"},
                                             {"top.txt", "top"},
                                             {"x/sub/b.txt", "lands when sub exists"},
                                             {"x/nosuch/c.txt", "dropped"},
                                             {"empty.txt", ""}}));
    const std::string out = dir_.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((out + "/sub").c_str(), 0700), 0);
    // Longer than the new contents, so a file that was overwritten without being truncated would
    // show its old tail.
    ASSERT_TRUE(writeFile(out + "/top.txt", "old contents that are longer"));
    const std::string before = cwd();

    // Succeeds although one entry was dropped.
    EXPECT_TRUE(fm_->UnzipFileAt(loc(dir_.file("a.zip")), loc(out)));
    EXPECT_EQ(cwd(), before);
    EXPECT_EQ(readFile(out + "/a.txt"), "in a folder");
    EXPECT_EQ(readFile(out + "/top.txt"), "top");
    EXPECT_EQ(readFile(out + "/sub/b.txt"), "lands when sub exists");
    EXPECT_TRUE(exists(out + "/empty.txt"));
    EXPECT_FALSE(exists(out + "/dir"));
    EXPECT_FALSE(exists(out + "/c.txt"));

    // Missing archive, not an archive, missing destination.
    EXPECT_FALSE(fm_->UnzipFileAt(loc(dir_.file("missing.zip")), loc(out)));
    EXPECT_FALSE(fm_->UnzipFileAt(loc(dir_.file("a.zip")), loc(dir_.file("nowhere"))));
    EXPECT_FALSE(fm_->UnzipFileAt(nullptr, loc(out)));
    // The working folder has to be unchanged after the failed calls too, not just after a success.
    EXPECT_EQ(cwd(), before);
}

TEST_F(ZipTest, HostileEntriesNeverLeaveTheDestination) {
    // Two levels deep, so that one or two steps upward still end inside the temporary folder,
    // where the test can look for the files.
    const std::string out = dir_.file("box/out");
    const std::string outside = dir_.file("outside");
    ASSERT_TRUE(fm_->CreateDirectoryAt(loc(out)));
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(outside + "/victim", "precious"));
    // Both links are in place before extraction: one leads to a folder outside, the other would
    // turn writing the entry victim into overwriting a file there.
    ASSERT_EQ(symlink(outside.c_str(), (out + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/victim").c_str(), (out + "/victim").c_str()), 0);

    ASSERT_TRUE(makeZip(dir_.file("evil.zip"), {{"../evil1.txt", "x"},
                                                {"../../evil2.txt", "x"},
                                                {"ok/../../evil3.txt", "x"},
                                                {outside + "/abs.txt", "x"},
                                                {"..\\evil4.txt", "x"},
                                                {"link/through.txt", "lands at the top instead"},
                                                {"victim", "overwritten?"},
                                                {"fine.txt", "fine"}}));
    EXPECT_TRUE(fm_->UnzipFileAt(loc(dir_.file("evil.zip")), loc(out)));
    EXPECT_EQ(readFile(out + "/fine.txt"), "fine");
    EXPECT_EQ(readFile(outside + "/victim"), "precious");
    EXPECT_FALSE(exists(outside + "/through.txt"));
    EXPECT_FALSE(exists(outside + "/abs.txt"));
    EXPECT_EQ(readFile(out + "/through.txt"), "lands at the top instead");
    // evil3 is looked for in two places: its full name leads to box/evil3.txt, and without the
    // first folder it leads one level higher.
    for (const std::string& p : {dir_.file("box/evil1.txt"), dir_.file("evil2.txt"), dir_.file("evil3.txt"),
                                 dir_.file("box/evil3.txt"), out + "/..\\evil4.txt"}) {
        EXPECT_FALSE(exists(p)) << p;
    }

    // Two dots count only as a whole component, so a..b is accepted and a/../b is not; a
    // backslash, a leading slash or an empty name is refused outright.
    const struct {
        const char* name;
        bool safe;
    } names[] = {{"a.txt", true},   {"d/a.txt", true}, {"./a.txt", true}, {"a..b", true}, {"..", false},
                 {"a/../b", false}, {"/etc/x", false}, {"a\\b", false},   {"", false}};
    for (const auto& n : names) {
        EXPECT_EQ(KavroZip::IsSafeEntryName(n.name), n.safe) << n.name;
    }
}

TEST_F(ZipTest, CorruptEntryFailsAndLeavesNoPartialFile) {
    std::string big;
    for (int i = 0; i < 40000; ++i) {
        big += static_cast<char>('a' + i % 26);
    }
    const std::string zip = dir_.file("bad.zip");
    ASSERT_TRUE(makeZip(zip, {{"first.txt", "first"}, {"broken.bin", big, true}, {"after.txt", "after"}}));
    std::string bytes = readFile(zip);
    // The stored entry holds the alphabet over and over in plain bytes, so two alphabets in a row
    // mark the start of its data.
    const size_t at = bytes.find("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
    ASSERT_NE(at, std::string::npos);
    // Halfway through the 40000 bytes, with sizes and headers intact: the checksum covers the
    // entire entry, so the mismatch shows only after all of it has been read.
    bytes[at + 20000] ^= 0x55;  // the stored data no longer matches its CRC
    ASSERT_TRUE(writeFile(zip, bytes));

    const std::string out = dir_.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    EXPECT_FALSE(fm_->UnzipFileAt(loc(zip), loc(out)));
    // Entries extracted before the failure stay in place.
    EXPECT_EQ(readFile(out + "/first.txt"), "first");
    EXPECT_FALSE(exists(out + "/broken.bin"));

    // A deflated entry whose compressed bytes are damaged.
    std::string noisy;
    for (int i = 0; i < 50000; ++i) {
        noisy += static_cast<char>((i * 7919) % 251);
    }
    ASSERT_TRUE(makeZip(zip, {{"deflated.bin", noisy}}));
    bytes = readFile(zip);
    // The local header takes 30 bytes plus the 12-letter name, so it ends before offset 100 and
    // stays readable while the compressed stream behind it is destroyed.
    for (size_t i = 100; i < 400; ++i) {
        bytes[i] = static_cast<char>(0xFF);
    }
    ASSERT_TRUE(writeFile(zip, bytes));
    EXPECT_FALSE(fm_->UnzipFileAt(loc(zip), loc(out)));
    EXPECT_FALSE(exists(out + "/deflated.bin"));
}

}  // namespace
