// Export file names and file times on real files in a temporary folder: the
// names checked against the folder's listing and Python's date and json,
// the times against exiftool and stat of movies made by ffmpeg. TZ is set
// to a zone far from UTC, so that local and UTC dates and times differ.
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include <string>

#include "kavro/player/clipshare/ExportFileTimes.h"
#include "kavro/player/clipshare/QtClipnShare.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::run;

const char kZone[] = "Asia/Kathmandu";  // UTC+05:45

class ExportFiles : public ::testing::Test {
protected:
    void SetUp() override { tzset(); }
    void TearDown() override {
        env.unset("TZ");
        tzset();
    }
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    static void touch(const std::string& path) { ASSERT_TRUE(kavro::testing::writeFile(path, "x")); }
    static std::string python(const std::string& code, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"python3", "-c", code};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = run(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    std::string unusedName(const std::string& requested) {
        QSignalSpy spy(&object, &QtClipnShare::UnusedFileNameReady);
        object.GetUnusedFileName(q(requested));
        EXPECT_EQ(spy.count(), 1);
        return spy.count() == 1 ? spy.at(0).at(0).toString().toStdString() : std::string();
    }

    kavro::testing::ScopedEnv env{{{"TZ", kZone}}};
    kavro::testing::TempDir dir;
    QtClipnShare object{nullptr, nullptr};
};

TEST_F(ExportFiles, ExportFolderNamesNumberFromOne) {
    const std::string today = python("import datetime; print(datetime.date.today().isoformat(), end='')");
    const std::string clips = dir.path() + "/exports/" + today + "/clips/";
    EXPECT_EQ(object.GetExportFilePath(q(dir.path() + "/exports/")).toStdString(), clips + "PVExport0001.mp4");
    touch(clips + "PVExport0001.mp4");
    touch(clips + "Run0001.jpg");
    EXPECT_EQ(object.GetExportFilePath(q(dir.path() + "/exports")).toStdString(), clips + "PVExport0002.mp4");
    EXPECT_EQ(object.GetExportFilePath(q(dir.path() + "/exports"), "Run", ".jpg").toStdString(), clips + "Run0002.jpg");
    // The page's name (a title the user typed) stays in the folder.
    EXPECT_EQ(object.GetExportFilePath(q(dir.path() + "/exports"), "../../../evil/Run", ".jpg").toStdString(),
              clips + "Run0002.jpg");
    EXPECT_EQ(object.GetExportFilePath(q(dir.path() + "/exports"), "..").toStdString(), clips + "PVExport0002.mp4");
}

TEST_F(ExportFiles, NamesBesideTheSource) {
    const std::string folder = dir.path() + "/media/";
    QSignalSpy spy(&object, &QtClipnShare::ExportPathReady);
    EXPECT_EQ(object.GetExportFilePathFromURL(q(folder + "clip.MP4"), "", ".jpg", "r1").toStdString(),
              folder + "clip.jpg");
    struct stat st {};
    EXPECT_EQ(stat(folder.c_str(), &st), 0) << "the folder is made";
    touch(folder + "clip.jpg");
    touch(folder + "clip-0001.jpg");
    EXPECT_EQ(object.GetExportFilePathFromURL(q(folder + "clip.MP4"), "", ".jpg", "r2").toStdString(),
              folder + "clip-0002.jpg");
    EXPECT_EQ(object.GetExportFilePathFromURL(q(folder + "a.b.MP4")).toStdString(), folder + "a.b.mp4");
    EXPECT_EQ(object.GetExportFilePathFromURL(q(folder + "clip.MP4"), "sub/../../clip", ".jpg").toStdString(),
              folder + "clip-0002.jpg");
    EXPECT_EQ(object.GetExportFilePathFromURL(q(folder + "clip.MP4"), ".", ".jpg").toStdString(),
              folder + "clip-0002.jpg");
    ASSERT_EQ(spy.count(), 5);
    EXPECT_EQ(spy.at(0).at(1).toString(), "r1");
    EXPECT_EQ(spy.at(1).at(0).toString().toStdString(), folder + "clip-0002.jpg");
    EXPECT_EQ(spy.at(1).at(1).toString(), "r2");
}

TEST_F(ExportFiles, UnusedNamesAsJsonThePageReads) {
    const std::string folder = dir.path() + "/story/";
    EXPECT_EQ(unusedName(folder + "a.b.mp4"), R"({ "unusedFileName": "a.b.mp4" })");
    touch(folder + "a.b.mp4");
    touch(folder + "a.b-1.mp4");
    touch(folder + "noext");
    EXPECT_EQ(unusedName(folder + "a.b.mp4"), R"({ "unusedFileName": "a.b-2.mp4" })");
    EXPECT_EQ(unusedName(folder + "noext"), R"({ "unusedFileName": "noext-1" })");
    // Quotes, backslashes, control characters and non-ASCII text survive
    // Python's json reading.
    const std::string odd = "say \"hi\" \\ tab\there\x01 \xc3\xa9t\xc3\xa9.mp4";
    const std::string json = unusedName(folder + odd);
    EXPECT_EQ(python("import json,sys; sys.stdout.write(json.loads(sys.argv[1])['unusedFileName'])", {json}), odd);
}

// A movie with the given creation time, H.264 only.
bool makeMovie(const std::string& path, const std::string& creation) {
    return kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-t", "1", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-metadata", "creation_time=" + creation, path});
}

std::string exifDates(const std::string& path) {
    const auto r = run({"exiftool", "-s3", "-CreateDate", "-ModifyDate", "-TrackCreateDate", "-MediaCreateDate", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST_F(ExportFiles, ExportTakesTheSourceTimes) {
    const std::string source = dir.file("source.mp4");
    const std::string exported = dir.file("export.mp4");
    ASSERT_TRUE(makeMovie(source, "2024-03-05T10:20:30Z"));
    ASSERT_TRUE(makeMovie(exported, "2030-01-01T00:00:00Z"));
    EXPECT_EQ(exifDates(source),
              "2024:03:05 10:20:30\n2024:03:05 10:20:30\n2024:03:05 10:20:30\n2024:03:05 10:20:30\n");
    clipshare::copySourceFileTimes(exported, source);
    // The file system's times first: exiftool's reading may touch the
    // access time.
    // The birth time, or the modification time where the file system keeps
    // none.
    const bool hasBirth = run({"stat", "-c", "%W", source}).out != "0\n";
    const auto born = run({"stat", "-c", hasBirth ? "%W" : "%Y", source});
    const auto times = run({"stat", "-c", "%X %Y", exported});
    const std::string b = born.out.substr(0, born.out.size() - 1);
    EXPECT_EQ(times.out, b + " " + b + "\n");
    // To the microsecond: the birth time's nanoseconds truncated.
    const auto bornNs = run({"stat", "-c", hasBirth ? "%.9W" : "%.9Y", source});
    const std::string ns = bornNs.out.substr(bornNs.out.find('.') + 1, 9);
    EXPECT_EQ(python("import os,sys; s=os.stat(sys.argv[1]); print(s.st_atime_ns % 10**9, s.st_mtime_ns % 10**9)",
                     {exported}),
              std::to_string(std::stoll(ns.substr(0, 6)) * 1000) + " " +
                  std::to_string(std::stoll(ns.substr(0, 6)) * 1000) + "\n");

    // Creation one second before the source's, modification equal.
    EXPECT_EQ(exifDates(exported),
              "2024:03:05 10:20:29\n2024:03:05 10:20:30\n2024:03:05 10:20:29\n2024:03:05 10:20:29\n");
    // A still has no movie header: its file times still follow the source.
    const std::string still = dir.file("still.jpg");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", still}));
    clipshare::copySourceFileTimes(still, source);
    EXPECT_EQ(run({"stat", "-c", "%Y", still}).out, b + "\n");
}

TEST_F(ExportFiles, CurrentDateIsTheLocalWallClock) {
    const std::string exported = dir.file("export.mp4");
    ASSERT_TRUE(makeMovie(exported, "2030-01-01T00:00:00Z"));
    // 06:15 UTC is 12:00 in the zone.
    struct tm utc {};
    utc.tm_year = 2024 - 1900;
    utc.tm_mon = 5;
    utc.tm_mday = 1;
    utc.tm_hour = 6;
    utc.tm_min = 15;
    clipshare::stampCurrentDate(exported, timegm(&utc));
    EXPECT_EQ(exifDates(exported),
              "2024:06:01 12:00:00\n2024:06:01 12:00:00\n2024:06:01 12:00:00\n2024:06:01 12:00:00\n");
}

}  // namespace
