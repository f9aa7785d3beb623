// The writers' settings, cadence, callback sets and views, through the
// single-JPEG writer (the only concrete writer).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RecordingView.h"
#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using JpegWriter = SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG;
using Nodes = SXMediaPlayerExporterEncoderFileWriter::DiscontiguousCadenceExportNodes;

namespace {

// A progress listener that keeps every value it is told.
class Progress : public GlobalCallerCallType_double_Procedure {
public:
    void Call() override { told.push_back(arg0_); }
    bool Equivalent(GlobalCallerCallTypeBase* other) override { return other == this; }
    GlobalCallerCallType_double_Procedure* Duplicate() override { return nullptr; }
    std::vector<double> told;
};

}  // namespace

TEST(WriterSettings, NewWriterDefaultsAndFixedFormat) {
    JpegWriter w;
    ASSERT_TRUE(w.IsValid());
    unsigned int width = 0, height = 0, rate = 0, scale = 0;
    E::SampleRate sampleRate{};
    E::RenderRequirements requirements{};
    E::RenderRequirementsAudible audible = 0;
    double aspect = 0;
    bool audio = false, swap = true;
    E::Resolution resolution{};
    EXPECT_EQ(w.GetFrameDimensions(&width, &height), ERROR_OKAY);
    EXPECT_EQ(w.GetPlayRateAndScale(&rate, &scale), ERROR_OKAY);
    EXPECT_EQ(w.GetAudioSampleRate(&sampleRate), ERROR_OKAY);
    EXPECT_EQ(w.GetRenderRequirements(&requirements), ERROR_OKAY);
    EXPECT_EQ(w.GetRenderRequirementsAudible(&audible), ERROR_OKAY);
    EXPECT_EQ(w.GetPixelAspectRatio(&aspect), ERROR_OKAY);
    EXPECT_EQ(w.GetExportAudio(&audio), ERROR_OKAY);
    EXPECT_EQ(w.GetSwapChannels(&swap), ERROR_OKAY);
    EXPECT_EQ(w.GetResolution(&resolution), ERROR_OKAY);
    EXPECT_EQ(std::vector<unsigned>({width, height, rate, scale, sampleRate, requirements, audible, resolution}),
              std::vector<unsigned>({1920, 1080, 1001, 30000, 48000, 8, 4, 1}));
    EXPECT_EQ(aspect, 1.0);
    EXPECT_TRUE(audio);
    EXPECT_FALSE(swap);
    EXPECT_EQ(w.GetFrameCadence(), 0);
    EXPECT_FALSE(w.IsRunning());
    EXPECT_FALSE(w.SupportsAudio());
    EXPECT_EQ(w.GetPipeDirection(), 1);

    E::ColorSpace colorSpace{};
    E::BitDepth depth{}, audioDepth{};
    unsigned int tracks = 0, channels = 0;
    E::Endian endian{};
    EXPECT_EQ(w.GetColorSpace(&colorSpace), ERROR_OKAY);
    EXPECT_EQ(w.GetBitDepth(&depth), ERROR_OKAY);
    EXPECT_EQ(w.GetAudioBitDepth(&audioDepth), ERROR_OKAY);
    EXPECT_EQ(w.GetAudioNumTracks(&tracks), ERROR_OKAY);
    EXPECT_EQ(w.GetAudioNumChannels(&channels), ERROR_OKAY);
    EXPECT_EQ(w.GetAudioEndian(&endian), ERROR_OKAY);
    EXPECT_EQ(std::vector<unsigned>({colorSpace, depth, audioDepth, tracks, channels, endian}),
              std::vector<unsigned>({6, 8, 16, 1, 2, 1}));
    EXPECT_EQ(w.GetColorSpace(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(w.SetExporter(nullptr), ERROR_INVALID_ARG);
    EXPECT_FALSE(w.ContainsLinkToExporter(nullptr));
}

TEST(WriterSettings, RefusedValuesChangeNothing) {
    JpegWriter w;
    EXPECT_EQ(w.SetPixelAspectRatio(0), ERROR_INVALID_ARG);
    EXPECT_EQ(w.SetPixelAspectRatio(-1.5), ERROR_INVALID_ARG);
    EXPECT_EQ(w.SetFrameDimensions(0, 1080), ERROR_INVALID_ARG);
    EXPECT_EQ(w.SetFrameDimensions(1280, 0), ERROR_INVALID_ARG);
    EXPECT_EQ(w.SetPlayRateAndScale(0, 30000), ERROR_INVALID_ARG);
    EXPECT_EQ(w.SetRenderRequirementsAudible(0), ERROR_INVALID_ARG);
    EXPECT_EQ(w.SetExpectedExportLengthInPlayListFrameIndices(0), ERROR_INVALID_ARG);
    unsigned int width = 0, height = 0;
    double aspect = 0;
    EXPECT_EQ(w.GetFrameDimensions(&width, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(w.GetFrameDimensions(&width, &height), ERROR_OKAY);
    EXPECT_EQ(w.GetPixelAspectRatio(&aspect), ERROR_OKAY);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    EXPECT_EQ(aspect, 1.0);
}

TEST(WriterSettings, FileNameAndNodesSwitchTheCadence) {
    JpegWriter w;
    std::string name;
    Nodes nodes, read;
    EXPECT_EQ(w.GetFileName(&name), ERROR_INVALID_RET_VAL);
    EXPECT_EQ(w.GetDiscontiguousCadenceExportNodes(&read), ERROR_INVALID_RET_VAL);

    EXPECT_EQ(nodes.AddPathAndFrameIndex("/a.jpg", 7), ERROR_OKAY);
    EXPECT_EQ(nodes.AddPathAndNormalizedLocation("/b.jpg", 1.5), ERROR_INVALID_ARG);
    EXPECT_EQ(nodes.AddPathAndNormalizedLocation("/b.jpg", -0.1), ERROR_INVALID_ARG);
    EXPECT_EQ(nodes.AddPathAndNormalizedLocation("/c.jpg", 1.0), ERROR_OKAY);
    ASSERT_EQ(nodes.ItemCount(), 2u);
    EXPECT_EQ(nodes.ItemRef(2), nullptr);
    EXPECT_EQ(nodes.ItemRef(0)->kind, 1);
    EXPECT_EQ(nodes.ItemRef(0)->frameIndex, 7u);
    EXPECT_EQ(nodes.ItemRef(1)->kind, 2);
    EXPECT_EQ(nodes.ItemRef(1)->path, "/c.jpg");

    EXPECT_EQ(w.SetDiscontiguousCadenceExportNodes(nodes), ERROR_OKAY);
    EXPECT_EQ(w.GetFrameCadence(), 2);
    EXPECT_EQ(w.GetFileName(&name), ERROR_INVALID_RET_VAL);
    ASSERT_EQ(w.GetDiscontiguousCadenceExportNodes(&read), ERROR_OKAY);
    EXPECT_EQ(read.ItemCount(), 2u);

    // A file name empties the node list: going back to cadence 2 with the
    // writer's own (now empty) list gives no nodes.
    EXPECT_EQ(w.SetFileName("/one.jpg"), ERROR_OKAY);
    EXPECT_EQ(w.GetFrameCadence(), 1);
    EXPECT_EQ(w.GetFileName(&name), ERROR_OKAY);
    EXPECT_EQ(name, "/one.jpg");
    EXPECT_EQ(w.GetDiscontiguousCadenceExportNodes(&read), ERROR_INVALID_RET_VAL);
    EXPECT_EQ(w.SetDiscontiguousCadenceExportNodes(Nodes()), ERROR_OKAY);
    ASSERT_EQ(w.GetDiscontiguousCadenceExportNodes(&read), ERROR_OKAY);
    EXPECT_EQ(read.ItemCount(), 0u);
}

// While the running flag is set every setter answers 14, the node list
// included: the export thread reads the nodes and changes the file name.
TEST(WriterSettings, SettersAreRefusedWhileRunning) {
    JpegWriter w;
    Nodes nodes;
    nodes.AddPathAndFrameIndex("/a.jpg", 1);
    w.Data()->running = true;
    EXPECT_TRUE(w.IsRunning());
    EXPECT_EQ(w.SetDiscontiguousCadenceExportNodes(nodes), ERROR_THREAD_RUNNING);
    EXPECT_EQ(w.SetFileName("/b.jpg"), ERROR_THREAD_RUNNING);
    EXPECT_EQ(w.SetFrameDimensions(640, 480), ERROR_THREAD_RUNNING);
    EXPECT_EQ(w.SetRenderRequirements(E::RENDERREQUIREMENTS_SECOND), ERROR_THREAD_RUNNING);
    EXPECT_EQ(w.GetFrameCadence(), 0);
    w.Data()->running = false;
    EXPECT_EQ(w.SetDiscontiguousCadenceExportNodes(nodes), ERROR_OKAY);
}

// The owner replaces the node list while another thread swaps the file
// name in and reads the list, as an export does (ThreadSanitizer checks
// the guard).
TEST(WriterSettings, NodeListAndFileNameChangeUnderOneLock) {
    JpegWriter w;
    Nodes nodes;
    for (unsigned int i = 0; i < 8; ++i)
        nodes.AddPathAndFrameIndex("/still" + std::to_string(i) + ".jpg", i);
    std::thread exportSide([&] {
        Nodes read;
        for (int i = 0; i < 500; ++i) {
            w.SetFileName("/node.jpg");
            w.GetDiscontiguousCadenceExportNodes(&read);
        }
    });
    for (int i = 0; i < 500; ++i)
        w.SetDiscontiguousCadenceExportNodes(nodes);
    exportSide.join();
    EXPECT_NE(w.GetFrameCadence(), 0);
}

TEST(WriterSettings, ProgressGoesToTheCopiedSetUntilCleared) {
    JpegWriter w;
    Progress a, b;
    SXMediaPlayerNormalizedProgressSet set{&a, &b};
    EXPECT_EQ(w.SetNormalizedExportProgressNotificationSet(&set), ERROR_OKAY);
    set.clear();  // the writer holds its own copy of the pointers
    EXPECT_EQ(w.NormalizedProgressNotification(0.25), ERROR_OKAY);
    EXPECT_EQ(w.ClearAllCallbacksOpenGLPlayersAndVisualizers(), ERROR_OKAY);
    EXPECT_EQ(w.NormalizedProgressNotification(0.5), ERROR_OKAY);
    EXPECT_EQ(a.told, std::vector<double>({0.25}));
    EXPECT_EQ(b.told, std::vector<double>({0.25}));
    EXPECT_EQ(w.BroadcastError(ERROR_OP_FAILED), ERROR_INVALID_OBJECT);  // no exporter linked
}

// Each view draws the images its decode requirements name.
TEST(WriterSettings, DrawToViewsPicksImagesByDecodeRequirements) {
    SXMediaPlayerImage left, right, preview;
    SXMediaPlayerImageSet both, leftOnly, rightOnly;
    both.SetImage(E::IMAGETYPE_FIRST, &left);
    both.SetImage(E::IMAGETYPE_SECOND, &right);
    both.SetImage(E::IMAGETYPE_PREVIEW, &preview);
    leftOnly.SetImage(E::IMAGETYPE_FIRST, &left);
    rightOnly.SetImage(E::IMAGETYPE_SECOND, &right);
    rightOnly.SetPrimaryImageType(E::IMAGETYPE_SECOND);
    using Drawn = std::vector<std::pair<SXMediaPlayerImage*, SXMediaPlayerImage*>>;
    struct Case {
        const char* what;
        unsigned int requirements;
        SXMediaPlayerImageSet* set;
        Drawn expected;
    };
    const Case cases[] = {
        {"stereo pair", 2, &both, {{&left, &right}}},
        {"stereo without a right image", 2, &leftOnly, {{&left, &left}}},
        {"stereo without a left image", 2, &rightOnly, {}},
        {"primary image", 1, &rightOnly, {{&right, nullptr}}},
        {"primary image missing, the first instead", 1, &leftOnly, {{&left, nullptr}}},
        {"image type", E::IMAGETYPE_PREVIEW, &both, {{&preview, nullptr}}},
        {"image type with swapped eyes", E::IMAGETYPE_SECOND | 0x100000, &both, {{&right, nullptr}}},
        {"image type missing, the first instead", E::IMAGETYPE_PREVIEW, &leftOnly, {{&left, nullptr}}},
        {"no image-type bit", 4, &both, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JpegWriter w;
        RecordingView view(c.requirements);
        SXMediaPlayerVisualizerSet views{&view};
        ASSERT_EQ(w.SetMediaPlayerVisualizerSet(&views), ERROR_OKAY);
        EXPECT_EQ(w.Data()->DrawToViews(c.set), ERROR_OKAY);
        EXPECT_EQ(view.drawn, c.expected);
        EXPECT_EQ(w.Data()->ClearViews(), ERROR_OKAY);
        EXPECT_EQ(view.clears, 1);
    }
    JpegWriter w;
    EXPECT_EQ(w.Data()->DrawToViews(nullptr), ERROR_INVALID_ARG);
}
