// The owner's thread works the exporter while its export thread writes
// stills: pause and resume, visualizers, request changes (refused while
// exporting) and finally a cancel. Run under ThreadSanitizer (label tsan);
// under LeakSanitizer every image, chunk and set of the export must have
// gone back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ExportFixtures.h"
#include "RecordingView.h"

using namespace SXMediaPlayerError;
using namespace exporttest;

namespace {

// Works every owner-side operation once; stops when the export has ended.
void WorkTheOwnerSide(SXMediaPlayerExporter& exporter, RecordingView& view, std::shared_ptr<Told> told) {
    Finished request(told, 7);
    exporter.Pause();
    exporter.AddMediaPlayerVisualizer(&view);
    exporter.AddExportFinishedNotificationRequest(&request);
    exporter.RemoveExportFinishedNotificationRequest(&request);
    exporter.AddNormalizedExportProgressNotificationRequest(nullptr);
    exporter.RemoveAllFrameIndexExportProgressNotificationRequests();
    exporter.BroadcastExportFinishedNotification(ERROR_OKAY);
    exporter.SetPlayList(nullptr);
    exporter.RemoveMediaPlayerVisualizer(&view);
    exporter.Resume();
}

}  // namespace

TEST_F(ExportTest, OwnerWorksTheExporterDuringAnExport) {
    std::vector<unsigned int> frames;
    for (unsigned int k = 0; k < kFrames; k += 3)
        frames.push_back(k);
    ASSERT_EQ(writer.SetDiscontiguousCadenceExportNodes(Nodes(frames)), ERROR_OKAY);
    RecordingView view(1);
    ASSERT_EQ(exporter.Export(), ERROR_OKAY);
    while (exporter.IsExporting() && !std::filesystem::exists(dir.file("still12.jpg"))) {
        WorkTheOwnerSide(exporter, view, told);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Type cancelled = exporter.CancelExport();
    const std::vector<uint32_t> codes = WaitForEnd();
    // The cancel may come after the last still: then the export ended by
    // itself and the cancel found nothing to cancel.
    if (cancelled == ERROR_OKAY)
        EXPECT_TRUE(codes == std::vector<uint32_t>({31}) || codes == std::vector<uint32_t>({0}));
    else
        EXPECT_EQ(codes, std::vector<uint32_t>({0}));

    // The exporter takes requests again once the export has ended.
    Finished later(told, 8);
    EXPECT_EQ(exporter.AddExportFinishedNotificationRequest(&later), ERROR_OKAY);
}
