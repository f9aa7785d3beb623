// The shared OpenGL context with the run mode forced to OpenGL (2), headless
// on EGL: tables and look maps get textures that hold their values, engine
// images move their pixels to textures and back under the shared lock (in
// every layout byte for byte, or with an error that leaves the CPU copy
// stale), a
// decoder's platform texture is released once, and an application's shared
// context is used as it is and outlives the engine.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LookFiles.h"
#include "StageFixtures.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using namespace SXMediaPlayerEnums;

class SharedContextGl : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Headless: the surfaceless EGL platform, whatever the caller's
        // environment.
        unsetenv("DISPLAY");
        kil_force_runmode(2);
    }
    void SetUp() override {
        if (!SXGlobalOpenGLContext::instance()->openGLContext())
            GTEST_SKIP() << "no OpenGL context can be made here";
    }
    void TearDown() override { SXGlobalOpenGLContext::teardown(); }
    kavro::testing::TempHome home_;
};

TEST_F(SharedContextGl, TablesAndLooksHaveTextures) {
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    EXPECT_TRUE(shared->useGpu());
    EXPECT_TRUE(shared->useTexturePath());
    kil_tonemap* table = shared->linear2tonemap(0, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->texture, 0u);
    EXPECT_EQ(kil_opengl_context_make_current(nullptr), 0);

    kavro::testing::TempDir folder;
    ASSERT_TRUE(looktest::WriteLook(folder.path(), "big", 33, true));
    ASSERT_TRUE(looktest::WriteLook(folder.path(), "little", 33, false));
    shared->setLutDirectory(folder.path() + "/");
    kil_colormap* map = shared->getColormap("big", nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->texture, 0);
    const std::vector<float> expected = looktest::TableOf(folder.file("little.look"));

    // The texture read back equals the table.
    kil_colormap* back = kil_colormap_create(33, 33, 33, 0x2000000);
    ASSERT_NE(back, nullptr);
    std::memset(back->table, 0, back->tablesize);
    shared->lock();
    ASSERT_EQ(shared->makeCurrent(), 0);
    EXPECT_EQ(kil_opengl_copy_gpu_to_cpu(map, back), 0);
    shared->makeNoneCurrent();
    shared->unlock();
    EXPECT_EQ(std::memcmp(back->table, expected.data(), expected.size() * 4), 0);
    kil_colormap_destroy(back);
}

TEST_F(SharedContextGl, ImagePixelsThroughATexture) {
    SXMediaPlayerImage image;
    ASSERT_EQ(image.Alloc(33, 17, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    for (unsigned i = 0; i < image.BufferSize(); ++i)
        image.Buffer()[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> original(image.Buffer(), image.Buffer() + image.BufferSize());
    EXPECT_EQ(image.uploadTexture(), ERROR_INVALID_OBJECT);  // no texture yet
    ASSERT_EQ(image.allocTexture(), ERROR_OKAY);
    ASSERT_NE(image.getTexture(), nullptr);
    EXPECT_NE(image.getGLTextureName(), 0u);
    EXPECT_TRUE(image.isCPUCurrent());
    EXPECT_FALSE(image.isTextureCurrent());
    ASSERT_EQ(image.uploadTexture(), ERROR_OKAY);
    EXPECT_TRUE(image.isTextureCurrent());
    // As after GPU work: the texture holds the latest image.
    image.textureValid();
    std::memset(image.Buffer(), 0, image.BufferSize());
    ASSERT_EQ(image.downloadTexture(), ERROR_OKAY);
    EXPECT_TRUE(image.isCPUCurrent());
    EXPECT_EQ(std::vector<uint8_t>(image.Buffer(), image.Buffer() + image.BufferSize()), original);
    // Mutable pixel access makes the CPU copy the only one.
    uint8_t* pixels = nullptr;
    ASSERT_EQ(image.GetPixelsPtrMutable(&pixels, nullptr), ERROR_OKAY);
    EXPECT_EQ(image.getTexture(), nullptr);

    SXMediaPlayerImage planar;
    ASSERT_EQ(planar.Alloc(64, 48, COLORSPACE_YUV420_PLANAR, BITDEPTH_8, 0), ERROR_OKAY);
    ASSERT_EQ(planar.FillWithBlack(), ERROR_OKAY);
    ASSERT_EQ(planar.allocTexture(), ERROR_OKAY);
    EXPECT_EQ(planar.uploadTexture(), ERROR_OKAY);
    EXPECT_EQ(planar.destroyTexture(), ERROR_OKAY);
    EXPECT_EQ(planar.getTexture(), nullptr);
}

TEST_F(SharedContextGl, ReadBackIsWhatWentUpOrAnErrorThatLeavesTheCpuCopyStale) {
    // ffmpeg's frames in every layout the image holds go up into a texture
    // and, as after GPU work, come back: byte for byte, or with an error
    // that leaves the CPU copy stale (the next read-back tries again instead
    // of answering 0 over old pixels).
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct Case {
        const char* ffmpeg;
        ColorSpace colorSpace;
        BitDepth bitDepth;
        unsigned int numAC, width, height;
        bool carried;
    } cases[] = {
        {"rgb24", COLORSPACE_RGB_ALPHA_LAST, BITDEPTH_8, 0, 67, 47, true},
        {"rgba", COLORSPACE_RGBA, BITDEPTH_8, 1, 67, 47, true},
        {"argb", COLORSPACE_ARGB, BITDEPTH_8, 1, 67, 47, true},
        {"bgr24", COLORSPACE_BGR, BITDEPTH_8, 0, 67, 47, true},
        {"bgra", COLORSPACE_BGRA, BITDEPTH_8, 1, 67, 47, true},
        {"abgr", COLORSPACE_ABGR, BITDEPTH_8, 1, 67, 47, true},
        {"yuv420p", COLORSPACE_YUV420_PLANAR, BITDEPTH_8, 0, 67, 47, true},
        {"yuyv422", COLORSPACE_YUV422_PACKED_YUYV, BITDEPTH_8, 0, 66, 47, true},
        {"uyvy422", COLORSPACE_YUV422_PACKED_UYVY, BITDEPTH_8, 0, 66, 47, true},
        {"uyvy422", COLORSPACE_YUV422_PACKED_UYVY, BITDEPTH_8, 0, 8, 2, true},
        // A pair of pixels per texel: an odd width has no whole texels.
        {"uyvy422", COLORSPACE_YUV422_PACKED_UYVY, BITDEPTH_8, 0, 67, 47, false},
        // Planar 4:2:2 gets no texture.
        {"yuv422p", COLORSPACE_YUV422_PLANAR, BITDEPTH_8, 0, 66, 47, false},
        // The texture path carries 8-bit samples of the pixels its
        // description counts only.
        {"bgra64le", COLORSPACE_BGRA, BITDEPTH_16, 1, 66, 47, false},
        {"rgba", COLORSPACE_RGB_ALPHA_LAST, BITDEPTH_8, 1, 66, 47, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ffmpeg << " " << c.width << "x" << c.height << " in colour space "
                                        << c.colorSpace << " at " << c.bitDepth << " bits");
        // Packed 4:2:2 frames are made at an even width.
        const std::string frame = stagetest::Frame(c.ffmpeg, c.width + c.width % 2, c.height);
        ASSERT_FALSE(frame.empty());
        SXMediaPlayerImage image;
        ASSERT_EQ(image.Alloc(c.width, c.height, c.colorSpace, c.bitDepth, c.numAC), ERROR_OKAY);
        std::memcpy(image.Buffer(), frame.data(), std::min<size_t>(frame.size(), image.BufferSize()));
        const std::string uploaded(reinterpret_cast<const char*>(image.Buffer()), image.BufferSize());
        Type status = image.allocTexture();
        if (status == ERROR_OKAY)
            status = image.uploadTexture();
        EXPECT_EQ(image.isTextureCurrent(), status == ERROR_OKAY);
        if (image.getTexture() != nullptr) {
            image.textureValid();
            std::memset(image.Buffer(), 0xA5, image.BufferSize());
            const Type back = image.downloadTexture();
            EXPECT_EQ(image.isCPUCurrent(), back == ERROR_OKAY);
            if (back != ERROR_OKAY) {
                EXPECT_NE(image.downloadTexture(), ERROR_OKAY) << "the failed read-back counted as done";
            }
            if (status == ERROR_OKAY)
                status = back;
        }
        if (!c.carried) {
            EXPECT_NE(status, ERROR_OKAY);
            continue;
        }
        EXPECT_EQ(status, ERROR_OKAY);
        if (status != ERROR_OKAY)
            continue;
        size_t differing = 0;
        for (size_t i = 0; i < uploaded.size(); ++i)
            differing += image.Buffer()[i] != static_cast<uint8_t>(uploaded[i]);
        EXPECT_EQ(differing, 0u) << "of " << uploaded.size() << " bytes";
    }
}

TEST_F(SharedContextGl, PlatformTextureIsReleasedOnce) {
    static int releases = 0;
    releases = 0;
    SXMediaPlayerImage image;
    ASSERT_EQ(image.Alloc(16, 16, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    int handle = 0;
    SXMediaPlayerPlatformTexture platform{&handle, [](void*) { ++releases; }};
    ASSERT_EQ(image.SetUpWithoutAllocatingTexture(1234, platform), ERROR_OKAY);
    EXPECT_EQ(image.getGLTextureName(), 1234u);
    image.textureValid();
    EXPECT_EQ(image.destroyTexture(), ERROR_OKAY);
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(image.isCPUCurrent());
    EXPECT_EQ(image.destroyTexture(), ERROR_OKAY);
    EXPECT_EQ(releases, 1);
}

TEST_F(SharedContextGl, ApplicationContextIsUsedAndOutlivesTheEngine) {
    SXGlobalOpenGLContext::teardown();
    kil_opengl_context* application = kil_opengl_context_create(nullptr);
    ASSERT_NE(application, nullptr);
    SXGlobalOpenGLContext::setAppSharedContext(application->cgl, nullptr);
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    ASSERT_NE(shared->openGLContext(), nullptr);
    EXPECT_EQ(shared->openGLContext()->cgl, application->cgl);
    // Ignored once the instance exists.
    SXGlobalOpenGLContext::setAppSharedContext(nullptr, nullptr);
    EXPECT_EQ(shared->openGLContext()->cgl, application->cgl);
    SXGlobalOpenGLContext::teardown();
    EXPECT_EQ(kil_opengl_context_make_current(application), 0);
    kil_opengl_context_make_current(nullptr);
    SXGlobalOpenGLContext::setAppSharedContext(nullptr, nullptr);
    kil_opengl_context_destroy(application);
}

}  // namespace
