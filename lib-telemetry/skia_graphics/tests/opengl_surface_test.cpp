// The surface over an OpenGL framebuffer, on a surfaceless context of the
// real driver: drawing lands in the framebuffer with its first row on top,
// what was there stays, and the caller's OpenGL state comes back unchanged.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <vector>

#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"

using namespace Kinetra;

namespace {

// Each test gets its own context and a 64 by 32 RGBA texture attached to a framebuffer cleared to
// opaque blue, so a pixel nothing has drawn on reads 0, 0, 255, 255.
class OpenGLSurface : public ::testing::Test {
protected:
    void SetUp() override {
        const int attributes[] = {KGL_PFA_OPENGL_PROFILE, KGL_PROFILE_3_2_CORE, KGL_PFA_ALPHA_SIZE, 8, KGL_PFA_END};
        kgl_pixel_format* format = nullptr;
        ASSERT_EQ(kgl_choose_pixel_format(attributes, &format), KGL_OK);
        ASSERT_EQ(kgl_context_create(format, nullptr, &context_), KGL_OK);
        kgl_pixel_format_destroy(format);
        ASSERT_EQ(kgl_set_current_context(context_), KGL_OK);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // The null data pointer only allocates storage and leaves its contents undefined; the
        // clear below gives every pixel a known value.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        // Deleting OpenGL names needs their context current, so this comes before the context is
        // unset and released.
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
        kgl_set_current_context(nullptr);
        kgl_context_release(context_);
    }
    // The framebuffer's pixels as RGBA, first row first.
    std::vector<uint8_t> Read() {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        // Binds the read target only and leaves it bound. A row is 64 * 4 = 256 bytes, a multiple
        // of every pack alignment, so the rows arrive without padding.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y) {
        // Points into the vector, which must outlive the result. For (3, 2) the offset is (2 * 64
        // + 3) * 4 = 524.
        return &pixels[(size_t(y) * kWidth + x) * 4];
    }

    static constexpr int kWidth = 64, kHeight = 32;
    kgl_context* context_ = nullptr;
    GLuint texture_ = 0, fbo_ = 0;
};

TEST_F(OpenGLSurface, DrawsIntoTheFramebufferTopRowFirst) {
    // A different framebuffer is bound and the settings differ from OpenGL's defaults, so a
    // surface that reset state instead of restoring it would show. The one-pixel scissor would
    // also clip the rectangles if it applied to the drawing.
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    {
        auto g = GraphicsFactory::CreateGraphics(static_cast<int>(fbo_), kWidth, kHeight);
        g->FillRectangle(GraphicsFactory::CreateSolidBrush(Color::Red), 0, 0, 10, 5);
        g->FillRectangle(GraphicsFactory::CreateSolidBrush(Color(128, 0, 255, 0)), 30, 20, 10, 10);
    }
    // The caller's bindings and settings as they were.
    GLint bound = 0, alignment = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(GLuint(bound), other);
    EXPECT_EQ(alignment, 8);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDeleteFramebuffers(1, &other);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const auto pixels = Read();
    // Inside the 10 by 5 rectangle. Drawn upside down, the red would lie in rows 27 to 31 and this
    // pixel would be blue.
    const uint8_t* red = At(pixels, 3, 2);
    EXPECT_EQ((std::vector<int>{red[0], red[1], red[2], red[3]}), (std::vector<int>{255, 0, 0, 255}));
    const uint8_t* blue = At(pixels, 20, 2);
    EXPECT_EQ((std::vector<int>{blue[0], blue[1], blue[2], blue[3]}), (std::vector<int>{0, 0, 255, 255}));
    // Half green over blue, blended on the CPU.
    const uint8_t* mixed = At(pixels, 35, 25);
    // Alpha 128 gives green 255 * 128 / 255 = 128 and leaves blue 255 * 127 / 255 = 127.
    EXPECT_NEAR(mixed[1], 128, 1);
    EXPECT_NEAR(mixed[2], 127, 1);
    EXPECT_EQ(mixed[3], 255);
}

TEST_F(OpenGLSurface, NoContextOrNoFramebufferDrawsNothing) {
    // A framebuffer name that does not exist, and sizes out of bounds.
    for (auto args : {std::vector<int>{4242, kWidth, kHeight}, std::vector<int>{int(fbo_), 0, kHeight},
                      std::vector<int>{int(fbo_), kWidth, 1 << 20}}) {
        auto g = GraphicsFactory::CreateGraphics(args[0], args[1], args[2]);
        g->Clear(Color::White);
    }
    kgl_set_current_context(nullptr);
    {
        auto g = GraphicsFactory::CreateGraphics(static_cast<int>(fbo_), kWidth, kHeight);
        g->Clear(Color::White);
    }
    // Read and TearDown make OpenGL calls, so the context has to be current again first.
    ASSERT_EQ(kgl_set_current_context(context_), KGL_OK);
    // Red is 0 in the blue background and 255 in white, so this one byte shows whether any of the
    // four clears above landed.
    EXPECT_EQ(At(Read(), 0, 0)[0], 0);
    // After a shutdown a new surface starts afresh.
    GraphicsFactory::Shutdown();
    {
        auto g = GraphicsFactory::CreateGraphics(static_cast<int>(fbo_), kWidth, kHeight);
        g->Clear(Color::White);
    }
    EXPECT_EQ(At(Read(), 0, 0)[0], 255);
}

}  // namespace
