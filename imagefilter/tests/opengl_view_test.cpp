// A view context drawing into a real X11 window on a private Xvfb server,
// sharing objects with a context drawn off screen.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kavro/kil/kil_opengl_context.h"
#include "kavro/testing/Support.h"

// Xlib's macros (None, Bool, ...) would clash with GoogleTest: last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Starts Xvfb on a free display number (it reports the number on a pipe)
// and points DISPLAY at it before any context is made in this process.
class KilOpenglView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!kavro::testing::haveProgram("Xvfb"))
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the test, whatever happens to it
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = "";
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        pipe_ = fds[0];  // kept open: the server may write to it again
        if (n <= 0)
            return;
        display_ = ":" + std::to_string(std::stoi(buf));
        setenv("DISPLAY", display_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (pipe_ >= 0)
            close(pipe_);
    }
    void SetUp() override {
        if (display_.empty())
            GTEST_SKIP() << "Xvfb could not be started";
    }
    static pid_t pid_;
    static int pipe_;
    static std::string display_;
};

pid_t KilOpenglView::pid_ = -1;
int KilOpenglView::pipe_ = -1;
std::string KilOpenglView::display_;

TEST_F(KilOpenglView, DrawsIntoTheWindowAndShares) {
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 48, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);

    kil_opengl_context* offscreen = kil_opengl_context_create(nullptr);
    ASSERT_NE(offscreen, nullptr);
    ASSERT_EQ(kil_opengl_context_make_current(offscreen), 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFinish();
    kil_opengl_context_make_current(nullptr);

    kil_opengl_context* view = kil_opengl_context_create_from_view(window, offscreen);
    ASSERT_NE(view, nullptr) << kil_errstr();
    EXPECT_NE(view->ns, nullptr);
    EXPECT_EQ(view->cgl, nullptr);
    EXPECT_EQ(kil_opengl_context_get(view), nullptr);
    EXPECT_EQ(kil_errcode(), 0u) << "a view record has no context of its own, which is no error";
    EXPECT_EQ(kil_opengl_context_get_ns(view), view->ns);

    ASSERT_EQ(kil_opengl_context_make_current(view), 0);
    EXPECT_TRUE(glIsTexture(texture)) << "shares with the off-screen context";
    glViewport(0, 0, 64, 48);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(kil_opengl_swap_buffers(view), 0);
    glFinish();

    // The server shows the swapped frame a moment later.
    unsigned long pixel = 0;
    EXPECT_TRUE(kavro::testing::eventually(
        [&] {
            XSync(x, False);
            XImage* image = XGetImage(x, window, 10, 10, 1, 1, AllPlanes, ZPixmap);
            if (!image)
                return false;
            pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
            XDestroyImage(image);
            return pixel == 0xFF0000u;
        },
        5000))
        << std::hex << pixel;

    kil_opengl_context_make_current(nullptr);
    EXPECT_EQ(kil_opengl_context_destroy(view), 0);
    EXPECT_EQ(kil_opengl_context_destroy(offscreen), 0);
    XDestroyWindow(x, window);
    XCloseDisplay(x);
}

TEST_F(KilOpenglView, AWindowThatDoesNotExistIsRefused) {
    EXPECT_EQ(kil_opengl_context_create_from_view(0x7FFFFFF, nullptr), nullptr);
    EXPECT_EQ(kil_errcode(), 1u);
}

}  // namespace
