// The intermediate codec's static operations over clips: ffmpeg frames made
// into samples by the codec's encoder, written into a MOV by the movie
// writer and copied into an AVI by ffmpeg. Thumbnails match ffmpeg's
// eighth-size scaling, the one-frame import gives the source frame, file
// information reads the samples' own metadata, and missing AVI samples fall
// back to the nearest earlier one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SXHDTestFrames.h"
#include "SXHDTestMovie.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using kavro::sxhd::EncoderSettings;
using kavro::sxhd::Key;
using kavro::sxhd::MetadataItems;
using kavro::sxhd::SampleEncoder;
using kavro::sxhd::testing::FfmpegFrame;
using kavro::sxhd::testing::Psnr;
using S = SXMediaPlayerImporterSXHD;
namespace E = SXMediaPlayerEnums;

namespace {

// Both sides divide by 8 without remainder, so an eighth-size thumbnail is exactly 24 x 14. They
// are even as well, which the every-second-pixel comparison in the look test relies on.
constexpr uint32_t kW = 192;
constexpr uint32_t kH = 112;
// Valid frame indices are 0 to 7, and the tests use kFrames itself as the first index past the
// end.
constexpr int kFrames = 8;

// Every fifth frame of the source.
std::string Source(bool sixteen = false) {
    // The escaped comma keeps ffmpeg from reading it as the end of the filter. select passes
    // source frames 0, 5, 10 and so on, so clip frame 3 is source frame 15 and neighbouring clip
    // frames differ clearly.
    return "testsrc2=size=192x112,format=" + std::string(sixteen ? "rgba64le" : "rgba") + ",select=not(mod(n\\,5))";
}

// Cuts one run of raw bytes into frames. A tail shorter than frameBytes is dropped, so callers
// check the number of frames to notice short output. frameBytes must not be zero, or the loop
// would never advance.
std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& all, size_t frameBytes) {
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes)
        frames.emplace_back(all.begin() + at, all.begin() + at + frameBytes);
    return frames;
}

// Source pixels and the paths of the clips made from them. An empty path marks a clip that could
// not be made, which is what the tests check first. dir is declared first and so destroyed last.
// avi16 holds the path of a 16-bit MOV, not of an AVI.
struct Clips {
    kavro::testing::TempDir dir;
    std::vector<std::vector<uint8_t>> frames;    // R, G, B, A
    std::vector<std::vector<uint8_t>> frames16;  // 16-bit R, G, B, A
    std::string mov, avi, avi16, holes, shortTimeCode;
};

// Encodes all source frames of the given depth with the same metadata on every sample and wraps
// them in a MOV. Returns its path, or an empty string when creating the encoder, encoding a frame
// or writing the movie fails.
std::string Clip(Clips& c, const std::string& name, uint32_t depth, const MetadataItems& recorded,
                 uint32_t pixelAspectH = 1) {
    EncoderSettings s;
    s.width = kW, s.height = kH, s.bitDepth = depth, s.encodeFormat = 2;
    auto encoder = SampleEncoder::Create(s);
    std::vector<std::vector<uint8_t>> samples;
    // A null encoder skips the loop and is turned into the empty result by the return below.
    for (int i = 0; i < kFrames && encoder; ++i) {
        const auto& pixels = depth == 8 ? c.frames[i] : c.frames16[i];
        const uint8_t* eye = pixels.data();
        samples.emplace_back();
        // The second argument is the row length in bytes: 192 * 8 / 2 = 768 for four 8-bit
        // channels, 192 * 16 / 2 = 1536 for four 16-bit ones.
        if (encoder->Encode(&eye, kW * depth / 2, &recorded, nullptr, &samples.back()) != SXHD_ERROR_OKAY)
            return "";
    }
    kavro::sxhd::testing::MovieSettings m;
    // The vertical part follows from the horizontal one: the default of 1 gives square pixels at
    // 1:1, and the 4 used for the main clip gives 4:3.
    m.width = kW, m.height = kH, m.pixelAspectH = pixelAspectH, m.pixelAspectV = pixelAspectH == 1 ? 1 : 3;
    const std::string mov = c.dir.file(name + ".mov");
    return encoder && kavro::sxhd::testing::WriteMovie(mov, m, samples) ? mov : "";
}

// Sets the length of the AVI index entries of video frames first..last to
// 0, as a camera does for frames it dropped.
bool DropAviFrames(const std::string& path, int first, int last) {
    std::string bytes = kavro::testing::readFile(path);
    // The search runs from the end because the index follows the frame data, where the same four
    // bytes could turn up by chance.
    const size_t idx = bytes.rfind("idx1");
    if (idx == std::string::npos)
        return false;
    int frame = 0;
    // The list starts after the chunk's four-character name and four-byte size. Each entry is 16
    // bytes: chunk name, flags, offset and, at byte 12, length.
    for (size_t at = idx + 8; at + 16 <= bytes.size(); at += 16) {
        // A chunk name is two stream digits followed by a type, "dc" or "db" for video. Entries of
        // other types are passed over without counting, so frame stays a video frame number.
        if (bytes.compare(at + 2, 2, "dc") != 0 && bytes.compare(at + 2, 2, "db") != 0)
            continue;
        if (frame >= first && frame <= last)
            std::memset(&bytes[at + 12], 0, 4);
        ++frame;
    }
    // A different count means the entries were not understood as expected. The file is then left
    // unwritten and the fixture reports the failure.
    if (frame != kFrames)
        ADD_FAILURE() << frame << " video entries in the index at " << idx << " of " << bytes.size();
    return frame == kFrames && kavro::testing::writeFile(path, bytes);
}

// Builds the clips on the first call and shares them between the tests. The static initialiser
// runs once, so a failure is not retried: later tests see it through the paths left empty.
Clips& Fixture() {
    static Clips c;
    static const bool made = [] {
        // One 8-bit frame is 192 * 112 * 4 = 86016 bytes; the 16-bit frames below take twice that.
        c.frames = Split(kavro::sxhd::testing::FfmpegFrames(Source(), "rgba", kFrames), kW * kH * 4);
        c.frames16 = Split(kavro::sxhd::testing::FfmpegFrames(Source(true), "rgba64le", kFrames), kW * kH * 8);
        if (c.frames.size() != kFrames || c.frames16.size() != kFrames) {
            ADD_FAILURE() << "ffmpeg made no frames";
            return false;
        }
        MetadataItems recorded;
        // The value holds 1 in both its upper and lower 16 bits, a square pixel ratio. It
        // disagrees on purpose with the 4:3 given to the movie below, so the import test can tell
        // which of the two is used.
        recorded.AddU32(Key("PIXR"), 1u << 16 | 1u)
            .AddU32(Key("UFRM"), 1234)
            .AddText(Key("TIMC"), "01:02:03:04")
            .AddByte(Key("TIMB"), 30)
            .AddByte(Key("TIMD"), 1);
        c.mov = Clip(c, "clip", 8, recorded, 4);
        c.avi = c.dir.file("clip.avi");
        c.holes = c.dir.file("holes.avi");
        // The MOV is copied twice because one AVI has its index patched, while the other must stay
        // whole for comparison.
        if (!kavro::sxhd::testing::CopyToAvi(c.mov, c.avi, kavro::sxhd::testing::MovieSettings()) ||
            !kavro::sxhd::testing::CopyToAvi(c.mov, c.holes, kavro::sxhd::testing::MovieSettings())) {
            ADD_FAILURE() << "ffmpeg made no AVI";
            c.avi.clear();
        } else if (!DropAviFrames(c.holes, 4, 6)) {
            ADD_FAILURE() << "the AVI index was not patched";
            // holes has no check of its own in the tests. Clearing avi makes the tests that use
            // either file stop at their first assertion.
            c.avi.clear();
        }
        c.avi16 = Clip(c, "deep", 16, recorded);
        MetadataItems shortCode;
        // The text has ten characters where a full code such as 01:02:03:04 has eleven. TIMD is
        // left out too, so the drop-frame flag must be reported as not found.
        shortCode.AddU32(Key("UFRM"), 5).AddText(Key("TIMC"), "01:02:03:0").AddByte(Key("TIMB"), 25);
        c.shortTimeCode = Clip(c, "short", 8, shortCode);
        return true;
    }();
    (void)made;
    return c;
}

// Copies the bytes, so the result stays valid when the image is used again for another call.
std::vector<uint8_t> Pixels(const SXMediaPlayerImage& image) {
    return std::vector<uint8_t>(image.Buffer(), image.Buffer() + image.BufferSize());
}

// Takes its argument by value and swaps the first and third byte of each pixel in that copy,
// leaving the fixture's frames as they are.
std::vector<uint8_t> BGRA(std::vector<uint8_t> rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

}  // namespace

TEST(SXHDImporterFiles, FileInformationFromTheFirstSample) {
    Clips& c = Fixture();
    ASSERT_FALSE(c.mov.empty());
    ASSERT_FALSE(c.avi.empty());
    for (const std::string& file : {c.mov, c.avi}) {
        SCOPED_TRACE(file);
        SXMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(S::GetFileInfoEx(file, &info), 0u);
        EXPECT_TRUE(info.numStreamsFound);
        EXPECT_EQ(info.numStreams, 1u);
        EXPECT_TRUE(info.startingUniqueFrameNumberFound);
        EXPECT_EQ(info.startingUniqueFrameNumber, 1234u);
        EXPECT_TRUE(info.startingTimeCodeFound);
        EXPECT_EQ(info.startingTimeCode, "01:02:03:04");
        EXPECT_TRUE(info.timeCodeBaseFound);
        EXPECT_EQ(info.timeCodeBase, 30);
        EXPECT_TRUE(info.dropFrameFound);
        EXPECT_EQ(info.dropFrame, 1);
        EXPECT_TRUE(info.videoEncodeFormatFound);
        EXPECT_EQ(info.videoEncodeFormat, 4);  // the framework's code 2
    }
    // A time code of 10 characters is left out; the rest is read.
    SXMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(S::GetFileInfoEx(c.shortTimeCode, &info), 0u);
    EXPECT_FALSE(info.startingTimeCodeFound);
    EXPECT_EQ(info.startingUniqueFrameNumber, 5u);
    EXPECT_TRUE(info.timeCodeBaseFound);
    EXPECT_FALSE(info.dropFrameFound);
    EXPECT_EQ(S::GetFileInfoEx(c.mov, nullptr), 2u);
    // clip.mp4 is never written, so the refusal cannot depend on the content of a file.
    EXPECT_EQ(S::GetFileInfoEx(c.dir.file("clip.mp4"), &info), 2u);
}

TEST(SXHDImporterFiles, ThumbnailsAtAnEighthOfTheSize) {
    Clips& c = Fixture();
    ASSERT_FALSE(c.avi.empty());
    // Three frames are made so that index 2 can be compared. Each has 24 * 14 * 4 = 1344 bytes.
    const auto scaled = Split(kavro::sxhd::testing::FfmpegFrames(Source(), "rgba", 3, "scale=iw/8:ih/8:flags=area"),
                              kW / 8 * kH / 8 * 4);
    ASSERT_EQ(scaled.size(), 3u);
    const auto want = BGRA(scaled[2]);
    for (const std::string& file : {c.mov, c.avi}) {
        SCOPED_TRACE(file);
        SXMediaPlayerImage image;
        // With 0 for both sizes this overload gives an eighth of the frame on each side.
        ASSERT_EQ(S::GetThumbnail(file, 2, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &image), 0u);
        unsigned w = 0, h = 0;
        ASSERT_EQ(image.GetDimensions(&w, &h), 0u);
        EXPECT_EQ(w, kW / 8);
        EXPECT_EQ(h, kH / 8);
        // A signal-to-noise limit is used instead of equality because two scalers may round
        // differently.
        EXPECT_GE(Psnr(Pixels(image), want, 1, 4, 3), 35.0);
    }
    SXMediaPlayerImage image;
    EXPECT_EQ(S::GetThumbnail(c.mov, 2, 0, 0, E::COLORSPACE_RGBA, E::BITDEPTH_8, &image), 2u);
    EXPECT_EQ(S::GetThumbnail(c.mov, 2, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr), 2u);
    EXPECT_EQ(S::GetThumbnail(c.mov, kFrames, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &image), 2u);
    EXPECT_EQ(S::GetThumbnail(c.dir.file("none.mov"), 0, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &image), 7u);

    // Frames 4 to 6 missing from the AVI: frame 6 shows sample 3.
    SXMediaPlayerImage third, sixth;
    ASSERT_EQ(S::GetThumbnail(c.avi, 3, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &third), 0u);
    ASSERT_EQ(S::GetThumbnail(c.holes, 6, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &sixth), 0u);
    EXPECT_TRUE(Pixels(third) == Pixels(sixth));
    // Frame 7 still has its index entry, so it must show its own picture and not go on repeating
    // sample 3.
    ASSERT_EQ(S::GetThumbnail(c.holes, 7, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &sixth), 0u);
    EXPECT_FALSE(Pixels(third) == Pixels(sixth));
}

TEST(SXHDImporterFiles, OneFrameImport) {
    Clips& c = Fixture();
    ASSERT_FALSE(c.avi16.empty());
    SXMediaPlayerImage image;
    ASSERT_EQ(S::ImportSingleImageImmediate(c.mov, 5, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, &image,
                                            E::IMAGETYPE_FIRST, false),
              0u);
    // Byte equality is asked for here, unlike for the thumbnails: at full resolution the codec has
    // to give back the source unchanged.
    EXPECT_TRUE(Pixels(image) == BGRA(c.frames[5]));
    double h = 0;
    ASSERT_EQ(image.GetScalingFactors(&h, nullptr), 0u);
    EXPECT_DOUBLE_EQ(h, 4.0 / 3);  // PIXR 1:1, the file's 4:3
    // 16 bits from the 16-bit clip, as ffmpeg lays the source out.
    ASSERT_EQ(S::ImportSingleImageImmediate(c.avi16, 1, E::COLORSPACE_RGB_ALPHA_LAST, E::BitDepth(0x7FFFFFFF),
                                            E::RESOLUTION_FULL, &image, E::IMAGETYPE_FIRST, true),
              0u);
    // rgb48le has three 16-bit channels and no alpha, 6 bytes a pixel, so the equality below also
    // fixes the size of the imported image.
    const auto rgb48 = Split(kavro::sxhd::testing::FfmpegFrames(Source(true), "rgb48le", 2), kW * kH * 6);
    ASSERT_EQ(rgb48.size(), 2u);
    EXPECT_TRUE(Pixels(image) == rgb48[1]);
    struct Refusal {
        uint32_t cs, depth;
    };
    for (const Refusal& r : {Refusal{6, 0x7FFFFFFF}, Refusal{2, 16}, Refusal{3, 8}}) {
        SCOPED_TRACE(r.cs);
        EXPECT_EQ(S::ImportSingleImageImmediate(c.mov, 0, E::ColorSpace(r.cs), E::BitDepth(r.depth), E::RESOLUTION_FULL,
                                                &image, E::IMAGETYPE_FIRST, false),
                  2u);
    }
    // An unknown resolution gives 5, which sets it apart from the 2 of a refused colour space and
    // depth pair.
    EXPECT_EQ(S::ImportSingleImageImmediate(c.mov, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::Resolution(7), &image,
                                            E::IMAGETYPE_FIRST, false),
              5u);
}

TEST(SXHDImporterFiles, LookThumbnails) {
    Clips& c = Fixture();
    ASSERT_FALSE(c.avi.empty());
    // The decoded resolution follows the requested size; the preview is
    // half of it.
    EncoderSettings s;
    s.width = 1920, s.height = 1080;
    auto encoder = SampleEncoder::Create(s);
    ASSERT_TRUE(encoder);
    const auto frame = FfmpegFrame("testsrc2=size=1920x1080,format=rgba", "rgba");
    ASSERT_EQ(frame.size(), 1920u * 1080 * 4);
    const uint8_t* eye = frame.data();
    std::vector<std::vector<uint8_t>> samples(1);
    ASSERT_EQ(encoder->Encode(&eye, 1920 * 4, nullptr, nullptr, &samples[0]), 0);
    kavro::sxhd::testing::MovieSettings m;
    m.width = 1920, m.height = 1080;
    const std::string big = c.dir.file("big.mov");
    ASSERT_TRUE(kavro::sxhd::testing::WriteMovie(big, m, samples));
    struct Request {
        unsigned w, h, wantW, wantH;
    };
    // A request of 800 x 450 fits into the half-size decode of 960 x 540, whose half is 480 x 270.
    // 400 x 225 fits into 480 x 270 and gives 240 x 135. 1000 is wider than 960, so the full frame
    // is decoded and 960 x 540 comes out.
    for (const Request& r : {Request{800, 450, 480, 270}, Request{400, 225, 240, 135}, Request{1000, 600, 960, 540}}) {
        SCOPED_TRACE(r.w);
        SXMediaPlayerImage image;
        ASSERT_EQ(S::GetThumbnail(big, 0, r.w, r.h, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &image), 0u);
        unsigned w = 0, h = 0;
        ASSERT_EQ(image.GetDimensions(&w, &h), 0u);
        EXPECT_EQ(w, r.wantW);
        EXPECT_EQ(h, r.wantH);
    }

    // Without a look: every second pixel of the frame; with one, darker.
    SXMediaPlayerImage plain, dark;
    // Asking for 384 x 224, more than the clip has, leads to a full decode, and the preview is
    // then 96 x 56.
    ASSERT_EQ(S::GetThumbnail(c.avi, 1, 2 * kW, 2 * kH, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &plain), 0u);
    const auto src = BGRA(c.frames[1]);
    std::vector<uint8_t> every2nd;
    for (uint32_t y = 0; y < kH; y += 2)
        for (uint32_t x = 0; x < kW; x += 2)
            every2nd.insert(every2nd.end(), &src[(y * kW + x) * 4], &src[(y * kW + x) * 4] + 4);
    // Equality shows that the halving keeps the top left pixel of each 2 x 2 block and does not
    // average.
    EXPECT_TRUE(Pixels(plain) == every2nd);
    MetadataItems look;
    // An exposure of -1 should halve the colour values, since 2 to the power of -1 is 0.5. The
    // ratio of the sums checks this below.
    look.AddFloats(Key("EXPO"), {-1.0f});
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> userData(
        SXMediaPlayerImporterUserDataSXHD::Create(look.Bytes().data(), look.Bytes().size()));
    // The dark image comes from the MOV and the plain one from the AVI. They are comparable
    // because the AVI is a copy of the MOV's samples. userData keeps ownership and has to outlive
    // the call.
    ASSERT_EQ(S::GetThumbnail(c.mov, 1, 2 * kW, 2 * kH, E::COLORSPACE_BGRA, E::BITDEPTH_8, userData.get(), &dark), 0u);
    const auto a = Pixels(plain), b = Pixels(dark);
    ASSERT_EQ(a.size(), b.size());
    long sumPlain = 0, sumDark = 0;
    // Every fourth byte is alpha, which would pull the ratio away from 0.5 and is therefore left
    // out of both sums.
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3)
            sumPlain += a[i], sumDark += b[i];
    EXPECT_NEAR(double(sumDark) / sumPlain, 0.5, 0.02);

    SXMediaPlayerImage image;
    // This overload answers 12 for a file name that GetFileInfoEx refuses with 2.
    EXPECT_EQ(S::GetThumbnail(c.dir.file("clip.mp4"), 0, 8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &image),
              12u);
    EXPECT_EQ(S::GetThumbnail(c.mov, 0, 8, 8, E::COLORSPACE_RGBA, E::BITDEPTH_8, nullptr, &image), 2u);
    EXPECT_EQ(S::GetThumbnail(c.mov, kFrames, 8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &image), 2u);
}
