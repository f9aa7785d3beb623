// Files, paths and folders, compared with coreutils and find on a tree made
// here: links to files and folders, dangling links, blanks, leading dots,
// UTF-8 names, a.XML beside a.xml and a folder named d.xml.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// Splits a program's output into a set, so that listings compare without regard to order; empty
// lines are dropped, and a name holding a line end would come apart.
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.insert(line);
        }
    }
    return lines;
}

std::set<std::string> AsSet(const std::vector<std::string>& list) {
    return {list.begin(), list.end()};
}

// Runs the body with the current folder changed, and changes back.
template <typename Body>
void InFolder(const std::string& folder, Body body) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // A failed ASSERT in the body returns from the body alone, so the change back still runs. An
    // exception would skip it and leave the whole process in the other folder.
    body();
    ASSERT_EQ(chdir(previous), 0);
}

// Builds a new tree for each test, so a test may delete, overwrite or add entries without
// affecting the others. Every path is made from root_, the path of the folder dir_ holds.
class FileSystemTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        // "b.xml.bak" contains the suffix without ending in it, and ".xml" is nothing but the
        // suffix. a.xml and a.XML are two files only where the file system tells case apart.
        for (const std::string name : {"a.xml", "a.XML", "b.xml.bak", "c.txt", "with blank.xml", ".hidden", ".xml",
                                       "h\xc3\xb6he.xml", "archive.tar.gz", "noext"}) {
            ASSERT_TRUE(kt::writeFile(root_ + "/" + name, "x"));
        }
        // A folder whose name fits the suffix: a listing that filtered by name alone would return
        // it as a file.
        ASSERT_EQ(mkdir((root_ + "/d.xml").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/sub dir").c_str(), 0755), 0);
        ASSERT_TRUE(kt::writeFile(root_ + "/sub dir/inner.xml", "x"));
        // A relative target is resolved from the link's own folder, so these links work whatever
        // the current folder is.
        ASSERT_EQ(symlink("a.xml", (root_ + "/link.xml").c_str()), 0);
        ASSERT_EQ(symlink("sub dir", (root_ + "/folderlink").c_str()), 0);
        ASSERT_EQ(symlink("missing.xml", (root_ + "/dangling.xml").c_str()), 0);
        ASSERT_EQ(symlink("missing", (root_ + "/danglingdir").c_str()), 0);
    }

    // Lists the direct entries of root_ that pass the given tests. With -L, -type judges what a
    // link points to: link.xml counts as a file and folderlink as a folder, while a dangling link
    // is neither. -mindepth 1 leaves out root_ itself, -maxdepth 1 leaves out "sub dir/inner.xml".
    std::set<std::string> Find(const std::vector<std::string>& tests) {
        std::vector<std::string> argv = {"find", "-L", root_, "-mindepth", "1", "-maxdepth", "1"};
        argv.insert(argv.end(), tests.begin(), tests.end());
        const auto r = kt::run(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Lines(r.out);
    }

    kt::TempDir dir_;
    std::string root_;
};

TEST_F(FileSystemTreeTest, ListingsAgreeWithFind) {
    // Five names are expected here: a.xml, "with blank.xml", .xml, the UTF-8 name and link.xml.
    // The suffix is compared with case, so a.XML appears only in the ".XML" listing below.
    EXPECT_EQ(AsSet(Directory::GetFiles(root_, ".xml")), Find({"-type", "f", "-name", "*.xml"}));
    EXPECT_EQ(AsSet(Directory::GetFiles(root_, "")), Find({"-type", "f"}));
    EXPECT_EQ(AsSet(Directory::GetFiles(root_, ".XML")), Find({"-type", "f", "-name", "*.XML"}));
    EXPECT_EQ(AsSet(Directory::GetDirectories(root_)), Find({"-type", "d"}));
    // The same with a trailing slash on the folder: no doubled separator.
    EXPECT_EQ(AsSet(Directory::GetFiles(root_ + "/", ".gz")), std::set<std::string>{root_ + "/archive.tar.gz"});
    // A missing folder, a file in place of a folder and a dangling link each give an empty list,
    // not an exception.
    EXPECT_TRUE(Directory::GetFiles(root_ + "/nothing", ".xml").empty());
    EXPECT_TRUE(Directory::GetFiles(root_ + "/c.txt", "").empty());
    EXPECT_TRUE(Directory::GetDirectories(root_ + "/danglingdir").empty());
}

TEST_F(FileSystemTreeTest, AbsolutePathsAgreeWithRealpath) {
    InFolder(root_, [&] {
        for (const std::string relative : {"a.xml", "sub dir/inner.xml", "h\xc3\xb6he.xml", "folderlink/x", "new"}) {
            SCOPED_TRACE(relative);
            // -s keeps links as they are named and -m accepts parts that do not exist, so
            // "folderlink/x" and "new" are merely put behind the current folder.
            const auto r = kt::run({"realpath", "-s", "-m", relative});
            ASSERT_EQ(r.exitCode, 0);
            // Drops the line end that realpath prints.
            const std::string expected = r.out.substr(0, r.out.size() - 1);
            EXPECT_EQ(FileInfo(relative).getFullName(), expected);
            EXPECT_EQ(DirectoryInfo(relative).getFullName(), expected);
        }
        // "." and ".." stay.
        EXPECT_EQ(FileInfo("./x/../a.xml").getFullName(), root_ + "/./x/../a.xml");
        EXPECT_EQ(FileInfo("/abs/path.csv").getFullName(), "/abs/path.csv");
        EXPECT_EQ(Directory::GetCurrentDirectory(), Lines(kt::run({"pwd", "-P"}).out).begin()->c_str());
    });
}

TEST_F(FileSystemTreeTest, ExistsFollowsLinks) {
    // File::Exists is true for whatever is there, folders included: d.xml and folderlink are true
    // in both columns. A caller that needs a regular file must ask Directory::Exists as well. A
    // dangling link counts as absent, since its target is what is looked at.
    const struct {
        std::string name;
        bool file;
        bool folder;
    } cases[] = {{"a.xml", true, false},     {"d.xml", true, true},          {"link.xml", true, false},
                 {"folderlink", true, true}, {"dangling.xml", false, false}, {"nothing", false, false},
                 {".hidden", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(File::Exists(root_ + "/" + c.name), c.file);
        EXPECT_EQ(Directory::Exists(root_ + "/" + c.name), c.folder);
        EXPECT_EQ(FileInfo(root_ + "/" + c.name).getExists(), c.file);
    }
}

TEST_F(FileSystemTreeTest, DeleteCopyAndCreate) {
    File::Delete(root_ + "/nothing");  // nothing there: nothing happens
    File::Delete(root_ + "/c.txt");
    EXPECT_FALSE(File::Exists(root_ + "/c.txt"));
    File::Delete(root_ + "/d.xml");  // an empty folder
    EXPECT_FALSE(Directory::Exists(root_ + "/d.xml"));

    ASSERT_TRUE(kt::writeFile(root_ + "/source", "new bytes"));
    File::Copy(root_ + "/source", root_ + "/copy", false);
    EXPECT_EQ(kt::readFile(root_ + "/copy"), "new bytes");
    // "x" is shorter than the "new bytes" it replaces, so the read below also shows that no old
    // bytes are left behind.
    File::Copy(root_ + "/a.xml", root_ + "/copy", true);
    EXPECT_EQ(kt::readFile(root_ + "/copy"), "x");

    // Failures of the file-system library pass through with their own type,
    // after the trace line.
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(File::Copy(root_ + "/source", root_ + "/copy", false), std::exception);
    EXPECT_THROW(File::Delete(root_ + "/sub dir"), std::exception);  // not empty
    const std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(trace.find("Exception: "), std::string::npos) << trace;
    EXPECT_NE(trace.find(" at Copy:"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" at Delete:"), std::string::npos) << trace;
    // The refused copy left its target untouched.
    EXPECT_EQ(kt::readFile(root_ + "/copy"), "x");

    const DirectoryInfo made = Directory::CreateDirectory(root_ + "/made");
    EXPECT_TRUE(Directory::Exists(root_ + "/made"));
    EXPECT_EQ(made.getFullName(), root_ + "/made");
    EXPECT_EQ(made.getName(), "made");
    EXPECT_EQ(Directory::CreateDirectory(root_ + "/made").getName(), "made");  // already there

    ::testing::internal::CaptureStdout();
    // A folder already at the path is accepted, as above; a file there is an error with a message
    // of its own.
    try {
        Directory::CreateDirectory(root_ + "/a.xml");
        ADD_FAILURE() << "no exception";
    } catch (const KTException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to create directory '" + root_ + "/a.xml': File exists at that path.");
    }
    // Only the last part of a path is created, so a missing parent is a failure.
    EXPECT_THROW(Directory::CreateDirectory(root_ + "/no/parent"), std::exception);
    const std::string lines = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, which makes this a prefix test. The line
    // number after the operation and the trace of the second failure follow and are left open.
    EXPECT_EQ(lines.rfind("Exception: Failed to create directory '" + root_ +
                              "/a.xml': File exists at that path. at "
                              "CreateDirectory:",
                          0),
              0u)
        << lines;
}

TEST_F(FileSystemTreeTest, ModificationTimeAfter2038) {
    // 2040 lies beyond 2038-01-19 03:14:07 UTC, the last second a signed 32-bit count from 1970
    // can hold. touch sets the modification time, and that is what GetCreationTime returns,
    // printed in UTC.
    ASSERT_EQ(kt::run({"touch", "-d", "2040-02-29 12:34:56 UTC", root_ + "/c.txt"}).exitCode, 0);
    EXPECT_EQ(File::GetCreationTime(root_ + "/c.txt")->ToString(), "2040-02-29 12:34:56");
    ASSERT_EQ(kt::run({"touch", "-d", "1999-12-31 23:59:59 UTC", root_ + "/c.txt"}).exitCode, 0);
    EXPECT_EQ(File::GetCreationTime(root_ + "/c.txt")->ToString(), "1999-12-31 23:59:59");
    EXPECT_THROW(File::GetCreationTime(root_ + "/nothing"), std::exception);
}

// A folder of data profiles beside a link to itself, two links to each
// other and a dangling link: the bad links are left out and everything else
// is listed, as find -L lists it (find reports each loop and goes on).
TEST(FolderListingTest, LinkLoopsAndDanglingLinksHideNothing) {
    kt::TempDir dir;
    const std::string d = dir.file("profiles");
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
    for (const std::string name : {"a.xml", "b.xml", "c.txt"}) {
        ASSERT_TRUE(kt::writeFile(d + "/" + name, "x"));
    }
    // Looking up a loop fails with another error than a missing target does, and a listing that
    // stopped at the first such error would lose the entries after it. Loops with and without the
    // suffix put them in the way of filtered and unfiltered listings alike.
    const std::pair<const char*, const char*> links[] = {{"loop", "loop"},     {"loop.xml", "loop.xml"},
                                                         {"ping", "pong"},     {"pong", "ping"},
                                                         {"gone.xml", "gone"}, {"link.xml", "a.xml"}};
    for (const auto& [name, target] : links) {
        ASSERT_EQ(symlink(target, (d + "/" + name).c_str()), 0) << name;
    }
    // Unlike the fixture's Find, this does not ask for exit code 0, because find reports the loops
    // as errors. The message is checked instead, as proof that find did meet them.
    const auto find = [&](const std::vector<std::string>& tests) {
        std::vector<std::string> argv = {"find", "-L", d, "-mindepth", "1", "-maxdepth", "1"};
        argv.insert(argv.end(), tests.begin(), tests.end());
        const auto r = kt::run(argv);
        EXPECT_NE(r.err.find("Too many levels of symbolic links"), std::string::npos) << r.err;
        return Lines(r.out);
    };
    const std::set<std::string> xml = find({"-type", "f", "-name", "*.xml"});
    // Spelled out as well, so that the comparison cannot pass on two listings that are wrong in
    // the same way.
    EXPECT_EQ(xml, (std::set<std::string>{d + "/a.xml", d + "/b.xml", d + "/link.xml"}));
    EXPECT_EQ(AsSet(Directory::GetFiles(d, ".xml")), xml);
    EXPECT_EQ(AsSet(Directory::GetFiles(d, "")), find({"-type", "f"}));
    EXPECT_EQ(AsSet(Directory::GetDirectories(d)), find({"-type", "d"}));
}

TEST(PathTest, CombineAndNameParts) {
    // A slash is added only when neither side brings one, and none is removed: "/data/" and "/x"
    // keep both. A second part with a leading slash does not replace the first, as it would with
    // std::filesystem's operator/. An empty side gives the other unchanged.
    const struct {
        std::string first, second, joined;
    } joins[] = {{"/data", "Profiles", "/data/Profiles"},
                 {"/data/", "Profiles", "/data/Profiles"},
                 {"", "Profiles", "Profiles"},
                 {"/data", "", "/data"},
                 {"/data", "/x", "/data/x"},
                 {"/data/", "/x", "/data//x"},
                 {"", "", ""}};
    for (const auto& j : joins) {
        SCOPED_TRACE(j.first + " + " + j.second);
        EXPECT_EQ(Path::Combine(j.first, j.second), j.joined);
    }

    // The extension runs from the last dot of the name, so "archive.tar.gz" gives ".gz" and
    // ".hidden" is all extension with an empty stem. "." and ".." have none, and a dot in a
    // folder's name does not count. A trailing slash makes the name ".".
    const struct {
        std::string path, name, extension, withoutExtension, directory;
    } names[] = {
        {"/v/clip.MP4", "clip.MP4", ".MP4", "clip", "/v"},
        {"/v/", ".", "", ".", "/v"},
        {"/v/archive.tar.gz", "archive.tar.gz", ".gz", "archive.tar", "/v"},
        {"/v/.hidden", ".hidden", ".hidden", "", "/v"},
        {"/v/noext", "noext", "", "noext", "/v"},
        {"/v/..", "..", "", "..", "/v"},
        {"/v/a.b/c", "c", "", "c", "/v/a.b"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.path);
        FileInfo info(n.path);
        EXPECT_EQ(info.getName(), n.name);
        EXPECT_EQ(info.getExtension(), n.extension);
        EXPECT_EQ(info.getNameWithoutExtension(), n.withoutExtension);
        EXPECT_EQ(Path::GetFileNameWithoutExtension(n.path), n.withoutExtension);
        EXPECT_EQ(info.getDirectory(), n.directory);
    }
    EXPECT_EQ(FileInfo::CreateFileInfo("/w/data.csv")->getFullName(), "/w/data.csv");
}

TEST(PathTest, ExecutableDirIsTheFolderOfThisProgram) {
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    char self[1024] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string exe(self);
    EXPECT_EQ(Path::GetExecutableDir(), exe.substr(0, exe.rfind('/')));
}

TEST(StreamWriterTest, WritesLinesAndReportsAFileItCannotOpen) {
    kt::TempDir dir;
    {
        // Longer than the first line written, so the exact comparison below fails unless opening
        // empties the file.
        ASSERT_TRUE(kt::writeFile(dir.file("out.csv"), "old content that is longer"));
        auto writer = std::make_shared<StreamWriter>(dir.file("out.csv"));
        writer->WriteLine("Time,Speed");
        // Written and flushed at once.
        EXPECT_EQ(kt::readFile(dir.file("out.csv")), "Time,Speed\n");
        writer->WriteLine("");
        *writer << "0.5,1.25\r\n";
    }
    // The block above has ended, and with it the writer, so the text sent with << has reached the
    // file.
    EXPECT_EQ(kt::readFile(dir.file("out.csv")), "Time,Speed\n\n0.5,1.25\r\n");

    ::testing::internal::CaptureStdout();
    // A file that cannot be opened gives one line on standard output and a failed stream, not an
    // exception. Writing to it afterwards is harmless: the text is dropped and no second message
    // appears.
    StreamWriter failed(dir.file("missing/out.csv"));
    failed.WriteLine("lost");
    EXPECT_TRUE(failed.fail());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error opening file " + dir.file("missing/out.csv") + "\n");
}

}  // namespace
}  // namespace Kinetra
