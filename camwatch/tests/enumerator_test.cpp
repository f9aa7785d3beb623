/*
 * Checks the depth-limited enumerator against the system's find command on a card-like tree, and
 * against hand-written lists on small trees. walk() drains an enumerator into paths and find()
 * produces the expected ones; both are sorted before comparison because find promises no order. A
 * limit of n corresponds to find's maxdepth n + 1, since limit 0 still lists the files directly in
 * the root.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "kavro/camwatch/PVLimitedDirectoryEnumerator.h"
#include "kavro/testing/Support.h"

namespace cw = kavro::camwatch;
namespace kt = kavro::testing;

namespace {

// mkdir creates one level and fails on an existing folder, so parents must be made first and each
// path only once.
void folder(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}
void file(const std::string& path) {
    ASSERT_TRUE(kt::writeFile(path, "x")) << path;
}

// A card: DCIM/100KAVRO, MISC/VERSION.TXT, hidden entries, a tree seven
// levels deep, and symbolic links to a folder and to a file.
void makeCard(const std::string& root) {
    folder(root);
    folder(root + "/DCIM");
    folder(root + "/DCIM/100KAVRO");
    file(root + "/DCIM/100KAVRO/KVRO0001.MP4");
    file(root + "/DCIM/100KAVRO/KVRO0001.LRV");
    file(root + "/DCIM/100KAVRO/.KVRO0001.tmp");
    folder(root + "/DCIM/.Trashes");
    file(root + "/DCIM/.Trashes/KVRO0000.MP4");
    folder(root + "/MISC");
    file(root + "/MISC/VERSION.TXT");
    file(root + "/.hidden");
    std::string deep = root + "/deep";
    folder(deep);
    // File fN lies N + 2 levels below the root: f1 is deep/1/f1 at level 3, f5 is at level 7 and
    // f6 at level 8. Limits 6 and 7 therefore differ by exactly f6.
    for (int level = 1; level <= 8; ++level) {
        deep += "/" + std::to_string(level);
        folder(deep);
        file(deep + "/f" + std::to_string(level));
    }
    folder(root + "/empty");
    // Relative targets are resolved from the link's own folder, so both links point into the card.
    // Following the first would list the DCIM files twice.
    ASSERT_EQ(symlink("DCIM", (root + "/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink("MISC/VERSION.TXT", (root + "/link-to-file").c_str()), 0);
    // A link without a target is still an entry and is expected in the results.
    ASSERT_EQ(symlink("/nowhere", (root + "/DCIM/dangling").c_str()), 0);
}

// Collects what the enumerator yields until it returns null; folders are walked but must not be
// yielded themselves.
std::vector<std::string> walk(const std::string& root, long limit) {
    cw::PVLimitedDirectoryEnumerator e(KavroFileURL::FileURLWithPath(root), limit);
    std::vector<std::string> out;
    while (KavroFileURLRef f = e.nextObject()) {
        EXPECT_FALSE(f->IsDirectory()) << f->Path();
        out.push_back(f->Path());
    }
    EXPECT_EQ(e.nextObject(), nullptr);  // and on every later call
    return out;
}

// The path pattern drops whatever has a component starting with a dot, and it sees the whole path,
// so root must not lie below a hidden folder. Output is split at newlines, so names must not
// contain one.
std::vector<std::string> find(const std::string& root, int maxDepth, const char* type) {
    kt::ProcessResult r = kt::run({"find", root, "-mindepth", "1", "-maxdepth", std::to_string(maxDepth), "-type", type,
                                   "-not", "-path", "*/.*"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(LimitedEnumerator, AgreesWithFindAtEveryDepth) {
    kt::TempDir dir;
    const std::string card = dir.file("card");
    makeCard(card);
    for (long limit : {0L, 1L, 3L, 6L, 7L}) {
        SCOPED_TRACE(limit);
        // Files, and the links themselves: a link is never followed.
        std::vector<std::string> want = find(card, static_cast<int>(limit) + 1, "f");
        for (const std::string& link : find(card, static_cast<int>(limit) + 1, "l")) {
            want.push_back(link);
        }
        EXPECT_EQ(sorted(walk(card, limit)), sorted(want));
    }
    // The reference: depth 6 below F gives every regular file find
    // lists seven levels down.
    std::vector<std::string> files;
    for (const std::string& p : walk(card, 6)) {
        // lstat looks at the link itself; stat would count link-to-file as a regular file, which
        // find's type f leaves out.
        struct stat st {};
        if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            files.push_back(p);
        }
    }
    EXPECT_EQ(sorted(files), sorted(find(card, 7, "f")));
    // With limit 6, level 7 is the last one listed: f5 is in and f6, one level further down, is
    // out.
    EXPECT_NE(std::find(files.begin(), files.end(), card + "/deep/1/2/3/4/5/f5"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), card + "/deep/1/2/3/4/5/6/f6"), files.end());
}

// Files are created out of order, 2 before 1, so the result shows sorting by name. Folder b is
// walked at its own place between a and c.
TEST(LimitedEnumerator, DepthFirstInNameOrder) {
    kt::TempDir dir;
    const std::string root = dir.file("r");
    folder(root);
    folder(root + "/b");
    file(root + "/b/2");
    file(root + "/b/1");
    file(root + "/a");
    file(root + "/c");
    EXPECT_EQ(walk(root, 1), (std::vector<std::string>{root + "/a", root + "/b/1", root + "/b/2", root + "/c"}));
    EXPECT_EQ(walk(root, 0), (std::vector<std::string>{root + "/a", root + "/c"}));
    // A negative limit behaves like 0.
    EXPECT_EQ(walk(root, -1), (std::vector<std::string>{root + "/a", root + "/c"}));
}

// A missing path and a plain file given as the root both end at once, without an error.
TEST(LimitedEnumerator, UnlistableFoldersYieldNothingAndResetRestarts) {
    kt::TempDir dir;
    EXPECT_TRUE(walk(dir.file("absent"), 6).empty());
    file(dir.file("plain"));
    EXPECT_TRUE(walk(dir.file("plain"), 6).empty());

    folder(dir.file("one"));
    file(dir.file("one/x"));
    folder(dir.file("two"));
    folder(dir.file("two/sub"));
    file(dir.file("two/sub/y"));
    cw::PVLimitedDirectoryEnumerator e(KavroFileURL::FileURLWithPath(dir.file("one")), 1);
    ASSERT_TRUE(e.nextObject());
    // The enumerator is exhausted here, so the reset below must also revive one that has already
    // ended.
    EXPECT_EQ(e.nextObject(), nullptr);
    e.resetWithURL(KavroFileURL::FileURLWithPath(dir.file("two")));
    KavroFileURLRef y = e.nextObject();
    ASSERT_TRUE(y);
    EXPECT_EQ(y->Path(), dir.file("two/sub/y"));  // the depth limit stayed 1
    EXPECT_EQ(e.nextObject(), nullptr);
}

}  // namespace
