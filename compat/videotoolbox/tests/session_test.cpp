// The decoder stand-in against ffmpeg: clips made by libx264 at test time,
// demuxed with libavformat, decoded through a session, and every frame
// compared with ffmpeg's own conversion of the same clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include <GL/gl.h>

#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/compat/videotoolbox/VideoToolbox.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

struct Clip {
    std::vector<std::vector<uint8_t>> parameterSets;  // SPS then PPS
    std::vector<std::vector<uint8_t>> samples;        // decode order
    std::vector<int> displayIndex;                    // per sample
    int width = 0;
    int height = 0;
};

// Reads the first video stream of a movie file with libavformat.
bool Demux(const std::string& path, Clip& clip) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    const AVCodecParameters* par = ok ? format->streams[0]->codecpar : nullptr;
    if (par) {
        clip.width = par->width;
        clip.height = par->height;
        const uint8_t* avcC = par->extradata;
        const int size = par->extradata_size;
        int at = 6;
        const int sps = size > 5 ? avcC[5] & 0x1F : 0;
        for (int i = 0; i < sps && at + 2 <= size; ++i) {
            const int n = (avcC[at] << 8) | avcC[at + 1];
            clip.parameterSets.emplace_back(avcC + at + 2, avcC + at + 2 + n);
            at += 2 + n;
        }
        const int pps = at < size ? avcC[at++] : 0;
        for (int i = 0; i < pps && at + 2 <= size; ++i) {
            const int n = (avcC[at] << 8) | avcC[at + 1];
            clip.parameterSets.emplace_back(avcC + at + 2, avcC + at + 2 + n);
            at += 2 + n;
        }
    }
    std::vector<int64_t> pts;
    AVPacket* packet = av_packet_alloc();
    while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0) {
            clip.samples.emplace_back(packet->data, packet->data + packet->size);
            pts.push_back(packet->pts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    std::vector<int64_t> sorted = pts;
    std::sort(sorted.begin(), sorted.end());
    for (int64_t p : pts)
        clip.displayIndex.push_back(
            static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), p) - sorted.begin()));
    return ok && clip.parameterSets.size() >= 2 && !clip.samples.empty();
}

std::shared_ptr<kvt::FormatDescription> FormatOf(const Clip& clip) {
    const uint8_t* sets[2] = {clip.parameterSets[0].data(), clip.parameterSets[1].data()};
    const size_t sizes[2] = {clip.parameterSets[0].size(), clip.parameterSets[1].size()};
    std::shared_ptr<kvt::FormatDescription> format;
    EXPECT_EQ(kvt::FormatDescription::CreateFromH264ParameterSets(2, sets, sizes, 4, &format), kvt::kNoError);
    return format;
}

struct Output {
    kvt::OSStatus status = 0;
    uint32_t info = 0;
    std::vector<uint8_t> pixels;  // rows without padding, planes in order
    bool guardIntact = true;      // nothing was written past the image
};

size_t PackedBytesPerPixel(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kvt::kPixelFormat32BGRA:
            return 4;
        case kvt::kPixelFormat48RGB:
            return 6;
        default:
            return 2;
    }
}

struct Collector {
    std::map<intptr_t, Output> outputs;  // by frame reference
    int calls = 0;
};

void Collect(void* refCon, void* frame, kvt::OSStatus status, uint32_t info, kvt::PixelBuffer* image) {
    auto* c = static_cast<Collector*>(refCon);
    ++c->calls;
    Output& o = c->outputs[reinterpret_cast<intptr_t>(frame)];
    o.status = status;
    o.info = info;
    if (!image)
        return;
    image->LockBaseAddress();
    o.guardIntact = image->GuardIntact();
    const size_t planes = image->IsPlanar() ? image->PlaneCount() : 1;
    for (size_t p = 0; p < planes; ++p) {
        const size_t rowBytes = image->IsPlanar() ? image->PlaneWidth(p)
                                                  : PackedBytesPerPixel(image->PixelFormat()) * size_t(image->Width());
        for (size_t y = 0; y < image->PlaneHeight(p); ++y) {
            const uint8_t* row = image->PlaneBaseAddress(p) + y * image->PlaneBytesPerRow(p);
            o.pixels.insert(o.pixels.end(), row, row + rowBytes);
        }
    }
    image->UnlockBaseAddress();
}

// Feeds every sample of a clip with its index + 1 as frame reference.
void DecodeAll(const Clip& clip, kvt::DecompressionSession& session, uint32_t flagsFor(size_t)) {
    auto format = FormatOf(clip);
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        std::unique_ptr<kvt::BlockBuffer> block;
        std::unique_ptr<kvt::SampleBuffer> sample;
        ASSERT_EQ(kvt::BlockBuffer::CreateWithMemoryBlock(clip.samples[i].data(), clip.samples[i].size(), &block), 0);
        ASSERT_EQ(kvt::SampleBuffer::Create(block.get(), format, clip.samples[i].size(), &sample), 0);
        ASSERT_EQ(session.DecodeFrame(*sample, flagsFor(i), reinterpret_cast<void*>(i + 1), nullptr), 0);
        ASSERT_EQ(session.WaitForAsynchronousFrames(), 0);
    }
    ASSERT_EQ(session.Drain(), 0);
    EXPECT_EQ(session.PendingFrames(), 0u);
}

class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const std::vector<std::string> source = {"-f",       "lavfi",  "-i",   "testsrc2=size=176x144:rate=25",
                                                 "-t",       "1.2",    "-c:v", "libx264",
                                                 "-pix_fmt", "yuv420p"};
        auto make = [](std::vector<std::string> args, std::vector<std::string> extra, const std::string& name) {
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back(dir_->path() + "/" + name);
            return kavro::testing::ffmpeg(args);
        };
        ASSERT_TRUE(make(source, {"-bf", "3", "-g", "15"}, "bframes.mp4"));
        ASSERT_TRUE(make(source, {"-bf", "0"}, "plain.mp4"));
        // Widths that are no multiple of 16, from other encoders and muxers:
        // libx264 with a coded width of 336, and GStreamer's x264enc.
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=328x184:rate=25", "-frames:v", "12",
                                            "-c:v", "libx264", "-pix_fmt", "yuv420p", Path("ff328.mp4")}));
        for (const auto& [caps, encoder, mux, name] : std::vector<std::array<std::string, 4>>{
                 {"width=250,height=142", "x264enc bframes=3 b-adapt=false b-pyramid=true ref=4 key-int-max=20",
                  "h264parse ! mp4mux", "gst250.mp4"},
                 {"width=322,height=182", "x264enc bframes=2", "qtmux", "gst322.mov"}}) {
            const std::string pipeline = "videotestsrc num-buffers=24 pattern=smpte horizontal-speed=3 ! video/x-raw," +
                                         caps + ",framerate=25/1,format=I420 ! " + encoder + " ! " + mux +
                                         " ! filesink location=" + Path(name);
            std::vector<std::string> argv = {"gst-launch-1.0", "-q"};
            for (size_t at = 0, space = 0; space != std::string::npos; at = space + 1) {
                space = pipeline.find(' ', at);
                argv.push_back(pipeline.substr(at, space == std::string::npos ? space : space - at));
            }
            ASSERT_EQ(kavro::testing::run(argv).exitCode, 0) << name;
        }
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string Path(const std::string& name) { return dir_->path() + "/" + name; }

    // ffmpeg's frames of a clip in raw pixel formats, one string per frame,
    // made by one ffmpeg run.
    static std::vector<std::vector<std::string>> Reference(const std::string& clip,
                                                           const std::vector<std::string>& pixFmts,
                                                           const std::vector<size_t>& frameSizes) {
        std::vector<std::string> args = {"-i", Path(clip)};
        for (const std::string& f : pixFmts) {
            for (const char* a : {"-map", "0:v", "-f", "rawvideo", "-pix_fmt"})
                args.push_back(a);
            args.push_back(f);
            args.push_back(Path(clip + "." + f + ".raw"));
        }
        EXPECT_TRUE(kavro::testing::ffmpeg(args));
        std::vector<std::vector<std::string>> all;
        for (size_t i = 0; i < pixFmts.size(); ++i) {
            const std::string bytes = kavro::testing::readFile(Path(clip + "." + pixFmts[i] + ".raw"));
            std::vector<std::string> frames;
            for (size_t at = 0; at + frameSizes[i] <= bytes.size(); at += frameSizes[i])
                frames.push_back(bytes.substr(at, frameSizes[i]));
            all.push_back(frames);
        }
        return all;
    }

    static TempDir* dir_;
};
TempDir* SessionTest::dir_ = nullptr;

uint32_t AsyncOnly(size_t) {
    return kvt::kDecodeFlagEnableAsynchronousDecompression;
}

TEST_F(SessionTest, EveryPixelFormatEqualsFfmpegAtTheFramesDisplayIndex) {
    struct Case {
        uint32_t pixelFormat;
        const char* ffmpegFormat;
        size_t bytesPerFrame(int w, int h) const {
            if (pixelFormat == kvt::kPixelFormat32BGRA)
                return size_t(w) * h * 4;
            if (pixelFormat == kvt::kPixelFormat48RGB)
                return size_t(w) * h * 6;
            if (pixelFormat == kvt::kPixelFormat420YpCbCr8Planar)
                return size_t(w) * h * 3 / 2;
            return size_t(w) * h * 2;
        }
    };
    const Case cases[] = {{kvt::kPixelFormat32BGRA, "bgra"},
                          {kvt::kPixelFormat422YpCbCr8, "uyvy422"},
                          {kvt::kPixelFormat422YpCbCr8_yuvs, "yuyv422"},
                          {kvt::kPixelFormat48RGB, "rgb48be"},
                          {kvt::kPixelFormat420YpCbCr8Planar, "yuv420p"}};
    for (const char* name : {"bframes.mp4", "plain.mp4", "ff328.mp4", "gst250.mp4", "gst322.mov"}) {
        Clip clip;
        ASSERT_TRUE(Demux(Path(name), clip));
        std::vector<std::string> formats;
        std::vector<size_t> sizes;
        for (const Case& c : cases) {
            formats.push_back(c.ffmpegFormat);
            sizes.push_back(c.bytesPerFrame(clip.width, clip.height));
        }
        const auto references = Reference(name, formats, sizes);
        for (size_t ci = 0; ci < std::size(cases); ++ci) {
            const Case& c = cases[ci];
            SCOPED_TRACE(std::string(name) + " " + c.ffmpegFormat);
            const auto& reference = references[ci];
            ASSERT_EQ(reference.size(), clip.samples.size());
            Collector collector;
            std::unique_ptr<kvt::DecompressionSession> session;
            kvt::DestinationImageAttributes attributes;
            attributes.pixelFormat = c.pixelFormat;
            ASSERT_EQ(kvt::DecompressionSession::Create(FormatOf(clip), {}, attributes, Collect, &collector, &session),
                      kvt::kNoError);
            DecodeAll(clip, *session, AsyncOnly);
            ASSERT_EQ(collector.outputs.size(), clip.samples.size());
            for (size_t i = 0; i < clip.samples.size(); ++i) {
                const Output& o = collector.outputs[static_cast<intptr_t>(i + 1)];
                ASSERT_EQ(o.status, kvt::kNoError) << "sample " << i;
                EXPECT_TRUE(o.guardIntact) << "sample " << i;
                EXPECT_TRUE(o.info & kvt::kDecodeInfoAsynchronous);
                const std::string& want = reference[clip.displayIndex[i]];
                ASSERT_EQ(o.pixels.size(), want.size()) << "sample " << i;
                EXPECT_TRUE(std::memcmp(o.pixels.data(), want.data(), want.size()) == 0)
                    << "sample " << i << " display " << clip.displayIndex[i];
            }
        }
    }
}

// Keeps every image the session hands out.
void Keep(void* refCon, void* frame, kvt::OSStatus, uint32_t, kvt::PixelBuffer* image) {
    if (image)
        (*static_cast<std::map<intptr_t, std::shared_ptr<kvt::PixelBuffer>>*>(
            refCon))[reinterpret_cast<intptr_t>(frame)] = image->weak_from_this().lock();
}

TEST_F(SessionTest, ImagesKeptPastTheCallbackAreReadLaterOnOtherThreadsEqualToFfmpeg) {
    // The pixels are made when first asked for: here after the session is
    // gone, by two threads at once.
    Clip clip;
    ASSERT_TRUE(Demux(Path("bframes.mp4"), clip));
    const size_t frameBytes = size_t(clip.width) * clip.height * 4;
    const auto reference = Reference("bframes.mp4", {"bgra"}, {frameBytes})[0];
    ASSERT_EQ(reference.size(), clip.samples.size());
    std::map<intptr_t, std::shared_ptr<kvt::PixelBuffer>> kept;
    {
        std::unique_ptr<kvt::DecompressionSession> session;
        ASSERT_EQ(kvt::DecompressionSession::Create(FormatOf(clip), {}, {}, Keep, &kept, &session), kvt::kNoError);
        DecodeAll(clip, *session, AsyncOnly);
    }
    ASSERT_EQ(kept.size(), clip.samples.size());
    auto read = [&](std::vector<std::string>* into) {
        for (const auto& [frame, image] : kept) {
            std::string pixels;
            for (int y = 0; y < image->Height(); ++y) {
                const uint8_t* row = image->BaseAddress() + y * image->BytesPerRow();
                pixels.append(reinterpret_cast<const char*>(row), size_t(image->Width()) * 4);
            }
            into->push_back(pixels);
        }
    };
    std::vector<std::string> first, second;
    std::thread other(read, &second);
    read(&first);
    other.join();
    ASSERT_EQ(first.size(), kept.size());
    EXPECT_EQ(first, second);
    size_t i = 0;
    for (const auto& [frame, image] : kept) {
        EXPECT_TRUE(image->GuardIntact());
        EXPECT_TRUE(first[i++] == reference[clip.displayIndex[static_cast<size_t>(frame - 1)]]) << "sample " << frame;
    }
}

TEST_F(SessionTest, DoNotOutputSamplesComeBackDroppedWithoutAnImage) {
    Clip clip;
    ASSERT_TRUE(Demux(Path("bframes.mp4"), clip));
    Collector collector;
    std::unique_ptr<kvt::DecompressionSession> session;
    ASSERT_EQ(kvt::DecompressionSession::Create(FormatOf(clip), {}, {}, Collect, &collector, &session), 0);
    DecodeAll(clip, *session, [](size_t i) -> uint32_t { return i % 2 ? kvt::kDecodeFlagDoNotOutputFrame : 0u; });
    ASSERT_EQ(collector.outputs.size(), clip.samples.size());
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        const Output& o = collector.outputs[static_cast<intptr_t>(i + 1)];
        EXPECT_EQ(o.status, kvt::kNoError);
        EXPECT_EQ(bool(o.info & kvt::kDecodeInfoFrameDropped), i % 2 == 1) << i;
        EXPECT_EQ(o.pixels.empty(), i % 2 == 1) << i;
        EXPECT_FALSE(o.info & kvt::kDecodeInfoAsynchronous);
    }
}

TEST_F(SessionTest, DrainReadiesTheSessionForTheNextIdrFrame) {
    // The same group twice through one session, with a drain between.
    Clip clip;
    ASSERT_TRUE(Demux(Path("bframes.mp4"), clip));
    Collector collector;
    std::unique_ptr<kvt::DecompressionSession> session;
    ASSERT_EQ(kvt::DecompressionSession::Create(FormatOf(clip), {}, {}, Collect, &collector, &session), 0);
    DecodeAll(clip, *session, AsyncOnly);
    const auto first = collector.outputs;
    collector.outputs.clear();
    DecodeAll(clip, *session, AsyncOnly);
    ASSERT_EQ(collector.outputs.size(), first.size());
    for (const auto& entry : first)
        EXPECT_EQ(collector.outputs[entry.first].pixels, entry.second.pixels);
}

TEST_F(SessionTest, MalformedSamplesAreAnsweredWithBadData) {
    Clip clip;
    ASSERT_TRUE(Demux(Path("plain.mp4"), clip));
    auto format = FormatOf(clip);
    Collector collector;
    std::unique_ptr<kvt::DecompressionSession> session;
    ASSERT_EQ(kvt::DecompressionSession::Create(format, {}, {}, Collect, &collector, &session), 0);
    const std::vector<std::vector<uint8_t>> bad = {
        {0, 0, 0, 9, 0x65, 1, 2},        // length past the end
        {0, 0, 0, 0},                    // nothing but padding
        {0xFF, 0xFF, 0xFF, 0xFF, 0x65},  // huge length
    };
    intptr_t ref = 100;
    for (const auto& bytes : bad) {
        std::unique_ptr<kvt::BlockBuffer> block;
        std::unique_ptr<kvt::SampleBuffer> sample;
        ASSERT_EQ(kvt::BlockBuffer::CreateWithMemoryBlock(bytes.data(), bytes.size(), &block), 0);
        ASSERT_EQ(kvt::SampleBuffer::Create(block.get(), format, bytes.size(), &sample), 0);
        EXPECT_EQ(session->DecodeFrame(*sample, 0, reinterpret_cast<void*>(ref), nullptr), kvt::kErrorBadData);
        EXPECT_EQ(collector.outputs[ref].status, kvt::kErrorBadData);
        ++ref;
    }
    // A P-frame without its IDR frame is never output: the drain answers it.
    std::unique_ptr<kvt::BlockBuffer> block;
    std::unique_ptr<kvt::SampleBuffer> sample;
    ASSERT_EQ(kvt::BlockBuffer::CreateWithMemoryBlock(clip.samples[3].data(), clip.samples[3].size(), &block), 0);
    ASSERT_EQ(kvt::SampleBuffer::Create(block.get(), format, clip.samples[3].size(), &sample), 0);
    session->DecodeFrame(*sample, 0, reinterpret_cast<void*>(ref), nullptr);
    ASSERT_EQ(session->Drain(), 0);
    EXPECT_TRUE(collector.outputs.count(ref));
    EXPECT_EQ(session->PendingFrames(), 0u);
    session->Invalidate();
    EXPECT_EQ(session->DecodeFrame(*sample, 0, nullptr, nullptr), kvt::kErrorInvalidSession);
    EXPECT_EQ(session->Drain(), kvt::kErrorInvalidSession);
}

TEST(FormatDescriptionTest, ParameterSetsAreChecked) {
    const std::vector<uint8_t> sps = {0x67, 0x64, 0x00, 0x1E, 0xAC};
    const std::vector<uint8_t> pps = {0x68, 0xEE, 0x3C, 0x80};
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> sets;
        int nal;
        kvt::OSStatus want;
    };
    const Case cases[] = {
        {"sps and pps", {sps, pps}, 4, kvt::kNoError},          {"one set", {sps}, 4, kvt::kErrorParameter},
        {"pps first", {pps, sps}, 4, kvt::kErrorBadData},       {"two sps, no pps", {sps, sps}, 4, kvt::kErrorBadData},
        {"short set", {sps, {0x68, 1}}, 4, kvt::kErrorBadData}, {"length size 3", {sps, pps}, 3, kvt::kErrorParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const uint8_t*> sets;
        std::vector<size_t> sizes;
        for (const auto& s : c.sets)
            sets.push_back(s.data()), sizes.push_back(s.size());
        std::shared_ptr<kvt::FormatDescription> format;
        EXPECT_EQ(
            kvt::FormatDescription::CreateFromH264ParameterSets(sets.size(), sets.data(), sizes.data(), c.nal, &format),
            c.want);
        EXPECT_EQ(format != nullptr, c.want == kvt::kNoError);
    }
}

TEST(PixelBufferTest, LayoutOfPackedExtendedAndPlanarImages) {
    // Rows of whole 16-pixel blocks, then the guard.
    auto bgra = kvt::PixelBuffer::Create(kvt::kPixelFormat32BGRA, 5, 3);
    ASSERT_TRUE(bgra);
    EXPECT_FALSE(bgra->IsPlanar());
    EXPECT_EQ(bgra->BytesPerRow(), 64u);
    EXPECT_EQ(bgra->DataSize(), 192u);
    EXPECT_TRUE(bgra->GuardIntact());
    bgra->BaseAddress()[bgra->DataSize()] = 0;
    EXPECT_FALSE(bgra->GuardIntact());
    auto deep = kvt::PixelBuffer::Create(kvt::kPixelFormat48RGB, 17, 1);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->BytesPerRow(), 32u * 6);
    auto extended = kvt::PixelBuffer::Create(kvt::kPixelFormat32BGRA, 6, 2, 0, 2);
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->BytesPerRow(), 32u);
    size_t right = 0;
    extended->GetExtendedPixels(nullptr, &right, nullptr, nullptr);
    EXPECT_EQ(right, 2u);
    auto planar = kvt::PixelBuffer::Create(kvt::kPixelFormat420YpCbCr8Planar, 5, 3);
    ASSERT_TRUE(planar);
    EXPECT_EQ(planar->PlaneCount(), 3u);
    EXPECT_EQ(planar->PlaneWidth(1), 3u);
    EXPECT_EQ(planar->PlaneHeight(2), 2u);
    EXPECT_EQ(planar->PlaneBaseAddress(2) + planar->PlaneBytesPerRow(2) * 2,
              planar->BaseAddress() + planar->DataSize());
    EXPECT_FALSE(kvt::PixelBuffer::Create(kvt::FourCC("ABCD"), 4, 4));
    EXPECT_FALSE(kvt::PixelBuffer::Create(kvt::kPixelFormat422YpCbCr8, 3, 4));
    EXPECT_FALSE(kvt::PixelBuffer::Create(kvt::kPixelFormat32BGRA, 0, 4));
    EXPECT_EQ(bgra->UnlockBaseAddress(), kvt::kErrorParameter);
}

TEST(PixelBufferTest, DeferredPixelsAreFilledOnceWhenFirstAskedFor) {
    int fills = 0;
    auto image = kvt::PixelBuffer::CreateDeferred(kvt::kPixelFormat32BGRA, 5, 3,
                                                  [&](uint8_t* const planes[4], const int bytesPerRow[4]) {
                                                      ++fills;
                                                      for (int y = 0; y < 3; ++y)
                                                          std::memset(planes[0] + y * bytesPerRow[0], y + 1, 5 * 4);
                                                      return true;
                                                  });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->BytesPerRow(), 64u);
    EXPECT_EQ(image->DataSize(), 192u);
    EXPECT_EQ(fills, 0);
    const uint8_t* pixels = image->BaseAddress();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(image->PlaneBaseAddress(0), pixels);
    EXPECT_TRUE(image->GuardIntact());
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(pixels[2 * 64 + 19], 3);
    EXPECT_EQ(pixels[2 * 64 + 20], 0);  // the row padding
    // A fill that fails leaves black, not whatever the memory held.
    auto failed =
        kvt::PixelBuffer::CreateDeferred(kvt::kPixelFormat422YpCbCr8, 4, 2, [](uint8_t* const planes[4], const int[4]) {
            std::memset(planes[0], 7, 8);
            return false;
        });
    ASSERT_TRUE(failed);
    EXPECT_TRUE(std::all_of(failed->BaseAddress(), failed->BaseAddress() + failed->DataSize(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(kvt::PixelBuffer::CreateDeferred(kvt::kPixelFormat32BGRA, 0, 3,
                                                  [](uint8_t* const[4], const int[4]) { return true; }));
    EXPECT_FALSE(kvt::PixelBuffer::CreateDeferred(kvt::kPixelFormat32BGRA, 4, 3, nullptr));
}

TEST(TextureCacheTest, BgraImagesBecomeRectangleTexturesWithTheirPixels) {
    kgl_pixel_format* pf = nullptr;
    const int attributes[] = {KGL_PFA_COLOR_SIZE, 24, KGL_PFA_ALPHA_SIZE, 8, KGL_PFA_END};
    if (kgl_choose_pixel_format(attributes, &pf) != KGL_OK)
        GTEST_SKIP() << "no EGL display";
    kgl_context* context = nullptr;
    ASSERT_EQ(kgl_context_create(pf, nullptr, &context), KGL_OK);
    kgl_pixel_format_destroy(pf);
    std::unique_ptr<kvt::TextureCache> cache;
    ASSERT_EQ(kvt::TextureCache::Create(context, &cache), kvt::kNoError);
    auto image = kvt::PixelBuffer::Create(kvt::kPixelFormat32BGRA, 6, 4, 0, 2);
    for (size_t i = 0; i < image->DataSize(); ++i)
        image->BaseAddress()[i] = static_cast<uint8_t>(i);
    std::shared_ptr<kvt::Texture> texture;
    EXPECT_EQ(cache->CreateTextureFromImage(*image, &texture), kvt::kErrorTexture);  // not current
    ASSERT_EQ(kgl_set_current_context(context), KGL_OK);
    ASSERT_EQ(cache->CreateTextureFromImage(*image, &texture), kvt::kNoError);
    EXPECT_NE(texture->Name(), 0u);
    float ll[2], lr[2], ur[2], ul[2];
    texture->GetCleanTexCoords(ll, lr, ur, ul);
    EXPECT_EQ(lr[0], 6.0f);
    EXPECT_EQ(lr[1], 4.0f);
    std::vector<uint8_t> back(6 * 4 * 4);
    glBindTexture(texture->Target(), texture->Name());
    glGetTexImage(texture->Target(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, back.data());
    glBindTexture(texture->Target(), 0);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(back.data() + y * 24, image->BaseAddress() + y * image->BytesPerRow(), 24)) << y;
    texture.reset();
    cache.reset();
    kgl_set_current_context(nullptr);
    kgl_context_release(context);
}

}  // namespace
