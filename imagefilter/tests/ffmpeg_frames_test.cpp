// Images over frames that ffmpeg makes: strides and buffer sizes agree with
// libavutil, and views agree with ffmpeg's crop filter.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kavro/kil/kil_image.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

// Neither side is a multiple of 4, so padded rows would show: a gray row is 322 bytes here, but
// 324 if it were rounded up to 4.
constexpr int kWidth = 322;
constexpr int kHeight = 242;

// One pixel layout told twice, in ffmpeg's terms and in the fields of an image description. For a
// planar layout, channels is also the number of planes.
struct Format {
    const char* name;  // ffmpeg's pixel format
    AVPixelFormat av;
    uint8_t channels;
    // The view test reads 1 as one byte per element and takes any other value as 16-bit, so a
    // format with another element size needs its own branch there.
    uint32_t datatype;
    uint32_t planar;
};

// The order matters: frames_[n] holds the frame of kFormats[n]. None of these formats subsamples
// chroma, so ffmpeg's crop keeps odd offsets such as 37 as they are and does not round them.
const Format kFormats[] = {
    {"rgba", AV_PIX_FMT_RGBA, 4, 1, 0},
    {"rgba64le", AV_PIX_FMT_RGBA64LE, 4, 32, 0},
    {"gray", AV_PIX_FMT_GRAY8, 1, 1, 0},
    {"yuv444p", AV_PIX_FMT_YUV444P, 3, 1, 1},
};

// One testsrc2 frame as raw pixels of the format, written to *path.
std::string Frame(const TempDir& dir, const Format& f, std::string* path) {
    // Numbers the files, so a second frame of the same format does not overwrite the first.
    static int serial = 0;
    std::string out = dir.file(std::string(f.name) + "-" + std::to_string(++serial) + ".raw");
    std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // EXPECT and not ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value. After a failure the code goes on and the tests' size checks stop it.
    EXPECT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=1", "-frames:v", "1",
                                        "-pix_fmt", f.name, "-f", "rawvideo", out}));
    if (path)
        *path = out;
    return kavro::testing::readFile(out);
}

struct Corner {
    int top, left;
};

// The same raw frame through ffmpeg's crop filter, one crop per corner
// keeping what lies below and to the right of it, in one ffmpeg run.
std::vector<std::string> Crops(const Format& f, const std::string& frame, const std::vector<Corner>& corners) {
    std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // Each crop needs its own copy of the input, as a stream inside a filter graph can be consumed
    // only once. Corners {0,0} and {21,37} give
    // "[0:v]split=2[s0][s1];[s0]crop=322:242:0:0[c0];[s1]crop=285:221:37:21[c1]".
    std::string graph = "[0:v]split=" + std::to_string(corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
        graph += "[s" + std::to_string(i) + "]";
    // Raw video has no header, so format and size must be given, and must stand before the -i they
    // describe.
    std::vector<std::string> args = {"-f", "rawvideo", "-pix_fmt", f.name, "-s", size, "-i", frame};
    std::vector<std::string> outputs;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& c = corners[i];
        // The crop filter takes width, height, x, y, so left comes before top here, the reverse of
        // Corner.
        graph += ";[s" + std::to_string(i) + "]crop=" + std::to_string(kWidth - c.left) + ":" +
                 std::to_string(kHeight - c.top) + ":" + std::to_string(c.left) + ":" + std::to_string(c.top) + "[c" +
                 std::to_string(i) + "]";
    }
    args.push_back("-filter_complex");
    args.push_back(graph);
    for (size_t i = 0; i < corners.size(); ++i) {
        outputs.push_back(frame + ".crop" + std::to_string(i) + ".raw");
        // ffmpeg applies output options to the next output file only, so the whole group is
        // repeated for each crop.
        for (std::string a : {std::string("-map"), "[c" + std::to_string(i) + "]", std::string("-pix_fmt"),
                              std::string(f.name), std::string("-f"), std::string("rawvideo"), outputs.back()})
            args.push_back(a);
    }
    EXPECT_TRUE(kavro::testing::ffmpeg(args));
    std::vector<std::string> crops;
    for (const std::string& o : outputs)
        crops.push_back(kavro::testing::readFile(o));
    return crops;
}

// An image described like the frame, over the caller's bytes.
kil_image* Wrap(const Format& f, int width, int height, std::string& bytes) {
    kil_image_intrinsics desc;
    // Clears the struct first, so that no field is left indeterminate, whichever ones the
    // initializer sets.
    std::memset(&desc, 0, sizeof desc);
    kil_initialize_intrinsics(&desc);
    desc.width = width;
    desc.height = height;
    desc.channels = f.channels;
    desc.datatype = f.datatype;
    desc.planar = f.planar;
    kil_image* image = kil_image_create_empty(&desc);
    if (!image)
        return nullptr;
    // The image points into the string's own buffer, so the string must outlive the image and must
    // not be resized meanwhile.
    uint8_t* base = reinterpret_cast<uint8_t*>(bytes.data());
    if (!f.planar) {
        kil_image_set_interleaved_ptr(image, base);
    } else {
        // For a planar image the buffer size is that of one plane. With yuv444p it is 322 * 242 =
        // 77924, which puts the planes at 0, 77924 and 155848.
        size_t plane = kil_image_buffersize(image);
        for (int k = 0; k < f.channels; ++k)
            kil_image_set_planar_ptr(image, k, base + k * plane);
    }
    return image;
}

// The frames are made once for both tests.
class KilFfmpegFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        for (const Format& f : kFormats) {
            std::string path;
            std::string bytes = Frame(*dir_, f, &path);
            frames_.push_back({path, bytes});
        }
    }
    static void TearDownTestSuite() {
        frames_.clear();
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static std::vector<std::pair<std::string, std::string>> frames_;  // path, bytes; one per format
};

TempDir* KilFfmpegFrames::dir_ = nullptr;
std::vector<std::pair<std::string, std::string>> KilFfmpegFrames::frames_;

TEST_F(KilFfmpegFrames, StridesAndSizesMatchLibavutil) {
    // Stops before kFormats and frames_ are indexed side by side with different lengths.
    ASSERT_EQ(frames_.size(), std::size(kFormats));
    for (size_t n = 0; n < frames_.size(); ++n) {
        const Format& f = kFormats[n];
        SCOPED_TRACE(f.name);
        // A copy, because Wrap needs writable bytes and the frames are shared by both tests.
        std::string bytes = frames_[n].second;
        // Alignment 1 asks for rows without padding, which is how ffmpeg's rawvideo output lays
        // them out.
        int avsize = av_image_get_buffer_size(f.av, kWidth, kHeight, 1);
        ASSERT_EQ(bytes.size(), size_t(avsize));
        int linesizes[4] = {};
        ASSERT_GE(av_image_fill_linesizes(linesizes, f.av, kWidth), 0);

        kil_image* image = Wrap(f, kWidth, kHeight, bytes);
        ASSERT_NE(image, nullptr);
        uint32_t size = kil_image_buffersize(image);
        // A planar size counts one plane, so it is multiplied up first: 77924 * 3 = 233772 for
        // yuv444p.
        EXPECT_EQ(size * (f.planar ? f.channels : 1), uint32_t(avsize));
        for (int k = 0; k < (f.planar ? f.channels : 1); ++k)
            EXPECT_EQ(kil_image_get_rowstride(image), linesizes[k]) << "plane " << k;
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f.av);
        // For planar images the expected pixel stride is the channel count, 3 for yuv444p,
        // although libavutil's step within a plane is 1.
        EXPECT_EQ(kil_image_get_pixelstride(image), f.planar ? f.channels : d->comp[0].step);
        EXPECT_EQ(image->bitdepth, uint32_t(d->comp[0].depth == 16 ? 16 : 8));
        kil_image_destroy(image);
        EXPECT_EQ(bytes.size(), size_t(avsize)) << "caller memory stays";
    }
}

TEST_F(KilFfmpegFrames, ViewsMatchFfmpegCrop) {
    ASSERT_EQ(frames_.size(), std::size(kFormats));
    // The whole frame, an odd offset inside it, the last pixel alone (a 1x1 view), and a cut from
    // the top only, which keeps the full width.
    const std::vector<Corner> corners = {{0, 0}, {21, 37}, {kHeight - 1, kWidth - 1}, {100, 0}};
    for (size_t n = 0; n < frames_.size(); ++n) {
        const Format& f = kFormats[n];
        const std::string& path = frames_[n].first;
        std::string bytes = frames_[n].second;
        kil_image* image = Wrap(f, kWidth, kHeight, bytes);
        ASSERT_NE(image, nullptr);
        std::vector<std::string> crops = Crops(f, path, corners);
        ASSERT_EQ(crops.size(), corners.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            const Corner& c = corners[i];
            SCOPED_TRACE(testing::Message() << f.name << " at " << c.top << "," << c.left);
            kil_image* view = kil_image_create_roi(image, c.top, c.left);
            ASSERT_NE(view, nullptr);
            int w = kWidth - c.left;
            int h = kHeight - c.top;
            ASSERT_EQ(view->width, w);
            ASSERT_EQ(view->height, h);
            const std::string& expected = crops[i];
            // The crops are tightly packed at the view's own width, so the offsets below use w,
            // while the view keeps its own strides.
            ASSERT_EQ(expected.size(), size_t(av_image_get_buffer_size(f.av, w, h, 1)));
            const uint8_t* e = reinterpret_cast<const uint8_t*>(expected.data());
            size_t mismatches = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int k = 0; k < f.channels; ++k) {
                        if (f.datatype == 1) {
                            // For the view at {21,37}, w is 285 and h is 221. Element y=2, x=3,
                            // k=1 lies at 62985 + 570 + 3 = 63558 when planar, and at 573 * 4 + 1
                            // = 2293 in rgba.
                            size_t at =
                                f.planar ? size_t(k) * w * h + size_t(y) * w + x : (size_t(y) * w + x) * f.channels + k;
                            mismatches += kil_image_get_element(view, y, x, k) != e[at];
                        } else {
                            // 16-bit: read through the view's strides.
                            uint16_t got, want;
                            std::memcpy(
                                &got, view->data + size_t(y) * view->rowstride + size_t(x) * view->pixelstride + 2 * k,
                                2);
                            // The 4 channels are written out, which holds for rgba64le, the one
                            // 16-bit format in the table.
                            std::memcpy(&want, e + ((size_t(y) * w + x) * 4 + k) * 2, 2);
                            mismatches += got != want;
                        }
                    }
                }
            }
            // One check on a count, so a wrong stride gives one failure and not one for each
            // element.
            EXPECT_EQ(mismatches, 0u);
            // Elements just outside the view's corner are not reachable.
            EXPECT_EQ(kil_image_get_element(view, h, 0, 0), 0);
            EXPECT_EQ(kil_image_get_element(view, 0, w, 0), 0);
            // The view goes before the image it was made from, which the next corner still uses.
            kil_image_destroy(view);
        }
        kil_image_destroy(image);
    }
}

}  // namespace
