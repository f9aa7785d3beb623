// The engine's decoder layer of the intermediate codec over samples made
// from ffmpeg frames by the codec's encoder: parameters from colour space,
// depth and resolution, Init and Decode with pixel aspect and look
// switching, the channel settings of image types, and the look-block lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "SXHDTestFrames.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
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
using Params = SXMediaPlayerImporterSXHDDecoderParameters;
using Decoder = SXMediaPlayerImporterSXHDDecoder;
namespace E = SXMediaPlayerEnums;

namespace {

// The width divides evenly down to an eighth (24), but the height does not: 108 / 8 is 13.5, and
// the expected height is the shifted value, 13.
constexpr uint32_t kW = 192;
constexpr uint32_t kH = 108;
const std::string kFirst = "testsrc2=size=192x108,format=rgba";
const std::string kSecond = "smptehdbars=size=192x108,format=rgba";

// The static local runs ffmpeg once, on the first call, and keeps the frame for the whole program.
// The tests hold pointers to it in their case tables, so it must be returned by reference.
const std::vector<uint8_t>& First() {
    static const auto f = FfmpegFrame(kFirst, "rgba");
    return f;
}
const std::vector<uint8_t>& Second() {
    static const auto f = FfmpegFrame(kSecond, "rgba");
    return f;
}

// One pointer per eye, each to a tightly packed kW x kH RGBA frame; their number sets the stream
// count. Either metadata block may be null. A failure is recorded without stopping the test, and
// whatever is in the output so far is returned.
std::vector<uint8_t> Encode(std::vector<const uint8_t*> eyes, const MetadataItems* recorded = nullptr,
                            const MetadataItems* look = nullptr) {
    EncoderSettings s;
    s.width = kW, s.height = kH, s.streams = static_cast<uint32_t>(eyes.size());
    auto encoder = SampleEncoder::Create(s);
    std::vector<uint8_t> out;
    // The null check comes first, so a failed Create never reaches the Encode call.
    if (!encoder || encoder->Encode(eyes.data(), kW * 4, recorded, look, &out) != SXHD_ERROR_OKAY)
        ADD_FAILURE() << "encoding failed";
    return out;
}

// Copies the bytes into a buffer of its own, so a caller may pass a temporary vector.
std::unique_ptr<SXMediaPlayerSampleBuffer> Sample(const std::vector<uint8_t>& bytes) {
    auto sample = std::make_unique<SXMediaPlayerSampleBuffer>();
    EXPECT_EQ(sample->Alloc(static_cast<int64_t>(bytes.size()), 0, 1), 0u);
    std::memcpy(sample->Buffer(), bytes.data(), bytes.size());
    return sample;
}

// Create hands back a raw pointer, which is wrapped at once so that the caller owns the block and
// can pass it on to a sample.
std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> Look(const MetadataItems& items) {
    return std::unique_ptr<SXMediaPlayerImporterUserDataSXHD>(
        SXMediaPlayerImporterUserDataSXHD::Create(items.Bytes().data(), items.Bytes().size()));
}

// The source as B, G, R, A.
std::vector<uint8_t> BGRA(const std::vector<uint8_t>& rgba) {
    // Works on a copy, because First() and Second() are shared by the tests. Only bytes 0 and 2 of
    // each pixel change places; green and alpha stay where they are.
    std::vector<uint8_t> out = rgba;
    for (size_t i = 0; i + 3 < out.size(); i += 4)
        std::swap(out[i], out[i + 2]);
    return out;
}

std::vector<uint8_t> Pixels(const SXMediaPlayerImage& image) {
    return std::vector<uint8_t>(image.Buffer(), image.Buffer() + image.BufferSize());
}

}  // namespace

// Each row builds parameters from raw enum values and checks what they turn into: colour spaces 8
// and 15 come out as 6 and 13, and the bit depth helps pick the pixel format.
TEST(SXHDDecoderParameters, ColourSpaceDepthAndResolution) {
    auto sample = Sample(Encode({First().data()}));
    struct Case {
        uint32_t cs, depth, res;
        bool valid;
        uint32_t wantCs, extra, format, width;
    };
    // The resolution value n divides the size by 2^(n-1), so 3 gives 192 / 4 = 48. Refused rows
    // have a resolution outside 1 to 4, an unsupported colour space, or a depth that does not go
    // with it; their getters must then all return 0.
    const Case cases[] = {
        {2, 16, 1, true, 2, 0, SXHD_PIXEL_FORMAT_RG48, kW},
        {3, 16, 2, true, 3, 1, SXHD_PIXEL_FORMAT_RG64, kW / 2},
        {5, 12, 1, true, 5, 0, SXHD_PIXEL_FORMAT_WP13, kW},
        {5, 8, 1, true, 5, 0, SXHD_PIXEL_FORMAT_BGRa, kW},
        {8, 10, 3, true, 6, 1, SXHD_PIXEL_FORMAT_W13A, kW / 4},
        {6, 8, 4, true, 6, 1, SXHD_PIXEL_FORMAT_BGRa, kW / 8},
        {15, 8, 1, true, 13, 0, SXHD_PIXEL_FORMAT_YUY2, kW},
        {2, 8, 1, false, 0, 0, 0, 0},
        {13, 10, 1, false, 0, 0, 0, 0},
        {6, 8, 0, false, 0, 0, 0, 0},
        {6, 8, 5, false, 0, 0, 0, 0},
        {4, 8, 1, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cs << "/" << c.depth << "/" << c.res);
        Params p(sample.get(), E::ColorSpace(c.cs), E::BitDepth(c.depth), E::Resolution(c.res), E::IMAGETYPE_FIRST,
                 true, false);
        EXPECT_EQ(p.IsValid(), c.valid);
        EXPECT_EQ(p.GetColorSpace(), c.wantCs);
        EXPECT_EQ(p.GetExtraChannels(), c.extra);
        EXPECT_EQ(p.GetPixelFormat(), c.format);
        EXPECT_EQ(p.GetWidth(), c.width);
        // The height is computed only for valid rows: a resolution of 0 would shift by -1, which
        // is undefined.
        if (c.valid) {
            EXPECT_EQ(p.GetHeight(), kH >> (c.res - 1));
            EXPECT_EQ(p.GetEncodedFormat(), kavro::sxhd::kEncodedRGBA8);
            EXPECT_TRUE(p.GetSwapChannels());
        }
    }
    // Equality ignores validity only.
    Params a(sample.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_HALF, E::IMAGETYPE_FIRST, false, false);
    Params b(sample.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_HALF, E::IMAGETYPE_FIRST, false, false);
    Params c(sample.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_HALF, E::IMAGETYPE_FIRST, false, true);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // No sample, or a header width of 0: not valid.
    EXPECT_FALSE(
        Params(nullptr, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, E::IMAGETYPE_FIRST, false, false)
            .IsValid());
    auto bytes = Encode({First().data()});
    // Segments are 8 bytes with the value in bytes 2 and 3, so the third segment's value lies at
    // offsets 18 and 19.
    bytes[8 * 2 + 2] = 0, bytes[8 * 2 + 3] = 0;  // the width segment's value
    // The temporary sample lives until the end of the full expression, long enough for the
    // constructor to read its header.
    EXPECT_FALSE(Params(Sample(bytes).get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, E::IMAGETYPE_FIRST,
                        false, false)
                     .IsValid());
}

TEST(SXHDDecoder, InitAndDecodeWithPixelAspect) {
    MetadataItems plain, wide, zero;
    // PIXR holds the horizontal part in the upper 16 bits and the vertical part in the lower ones,
    // so 3 << 16 | 2 means 3:2, a factor of 1.5.
    plain.AddU32(Key("PIXR"), 1u << 16 | 1u);
    wide.AddU32(Key("PIXR"), 3u << 16 | 2u);
    zero.AddU32(Key("PIXR"), 0u << 16 | 5u);
    struct Case {
        const MetadataItems* recorded;
        uint32_t storedN, storedD;
        double factor;
    };
    const Case cases[] = {
        {&plain, 4, 3, 4.0 / 3},  // 1:1 in the sample: the file's ratio
        {&wide, 4, 3, 1.5},       // the sample's own ratio holds
        {&zero, 0, 0, 1.0},       // 0 parts count as 1:1, and so does the stored 0:0
        {&zero, 16, 9, 16.0 / 9}, {nullptr, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        auto sample = Sample(Encode({First().data()}, c.recorded));
        // A 0:0 row leaves the sample's ratio as it was after allocation.
        if (c.storedN || c.storedD)
            sample->SetPixelAspectRatio(c.storedN, c.storedD);
        Params p(sample.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, E::IMAGETYPE_FIRST, false, false);
        Decoder d;
        ASSERT_EQ(d.Init(sample.get(), p), 0u);
        SXMediaPlayerImage image;
        ASSERT_EQ(d.Decode(sample.get(), &image), 0u);
        double h = 0, v = 0;
        ASSERT_EQ(image.GetScalingFactors(&h, &v), 0u);
        // The whole ratio goes into the horizontal factor and the vertical one stays 1.
        EXPECT_DOUBLE_EQ(h, c.factor);
        EXPECT_DOUBLE_EQ(v, 1.0);
        // The ratio is only reported with the image: the pixels are neither scaled nor resampled.
        EXPECT_TRUE(Pixels(image) == BGRA(First()));
    }
}

// The order of calls matters here, since the same arguments get different codes depending on
// whether the decoder is open.
TEST(SXHDDecoder, InitRefusals) {
    auto sample = Sample(Encode({First().data()}));
    Params good(sample.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_HALF, E::IMAGETYPE_FIRST, false, false);
    Decoder d;
    SXMediaPlayerImage image;
    EXPECT_EQ(d.Decode(sample.get(), &image), 1u);  // not open
    EXPECT_EQ(d.Init(sample.get(), Params()), 1u);
    EXPECT_EQ(d.Init(nullptr, good), 2u);
    // Differs from the good parameters only in its image type of 0, which Init refuses with 2.
    Params noType(sample.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_HALF, E::ImageTypes(0), false, false);
    EXPECT_EQ(d.Init(sample.get(), noType), 2u);
    ASSERT_EQ(d.Init(sample.get(), good), 0u);
    // A second Init is refused while the decoder is open and leaves it usable: the decodes below
    // still run with the first parameters.
    EXPECT_EQ(d.Init(sample.get(), good), 8u);
    EXPECT_EQ(d.Decode(nullptr, &image), 2u);
    EXPECT_EQ(d.Decode(sample.get(), nullptr), 2u);
    // A sample whose picture is damaged: 5 and a black image.
    auto bytes = Encode({First().data()});
    // XOR with 0xFF changes each byte whatever it held. The range lies near the end of the sample,
    // so the segments at its start stay readable and the failure comes from the picture data.
    for (size_t i = bytes.size() - 200; i < bytes.size() - 100; ++i)
        bytes[i] ^= 0xFF;
    auto damaged = Sample(bytes);
    EXPECT_EQ(d.Decode(damaged.get(), &image), 5u);
    const auto pixels = Pixels(image);
    // The black image still has the full half-resolution size, 96 * 54 * 4 = 20736 bytes, and its
    // alpha is 0 as well.
    EXPECT_EQ(pixels.size(), kW / 2 * kH / 2 * 4u);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(d.Close(), 0u);
    // After Close the answer is the same as before the first Init.
    EXPECT_EQ(d.Decode(sample.get(), &image), 1u);
}

TEST(SXHDDecoder, ThreeChannelBGRAtEightBitsStaysInItsBuffer) {
    auto sample = Sample(Encode({First().data()}));
    Params p(sample.get(), E::COLORSPACE_BGR, E::BITDEPTH_8, E::RESOLUTION_FULL, E::IMAGETYPE_FIRST, false, false);
    Decoder d;
    ASSERT_EQ(d.Init(sample.get(), p), 0u);
    SXMediaPlayerImage image;
    ASSERT_EQ(d.Decode(sample.get(), &image), 0u);
    // Three bytes per pixel make 62208 bytes. Four per pixel would need 82944 and run past the end
    // of this buffer.
    ASSERT_EQ(image.BufferSize(), kW * kH * 3u);
    const auto src = BGRA(First());
    std::vector<uint8_t> want;
    // Drops each fourth byte, the alpha, and leaves B, G, R packed without row padding.
    for (size_t i = 0; i < src.size(); ++i)
        if (i % 4 != 3)
            want.push_back(src[i]);
    EXPECT_TRUE(Pixels(image) == want);
}

TEST(SXHDDecoder, LookSwitchingAndNeutralProcessing) {
    MetadataItems asShot;
    // EXPO counts in stops: 1.0 doubles the values and -1.0 halves them.
    asShot.AddFloats(Key("EXPO"), {1.0f});
    const auto bytes = Encode({First().data()}, nullptr, &asShot);
    const auto src = BGRA(First());
    const size_t px = kW * 50 + 30;  // a dark pixel
    // Below 120 the doubled value stays under 240, so clipping at 255 cannot hide a wrong
    // exposure.
    ASSERT_LT(src[4 * px + 1], 120);
    // Green is byte 1 in both RGBA and BGRA order, so the same offset serves the source and the
    // decoded image.
    auto green = [&](const SXMediaPlayerImage& image) { return int(image.Buffer()[4 * px + 1]); };

    auto plain = Sample(bytes);
    Params p(plain.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, E::IMAGETYPE_FIRST, false, false);
    Decoder d;
    ASSERT_EQ(d.Init(plain.get(), p), 0u);
    SXMediaPlayerImage image;
    ASSERT_EQ(d.Decode(plain.get(), &image), 0u);
    EXPECT_NEAR(green(image), 2 * src[4 * px + 1], 1);  // the as-shot look

    // The clip's look (one stop down) replaces every value...
    MetadataItems block;
    // If the clip's look were added to the as-shot one, +1 and -1 would cancel and give the source
    // value; halving proves that it replaces it.
    block.AddFloats(Key("EXPO"), {-1.0f});
    // Same encoded bytes as the plain sample, so only the attached user data can change the
    // result.
    auto withLook = Sample(bytes);
    withLook->SetImporterUserData(Look(block));
    ASSERT_EQ(d.Decode(withLook.get(), &image), 0u);
    EXPECT_TRUE(d.LookApplied());
    EXPECT_NEAR(green(image), src[4 * px + 1] / 2.0, 1);
    // ...and the next sample without one decodes as shot again, once.
    ASSERT_EQ(d.Decode(plain.get(), &image), 0u);
    // The same decoder is used throughout, so this also shows that the clip's look does not linger
    // in its state.
    EXPECT_FALSE(d.LookApplied());
    EXPECT_NEAR(green(image), 2 * src[4 * px + 1], 1);

    // Neutral processing drops the as-shot look.
    Params neutral(plain.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, E::IMAGETYPE_FIRST, false, true);
    // A decoder of its own, because an open one refuses another Init.
    Decoder n;
    ASSERT_EQ(n.Init(plain.get(), neutral), 0u);
    ASSERT_EQ(n.Decode(plain.get(), &image), 0u);
    EXPECT_TRUE(Pixels(image) == src);
}

TEST(SXHDDecoder, ImageTypesPickEyesAndMixes) {
    // The two eyes come from different test patterns, so a wrong pick or a wrong mix cannot pass
    // as the right one.
    auto sample = Sample(Encode({First().data(), Second().data()}));
    struct Case {
        E::ImageTypes type;
        bool swap;
        const std::vector<uint8_t>* eye;  // the whole image, or null to check the red/cyan mix
    };
    const Case cases[] = {
        {E::IMAGETYPE_FIRST, false, &First()},
        {E::IMAGETYPE_SECOND, false, &Second()},
        {E::IMAGETYPE_SECOND, true, &First()},
        {E::ImageTypes(4096), false, nullptr},  // CMIX 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Params p(sample.get(), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, c.type, c.swap, false);
        Decoder d;
        ASSERT_EQ(d.Init(sample.get(), p), 0u);
        SXMediaPlayerImage image;
        ASSERT_EQ(d.Decode(sample.get(), &image), 0u);
        if (c.eye) {
            EXPECT_TRUE(Pixels(image) == BGRA(*c.eye));
        } else {
            auto want = BGRA(Second());
            const auto first = BGRA(First());
            // Byte 2 of a BGRA pixel is red: it comes from the first eye, while green and blue
            // stay those of the second.
            for (size_t i = 2; i < want.size(); i += 4)
                want[i] = first[i];
            EXPECT_TRUE(Pixels(image) == want);
        }
    }
}

TEST(SXHDDecoder, ChannelSettingsOfImageTypes) {
    const auto bytes = Encode({First().data()});
    auto sample = Sample(bytes);
    // A raw codec handle, closed by hand at the end. The checks after the opening are EXPECTs,
    // which do not return early, so the close is reached even when one fails.
    SXHD_DecoderRef decoder = nullptr;
    ASSERT_EQ(SXHD_OpenDecoder(&decoder, nullptr), SXHD_ERROR_OKAY);
    MetadataItems block;
    block.AddU32(Key("PRCS"), 0x100, 'H').AddU32(Key("DCRV"), 0x20201);
    std::vector<uint8_t> look = block.Bytes();
    using S = SXMediaPlayerImporterSXHD;
    EXPECT_EQ(S::InitDecoder(nullptr, sample.get(), E::IMAGETYPE_FIRST, nullptr, 0, false), 6u);
    // The cast gives the null a type, so that the call resolves to the sample buffer overload.
    EXPECT_EQ(S::InitDecoder(decoder, static_cast<SXMediaPlayerSampleBuffer*>(nullptr), E::IMAGETYPE_FIRST, nullptr, 0,
                             false),
              6u);
    EXPECT_EQ(S::InitDecoder(decoder, sample.get(), E::ImageTypes(0), nullptr, 0, false), 2u);
    EXPECT_EQ(S::InitDecoder(decoder, sample.get(), E::ImageTypes(32), look.data(), unsigned(look.size()), false), 2u);

    // The look's curve (linear to gamma) shows in a first-eye decode; a
    // preview takes the look's PRCS without bit 0x100, so not there.
    auto decodeGreen = [&](E::ImageTypes type) {
        EXPECT_EQ(S::InitDecoder(decoder, sample.get(), type, look.data(), unsigned(look.size()), false), 0u);
        int w, h;
        SXHD_PixelFormat f;
        std::vector<uint8_t> out(kW * kH * 4);
        // The decoder has to be prepared with this sample and format before DecodeSample can write
        // rows of kW * 4 bytes.
        EXPECT_EQ(
            SXHD_PrepareToDecode(decoder, 0, 0, SXHD_PIXEL_FORMAT_BGRa, 1, 0, bytes.data(), bytes.size(), &w, &h, &f),
            SXHD_ERROR_OKAY);
        EXPECT_EQ(SXHD_DecodeSample(decoder, bytes.data(), bytes.size(), out.data(), kW * 4), SXHD_ERROR_OKAY);
        return std::vector<uint8_t>(out);
    };
    const auto src = BGRA(First());
    EXPECT_FALSE(decodeGreen(E::IMAGETYPE_FIRST) == src);
    EXPECT_TRUE(decodeGreen(E::IMAGETYPE_PREVIEW) == src);
    SXHD_CloseDecoder(decoder);
}

TEST(SXHDDecoder, MetadataFindReadsOnlyWholeRecords) {
    MetadataItems items;
    items.AddU32(Key("PRCS"), 0x501, 'H').AddText(Key("TIMC"), "01:02:03:04").AddByte(Key("TIMB"), 25);
    std::vector<uint8_t> block = items.Bytes();
    int size = 0;
    unsigned char type = 0;
    // The result points at the value, past the record's key, size and type. Text has no
    // terminator, so the size must go with it: 8 digits and 3 colons make 11.
    void* value = Decoder::MetadataFind(block.data(), block.size(), Key("TIMC"), &size, &type);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(type, 'c');
    EXPECT_EQ(std::string(static_cast<char*>(value), 11), "01:02:03:04");
    EXPECT_NE(Decoder::MetadataFind(block.data(), block.size(), Key("TIMB"), &size, &type), nullptr);
    EXPECT_EQ(Decoder::MetadataFind(block.data(), block.size(), Key("NONE"), &size, &type), nullptr);
    EXPECT_EQ(Decoder::MetadataFind(nullptr, block.size(), Key("PRCS"), &size, &type), nullptr);
    // The last record cut short, or a size pointing past the end: not read.
    EXPECT_EQ(Decoder::MetadataFind(block.data(), block.size() - 1, Key("TIMB"), &size, &type), nullptr);
    std::vector<uint8_t> lying = block;
    // Byte 4 is the low byte of the first record's size, after its 4-byte key.
    lying[4] = 0xF0;  // PRCS claims 240 bytes
    EXPECT_EQ(Decoder::MetadataFind(lying.data(), lying.size(), Key("PRCS"), &size, &type), nullptr);
    // TIMC is itself intact, but the walk reaches it only by stepping over PRCS, whose claimed
    // size leads out of the block.
    EXPECT_EQ(Decoder::MetadataFind(lying.data(), lying.size(), Key("TIMC"), &size, &type), nullptr);
}

TEST(SXHDImporter, CodecCodes) {
    using S = SXMediaPlayerImporterSXHD;
    EXPECT_TRUE(S::SupportsFourcc(0x53584844));   // "SXHD"
    EXPECT_TRUE(S::SupportsFourcc(0x44485853));   // its bytes reversed
    // Lower case is accepted in this byte order only, so the test cannot be replaced by one that
    // ignores both case and order.
    EXPECT_TRUE(S::SupportsFourcc(0x64687873));   // "sxhd" read little-endian
    EXPECT_FALSE(S::SupportsFourcc(0x73786864));  // "sxhd" read big-endian
    EXPECT_FALSE(S::SupportsFourcc(0x61766331));
    EXPECT_EQ(S::GetKeyFourCC(), 0x53584844u);
    EXPECT_EQ(S::AcquireStatics(), 0u);
    EXPECT_EQ(S::ReleaseStatics(), 0u);
}
