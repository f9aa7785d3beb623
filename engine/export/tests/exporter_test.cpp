// The exporter over a storyboard of an ffmpeg-made x264 clip with the
// single-JPEG writer: stills at nodes and at meeting in and out points
// equal ffmpeg's frames (djpeg's decode, PSNR of at least 40 dB) and carry
// the writer's EXIF block (exiftool); cancelled, failed, paused and
// refused exports tell their finished-requests the Part's codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ExportFixtures.h"
#include "StillChecks.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace SXMediaPlayerError;
using namespace exporttest;

TEST_F(ExportTest, StillsAtNodesEqualFfmpegsFrames) {
    auto nodes = Nodes({0, 17, 59});
    nodes.AddPathAndNormalizedLocation(dir.file("half.jpg"), 0.5);  // frame 30
    nodes.AddPathAndNormalizedLocation(dir.file("end.jpg"), 1.0);   // the last frame, 59
    ASSERT_EQ(writer.SetDiscontiguousCadenceExportNodes(nodes), ERROR_OKAY);
    ASSERT_EQ(exporter.Export(), ERROR_OKAY);
    EXPECT_EQ(WaitForEnd(), std::vector<uint32_t>({0}));
    EXPECT_EQ(writer.stops, 1);

    const std::pair<std::string, unsigned int> stills[] = {
        {"still0.jpg", 0}, {"still17.jpg", 17}, {"still59.jpg", 59}, {"half.jpg", 30}, {"end.jpg", 59}};
    for (const auto& still : stills) {
        SCOPED_TRACE(still.first);
        const std::string path = dir.file(still.first);
        EXPECT_EQ(stills::LayoutProblem(T::readFile(path)), "");
        EXPECT_GE(stills::Psnr(stills::DecodedRgb(path), FfmpegFrame(dir, clip, still.second)), 40.0);
    }
    EXPECT_EQ(stills::ExifProblem(dir.file("half.jpg"), kWidth, kHeight), "");

    // The writer has its node list back after the export.
    SXMediaPlayerExporterEncoderFileWriter::DiscontiguousCadenceExportNodes after;
    ASSERT_EQ(writer.GetDiscontiguousCadenceExportNodes(&after), ERROR_OKAY);
    EXPECT_EQ(after.ItemCount(), 5u);
}

// Meeting in and out points export one frame: the frame at them, or the
// last frame when they stand at the end.
TEST_F(ExportTest, MeetingPointsExportOneFrame) {
    struct Case {
        unsigned int point, expectedFrame;
    };
    for (const Case& c : {Case{20, 20}, Case{kFrames, kFrames - 1}}) {
        SCOPED_TRACE(testing::Message() << "points at " << c.point);
        const std::string path = dir.file("point" + std::to_string(c.point) + ".jpg");
        if (c.point < kFrames) {
            ASSERT_EQ(story->SetFrameIndexPointOut(c.point), 0u);
            ASSERT_EQ(story->SetFrameIndexPointIn(c.point), 0u);
        } else {  // frame indices stop before the end
            ASSERT_EQ(story->SetNormalizedPointOut(1.0), 0u);
            ASSERT_EQ(story->SetNormalizedPointIn(1.0), 0u);
        }
        ASSERT_EQ(writer.SetFileName(path), ERROR_OKAY);
        ASSERT_EQ(exporter.Export(), ERROR_OKAY);
        WaitForEnd();
        EXPECT_GE(stills::Psnr(stills::DecodedRgb(path), FfmpegFrame(dir, clip, c.expectedFrame)), 40.0);
    }
    EXPECT_EQ(told->Codes(), std::vector<uint32_t>({0, 0}));
}

// An export held at the pause gate after its first still ends as the owner
// says: cancel 31 (the writer's Cancel), ErrorOutExport(5) 30 and (32) 32
// (the writer's ErrorOut with the code), resume 0 (Stop; the single-JPEG
// writer's Cancel and ErrorOut stop it too).
TEST_F(ExportTest, EndsTellTheirCodes) {
    struct Case {
        const char* what;
        std::function<Type(SXMediaPlayerExporter&)> act;
        uint32_t told;
        int cancels;
        unsigned int errorCode;
        bool lastStill;
    };
    const Case cases[] = {
        {"cancel", [](SXMediaPlayerExporter& e) { return e.CancelExport(); }, 31, 1, 0, false},
        {"error 5", [](SXMediaPlayerExporter& e) { return e.ErrorOutExport(ERROR_OP_FAILED); }, 30, 0, 5, false},
        {"error 32", [](SXMediaPlayerExporter& e) { return e.ErrorOutExport(ERROR_EXPORT_STARTUP_FAILED); }, 32, 0, 32,
         false},
        {"resume", [](SXMediaPlayerExporter& e) { return e.Resume(); }, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == ".jpg")
                std::filesystem::remove(entry.path());
        told->codes.clear();
        writer.stops = writer.cancels = 0;
        writer.errorCode = 0;
        ASSERT_EQ(writer.SetDiscontiguousCadenceExportNodes(Nodes({3, 4, 5})), ERROR_OKAY);
        ASSERT_EQ(exporter.Pause(), ERROR_OKAY);
        ASSERT_EQ(exporter.Export(), ERROR_OKAY);
        ASSERT_TRUE(T::eventually([&] { return std::filesystem::exists(dir.file("still3.jpg")); }, 30000));
        EXPECT_FALSE(std::filesystem::exists(dir.file("still4.jpg")));  // held at the gate
        EXPECT_EQ(c.act(exporter), ERROR_OKAY);
        EXPECT_EQ(WaitForEnd(), std::vector<uint32_t>({c.told}));
        EXPECT_EQ(writer.stops, 1);
        EXPECT_EQ(writer.cancels, c.cancels);
        EXPECT_EQ(writer.errorCode, c.errorCode);
        EXPECT_EQ(std::filesystem::exists(dir.file("still5.jpg")), c.lastStill);
    }
}

// While an export runs, a second Export and configuration and request
// changes answer 29, and the running export's listeners hear only its own
// end.
TEST_F(ExportTest, ChangesDuringAnExportAreRefused) {
    ASSERT_EQ(writer.SetDiscontiguousCadenceExportNodes(Nodes({1, 2})), ERROR_OKAY);
    ASSERT_EQ(exporter.Pause(), ERROR_OKAY);
    ASSERT_EQ(exporter.Export(), ERROR_OKAY);
    EXPECT_EQ(exporter.Export(), ERROR_EXPORT_IN_PROGRESS);
    EXPECT_EQ(exporter.SetPlayList(story.get()), ERROR_EXPORT_IN_PROGRESS);
    EXPECT_EQ(exporter.SetEncoderFileWriter(&writer), ERROR_EXPORT_IN_PROGRESS);
    EXPECT_EQ(exporter.ExportAudio(false), ERROR_EXPORT_IN_PROGRESS);
    Finished other(told, 1);
    EXPECT_EQ(exporter.AddExportFinishedNotificationRequest(&other), ERROR_EXPORT_IN_PROGRESS);
    EXPECT_EQ(exporter.RemoveAllExportFinishedNotificationRequests(), ERROR_EXPORT_IN_PROGRESS);
    EXPECT_EQ(exporter.BroadcastExportFinishedNotification(ERROR_OKAY), ERROR_EXPORT_IN_PROGRESS);
    EXPECT_EQ(told->Codes(), std::vector<uint32_t>());
    ASSERT_EQ(exporter.Resume(), ERROR_OKAY);
    EXPECT_EQ(WaitForEnd(), std::vector<uint32_t>({0}));
    EXPECT_EQ(exporter.CancelExport(), ERROR_NO_EXPORT_IN_PROGRESS);
    EXPECT_EQ(exporter.ErrorOutExport(ERROR_OP_FAILED), ERROR_NO_EXPORT_IN_PROGRESS);
}

// Exports that cannot start answer and tell their code.
TEST_F(ExportTest, StartFailuresAreTold) {
    std::unique_ptr<Story> at32k = ClipStory(clip, 32000);
    ASSERT_TRUE(at32k);
    ASSERT_EQ(writer.SetFileName(dir.file("x.jpg")), ERROR_OKAY);
    ASSERT_EQ(exporter.SetPlayList(at32k.get()), ERROR_OKAY);
    EXPECT_EQ(exporter.Export(), ERROR_INVALID_ARG);
    ASSERT_EQ(exporter.SetPlayList(nullptr), ERROR_OKAY);
    EXPECT_EQ(exporter.Export(), ERROR_INVALID_OBJECT);
    ASSERT_EQ(exporter.SetPlayList(story.get()), ERROR_OKAY);
    // A writer that was linked to another exporter since.
    EndRecordingWriter moved;
    SXMediaPlayerExporter other;
    ASSERT_EQ(moved.SetFileName(dir.file("x.jpg")), ERROR_OKAY);
    ASSERT_EQ(exporter.SetEncoderFileWriter(&moved), ERROR_OKAY);
    ASSERT_EQ(other.SetEncoderFileWriter(&moved), ERROR_OKAY);
    EXPECT_EQ(exporter.Export(), ERROR_INVALID_OBJECT);
    ASSERT_EQ(exporter.SetEncoderFileWriter(&writer), ERROR_OKAY);
    EXPECT_EQ(told->Codes(), std::vector<uint32_t>({2, 1, 1}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.jpg")));
    EXPECT_EQ(exporter.SetJPEGImportResolution(SXMediaPlayerEnums::RESOLUTION_HALF), ERROR_INVALID_ARG);
    EXPECT_EQ(exporter.SetJPEGImportResolution(SXMediaPlayerEnums::RESOLUTION_SCREENNAIL), ERROR_OKAY);
}

// Removing a request removes every equivalent duplicate; one never added
// answers 0.
TEST_F(ExportTest, RequestsAreRemovedByEquivalence) {
    auto mine = std::make_shared<Told>();
    Finished a(mine, 1), b(mine, 2), never(mine, 3);
    ASSERT_EQ(exporter.AddExportFinishedNotificationRequest(&a), ERROR_OKAY);
    ASSERT_EQ(exporter.AddExportFinishedNotificationRequest(&a), ERROR_OKAY);
    ASSERT_EQ(exporter.AddExportFinishedNotificationRequest(&b), ERROR_OKAY);
    EXPECT_EQ(exporter.RemoveExportFinishedNotificationRequest(&never), ERROR_OKAY);
    EXPECT_EQ(exporter.RemoveExportFinishedNotificationRequest(&a), ERROR_OKAY);
    EXPECT_EQ(exporter.AddExportFinishedNotificationRequest(nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(exporter.BroadcastExportFinishedNotification(ERROR_EXPORT_FAILED), ERROR_OKAY);
    EXPECT_EQ(mine->Codes(), std::vector<uint32_t>({30}));  // b alone
    EXPECT_EQ(told->Codes(), std::vector<uint32_t>({30}));  // the fixture's request
    EXPECT_EQ(exporter.RemoveAllExportFinishedNotificationRequests(), ERROR_OKAY);
    ASSERT_EQ(exporter.BroadcastExportFinishedNotification(ERROR_OKAY), ERROR_OKAY);
    EXPECT_EQ(mine->Codes().size(), 1u);
}

// A writer that pulls frames gets the playlist's points and renders frames
// through the exporter's renderers.
TEST_F(ExportTest, PullPipeRendersThePlayListsFrames) {
    unsigned int in = 99, out = 0;
    ASSERT_EQ(exporter.PrepareForPullPipe(&in, &out), ERROR_OKAY);
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(out, kFrames);
    SXMediaPlayerImageSet set;
    ASSERT_EQ(exporter.PullPipeGetImageSet(17, &set), ERROR_OKAY);
    SXMediaPlayerImage* image = set.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST);
    ASSERT_NE(image, nullptr);
    unsigned int width = 0, height = 0, pitch = 0;
    ASSERT_EQ(image->GetDimensions(&width, &height), ERROR_OKAY);
    ASSERT_EQ(image->GetPitch(&pitch), ERROR_OKAY);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    std::string rgb;
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x) {
            const uint8_t* bgra = image->Buffer() + size_t(y) * pitch + 4 * x;
            rgb += {char(bgra[2]), char(bgra[1]), char(bgra[0])};
        }
    EXPECT_GE(stills::Psnr(rgb, FfmpegFrame(dir, clip, 17)), 40.0);
    EXPECT_EQ(exporter.ReleaseImages(&set), ERROR_OKAY);

    ASSERT_EQ(exporter.SetEncoderFileWriter(nullptr), ERROR_OKAY);
    EXPECT_EQ(exporter.PrepareForPullPipe(nullptr, nullptr), ERROR_INVALID_OBJECT);
}
