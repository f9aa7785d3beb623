// The converter stage: its even row split, its conversions of ffmpeg-made
// frames against ffmpeg's own BT.709 video-range conversion, rows of odd
// sizes, the asynchronous thread (hand-on, identity, cancelling), the
// synchronous path and its failures, and the texture path against the CPU.
#include <gtest/gtest.h>

#include "StageFixtures.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerConverterManager.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

namespace {

using namespace SXMediaPlayerError;
using namespace stagetest;
namespace E = SXMediaPlayerEnums;
using Converter = SXMediaPlayerConverterManager;
using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;

// Pairs an ffmpeg pixel format name with the color space that reads the same bytes: the name makes
// the raw frame, the color space labels the image it is copied into.
struct Layout {
    const char* ffmpeg;
    E::ColorSpace colorSpace;
};
// The order matters: the odd-size test takes entries 0 and 1 as the planar layouts and reads their
// chroma as two separate planes, which the packed entries 2 and 3 do not have.
const Layout kYuv[] = {{"yuv420p", E::COLORSPACE_YUV420_PLANAR},
                       {"yuv422p", E::COLORSPACE_YUV422_PLANAR},
                       {"yuyv422", E::COLORSPACE_YUV422_PACKED_YUYV},
                       {"uyvy422", E::COLORSPACE_YUV422_PACKED_UYVY}};

class ConverterStage : public testing::Test {
protected:
    // Runs once, ahead of the first test of the suite, so a test here that changed the run mode
    // would change it for those after it. The four workers expected below belong to mode 1; mode 2
    // has one.
    static void SetUpTestSuite() { kil_force_runmode(1); }
    void TearDown() override { SXGlobalOpenGLContext::teardown(); }
};

// A share is height / workers rounded down to an even number, and the last band runs on to the
// height. For 1094 rows and 4 workers, 273 becomes 272, so the last band holds 1094 - 816 = 278
// rows. Even starts keep the two rows that share a 4:2:0 chroma row in one band.
TEST_F(ConverterStage, RowsAreSplitInEvenSharesWithTheRestLast) {
    using Bands = std::vector<Converter::RowRange>;
    // With fewer rows than workers the share is 0, so the leading bands are empty and the last
    // takes everything. Zero workers still give one full band, and an odd height keeps its last
    // row.
    const struct {
        unsigned int height, workers;
        Bands bands;
    } cases[] = {
        {1080, 4, {{0, 270}, {270, 540}, {540, 810}, {810, 1080}}},
        {1082, 4, {{0, 270}, {270, 540}, {540, 810}, {810, 1082}}},
        {1090, 4, {{0, 272}, {272, 544}, {544, 816}, {816, 1090}}},  // 272.5 -> 272
        {1094, 4, {{0, 272}, {272, 544}, {544, 816}, {816, 1094}}},  // 273 is odd -> 272
        {3, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 3}}},
        {7, 1, {{0, 7}}},
        {5, 0, {{0, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, " << c.workers << " workers");
        EXPECT_EQ(Converter::SplitRows(c.height, c.workers), c.bands);
    }
}

// Each case puts one pooled image in a record, converts it in place of the node's left-eye image
// and compares the bytes with ffmpeg's. The image count checks that source and destination are
// never both left acquired.
TEST_F(ConverterStage, SyncConversionsAgreeWithFfmpeg) {
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr unsigned int w = 96, h = 64;
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
    Converter& converter = *r.GetConverterManager();
    ASSERT_TRUE(converter.IsValid());
    EXPECT_EQ(converter.GetNumWorkers(), 4u);
    const std::string bgra = Frame("bgra", w, h);
    // Holds the expected bytes in the layout of the destination color space, and the largest
    // difference allowed.
    struct Case {
        const char* ffmpeg;
        E::ColorSpace from, to;
        std::string expected;
        int tolerance;
    };
    std::vector<Case> cases;
    // ffmpeg converts the same raw bytes that the converter is given, so the two sides differ only
    // in their arithmetic; 2 leaves room for rounding.
    for (const Layout& layout : kYuv)
        cases.push_back({layout.ffmpeg, layout.colorSpace, E::COLORSPACE_BGRA,
                         FfmpegBgra(Frame(layout.ffmpeg, w, h), layout.ffmpeg, w, h), 2});
    // Reordering channels involves no arithmetic, so these cases must match exactly.
    cases.push_back({"rgba", E::COLORSPACE_RGBA, E::COLORSPACE_BGRA, bgra, 0});
    cases.push_back({"rgb24", E::COLORSPACE_RGB_ALPHA_LAST, E::COLORSPACE_BGRA, bgra, 0});
    cases.push_back({"bgra", E::COLORSPACE_BGRA, E::COLORSPACE_RGB_ALPHA_LAST, Frame("rgb24", w, h), 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ffmpeg);
        ASSERT_FALSE(c.expected.empty());
        // The destination format is state of the manager and outlasts a conversion, so every case
        // sets its own; the last one switches from BGRA to RGB.
        ASSERT_EQ(converter.SetDstColorSpace(c.to), ERROR_OKAY);
        SXMediaPlayerImage* source =
            PoolImage(r, Frame(c.ffmpeg, w, h), w, h, c.from, c.from == E::COLORSPACE_BGRA || c.from == 3 ? 1 : 0);
        ASSERT_NE(source, nullptr);
        // Two different values, so that factors swapped on the way to the converted image would
        // show.
        ASSERT_EQ(source->SetScalingFactors(0.5, 2.0), ERROR_OKAY);
        Node* node = nullptr;
        // The node pointer leads into the record, so it is good only while the record lives. The
        // conversion replaces the image in that node.
        auto record = RecordOf(source, &node);
        ASSERT_EQ(converter.ConvertImagesSync(record.get()), ERROR_OKAY);
        SXMediaPlayerImage* converted = node->leftEyeImage;
        ASSERT_NE(converted, source);  // the source went back to the pool
        EXPECT_EQ(r.NumAcquiredImages(), 1u);
        E::ColorSpace colorSpace{};
        // Starts at a value no case expects, so a getter that wrote nothing would fail the check;
        // the zeros for the scaling factors do the same.
        unsigned int numAC = 9;
        double sx = 0, sy = 0;
        converted->GetColorSpace(&colorSpace);
        converted->GetNumAC(&numAC);
        converted->GetScalingFactors(&sx, &sy);
        EXPECT_EQ(colorSpace, c.to);
        EXPECT_EQ(numAC, c.to == E::COLORSPACE_BGRA ? 1u : 0u);
        EXPECT_EQ(sx, 0.5);
        EXPECT_EQ(sy, 2.0);
        EXPECT_LE(WorstDifference(Bytes(converted), c.expected, c.to == E::COLORSPACE_BGRA), c.tolerance);
        // Already in the destination format: left alone.
        ASSERT_EQ(converter.ConvertImagesSync(record.get()), ERROR_OKAY);
        EXPECT_EQ(node->leftEyeImage, converted);
        // Without this, the count of one acquired image would not hold in the next round.
        r.GetImageManager()->ReleaseImages(record.get());
    }
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

// Odd heights and widths of 4:2:0 and 4:2:2 (chroma planes rounding down),
// cut from a frame of the next even size: converted in bands of any split,
// nothing is written past the image's rows; the pixels with a chroma pair
// of their own agree with ffmpeg's conversion of the even frame.
TEST_F(ConverterStage, OddSizesStayInsideTheImage) {
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const Layout& layout : {kYuv[0], kYuv[1]}) {
        // The 1 x 5 image has no complete chroma pair: its chroma width is 0 and the pixel
        // comparison below covers no columns, so it tests only the return codes and the bounds.
        for (const auto& size : {std::make_pair(97u, 63u), std::make_pair(1u, 5u)}) {
            const unsigned int w = size.first, h = size.second;
            SCOPED_TRACE(testing::Message() << layout.ffmpeg << " " << w << " x " << h);
            // For 97 x 63 the even frame is 98 x 64. In 4:2:0 its chroma planes are 49 x 32, while
            // the odd image's are 48 x 31; in 4:2:2 they are 49 x 64 and 48 x 63.
            const unsigned int ew = (w + 1) & ~1u, eh = (h + 1) & ~1u;
            const std::string raw = Frame(layout.ffmpeg, ew, eh);
            const std::string expected = FfmpegBgra(raw, layout.ffmpeg, ew, eh);
            ASSERT_FALSE(expected.empty());
            const bool halfRows = layout.colorSpace == E::COLORSPACE_YUV420_PLANAR;
            const unsigned int fw = ew / 2, fh = halfRows ? eh / 2 : eh;
            const unsigned int cw = w / 2, ch = halfRows ? h / 2 : h;
            // Gathers the planes without row padding. For 97 x 63 in 4:2:0 that is 6111 luma bytes
            // and twice 48 x 31 = 1488 chroma bytes, 9087 in all.
            std::string cut;
            for (unsigned int y = 0; y < h; ++y)
                cut += raw.substr(size_t(y) * ew, w);
            // Offsets follow the even frame, not the cut one: for 98 x 64 in 4:2:0 the first
            // chroma plane starts at 6272 and the second at 6272 + 49 x 32 = 7840.
            for (int plane = 0; plane < 2; ++plane)
                for (unsigned int y = 0; y < ch; ++y)
                    cut += raw.substr(size_t(ew) * eh + size_t(plane) * fw * fh + size_t(y) * fw, cw);
            SXMediaPlayerImage source, destination;
            ASSERT_EQ(source.Alloc(w, h, layout.colorSpace, E::BITDEPTH_8, 0), ERROR_OKAY);
            // Guards the copy below, which would overrun a buffer laid out with smaller planes
            // than the cut.
            ASSERT_GE(source.BufferSize(), cut.size());
            std::memcpy(source.Buffer(), cut.data(), cut.size());
            ASSERT_EQ(destination.Alloc(w, h, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
            // Everything the buffer holds past the image is a sentinel.
            std::memset(destination.Buffer(), 0xA5, destination.BufferCapacity());
            // The bands run one after another on this thread. 63 rows split at 14, 28 and 42; 5
            // rows give three empty bands first, which must also return ERROR_OKAY.
            for (const auto& band : Converter::SplitRows(h, 4))
                ASSERT_EQ(Converter::ConvertRows(&source, &destination, band.first, band.second), ERROR_OKAY);
            // Only the tail between size and capacity is checked; if the two are equal, the loop
            // has nothing to look at.
            for (uint64_t i = destination.BufferSize(); i < destination.BufferCapacity(); ++i)
                ASSERT_EQ(destination.Buffer()[i], 0xA5) << "written past the rows at " << i;
            const std::string ours = Bytes(&destination);
            int worst = 0;
            // Leaves out the last odd column, and in 4:2:0 the last odd row, whose chroma was cut
            // away. The two images have different strides, w and ew, and k stops before alpha.
            for (unsigned int y = 0; y < (halfRows ? h & ~1u : h); ++y)
                for (unsigned int x = 0; x < (w & ~1u); ++x)
                    for (unsigned int k = 0; k < 3; ++k)
                        worst = std::max(worst,
                                         std::abs(static_cast<unsigned char>(ours[(size_t(y) * w + x) * 4 + k]) -
                                                  static_cast<unsigned char>(expected[(size_t(y) * ew + x) * 4 + k])));
            EXPECT_LE(worst, 2);
        }
    }
}

TEST_F(ConverterStage, RowsRefuseWhatTheyCannotConvert) {
    SXMediaPlayerImage source, destination, small;
    ASSERT_EQ(source.Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_16, 1), ERROR_OKAY);
    ASSERT_EQ(destination.Alloc(8, 8, E::COLORSPACE_RGB_ALPHA_LAST, E::BITDEPTH_8, 0), ERROR_OKAY);
    ASSERT_EQ(small.Alloc(8, 6, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    // The same pair of color spaces converts at 8 bits in the synchronous test, so it is the depth
    // that is refused.
    EXPECT_EQ(Converter::ConvertRows(&source, &destination, 0, 8), ERROR_UNIMPLEMENTED);  // 16 bits
    ASSERT_EQ(source.Alloc(8, 8, E::COLORSPACE_ARGB, E::BITDEPTH_8, 1), ERROR_OKAY);
    // Rows 0 to 6 fit the small image, so the range itself is no reason to refuse.
    EXPECT_EQ(Converter::ConvertRows(&source, &small, 0, 6), ERROR_INVALID_OP);           // sizes differ
    EXPECT_EQ(Converter::ConvertRows(&source, &destination, 0, 8), ERROR_UNIMPLEMENTED);  // no such pair
    EXPECT_EQ(Converter::ConvertRows(nullptr, &destination, 0, 8), ERROR_INVALID_ARG);
}

// QueueImage only stores an image, Pump wakes the thread, and the renderer catches the result,
// which is looked up by the source's GUID.
TEST_F(ConverterStage, ThreadHandsOnConvertedImagesUnderTheSourcesIdentity) {
    CatchingRenderer r(E::RENDERQUALITY_PLAYBACK, false);
    Converter& converter = *r.GetConverterManager();
    SXMediaPlayerImage* image = PoolImage(r, std::string(16 * 8 * 4, '\x40'), 16, 8, E::COLORSPACE_RGBA, 1);
    ASSERT_NE(image, nullptr);
    // A refused image stays with the caller: this one is queued again below.
    EXPECT_EQ(converter.QueueImage(image), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(converter.StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(converter.StartUpAsync(), ERROR_ALREADY_ASYNC);
    SXMediaPlayerImage plain;
    EXPECT_EQ(converter.QueueImage(&plain), ERROR_INVALID_ARG);
    EXPECT_EQ(converter.QueueImage(nullptr), ERROR_INVALID_ARG);

    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    ASSERT_EQ(pipeline->SetCardinalRotation(E::CARDINALROTATION_270), ERROR_OKAY);
    ASSERT_EQ(pipeline->SetPlayListIndex(7), ERROR_OKAY);
    ASSERT_EQ(image->SetScalingFactors(0.25, 0.5), ERROR_OKAY);
    // Copied before queueing, because the source returns to the pool once converted and should not
    // be asked for it afterwards.
    const std::string guid = image->GetGUID().Get();
    ASSERT_EQ(converter.QueueImage(image), ERROR_OKAY);
    EXPECT_EQ(converter.QueueImage(image), ERROR_OP_FAILED);  // queued already
    ASSERT_EQ(converter.Pump(1), ERROR_OKAY);
    auto* converted = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(r.WaitFor(guid));
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(converted, pipeline);
    E::ColorSpace colorSpace{};
    E::CardinalRotation rotation{};
    unsigned int index = 0;
    double sx = 0, sy = 0;
    converted->GetColorSpace(&colorSpace);
    converted->GetCardinalRotation(&rotation);
    converted->GetPlayListIndex(&index);
    converted->GetScalingFactors(&sx, &sy);
    EXPECT_EQ(colorSpace, E::COLORSPACE_BGRA);
    EXPECT_EQ(rotation, E::CARDINALROTATION_270);
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(sx, 0.25);
    EXPECT_EQ(sy, 0.5);
    // Read right after the wait, without retrying, so the source has to be released before the
    // converted image is handed on.
    EXPECT_EQ(r.NumAcquiredImages(), 1u);  // the source is back in the pool

    // An image in the destination format passes unchanged.
    SXMediaPlayerImage* bgra = PoolImage(r, std::string(64, '\x10'), 4, 4, E::COLORSPACE_BGRA, 1);
    ASSERT_EQ(converter.QueueImage(bgra), ERROR_OKAY);
    ASSERT_EQ(converter.Pump(1), ERROR_OKAY);
    EXPECT_EQ(r.WaitFor(bgra->GetGUID().Get()), bgra);
    r.GiveBackCaught();
    EXPECT_EQ(converter.ShutDownAsync(false), ERROR_OKAY);
    EXPECT_EQ(converter.ShutDownAsync(true), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

TEST_F(ConverterStage, CancelledImagesGoBackToThePool) {
    CatchingRenderer r(E::RENDERQUALITY_PLAYBACK, false);
    Converter& converter = *r.GetConverterManager();
    EXPECT_EQ(converter.Cancel({"x"}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(converter.StartUpAsync(), ERROR_OKAY);
    // RGBA differs from the default destination, BGRA, so these images really go through a
    // conversion instead of being passed on unchanged.
    auto make = [&] { return PoolImage(r, std::string(64, '\x20'), 4, 4, E::COLORSPACE_RGBA, 1); };
    SXMediaPlayerImage *queued = make(), *late = make(), *other = make();
    // A queued image goes back at once (the thread was not woken for it).
    ASSERT_EQ(converter.QueueImage(queued), ERROR_OKAY);
    // Of three acquired images only the queued one can go back now, which leaves two; for the
    // other only its GUID can be remembered.
    ASSERT_EQ(converter.Cancel({queued->GetGUID().Get(), late->GetGUID().Get()}), ERROR_OKAY);
    EXPECT_EQ(r.NumAcquiredImages(), 2u);
    // One that was not queued when its GUID was cancelled (as one being
    // converted) is dropped once converted, and the cancelled GUIDs are
    // then forgotten: the next image passes.
    ASSERT_EQ(converter.QueueImage(late), ERROR_OKAY);
    ASSERT_EQ(converter.Pump(1), ERROR_OKAY);
    // Nothing is handed on for a dropped image, so there is no GUID to wait for and the count is
    // polled until only the third image is left.
    EXPECT_TRUE(T::eventually([&] { return r.NumAcquiredImages() == 1; }));
    ASSERT_EQ(converter.QueueImage(other), ERROR_OKAY);
    ASSERT_EQ(converter.Pump(1), ERROR_OKAY);
    ASSERT_NE(r.WaitFor(other->GetGUID().Get()), nullptr);
    // One caught image means that the cancelled one never reached the renderer.
    EXPECT_EQ(r.NumCaught(), 1u);
    // Stopping gives back what is still queued.
    SXMediaPlayerImage* left = make();
    // Not pumped, so it is still in the queue when the thread is stopped.
    ASSERT_EQ(converter.QueueImage(left), ERROR_OKAY);
    ASSERT_EQ(converter.ShutDownAsync(true), ERROR_OKAY);
    r.GiveBackCaught();
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

TEST_F(ConverterStage, SyncFailuresGiveTheirImageBack) {
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
    Converter& converter = *r.GetConverterManager();
    EXPECT_EQ(converter.ConvertImagesSync(nullptr), ERROR_OKAY);
    SXMediaPlayerImage* image = nullptr;
    ASSERT_EQ(r.AcquireAvailableImage(&image, 8, 8), ERROR_OKAY);
    // Allocates the pooled image anew with 16 bits, a depth the converter refuses.
    ASSERT_EQ(image->Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_16, 1), ERROR_OKAY);
    Node* node = nullptr;
    auto record = RecordOf(image, &node);
    // No conversion from 16 bits: the acquired destination goes back.
    for (int round = 0; round < 3; ++round) {
        // A destination kept after a failure would raise the count by one each round. The node
        // keeps its source, so the caller can still release it through the record.
        EXPECT_EQ(converter.ConvertImagesSync(record.get()), ERROR_UNIMPLEMENTED);
        EXPECT_EQ(node->leftEyeImage, image);
        EXPECT_EQ(r.NumAcquiredImages(), 1u);
    }
    r.GetImageManager()->ReleaseImages(record.get());
    SXMediaPlayerPlayListRenderInfoVisualSync empty;
    empty.initialised = false;
    EXPECT_EQ(converter.ConvertImagesSync(&empty), ERROR_INVALID_OBJECT);
}

TEST_F(ConverterStage, DestroyingStopsIdleWorkers) {
    // Each manager's workers wait for work when it goes; none may hang.
    for (int round = 0; round < 20; ++round) {
        // Made without a renderer and destroyed at the end of each round. Whether a worker is
        // already waiting at that moment depends on timing, hence the repetition.
        Converter converter(nullptr, 4);
        EXPECT_TRUE(converter.IsValid());
    }
    Converter converter(nullptr, 2);
    // The number of alpha channels follows from the destination color space: none for BGR, one for
    // ABGR.
    EXPECT_EQ(converter.SetDstColorSpace(E::COLORSPACE_BGR), ERROR_OKAY);
    EXPECT_EQ(converter.GetDstNumAC(), 0u);
    EXPECT_EQ(converter.SetDstColorSpace(E::COLORSPACE_ABGR), ERROR_OKAY);
    EXPECT_EQ(converter.GetDstNumAC(), 1u);
}

// The texture path (a headless OpenGL context) against the CPU path.
using ConverterTexturePath = TexturePathTest;

TEST_F(ConverterTexturePath, AgreesWithTheCpuPath) {
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr unsigned int w = 96, h = 64;
    // Lives outside the lambda to carry the mode 1 results over to mode 2. Mode 1 has to run
    // first, or the comparison would meet empty strings.
    std::map<int, std::string> cpu;
    // A failing ASSERT inside the lambda leaves only that call, not the whole test.
    const bool gpu = RunModes([&](int mode) {
        SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
        Converter& converter = *r.GetConverterManager();
        EXPECT_EQ(converter.GetNumWorkers(), mode == 2 ? 1u : 4u);
        for (const Layout& layout : {kYuv[0], kYuv[1], kYuv[2], kYuv[3], Layout{"rgba", E::COLORSPACE_RGBA}}) {
            SCOPED_TRACE(testing::Message() << layout.ffmpeg << " run mode " << mode);
            SXMediaPlayerImage* source = PoolImage(r, Frame(layout.ffmpeg, w, h), w, h, layout.colorSpace,
                                                   layout.colorSpace == E::COLORSPACE_RGBA ? 1 : 0);
            ASSERT_NE(source, nullptr);
            Node* node = nullptr;
            auto record = RecordOf(source, &node);
            ASSERT_EQ(converter.ConvertImagesSync(record.get()), ERROR_OKAY);
            // Takes a copy of the pixels, since the image is released at the end of the round.
            const std::string ours = Bytes(node->leftEyeImage);
            if (mode == 1)
                cpu[layout.colorSpace] = ours;
            else
                EXPECT_GE(Psnr(ours, cpu[layout.colorSpace]), 40.0);
            r.GetImageManager()->ReleaseImages(record.get());
        }
    });
    // Reached after the CPU conversions have run, so failures there are still reported.
    if (!gpu)
        GTEST_SKIP() << "no OpenGL context can be made here";
}

}  // namespace
