/*
 * Runs copy, move, remove and trash operations on a real file tree, mostly through the file
 * manager and, for the trash folders of volumes, directly through KavroTrash. The fixture builds
 * the same small tree before each of its tests, so a test may destroy it. Most operations are
 * judged twice, by the returned status and by the state of the disk afterwards, since a refusal
 * must also leave source and target untouched. Zero means success, an errno value is passed
 * through as it is, and negative numbers are the library's own statuses.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/Trash.h"
#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/testing/Support.h"

using namespace kavro::testing;

namespace {

KavroFileURIRef loc(const std::string& p) {
    return KavroFileURIObj::CreateKavroFileURI(p, nullptr);
}

// Uses lstat so that a symbolic link counts as an item itself, even when its target is gone.
bool exists(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("tree").c_str(), 0750), 0);
        ASSERT_EQ(mkdir(dir_.file("tree/sub").c_str(), 0700), 0);
        ASSERT_TRUE(writeFile(dir_.file("tree/a.txt"), "alpha"));
        ASSERT_TRUE(writeFile(dir_.file("tree/sub/.hidden"), "hidden"));
        // chmod sets the bits exactly, while a mode given at creation is filtered by the umask;
        // the copy test compares against this 0640.
        ASSERT_EQ(chmod(dir_.file("tree/a.txt").c_str(), 0640), 0);
        // The target is relative, so the link still points at its neighbour a.txt after the tree
        // is copied or moved.
        ASSERT_EQ(symlink("a.txt", dir_.file("tree/link").c_str()), 0);
    }
    // Members are built in this order and destroyed in reverse, so the manager is created after
    // both folders and goes away before them.
    TempHome home_;
    TempDir dir_;
    std::unique_ptr<KavroFileManager> fm_ = KavroFileManager::CreateFileManager();
};

TEST_F(FileOpsTest, CopyTreeAndRefuseToOverwrite) {
    EXPECT_EQ(fm_->CopyItem(loc(dir_.file("tree")), loc(dir_.file("copy"))), 0);
    EXPECT_EQ(readFile(dir_.file("copy/a.txt")), "alpha");
    EXPECT_EQ(readFile(dir_.file("copy/sub/.hidden")), "hidden");
    struct stat st {};
    // lstat looks at the copied entry itself; stat would follow it and hide a link that had been
    // replaced by a copy of its target.
    ASSERT_EQ(lstat(dir_.file("copy/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir_.file("copy/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(dir_.file("copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);

    ASSERT_TRUE(writeFile(dir_.file("dest.txt"), "keep me"));
    const struct {
        std::string from;
        std::string to;
    } refused[] = {
        {dir_.file("tree/a.txt"), dir_.file("dest.txt")},  // existing file
        {dir_.file("tree"), dir_.file("copy")},            // existing folder
        {dir_.file("tree"), dir_.file("tree/sub/inner")},  // inside itself
        {dir_.file("missing"), dir_.file("new")},
    };
    // Each pair must fail for both operations, and a failed move must keep its source, because
    // later rows and the checks below read tree again.
    for (const auto& r : refused) {
        EXPECT_NE(fm_->CopyItem(loc(r.from), loc(r.to)), 0) << r.to;
        EXPECT_NE(fm_->MoveItem(loc(r.from), loc(r.to)), 0) << r.to;
    }
    EXPECT_EQ(readFile(dir_.file("dest.txt")), "keep me");
    EXPECT_EQ(readFile(dir_.file("tree/a.txt")), "alpha");
    // A refused copy into the source's own subfolder must not even have created the target folder.
    EXPECT_FALSE(exists(dir_.file("tree/sub/inner")));
    EXPECT_FALSE(exists(dir_.file("new")));
    EXPECT_EQ(fm_->CopyItem(loc(dir_.file("tree/a.txt")), loc(dir_.file("dest.txt"))), EEXIST);

    // Arguments without a location give -1.
    EXPECT_EQ(fm_->CopyItem(nullptr, loc(dir_.file("x"))), -1);
    // This location wraps no URL, and the plain base object in the next check has an empty path;
    // both count as having no location.
    EXPECT_EQ(fm_->MoveItem(KavroFileURIObj::CreateKavroFileURI(), loc(dir_.file("x"))), -1);
    EXPECT_EQ(fm_->RemoveItem(std::make_shared<KavroFileURIObj>()), -1);
}

TEST_F(FileOpsTest, MoveAndRemove) {
    EXPECT_EQ(fm_->MoveItem(loc(dir_.file("tree")), loc(dir_.file("moved"))), 0);
    EXPECT_FALSE(exists(dir_.file("tree")));
    EXPECT_EQ(readFile(dir_.file("moved/sub/.hidden")), "hidden");

    EXPECT_EQ(fm_->RemoveItem(loc(dir_.file("moved/link"))), 0);
    EXPECT_TRUE(exists(dir_.file("moved/a.txt")));  // not the link's target
    // The folder still holds files and a subfolder, so removal has to be recursive.
    EXPECT_EQ(fm_->RemoveItem(loc(dir_.file("moved"))), 0);
    EXPECT_FALSE(exists(dir_.file("moved")));
    // Removing an item that is already gone is reported as an error, not treated as done.
    EXPECT_EQ(fm_->RemoveItem(loc(dir_.file("moved"))), ENOENT);
}

TEST(FileResult, TextsOfStatuses) {
    EXPECT_EQ(fileutils::ResultText(kFileStatusOk), "success");
    EXPECT_EQ(fileutils::ResultText(kFileStatusFailed), "failed");
    EXPECT_EQ(fileutils::ResultText(kFileStatusNoTrash), "no usable trash on the item's volume");
    // A negative value without a text of its own gets the general fallback.
    EXPECT_EQ(fileutils::ResultText(-9), "unknown file status");
    // Error numbers passed through read as the system's own text.
    for (int e : {ENOENT, EEXIST, EINVAL}) {
        EXPECT_EQ(fileutils::ResultText(e), std::strerror(e)) << e;
    }
}

TEST_F(FileOpsTest, TrashKeepsEveryItemAndItsOrigin) {
    const std::string trash = home_.home() + "/.local/share/Trash";
    // Asserted first, so the test stops before trashing anything if the trash is not below the
    // temporary home.
    ASSERT_EQ(KavroTrash::HomeTrash(), trash);
    EXPECT_EQ(fm_->MoveItemToTrash(loc(dir_.file("tree/a.txt"))), 0);
    EXPECT_FALSE(exists(dir_.file("tree/a.txt")));
    EXPECT_EQ(readFile(trash + "/files/a.txt"), "alpha");
    const std::string info = readFile(trash + "/info/a.txt.trashinfo");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the date that follows varies from run to run.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + dir_.file("tree/a.txt") + "\nDeletionDate=", 0), 0u) << info;

    // Another item of the same name never replaces the first.
    ASSERT_TRUE(writeFile(dir_.file("a.txt"), "second alpha"));
    EXPECT_EQ(fm_->MoveItemToTrash(loc(dir_.file("a.txt"))), 0);
    EXPECT_EQ(readFile(trash + "/files/a.txt"), "alpha");
    // The counter goes after the whole name, extension included, and the info file follows the
    // same name: a.txt.2 pairs with a.txt.2.trashinfo.
    EXPECT_EQ(readFile(trash + "/files/a.txt.2"), "second alpha");
    EXPECT_TRUE(exists(trash + "/info/a.txt.2.trashinfo"));

    // A name taken in files/ without an info file is skipped too.
    ASSERT_TRUE(writeFile(trash + "/files/sub", "stray"));
    EXPECT_EQ(fm_->MoveItemToTrash(loc(dir_.file("tree/sub"))), 0);
    EXPECT_EQ(readFile(trash + "/files/sub"), "stray");
    EXPECT_FALSE(exists(trash + "/info/sub.trashinfo"));
    EXPECT_EQ(readFile(trash + "/files/sub.2/.hidden"), "hidden");

    EXPECT_EQ(fm_->MoveItemToTrash(loc(dir_.file("missing"))), -1);
    EXPECT_EQ(fm_->MoveItemToTrash(nullptr), -1);
}

TEST_F(FileOpsTest, VolumeTrashFolders) {
    const std::string uid = std::to_string(getuid());
    // Without a shared .Trash: $topdir/.Trash-$uid, recorded paths relative.
    const std::string top = dir_.file("volume");
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    EXPECT_EQ(KavroTrash::VolumeTrash(top), top + "/.Trash-" + uid);
    ASSERT_TRUE(writeFile(top + "/My Clip.mp4", "v"));
    // The last argument is the folder the recorded path is relative to, so the entry stays valid
    // wherever the volume is mounted; the space is stored as %20.
    EXPECT_EQ(KavroTrash::TrashInto(top + "/My Clip.mp4", top + "/.Trash-" + uid, top), 0);
    EXPECT_NE(readFile(top + "/.Trash-" + uid + "/info/My Clip.mp4.trashinfo").find("\nPath=My%20Clip.mp4\n"),
              std::string::npos);

    // A sticky shared .Trash gets a folder per user; a plain one is not used.
    const std::string top2 = dir_.file("volume2");
    ASSERT_EQ(mkdir(top2.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top2 + "/.Trash").c_str(), 0777), 0);
    EXPECT_EQ(KavroTrash::VolumeTrash(top2), top2 + "/.Trash-" + uid);
    // The sticky bit stops users from removing each other's entries in a shared folder, so only
    // now does the result change from .Trash-uid to .Trash/uid.
    ASSERT_EQ(chmod((top2 + "/.Trash").c_str(), 01777), 0);
    EXPECT_EQ(KavroTrash::VolumeTrash(top2), top2 + "/.Trash/" + uid);

    // A shared .Trash that is a link is never followed.
    const std::string top3 = dir_.file("volume3");
    ASSERT_EQ(mkdir(top3.c_str(), 0755), 0);
    // The target is the sticky folder accepted just above, so the link itself is the only possible
    // reason for falling back.
    ASSERT_EQ(symlink((top2 + "/.Trash").c_str(), (top3 + "/.Trash").c_str()), 0);
    EXPECT_EQ(KavroTrash::VolumeTrash(top3), top3 + "/.Trash-" + uid);

    // No trash can be made on a read-only top folder.
    if (geteuid() != 0) {
        const std::string ro = dir_.file("readonly");
        ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
        EXPECT_EQ(KavroTrash::VolumeTrash(ro), "");
    }
}

}  // namespace
