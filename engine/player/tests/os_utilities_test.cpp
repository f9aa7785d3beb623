// The engine's OS utilities, compared with what the system's own tools
// report on this machine: date, lscpu, /proc/self/status, os-release, du,
// df and find.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/testing/Support.h"

namespace {

namespace E = SXMediaPlayerError;
namespace kt = kavro::testing;
using U = SXMediaPlayerOSUtilities;

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Runs a shell line and returns its trimmed standard output.
std::string Shell(const std::string& line) {
    kt::ProcessResult r = kt::run({"sh", "-c", line});
    EXPECT_EQ(r.exitCode, 0) << line << ": " << r.err;
    return Trim(r.out);
}

void SetMtime(const std::string& path, time_t seconds, long nanoseconds = 0) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(OSUtilitiesTime, ClockAgreesWithDate) {
    U::Time before = 0, after = 0;
    ASSERT_EQ(U::GetTime(&before), E::ERROR_OKAY);
    unsigned long long date = std::stoull(Shell("date +%s%6N"));
    ASSERT_EQ(U::GetTime(&after), E::ERROR_OKAY);
    EXPECT_LE(before, date);
    EXPECT_LE(date, after);
    EXPECT_EQ(U::GetTime(nullptr), E::ERROR_INVALID_ARG);
}

TEST(OSUtilitiesTime, DeltasSleepsAndNullOutputs) {
    const struct { U::Time a, b, d; } cases[] = {{10, 3, 7}, {3, 10, 7}, {5, 5, 0}, {0, ~0ull, ~0ull}};
    for (const auto& c : cases) {
        U::Time d = 1;
        ASSERT_EQ(U::GetTimeDelta(&c.a, &c.b, &d), E::ERROR_OKAY);
        EXPECT_EQ(d, c.d);
    }
    U::Time t = 0, d = 0;
    EXPECT_EQ(U::GetTimeDelta(nullptr, &t, &d), E::ERROR_INVALID_ARG);
    EXPECT_EQ(U::GetTimeDelta(&t, nullptr, &d), E::ERROR_INVALID_ARG);
    EXPECT_EQ(U::GetTimeDelta(&t, &t, nullptr), E::ERROR_INVALID_ARG);
    EXPECT_EQ(U::GetTimeDelta(nullptr, &d), E::ERROR_INVALID_ARG);
    EXPECT_EQ(U::Sleep(nullptr), E::ERROR_INVALID_ARG);

    U::Time start = 0;
    U::GetTime(&start);
    EXPECT_EQ(U::SleepMilliseconds(15), E::ERROR_OKAY);
    EXPECT_EQ(U::SleepMicroseconds(5000), E::ERROR_OKAY);
    U::Time sleep = (1ull << 32) + 10000;  // only the low 32 bits count
    EXPECT_EQ(U::Sleep(&sleep), E::ERROR_OKAY);
    ASSERT_EQ(U::GetTimeDelta(&start, &d), E::ERROR_OKAY);
    EXPECT_GE(d, 30000u);

    // A start in the future still gives a distance, not a wrapped value.
    U::Time future = start + 3600ull * 1000000;
    ASSERT_EQ(U::GetTimeDelta(&future, &d), E::ERROR_OKAY);
    EXPECT_LE(d, 3600ull * 1000000);
}

TEST(OSUtilitiesTime, WallClockDecomposition) {
    const struct {
        U::Time t;
        unsigned h, m, s;
    } cases[] = {
        {5025000000ull, 1, 23, 45}, {0, 0, 0, 0}, {3599999999ull, 0, 59, 59}, {3600000000ull, 1, 0, 0},
        {90000000000ull, 25, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        unsigned h = 9, m = 9, s = 9;
        ASSERT_EQ(U::GetWallClockDecomposition(&c.t, &h, &m, &s), E::ERROR_OKAY);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
    }
    unsigned m = 0;
    U::Time t = 5025000000ull;
    EXPECT_EQ(U::GetWallClockDecomposition(&t, nullptr, &m, nullptr), E::ERROR_OKAY);
    EXPECT_EQ(m, 23u);
    EXPECT_EQ(U::GetWallClockDecomposition(nullptr, &m, &m, &m), E::ERROR_INVALID_ARG);
}

TEST(OSUtilitiesHost, PhysicalCoresAgreeWithLscpu) {
    if (!kt::haveProgram("lscpu"))
        GTEST_SKIP() << "lscpu is needed";
    unsigned cores = 0;
    ASSERT_EQ(U::GetNumberOfRealCoresOnHostMachine(&cores), E::ERROR_OKAY);
    std::string distinct = Shell("lscpu -p=core,socket | grep -v '^#' | sort -u | wc -l");
    EXPECT_EQ(cores, std::stoul(distinct));
    EXPECT_EQ(U::GetNumberOfRealCoresOnHostMachine(nullptr), E::ERROR_INVALID_ARG);
}

// A kB field of /proc/self/status, in bytes.
unsigned long long StatusBytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

TEST(OSUtilitiesHost, MemoryAgreesWithProcStatus) {
    unsigned resident = 0, virtualSize = 0;
    ASSERT_EQ(U::GetCurrentMemoryUsage(&resident, &virtualSize), E::ERROR_OKAY);
    unsigned long long rss = StatusBytes("VmRSS"), vm = StatusBytes("VmSize");
    ASSERT_GT(rss, 0u);
    // Sizes move a little between the two reads; the low 32 bits are kept.
    auto near = [](unsigned long long ours, unsigned long long theirs) {
        long long diff = static_cast<long long>(ours) - static_cast<long long>(theirs & 0xFFFFFFFFull);
        return diff > -(8ll << 20) && diff < (8ll << 20);
    };
    EXPECT_TRUE(near(resident, rss)) << resident << " vs " << rss;
    EXPECT_TRUE(near(virtualSize, vm)) << virtualSize << " vs " << vm;
    EXPECT_EQ(U::GetCurrentMemoryUsage(nullptr, nullptr), E::ERROR_OKAY);
}

TEST(OSUtilitiesHost, VersionAgreesWithTheSystemFiles) {
    std::string id = Shell(". /etc/os-release; echo \"$VERSION_ID\"");
    std::string expected = id;
    if (id.find('.') == std::string::npos && access("/etc/debian_version", R_OK) == 0) {
        std::string point = Shell("cat /etc/debian_version");
        if (point.compare(0, id.size() + 1, id + ".") == 0)
            expected = point;
    }
    unsigned major = 0, minor = 0, patch = 0;
    if (expected.find('.') == std::string::npos) {
        EXPECT_EQ(U::GetOSVersion(&major, &minor, &patch), E::ERROR_OP_FAILED);
        EXPECT_FALSE(U::OSVersionMeetsMinimumVersionRequirement(0, 0, 0));
        return;
    }
    ASSERT_EQ(U::GetOSVersion(&major, &minor, &patch), E::ERROR_OKAY);
    std::ostringstream text;
    text << major << "." << minor;
    EXPECT_EQ(expected.compare(0, text.str().size(), text.str()), 0) << expected << " vs " << text.str();
    EXPECT_EQ(U::GetOSVersion(nullptr, nullptr, nullptr), E::ERROR_OKAY);

    const struct {
        unsigned major, minor, patch;
        bool meets;
    } cases[] = {
        {major, minor, patch, true}, {major, minor + 1, 0, false}, {major - 1, 99, 99, true},
        {major + 1, 0, 0, false},    {major, 0, 0, true},          {major, minor, patch + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.patch));
        EXPECT_EQ(U::OSVersionMeetsMinimumVersionRequirement(c.major, c.minor, c.patch), c.meets);
        EXPECT_EQ(U::OSVersionMeetsMinimumVersionRequirement(U::OSVersionInformation{c.major, c.minor, c.patch}),
                  c.meets);
    }
    EXPECT_FALSE(U::IsBigEndian());
}

TEST(OSUtilitiesHost, VersionTexts) {
    kt::TempDir dir;
    const struct {
        std::string osRelease, debian;
        E::Type result;
        unsigned major, minor, patch;
    } cases[] = {
        {"VERSION_ID=\"10.9.5\"\n", "", E::ERROR_OKAY, 10, 9, 5},
        {"NAME=x\nVERSION_ID=10.12\n", "", E::ERROR_OKAY, 10, 12, 0},
        {"VERSION_ID=\"11.0\"", "", E::ERROR_OKAY, 11, 0, 0},
        {"VERSION_ID=\"12\"\n", "12.11\n", E::ERROR_OKAY, 12, 11, 0},
        {"VERSION_ID=\"12\"\n", "", E::ERROR_OP_FAILED, 0, 0, 0},
        {"VERSION_ID=\"12\"\n", "trixie/sid\n", E::ERROR_OP_FAILED, 0, 0, 0},
        {"VERSION_ID=\"12\"\n", "11.7\n", E::ERROR_OP_FAILED, 0, 0, 0},
        {"VERSION_ID=\"1\"\n", "12.11\n", E::ERROR_OP_FAILED, 0, 0, 0},
        {"NAME=none\n", "12.11\n", E::ERROR_OP_FAILED, 0, 0, 0},
        {"VERSION_ID=\"3.18.4.1\"\n", "", E::ERROR_OKAY, 3, 18, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.osRelease + " / " + c.debian);
        kt::writeFile(dir.file("os-release"), c.osRelease);
        std::remove(dir.file("debian_version").c_str());
        if (!c.debian.empty())
            kt::writeFile(dir.file("debian_version"), c.debian);
        unsigned major = 7, minor = 7, patch = 7;
        EXPECT_EQ(U::GetOSVersionFromFiles(dir.file("os-release"), dir.file("debian_version"), &major, &minor, &patch),
                  c.result);
        if (c.result == E::ERROR_OKAY) {
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
            EXPECT_EQ(patch, c.patch);
        }
    }
}

class OSUtilitiesFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return dir_.file(relative); }
    void Write(const std::string& relative, size_t bytes) {
        ASSERT_TRUE(kt::writeFile(Path(relative), std::string(bytes, 'x')));
    }
    void Folder(const std::string& relative) { ASSERT_EQ(U::AddDirectory(Path(relative), true), E::ERROR_OKAY); }
    void Link(const std::string& target, const std::string& relative) {
        ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0);
    }
    kt::TempDir dir_;
};

TEST_F(OSUtilitiesFiles, FoldersAreMadeAndItemsRecognised) {
    EXPECT_EQ(U::AddDirectory(Path("a/b/c"), false), E::ERROR_OP_FAILED);
    EXPECT_EQ(U::AddDirectory(Path("a/b/c"), true), E::ERROR_OKAY);
    EXPECT_EQ(U::AddDirectory(Path("a/b/c"), true), E::ERROR_OKAY);
    EXPECT_EQ(U::AddDirectory(Path("a/b/c"), false), E::ERROR_OP_FAILED);
    EXPECT_EQ(U::AddDirectory(Path("a/d"), false), E::ERROR_OKAY);
    Write("a/file", 3);
    EXPECT_EQ(U::AddDirectory(Path("a/file/x"), true), E::ERROR_OP_FAILED);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);

    const struct {
        std::string path;
        bool exists;
        SXMediaPlayerEnums::DiskItemType type;
    } cases[] = {
        {Path("a/b/c"), true, SXMediaPlayerEnums::DISKITEM_DIRECTORY},
        {Path("a/file"), true, SXMediaPlayerEnums::DISKITEM_FILE},
        {Path("fifo"), true, SXMediaPlayerEnums::DISKITEM_OTHER},
        {Path("missing"), false, SXMediaPlayerEnums::DISKITEM_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SXMediaPlayerEnums::DiskItemType type = SXMediaPlayerEnums::DISKITEM_OTHER;
        EXPECT_EQ(U::DiskItemExists(c.path, &type), c.exists);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(U::DiskItemExists(c.path, nullptr), c.exists);
    }
}

TEST_F(OSUtilitiesFiles, DeletingAFolderLeavesWhatItsLinksPointAt) {
    Folder("keep");
    Write("keep/precious", 10);
    Folder("gone/sub");
    Write("gone/sub/f", 5);
    Link(Path("keep"), "gone/link");
    EXPECT_EQ(U::DeleteDiskItem(Path("gone")), E::ERROR_OKAY);
    EXPECT_FALSE(U::DiskItemExists(Path("gone"), nullptr));
    EXPECT_TRUE(U::DiskItemExists(Path("keep/precious"), nullptr));
    EXPECT_EQ(U::DeleteDiskItem(Path("keep/precious")), E::ERROR_OKAY);
    EXPECT_EQ(U::DeleteDiskItem(Path("gone")), E::ERROR_OP_FAILED);
}

TEST_F(OSUtilitiesFiles, TreeSizeAgreesWithDuAndSurvivesLinkLoops) {
    Folder("tree/a/b");
    Folder("tree/empty");
    Write("tree/one", 1000);
    Write("tree/a/two", 12345);
    Write("tree/a/b/three", 1);
    Write("tree/a/b/zero", 0);
    Link("..", "tree/a/b/up");                 // a loop through the parent
    Link(Path("tree/one"), "tree/a/to-file");  // counted with its own size
    uint64_t bytes = 0;
    ASSERT_EQ(U::GetDiskItemSize(Path("tree"), &bytes), E::ERROR_OKAY);
    struct stat top;
    ASSERT_EQ(lstat(Path("tree").c_str(), &top), 0);
    // du counts the folder itself as well.
    EXPECT_EQ(bytes + static_cast<uint64_t>(top.st_size),
              std::stoull(Shell("du -sb '" + Path("tree") + "' | cut -f1")));

    ASSERT_EQ(U::GetDiskItemSize(Path("tree/a/two"), &bytes), E::ERROR_OKAY);
    EXPECT_EQ(bytes, 12345u);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        E::Type result;
    } failures[] = {
        {Path("tree/a/b/zero"), E::ERROR_OP_FAILED},
        {Path("missing"), E::ERROR_OP_FAILED},
        {Path("fifo"), E::ERROR_INVALID_ARG},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(U::GetDiskItemSize(f.path, &bytes), f.result);
    }
    EXPECT_EQ(U::GetDiskItemSize(Path("tree"), nullptr), E::ERROR_INVALID_ARG);
}

TEST_F(OSUtilitiesFiles, FreeSpaceAgreesWithDf) {
    uint64_t ours = 0;
    ASSERT_EQ(U::GetAvailableSpaceOnVolume(dir_.path(), &ours), E::ERROR_OKAY);
    unsigned long long df = std::stoull(Shell("df -B1 --output=avail '" + dir_.path() + "' | tail -1"));
    // Other programs write to the same disk between the two reads.
    long long diff = static_cast<long long>(ours) - static_cast<long long>(df);
    EXPECT_LT(diff < 0 ? -diff : diff, 512ll << 20) << ours << " vs " << df;
    EXPECT_EQ(U::GetAvailableSpaceOnVolume(Path("missing/folder"), &ours), E::ERROR_OP_FAILED);
}

TEST_F(OSUtilitiesFiles, ModifiedTimeMovesToNow) {
    Write("f", 1);
    SetMtime(Path("f"), 1000000000);
    time_t before = time(nullptr);
    EXPECT_EQ(U::SetFileModifiedTimeToPresent(Path("f")), E::ERROR_OKAY);
    struct stat st;
    ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, before - 1);
    EXPECT_EQ(U::SetFileModifiedTimeToPresent(Path("missing")), E::ERROR_OKAY);
}

TEST_F(OSUtilitiesFiles, OldestSubfolder) {
    Folder("root/new");
    Folder("root/old");
    Folder("root/older-ns");
    Write("root/ancient-file", 1);
    SetMtime(Path("root/new"), 2000000000);
    SetMtime(Path("root/old"), 1500000000, 500);
    SetMtime(Path("root/older-ns"), 1500000000, 100);
    SetMtime(Path("root/ancient-file"), 1000);
    std::string oldest;
    ASSERT_EQ(U::GetDirectoryWithOldestModifiedFileDate(Path("root"), &oldest), E::ERROR_OKAY);
    EXPECT_EQ(oldest, Path("root/older-ns"));

    Folder("empty");
    Folder("files-only");
    Write("files-only/x", 1);
    const struct {
        std::string path;
        E::Type result;
    } cases[] = {
        {Path("missing"), E::ERROR_OP_FAILED},
        {Path("root/ancient-file"), E::ERROR_INVALID_ARG},
        {Path("empty"), E::ERROR_INVALID_ARG},
        {Path("files-only"), E::ERROR_OP_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(U::GetDirectoryWithOldestModifiedFileDate(c.path, &oldest), c.result);
    }
}

TEST_F(OSUtilitiesFiles, MovingAFolderKeepsItsName) {
    for (std::string target : {"c/", "c"}) {
        SCOPED_TRACE(target);
        Folder("a/b");
        Write("a/b/inside", 4);
        Folder("c");
        ASSERT_EQ(U::MoveDirectory(Path("a/b"), Path(target)), E::ERROR_OKAY);
        EXPECT_TRUE(U::DiskItemExists(Path("c/b/inside"), nullptr));
        EXPECT_FALSE(U::DiskItemExists(Path("a/b"), nullptr));
        ASSERT_EQ(U::DeleteDiskItem(Path("c")), E::ERROR_OKAY);
    }
    Write("file", 1);
    Folder("c");
    EXPECT_EQ(U::MoveDirectory(Path("file"), Path("c")), E::ERROR_INVALID_ARG);
    EXPECT_EQ(U::MoveDirectory(Path("missing"), Path("c")), E::ERROR_OP_FAILED);
    Folder("a/b");
    EXPECT_EQ(U::MoveDirectory(Path("a/b"), Path("no/such/place")), E::ERROR_INVALID_ARG);
}

TEST_F(OSUtilitiesFiles, ContentsAgreeWithFindAndSurviveLinkLoops) {
    Folder("media/sub/deeper");
    for (const char* name : {"media/a.mp4", "media/b.MOV", "media/c.jpg", "media/sub/d.Mp4", "media/sub/deeper/e.mov",
                             "media/sub/noext", "media/.hidden.mov", "media/sub/x.mp4.txt"})
        Write(name, 2);
    Link("..", "media/sub/loop");
    Link(Path("media/sub"), "media/sub-link.mov");  // a link to a folder named like a file

    const struct {
        std::vector<std::string> extensions;
        std::string find;
    } cases[] = {
        {{"MP4", "clip.mov"}, "\\( -iname '*.mp4' -o -iname '*.mov' \\)"},
        {{"txt"}, "-iname '*.txt'"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.find);
        std::vector<std::string> files = {"kept"};
        ASSERT_EQ(U::GetDirectoryContents(Path("media"), c.extensions, &files), E::ERROR_OKAY);
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files.front(), "kept");  // appended, not cleared
        files.erase(files.begin());
        std::sort(files.begin(), files.end());
        std::string listed = Shell("find '" + Path("media") + "' -type f " + c.find + " | sort");
        std::ostringstream ours;
        for (size_t i = 0; i < files.size(); ++i)
            ours << (i ? "\n" : "") << files[i];
        EXPECT_EQ(ours.str(), listed);
    }

    kt::ScopedEnv env;
    env.set("HOME", dir_.path());
    std::vector<std::string> files;
    ASSERT_EQ(U::GetDirectoryContents("~/media/sub", {"mp4"}, &files), E::ERROR_OKAY);
    EXPECT_EQ(files, std::vector<std::string>{Path("media/sub/d.Mp4")});
    EXPECT_EQ(U::GetDirectoryContents(Path("media"), {}, nullptr), E::ERROR_INVALID_ARG);
}

}  // namespace
