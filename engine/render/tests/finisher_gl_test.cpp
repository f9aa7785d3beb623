// The finisher on the texture path (run mode forced to OpenGL, headless on
// EGL): every display type with a filter is rendered by the stereo filter
// from the eyes' textures, equal within one step to the filter's Python
// model; free view (no filter) and images that do not match come out black;
// pipelines are cached per size and type; the master thread does the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"
#include "kavro/render/SXMediaPlayerFinisherManager.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Utilities = SXMediaPlayer3DDisplayTypeUtilities;

constexpr unsigned kW = 33, kH = 19;

class FinisherGl : public testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY");
        kil_force_runmode(2);
    }
    void SetUp() override {
        if (!SXGlobalOpenGLContext::instance()->openGLContext())
            GTEST_SKIP() << "no OpenGL context can be made here";
        if (!kavro::testing::haveProgram("python3"))
            GTEST_SKIP() << "python3 is not installed";
    }

    // An allocated BGRA image of random pixels (opaque half the time).
    std::unique_ptr<SXMediaPlayerImage> Image(unsigned width = kW, unsigned height = kH) {
        auto image = std::make_unique<SXMediaPlayerImage>();
        EXPECT_EQ(image->Alloc(width, height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
        uint8_t* p = nullptr;
        uint64_t capacity = 0;
        image->GetPixelsPtrMutable(&p, &capacity);
        for (uint64_t i = 0; i < capacity; ++i)
            p[i] = static_cast<uint8_t>(i % 4 == 3 && rng_() % 2 ? 255 : rng_());
        return image;
    }

    // The image's pixels as RGBA rows without padding, read back from its
    // texture when that is the current copy.
    static std::string Rgba(SXMediaPlayerImage* image) {
        if (image->getTexture()) {
            EXPECT_EQ(image->downloadTexture(), ERROR_OKAY);
        }
        const uint8_t* p = nullptr;
        uint64_t capacity = 0;
        unsigned pitch = 0, width = 0, height = 0;
        image->GetPixelsPtrImmutable(&p, &capacity);
        image->GetPitch(&pitch);
        image->GetDimensions(&width, &height);
        std::string out;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const uint8_t* px = p + size_t{pitch} * y + 4 * x;
                out += {char(px[2]), char(px[1]), char(px[0]), char(px[3])};
            }
        return out;
    }

    static int MaxDifference(const std::string& a, const std::string& b) {
        EXPECT_EQ(a.size(), b.size());
        int worst = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
        return worst;
    }

    std::mt19937 rng_{56};
    kavro::testing::TempDir dir_;
};

TEST_F(FinisherGl, DisplayImagesMatchTheStereoFilterModel) {
    auto left = Image(), right = Image();
    const std::string l = Rgba(left.get()), r = Rgba(right.get());
    ASSERT_TRUE(kavro::testing::writeFile(dir_.file("left"), l));
    ASSERT_TRUE(kavro::testing::writeFile(dir_.file("right"), r));
    const auto model = kavro::testing::run({"python3", KIL_STEREO_MODEL, dir_.file("left"), dir_.file("right"),
                                            dir_.file("want"), std::to_string(kW), std::to_string(kH)});
    ASSERT_EQ(model.exitCode, 0) << model.err;

    SXMediaPlayerFinisherManager finisher(nullptr, 4);
    SXMediaPlayerImageSet set;
    std::vector<std::unique_ptr<SXMediaPlayerImage>> outputs;
    set.SetImage(E::IMAGETYPE_FIRST, left.get());
    set.SetImage(E::IMAGETYPE_SECOND, right.get());
    for (unsigned type = Utilities::kRedCyan; type <= Utilities::kFreeView; type <<= 1) {
        outputs.push_back(Image());
        set.SetImage(static_cast<E::ImageTypes>(type), outputs.back().get());
    }
    // Free view has no filter: the set is finished, that image black.
    EXPECT_EQ(finisher.FinishImageSetSync(nullptr, &set), ERROR_OP_FAILED);
    for (unsigned type = Utilities::kRedCyan; type <= Utilities::kSideBySide; type <<= 1) {
        SCOPED_TRACE(type);
        SXMediaPlayerImage* out = set.GetImage(static_cast<E::ImageTypes>(type));
        EXPECT_TRUE(out->isTextureCurrent());
        const std::string want =
            kavro::testing::readFile(dir_.file("want" + std::to_string(Utilities::FilterTypeFor(type))));
        EXPECT_LE(MaxDifference(Rgba(out), want), 1);
    }
    const std::string free = Rgba(set.GetImage(static_cast<E::ImageTypes>(Utilities::kFreeView)));
    EXPECT_EQ(free, std::string(free.size(), '\0'));

    // The same sizes and types again reuse their pipelines and agree.
    const std::string first = Rgba(set.GetImage(static_cast<E::ImageTypes>(Utilities::kOptimized)));
    finisher.FinishImageSetSync(nullptr, &set);
    EXPECT_EQ(Rgba(set.GetImage(static_cast<E::ImageTypes>(Utilities::kOptimized))), first);
}

TEST_F(FinisherGl, OutputOfAnotherSizeIsBlack) {
    auto left = Image(), right = Image(), output = Image(kW + 1, kH);
    SXMediaPlayerImageSet set;
    set.SetImage(E::IMAGETYPE_FIRST, left.get());
    set.SetImage(E::IMAGETYPE_SECOND, right.get());
    set.SetImage(static_cast<E::ImageTypes>(Utilities::kRedCyan), output.get());
    SXMediaPlayerFinisherManager finisher(nullptr, 4);
    EXPECT_EQ(finisher.FinishImageSetSync(nullptr, &set), ERROR_OP_FAILED);
    const std::string pixels = Rgba(output.get());
    EXPECT_EQ(pixels, std::string(pixels.size(), '\0'));
}

}  // namespace
