// The engine's own context under X11 (a private Xvfb server): made on the X11
// EGL display, so that a player's window context shares its textures. An
// engine image's texture, made and filled in the engine context, is drawn
// into a real window by a window context and read back from the server.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "kavro/kil/kil_opengl_context.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

// Xlib's macros (None, Bool, ...) would clash with GoogleTest: last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace SXMediaPlayerError;
using namespace SXMediaPlayerEnums;

TEST(SharedContextX11, WindowContextDrawsAnEngineTexture) {
    kavro::testing::XvfbServer server;
    if (!server.start("320x240x24"))
        GTEST_SKIP() << "Xvfb could not be started";
    // Before any context is made in this process.
    setenv("DISPLAY", server.display().c_str(), 1);
    kil_force_runmode(2);
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    if (!shared->openGLContext())
        GTEST_SKIP() << "no OpenGL context can be made here";
    ASSERT_NE(kgl_x11_display(), nullptr) << "the engine context is on the X11 display";

    // A 64 x 48 BGRA image: left half blue, right half yellow.
    const int w = 64, h = 48;
    SXMediaPlayerImage image;
    ASSERT_EQ(image.Alloc(w, h, COLORSPACE_BGRA, BITDEPTH_8, 1), ERROR_OKAY);
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = image.Buffer() + 4 * i;
        const bool left = i % w < w / 2;
        p[0] = left ? 255 : 0;
        p[1] = left ? 0 : 255;
        p[2] = left ? 0 : 255;
        p[3] = 255;
    }
    ASSERT_EQ(image.allocTexture(), ERROR_OKAY);
    ASSERT_EQ(image.uploadTexture(), ERROR_OKAY);
    const GLuint texture = image.getGLTextureName();

    Display* x = XOpenDisplay(server.display().c_str());
    ASSERT_NE(x, nullptr);
    Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, w, h, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
    kil_opengl_context* view = kil_opengl_context_create_from_view(window, shared->openGLContext());
    ASSERT_NE(view, nullptr);

    // The window context copies the shared texture into its window.
    shared->lock();
    ASSERT_EQ(kil_opengl_context_make_current(view), 0);
    EXPECT_TRUE(glIsTexture(texture));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(kil_opengl_swap_buffers(view), 0);
    glFinish();
    kil_opengl_context_make_current(nullptr);
    shared->unlock();

    // The server shows the frame a moment later. Textures hold the samples
    // in memory order (the pipelines swizzle by channel order), so the blit
    // shows the image's first byte as red: blue left, yellow right become
    // red and cyan.
    auto pixelAt = [&](int px, int py) {
        XSync(x, False);
        XImage* shot = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
        unsigned long value = shot ? XGetPixel(shot, 0, 0) & 0xFFFFFF : 0;
        if (shot)
            XDestroyImage(shot);
        return value;
    };
    EXPECT_TRUE(kavro::testing::eventually([&] { return pixelAt(5, 20) == 0xFF0000u; }, 30000))
        << std::hex << pixelAt(5, 20);
    EXPECT_EQ(pixelAt(w - 5, 20), 0x00FFFFu);

    kil_opengl_context_destroy(view);
    image.destroyTexture();
    SXGlobalOpenGLContext::teardown();
    XDestroyWindow(x, window);
    XCloseDisplay(x);
}

}  // namespace
