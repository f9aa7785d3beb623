// The codec look effect's frame: which sizes and formats it is
// made for, what Process refuses, and refreshes that take the clip's look
// or say why they cannot.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kavro/effects/SXMediaPlayerEffectSXHDNullCodec.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Effect = SXMediaPlayerEffectSXHDNullCodec;
using Property = SXMediaPlayerEffectPropertySXHDNullCodec;

// The look on the CPU, without the run-mode probe's timed pipelines.
const bool kCpuRunMode = (kil_force_runmode(1), true);

std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> UserData(bool look) {
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(SXMediaPlayerImporterUserDataSXHD::Create());
    if (look)
        data->setMetaData2(new SXMetaData2);
    return data;
}

class OtherUserData : public SXMediaPlayerImporterUserData {
public:
    unsigned int GetSubtype() const override { return 0x61766331; }
};

TEST(CodecLookEffect, IsMadeForSixteenBitRGBOrEightBitBGRAOnly) {
    auto data = UserData(true);
    std::unique_ptr<Property> property(Property::Create(data.get()));
    const struct {
        unsigned int width, height, colorSpace, bitDepth;
        bool made;
    } cases[] = {{64, 32, 6, 8, true},  {64, 32, 2, 16, true}, {64, 32, 6, 16, false}, {64, 32, 2, 8, false},
                 {64, 32, 3, 8, false}, {0, 32, 6, 8, false},  {64, 0, 6, 8, false}};
    for (const auto& c : cases) {
        std::unique_ptr<Effect> effect(Effect::Create(c.width, c.height, static_cast<E::ColorSpace>(c.colorSpace),
                                                      static_cast<E::BitDepth>(c.bitDepth), property.get()));
        EXPECT_EQ(effect != nullptr, c.made)
            << c.width << " x " << c.height << " " << c.colorSpace << "/" << c.bitDepth;
        if (effect) {
            EXPECT_TRUE(effect->IsValid());
            EXPECT_EQ(effect->GetFourCC(), SXMediaPlayerImporterUserDataSXHD::kCode);
            EXPECT_NE(effect->GetProperty(), property.get());  // its own copy
        }
    }
    EXPECT_EQ(Effect::Create(64, 32, E::COLORSPACE_BGRA, E::BITDEPTH_8, static_cast<const Property*>(nullptr)),
              nullptr);
    EXPECT_EQ(Effect::Create(static_cast<const SXMediaPlayerImage*>(nullptr), data.get()), nullptr);
}

TEST(CodecLookEffect, CopiesItsInputAndRefusesWhatItWasNotMadeFor) {
    auto data = UserData(true);
    SXMediaPlayerImage input, output, other;
    ASSERT_EQ(input.Alloc(40, 20, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    for (unsigned int i = 0; i < input.BufferSize(); ++i)
        input.Buffer()[i] = static_cast<uint8_t>(i * 5);
    std::unique_ptr<Effect> effect(Effect::Create(&input, data.get()));
    ASSERT_NE(effect, nullptr);
    SXMediaPlayerPlayListRenderInfoTimeMapper mapper;
    ASSERT_EQ(output.Alloc(&input), ERROR_OKAY);
    ASSERT_EQ(effect->Process(&input, &output, &mapper), ERROR_OKAY);
    EXPECT_EQ(std::memcmp(output.Buffer(), input.Buffer(), input.BufferSize()), 0);

    EXPECT_EQ(effect->Process(nullptr, &output, &mapper), ERROR_INVALID_ARG);
    EXPECT_EQ(effect->Process(&input, &output, nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(other.Alloc(41, 20, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    EXPECT_EQ(effect->Process(&input, &other, &mapper), ERROR_INVALID_ARG);  // not like the input
    SXMediaPlayerImage bigger, biggerOut;
    ASSERT_EQ(bigger.Alloc(80, 20, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    ASSERT_EQ(biggerOut.Alloc(&bigger), ERROR_OKAY);
    EXPECT_EQ(effect->Process(&bigger, &biggerOut, &mapper), ERROR_OP_FAILED);  // another size
    EXPECT_TRUE(effect->IsValid());                                             // and still usable
    EXPECT_EQ(effect->Process(&input, &output, &mapper), ERROR_OKAY);
}

// The developer refuses a frame that has no pixels (only its description):
// the effect still answers 0, and the output is the input's copy (no
// pixels either) instead of the picture the pool left in it.
TEST(CodecLookEffect, AFrameTheDeveloperRefusesComesOutAsTheInput) {
    auto data = UserData(false);
    SXMediaPlayerImage input, output;
    ASSERT_EQ(input.setIntrinsics(40, 20, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    ASSERT_EQ(input.Buffer(), nullptr);
    ASSERT_EQ(output.Alloc(40, 20, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    std::memset(output.Buffer(), 0xab, output.BufferSize());
    ASSERT_TRUE(output.IsSimilar(&input));
    std::unique_ptr<Effect> effect(Effect::Create(&input, data.get()));
    ASSERT_NE(effect, nullptr);
    SXMediaPlayerPlayListRenderInfoTimeMapper mapper;
    EXPECT_EQ(effect->Process(&input, &output, &mapper), ERROR_OKAY);
    unsigned int width = 1, height = 1;
    EXPECT_EQ(output.GetDimensions(&width, &height), ERROR_OKAY);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
}

TEST(CodecLookEffect, NeverMatchesAndRefreshesFromTheClipsLook) {
    auto data = UserData(true);
    SXMediaPlayerImage image;
    ASSERT_EQ(image.Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    std::unique_ptr<Effect> effect(Effect::Create(&image, data.get()));
    ASSERT_NE(effect, nullptr);
    std::unique_ptr<Property> property(Property::Create(data.get()));
    EXPECT_FALSE(effect->Matches(&image, property.get()));
    EXPECT_FALSE(effect->Matches(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, property.get()));
    EXPECT_FALSE(effect->Matches(&image, data.get()));

    auto noLook = UserData(false);
    OtherUserData other;
    SXMediaPlayerEffectProperty base;
    const struct {
        const char* name;
        SXMediaPlayerImporterUserData* data;
        bool refreshed;
        const char* message;
    } cases[] = {
        {"the codec's data with a look", data.get(), true, ""},
        {"another kind", &other, false, "SXMediaPlayerImporterUserDataSXHD dynamic cast failed\n"},
        {"no look in the clip's data", noLook.get(), false, "no src SXMetaData2 failed\n"},
        {"none", nullptr, false, "SXMediaPlayerImporterUserDataSXHD dynamic cast failed\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(effect->RefreshEffectProperties(&image, c.data), c.refreshed) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
    }
    EXPECT_TRUE(effect->RefreshEffectProperties(&image, property.get()));
    EXPECT_FALSE(effect->RefreshEffectProperties(&image, &base));  // a property of another class
    EXPECT_FALSE(effect->RefreshEffectProperties(&image, static_cast<SXMediaPlayerEffectProperty*>(nullptr)));
    EXPECT_EQ(base.GetFourCC(), 0u);

    // An effect made from data without a look has none of its own to refresh.
    std::unique_ptr<Effect> bare(Effect::Create(&image, noLook.get()));
    ASSERT_NE(bare, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bare->RefreshEffectProperties(&image, data.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no dst SXMetaData2 failed\n");
}

}  // namespace
