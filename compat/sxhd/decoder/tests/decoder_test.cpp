// The decoder framework against ffmpeg-made frames: samples made by the
// encoder decode to the source bytes at full size, match ffmpeg's area
// scaling at the reduced sizes, compose stereo eyes, apply looks, keep within
// the rows they are given and refuse malformed samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "SXHDTestFrames.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/compat/sxhd/SXHDFormat.h"

using namespace kavro::sxhd;
using kavro::sxhd::testing::FfmpegFrame;
using kavro::sxhd::testing::Psnr;

namespace {

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
// The sources rendered straight in the layouts the encoder takes, so that
// every reference below starts from the same pixels.
const std::string kSource = "testsrc2=size=320x192,format=rgba";
const std::string kSource16 = "testsrc2=size=320x192,format=rgba64le";
const std::string kBars = "smptehdbars=size=320x192,format=rgba";

struct Frames {
    std::vector<uint8_t> rgba, rgba64, bars;
};

const Frames& Sources() {
    static Frames f = [] {
        Frames f;
        f.rgba = FfmpegFrame(kSource, "rgba");
        f.rgba64 = FfmpegFrame(kSource16, "rgba64le");
        f.bars = FfmpegFrame(kBars, "rgba");
        return f;
    }();
    return f;
}

std::vector<uint8_t> Encode(uint32_t depth, std::vector<const uint8_t*> eyes, const MetadataItems* recorded = nullptr,
                            const MetadataItems* look = nullptr, uint32_t encodeFormat = 0) {
    EncoderSettings s;
    s.width = kW, s.height = kH, s.bitDepth = depth, s.streams = static_cast<uint32_t>(eyes.size());
    s.encodeFormat = encodeFormat;
    auto encoder = SampleEncoder::Create(s);
    EXPECT_TRUE(encoder);
    std::vector<uint8_t> sample;
    if (encoder) {
        EXPECT_EQ(encoder->Encode(eyes.data(), kW * depth / 2, recorded, look, &sample), SXHD_ERROR_OKAY);
    }
    return sample;
}

// R, G, B, A to B, G, R, A (ffmpeg scales packed RGB in its own layout only
// when it is not asked to reorder it at the same time).
std::vector<uint8_t> ToBGRA(std::vector<uint8_t> rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

struct Decoder {
    Decoder() { EXPECT_EQ(SXHD_OpenDecoder(&ref, nullptr), SXHD_ERROR_OKAY); }
    ~Decoder() { SXHD_CloseDecoder(ref); }
    // Prepares and decodes; the output rows are packed.
    SXHD_Error Decode(const std::vector<uint8_t>& sample, uint32_t format, uint32_t resolution,
                      std::vector<uint8_t>* out, int* w = nullptr, int* h = nullptr) {
        int aw = 0, ah = 0;
        SXHD_PixelFormat af = 0;
        SXHD_Error e =
            SXHD_PrepareToDecode(ref, 0, 0, format, resolution, 0, sample.data(), sample.size(), &aw, &ah, &af);
        if (e != SXHD_ERROR_OKAY)
            return e;
        EXPECT_EQ(af, format);
        const size_t row = format == SXHD_PIXEL_FORMAT_YUY2 ? (aw + 1) / 2 * 4 : aw * BytesPerPixel(format);
        out->assign(row * ah, 0);
        if (w)
            *w = aw;
        if (h)
            *h = ah;
        return SXHD_DecodeSample(ref, sample.data(), sample.size(), out->data(), row);
    }
    static size_t BytesPerPixel(uint32_t format) {
        switch (format) {
            case SXHD_PIXEL_FORMAT_RG48:
            case SXHD_PIXEL_FORMAT_WP13:
                return 6;
            case SXHD_PIXEL_FORMAT_RG64:
            case SXHD_PIXEL_FORMAT_W13A:
            case SXHD_PIXEL_FORMAT_b64a:
                return 8;
            default:
                return 4;
        }
    }
    SXHD_DecoderRef ref = nullptr;
};

struct Metadata {
    Metadata() { EXPECT_EQ(SXHD_OpenMetadata(&ref), SXHD_ERROR_OKAY); }
    ~Metadata() { SXHD_CloseMetadata(ref); }
    SXHD_MetadataRef ref = nullptr;
};

void SetInt(Decoder& d, Metadata& m, uint32_t key, uint32_t value) {
    ASSERT_EQ(SXHD_SetActiveMetadata(d.ref, m.ref, key, SXHD_METADATA_TYPE_INT32, &value, 4), SXHD_ERROR_OKAY);
}

}  // namespace

TEST(SXHDDecode, FullSizeEqualsTheSourceAsFfmpegLaysItOut) {
    const Frames& f = Sources();
    ASSERT_EQ(f.rgba.size(), kW * kH * 4u);
    ASSERT_EQ(f.rgba64.size(), kW * kH * 8u);
    const auto bgra = FfmpegFrame(kSource, "bgra");
    const auto rgb48 = FfmpegFrame(kSource16, "rgb48le");
    Decoder d;
    std::vector<uint8_t> out;
    ASSERT_EQ(d.Decode(Encode(8, {f.rgba.data()}), SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_TRUE(out == bgra);
    ASSERT_EQ(d.Decode(Encode(16, {f.rgba64.data()}), SXHD_PIXEL_FORMAT_RG48, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_TRUE(out == rgb48);
    // The 8-bit source widened to 16 bits as v * 257.
    ASSERT_EQ(d.Decode(Encode(8, {f.rgba.data()}), SXHD_PIXEL_FORMAT_RG48, 1, &out), SXHD_ERROR_OKAY);
    std::vector<uint8_t> widened;
    for (size_t i = 0; i < f.rgba.size(); ++i)
        if (i % 4 != 3)
            widened.push_back(f.rgba[i]), widened.push_back(f.rgba[i]);
    EXPECT_TRUE(out == widened);
}

TEST(SXHDDecode, ReducedSizesMatchFfmpegAreaScaling) {
    const auto sample8 = Encode(8, {Sources().rgba.data()});
    const auto sample16 = Encode(16, {Sources().rgba64.data()});
    for (uint32_t res : {2u, 3u, 4u}) {
        SCOPED_TRACE(res);
        const int div = 1 << (res - 1);
        const std::string scale = "scale=iw/" + std::to_string(div) + ":ih/" + std::to_string(div) + ":flags=area";
        const auto want = ToBGRA(FfmpegFrame(kSource, "rgba", scale));
        const auto want48 = FfmpegFrame(kSource16, "rgb48le", scale + ",format=rgb48le");
        Decoder d;
        std::vector<uint8_t> out;
        int w = 0, h = 0;
        ASSERT_EQ(d.Decode(sample8, SXHD_PIXEL_FORMAT_BGRa, res, &out, &w, &h), SXHD_ERROR_OKAY);
        EXPECT_EQ(w, static_cast<int>(kW) / div);
        EXPECT_EQ(h, static_cast<int>(kH) / div);
        EXPECT_GE(Psnr(out, want, 1, 4, 3), 40.0);
        ASSERT_EQ(d.Decode(sample16, SXHD_PIXEL_FORMAT_RG48, res, &out), SXHD_ERROR_OKAY);
        EXPECT_GE(Psnr(out, want48, 2), 40.0);
    }
}

TEST(SXHDDecode, ThumbnailMatchesTheEighthSizeAtTenBits) {
    const auto sample = Encode(8, {Sources().rgba.data()});
    const auto want = ToBGRA(FfmpegFrame(kSource, "rgba", "scale=iw/8:ih/8:flags=area"));
    Decoder d;
    std::vector<uint8_t> words((kW / 8 + 1) * (kH / 8 + 1) * 4);
    size_t w = 0, h = 0, size = 0;
    ASSERT_EQ(SXHD_GetThumbnail(d.ref, sample.data(), sample.size(), words.data(), words.size(), 0, &w, &h, &size),
              SXHD_ERROR_OKAY);
    ASSERT_EQ(w, kW / 8);
    ASSERT_EQ(h, kH / 8);
    EXPECT_EQ(size, w * h * 4);
    std::vector<uint8_t> bgra(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        const uint32_t v =
            uint32_t(words[4 * i]) << 24 | words[4 * i + 1] << 16 | words[4 * i + 2] << 8 | words[4 * i + 3];
        bgra[4 * i] = (v >> 4) & 255, bgra[4 * i + 1] = (v >> 14) & 255, bgra[4 * i + 2] = v >> 24;
        bgra[4 * i + 3] = 255;
    }
    EXPECT_GE(Psnr(bgra, want, 1, 4, 3), 35.0);
    // A buffer one word short is refused.
    EXPECT_EQ(SXHD_GetThumbnail(d.ref, sample.data(), sample.size(), words.data(), w * h * 4 - 1, 0, &w, &h, nullptr),
              SXHD_ERROR_BUFFER_TOO_SMALL);
}

TEST(SXHDDecode, EveryPixelFormatFromTheSixteenBitSource) {
    const auto& src = Sources().rgba64;
    const auto sample = Encode(16, {src.data()});
    auto at = [&](size_t px, int c) { return uint32_t(src[8 * px + 2 * c] | src[8 * px + 2 * c + 1] << 8); };
    auto to8 = [](uint32_t v) { return (v * 255 + 32767) / 65535; };
    auto to13 = [](uint32_t v) { return (v * 8191 + 32767) / 65535; };
    auto le16 = [](const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); };
    auto be16 = [](const uint8_t* p) { return uint32_t(p[0] << 8 | p[1]); };
    auto host16 = [](const uint8_t* p) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return uint32_t(v);
    };
    struct Case {
        uint32_t format;
        size_t bpp;
        std::function<std::vector<uint32_t>(const uint8_t*)> read;
        std::function<std::vector<uint32_t>(size_t)> want;
    };
    const std::vector<Case> cases = {
        {SXHD_PIXEL_FORMAT_BGRa, 4,
         [](const uint8_t* p) {
             return std::vector<uint32_t>{p[0], p[1], p[2], p[3]};
         },
         [&](size_t i) {
             return std::vector<uint32_t>{to8(at(i, 2)), to8(at(i, 1)), to8(at(i, 0)), to8(at(i, 3))};
         }},
        {SXHD_PIXEL_FORMAT_BGRA, 4,
         [](const uint8_t* p) {
             return std::vector<uint32_t>{p[0], p[1], p[2], p[3]};
         },
         [&](size_t i) {
             return std::vector<uint32_t>{to8(at(i, 2)), to8(at(i, 1)), to8(at(i, 0)), 255};
         }},
        {SXHD_PIXEL_FORMAT_RG64, 8,
         [&](const uint8_t* p) {
             return std::vector<uint32_t>{le16(p), le16(p + 2), le16(p + 4), le16(p + 6)};
         },
         [&](size_t i) {
             return std::vector<uint32_t>{at(i, 0), at(i, 1), at(i, 2), at(i, 3)};
         }},
        {SXHD_PIXEL_FORMAT_b64a, 8,
         [&](const uint8_t* p) {
             return std::vector<uint32_t>{be16(p), be16(p + 2), be16(p + 4), be16(p + 6)};
         },
         [&](size_t i) {
             return std::vector<uint32_t>{at(i, 3), at(i, 0), at(i, 1), at(i, 2)};
         }},
        {SXHD_PIXEL_FORMAT_W13A, 8,
         [&](const uint8_t* p) {
             return std::vector<uint32_t>{host16(p), host16(p + 2), host16(p + 4), host16(p + 6)};
         },
         [&](size_t i) {
             return std::vector<uint32_t>{to13(at(i, 2)), to13(at(i, 1)), to13(at(i, 0)), to13(at(i, 3))};
         }},
        {SXHD_PIXEL_FORMAT_WP13, 6,
         [&](const uint8_t* p) {
             return std::vector<uint32_t>{host16(p), host16(p + 2), host16(p + 4)};
         },
         [&](size_t i) {
             return std::vector<uint32_t>{to13(at(i, 2)), to13(at(i, 1)), to13(at(i, 0))};
         }},
    };
    Decoder d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> out;
        ASSERT_EQ(d.Decode(sample, c.format, 1, &out), SXHD_ERROR_OKAY);
        for (size_t px : {size_t(0), size_t(kW * 37 + 101), size_t(kW * kH - 1)})
            EXPECT_EQ(c.read(out.data() + px * c.bpp), c.want(px)) << "pixel " << px;
    }
    // YUY2 against ffmpeg's BT.709 video-range conversion.
    const auto yuyv = FfmpegFrame(kSource16, "yuyv422",
                                  "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_inp,"
                                  "format=yuyv422");
    std::vector<uint8_t> out;
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_YUY2, 1, &out), SXHD_ERROR_OKAY);
    std::vector<uint8_t> lumaOut, lumaWant, chromaOut, chromaWant;
    ASSERT_EQ(out.size(), yuyv.size());
    for (size_t i = 0; i < out.size(); ++i) {
        (i % 2 ? chromaOut : lumaOut).push_back(out[i]);
        (i % 2 ? chromaWant : lumaWant).push_back(yuyv[i]);
    }
    EXPECT_GE(Psnr(lumaOut, lumaWant), 40.0);
    EXPECT_GE(Psnr(chromaOut, chromaWant), 30.0);
    // Outside the eight formats.
    int w, h;
    SXHD_PixelFormat af;
    EXPECT_EQ(SXHD_PrepareToDecode(d.ref, 0, 0, 0x32767579 /* 2vuy */, 1, 0, sample.data(), sample.size(), &w, &h, &af),
              SXHD_ERROR_UNSUPPORTED_FORMAT);
}

TEST(SXHDDecode, StereoChannelsAndMixes) {
    const Frames& f = Sources();
    const auto sample = Encode(8, {f.rgba.data(), f.bars.data()});
    const auto first = FfmpegFrame(kSource, "bgra");
    const auto second = FfmpegFrame(kBars, "bgra");
    Decoder d;
    Metadata m;
    std::vector<uint8_t> out;
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_TRUE(out == first);
    SetInt(d, m, Key("CACT"), 2);
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_TRUE(out == second);
    SetInt(d, m, Key("CMVL"), 1);  // swapped: the second channel is the first eye
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_TRUE(out == first);
    SetInt(d, m, Key("CMVL"), 0);

    SetInt(d, m, Key("CACT"), 3);
    struct Mix {
        uint32_t code;
        std::function<void(size_t x, size_t y, uint8_t* want)> pixel;
    };
    auto px = [](const std::vector<uint8_t>& img, size_t x, size_t y) { return &img[(y * kW + x) * 4]; };
    const std::vector<Mix> mixes = {
        {3,
         [&](size_t x, size_t y, uint8_t* w) {  // red of the first, green and blue of the second
             std::memcpy(w, px(second, x, y), 4);
             w[2] = px(first, x, y)[2];
         }},
        {1, [&](size_t x, size_t y,
                uint8_t* w) { std::memcpy(w, x < kW / 2 ? px(first, 2 * x, y) : px(second, 2 * (x - kW / 2), y), 4); }},
        {16, [&](size_t x, size_t y, uint8_t* w) { std::memcpy(w, px(y & 1 ? second : first, x, y), 4); }},
        {22, [&](size_t x, size_t y, uint8_t* w) { std::memcpy(w, px(second, x, y), 4); }},
    };
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(mix.code);
        SetInt(d, m, Key("CMIX"), mix.code);
        ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
        for (size_t y : {size_t(0), size_t(57), size_t(kH - 1)})
            for (size_t x : {size_t(3), size_t(kW / 2 - 1), size_t(kW / 2 + 5), size_t(kW - 1)}) {
                uint8_t want[4];
                mix.pixel(x, y, want);
                EXPECT_EQ(0, std::memcmp(px(out, x, y), want, 4)) << x << "," << y;
            }
    }
    // Clearing drops every value: the first eye again.
    ASSERT_EQ(SXHD_ClearActiveMetadata(d.ref, m.ref), SXHD_ERROR_OKAY);
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_TRUE(out == first);
}

TEST(SXHDMetadata, TracksAndLooks) {
    MetadataItems recorded, look;
    recorded.AddU32(Key("PIXR"), 4u << 16 | 3u).AddU32(Key("UFRM"), 1234).AddText(Key("TIMC"), "01:02:03:04");
    look.AddFloats(Key("EXPO"), {1.0f});
    const auto& src = Sources().rgba;
    const auto sample = Encode(8, {src.data()}, &recorded, &look, 3);

    SXHD_SampleHeader header{};
    ASSERT_EQ(SXHD_ParseSampleHeader(sample.data(), sample.size(), &header), SXHD_ERROR_OKAY);
    EXPECT_EQ(header.encodedFormat, kEncodedRGBA8);
    EXPECT_EQ(header.width, kW);
    EXPECT_EQ(header.height, kH);
    Decoder d;
    uint32_t v = 0;
    ASSERT_EQ(SXHD_GetSampleInfo(d.ref, sample.data(), sample.size(), SXHD_INFO_ENCODE_FORMAT, &v, 4), SXHD_ERROR_OKAY);
    EXPECT_EQ(v, 3u);
    ASSERT_EQ(SXHD_GetSampleInfo(d.ref, sample.data(), sample.size(), SXHD_INFO_STREAMS, &v, 4), SXHD_ERROR_OKAY);
    EXPECT_EQ(v, 1u);

    Metadata m;
    struct Track {
        uint32_t track;
        bool pixr, expo;
    };
    for (const Track& t : {Track{0, true, true}, Track{1, true, false}, Track{2, false, true}}) {
        SCOPED_TRACE(t.track);
        ASSERT_EQ(SXHD_InitSampleMetadata(m.ref, t.track, sample.data(), sample.size()), SXHD_ERROR_OKAY);
        SXHD_MetadataType type = 0;
        void* data = nullptr;
        SXHD_MetadataSize size = 0;
        const SXHD_Error e = SXHD_FindMetadata(m.ref, Key("PIXR"), &type, &data, &size);
        EXPECT_EQ(e == SXHD_ERROR_OKAY, t.pixr);
        if (e == SXHD_ERROR_OKAY) {
            EXPECT_EQ(type, uint32_t('L'));
            EXPECT_EQ(size, 4u);
            EXPECT_EQ(ReadLE32(static_cast<uint8_t*>(data)), 4u << 16 | 3u);
        }
        EXPECT_EQ(SXHD_FindMetadata(m.ref, Key("EXPO"), &type, &data, &size) == SXHD_ERROR_OKAY, t.expo);
    }

    // The as-shot look (one stop up) doubles the values; neutral processing
    // drops it; a look block of -1 stop in its place halves them.
    auto green = [&](const std::vector<uint8_t>& out, size_t px) { return int(out[4 * px + 1]); };
    const size_t dim = kW * 100 + 40;
    ASSERT_LT(src[4 * dim + 1], 120);
    std::vector<uint8_t> out;
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_NEAR(green(out, dim), 2 * src[4 * dim + 1], 1);
    SetInt(d, m, Key("PRCS"), 1);
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_EQ(green(out, dim), src[4 * dim + 1]);
    ASSERT_EQ(SXHD_ClearActiveMetadata(d.ref, m.ref), SXHD_ERROR_OKAY);
    MetadataItems block;
    block.AddFloats(Key("EXPO"), {-1.0f});
    ASSERT_EQ(SXHD_SetActiveMetadata(d.ref, m.ref, 0, SXHD_METADATA_TYPE_BLOCK, block.Bytes().data(),
                                     static_cast<SXHD_MetadataSize>(block.Bytes().size())),
              SXHD_ERROR_OKAY);
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_NEAR(green(out, dim), src[4 * dim + 1] / 2.0, 1);
    // A split at half the width leaves the left half as stored.
    const uint32_t half = 0x8000;
    ASSERT_EQ(SXHD_SetActiveMetadata(d.ref, m.ref, Key("SPLT"), SXHD_METADATA_TYPE_SPLIT, &half, 4), SXHD_ERROR_OKAY);
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EXPECT_EQ(green(out, dim), src[4 * dim + 1]);
    // A block whose last record runs past its end changes nothing.
    std::vector<uint8_t> broken = block.Bytes();
    broken[4] = 0x40;
    EXPECT_EQ(SXHD_SetActiveMetadata(d.ref, m.ref, 0, SXHD_METADATA_TYPE_BLOCK, broken.data(),
                                     static_cast<SXHD_MetadataSize>(broken.size())),
              SXHD_ERROR_BAD_SAMPLE);
}

TEST(SXHDDecode, WritesOnlyTheRowsItIsGiven) {
    const auto sample = Encode(16, {Sources().rgba64.data()});
    Decoder d;
    for (uint32_t format : {SXHD_PIXEL_FORMAT_BGRa, SXHD_PIXEL_FORMAT_WP13, SXHD_PIXEL_FORMAT_YUY2}) {
        SCOPED_TRACE(format);
        int w = 0, h = 0;
        SXHD_PixelFormat af = 0;
        ASSERT_EQ(SXHD_PrepareToDecode(d.ref, 0, 0, format, 2, 0, sample.data(), sample.size(), &w, &h, &af),
                  SXHD_ERROR_OKAY);
        const size_t row = format == SXHD_PIXEL_FORMAT_YUY2 ? (w + 1) / 2 * 4 : w * Decoder::BytesPerPixel(format);
        const size_t pitch = row + 13;
        std::vector<uint8_t> buffer(pitch * h + 64, 0xA5);
        ASSERT_EQ(SXHD_DecodeSample(d.ref, sample.data(), sample.size(), buffer.data(), pitch), SXHD_ERROR_OKAY);
        for (int y = 0; y < h; ++y)
            for (size_t i = row; i < pitch; ++i)
                ASSERT_EQ(buffer[y * pitch + i], 0xA5) << "row " << y;
        for (size_t i = pitch * h; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xA5);
        EXPECT_EQ(SXHD_DecodeSample(d.ref, sample.data(), sample.size(), buffer.data(), row - 1),
                  SXHD_ERROR_INVALID_ARGUMENT);
    }
}

// An image developer applies the same look to pixels that a decode applies
// to its sample: develop(decode(sample)) equals decode(sample) with the look
// active, for the 8-bit and the 16-bit layouts the look effect uses.
TEST(SXHDDevelop, EqualsTheDecodeWithTheSameLookItems) {
    MetadataItems items;
    items.AddFloats(Key("WBGN"), {1.1f, 1.0f, 0.8f}).AddFloats(Key("EXPO"), {0.5f}).AddFloats(Key("SATU"), {1.4f});
    auto activate = [&](Decoder& d, Metadata& m) {
        ASSERT_EQ(SXHD_SetActiveMetadata(d.ref, m.ref, 0, SXHD_METADATA_TYPE_BLOCK, items.Bytes().data(),
                                         static_cast<SXHD_MetadataSize>(items.Bytes().size())),
                  SXHD_ERROR_OKAY);
    };
    struct Case {
        uint32_t depth, format;
        int tolerance;  // per sample, in the format's own units
    };
    for (const Case& c : {Case{8, SXHD_PIXEL_FORMAT_BGRa, 1}, Case{16, SXHD_PIXEL_FORMAT_RG48, 1}}) {
        SCOPED_TRACE(c.depth);
        const auto sample = Encode(c.depth, {c.depth == 8 ? Sources().rgba.data() : Sources().rgba64.data()});
        Decoder plain, looked, developer;
        Metadata m;
        // The developer's metadata handle holds no sample.
        ASSERT_EQ(SXHD_InitSampleMetadata(m.ref, 0, nullptr, 0), SXHD_ERROR_OKAY);
        std::vector<uint8_t> decoded, reference;
        ASSERT_EQ(plain.Decode(sample, c.format, 1, &decoded), SXHD_ERROR_OKAY);
        activate(looked, m);
        ASSERT_EQ(looked.Decode(sample, c.format, 1, &reference), SXHD_ERROR_OKAY);
        ASSERT_NE(decoded, reference);

        ASSERT_EQ(SXHD_CreateImageDeveloper(developer.ref, kW, kH, 1, c.format, c.format), SXHD_ERROR_OKAY);
        activate(developer, m);
        const size_t row = kW * Decoder::BytesPerPixel(c.format);
        std::vector<uint8_t> developed(row * kH, 0);
        ASSERT_EQ(SXHD_DecodeSample(developer.ref, decoded.data(), decoded.size(), developed.data(), row),
                  SXHD_ERROR_OKAY);
        int worst = 0;
        for (size_t i = 0; i < developed.size(); i += c.depth / 8) {
            const int a = c.depth == 8 ? developed[i] : developed[i] | developed[i + 1] << 8;
            const int b = c.depth == 8 ? reference[i] : reference[i] | reference[i + 1] << 8;
            worst = std::max(worst, std::abs(a - b));
        }
        EXPECT_LE(worst, c.tolerance) << "largest difference";
    }
    Decoder d;
    EXPECT_EQ(SXHD_CreateImageDeveloper(d.ref, 0, kH, 1, SXHD_PIXEL_FORMAT_BGRa, SXHD_PIXEL_FORMAT_BGRa),
              SXHD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(SXHD_CreateImageDeveloper(d.ref, kW, kH, 1, SXHD_PIXEL_FORMAT_YUY2, SXHD_PIXEL_FORMAT_BGRa),
              SXHD_ERROR_UNSUPPORTED_FORMAT);
    // Input rows shorter than the developer's width are refused.
    ASSERT_EQ(SXHD_CreateImageDeveloper(d.ref, kW, kH, 1, SXHD_PIXEL_FORMAT_BGRa, SXHD_PIXEL_FORMAT_BGRa),
              SXHD_ERROR_OKAY);
    std::vector<uint8_t> small(kW * 4 * kH - 4), out(kW * 4 * kH);
    EXPECT_EQ(SXHD_DecodeSample(d.ref, small.data(), small.size(), out.data(), kW * 4), SXHD_ERROR_BAD_SAMPLE);
}

TEST(SXHDDecode, RefusesMalformedSamples) {
    const auto sample = Encode(8, {Sources().rgba.data()});
    Decoder d;
    std::vector<uint8_t> out;
    // Before any PrepareToDecode.
    std::vector<uint8_t> buffer(kW * kH * 4);
    EXPECT_EQ(SXHD_DecodeSample(d.ref, sample.data(), sample.size(), buffer.data(), kW * 4), SXHD_ERROR_NOT_PREPARED);
    // Every truncation of the header and of the picture.
    for (size_t cut : {size_t(0), size_t(7), size_t(8), size_t(40), size_t(60), sample.size() / 2, sample.size() - 1}) {
        std::vector<uint8_t> shortSample(sample.begin(), sample.begin() + cut);
        SXHD_SampleHeader header;
        EXPECT_NE(SXHD_ParseSampleHeader(shortSample.data(), shortSample.size(), &header), SXHD_ERROR_OKAY) << cut;
    }
    // A width of 0, a foreign magic.
    auto patched = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> s = sample;
        s[at] = value;
        s[at + 1] = 0;
        return s;
    };
    SXHD_SampleHeader header;
    for (const auto& bad : {patched(2, 0), patched(8 * 2 + 2, 0), patched(8 * 3 + 2, 0)})
        EXPECT_EQ(SXHD_ParseSampleHeader(bad.data(), bad.size(), &header), SXHD_ERROR_BAD_SAMPLE);
    // A sample of another size than the one prepared.
    ASSERT_EQ(d.Decode(sample, SXHD_PIXEL_FORMAT_BGRa, 1, &out), SXHD_ERROR_OKAY);
    EncoderSettings s;
    s.width = 64, s.height = 64;
    auto small = SampleEncoder::Create(s);
    ASSERT_TRUE(small);
    std::vector<uint8_t> pixels(64 * 64 * 4, 7), other;
    const uint8_t* eye = pixels.data();
    ASSERT_EQ(small->Encode(&eye, 64 * 4, nullptr, nullptr, &other), SXHD_ERROR_OKAY);
    EXPECT_EQ(SXHD_DecodeSample(d.ref, other.data(), other.size(), out.data(), kW * 4), SXHD_ERROR_BAD_SAMPLE);
    // Damaged picture bytes fail the CRC (or the structure) and do not
    // disturb the next good sample.
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> damaged = sample;
        const size_t at = sample.size() / 2 + random() % (sample.size() / 2 - 8);
        damaged[at] ^= 0x5A;
        const SXHD_Error e = SXHD_DecodeSample(d.ref, damaged.data(), damaged.size(), out.data(), kW * 4);
        EXPECT_TRUE(e == SXHD_ERROR_DECODING || e == SXHD_ERROR_BAD_SAMPLE) << e;
    }
    ASSERT_EQ(SXHD_DecodeSample(d.ref, sample.data(), sample.size(), out.data(), kW * 4), SXHD_ERROR_OKAY);
    EXPECT_TRUE(out == FfmpegFrame(kSource, "bgra"));
}
