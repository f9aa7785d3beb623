// Shared by the player tests: a private Xvfb server named in DISPLAY before
// the first OpenGL context of the process, raw frames made by ffmpeg, and
// windows read back with XGetImage.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/testing/Support.h"
#include "kavro/testing/Xvfb.h"

// Xlib's macros (None, Bool, ...) would clash with GoogleTest: last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace playertest {

// Starts the server once for the whole program.
class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (server().start("1280x1024x24"))
            setenv("DISPLAY", server().display().c_str(), 1);
    }
    void TearDown() override { server().stop(); }
    static kavro::testing::XvfbServer& server() {
        static kavro::testing::XvfbServer s;
        return s;
    }
    static bool up() { return !server().display().empty(); }
};

inline Display* X() {
    return static_cast<Display*>(kgl_x11_display());
}

// One raw frame of a lavfi source ("testsrc2", "smptehdbars", ...) at a size
// and pixel format ("bgra", "bgra64le", "rgba64le"); empty on failure.
inline std::vector<uint8_t> Frame(const std::string& source, int width, int height, const std::string& format) {
    kavro::testing::TempDir dir;
    std::string out = dir.file("frame.raw");
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!kavro::testing::ffmpeg({"-f", "lavfi", "-i", source + "=size=" + size + ":rate=1", "-frames:v", "1",
                                 "-pix_fmt", format, "-f", "rawvideo", out}))
        return {};
    std::string bytes = kavro::testing::readFile(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A raw frame run through an ffmpeg filter chain first.
inline std::vector<uint8_t> FilteredFrame(const std::string& source, int width, int height, const std::string& filter,
                                          const std::string& format) {
    kavro::testing::TempDir dir;
    std::string out = dir.file("frame.raw");
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!kavro::testing::ffmpeg({"-f", "lavfi", "-i", source + "=size=" + size + ":rate=1", "-frames:v", "1", "-vf",
                                 filter, "-pix_fmt", format, "-f", "rawvideo", out}))
        return {};
    std::string bytes = kavro::testing::readFile(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The pixels of a rectangle of the window as B, G, R, A bytes (A set to
// 255), top row first; empty when it cannot be read.
inline std::vector<uint8_t> ReadArea(unsigned long window, int left, int top, int width, int height) {
    Display* x = X();
    XSync(x, False);
    XImage* image = XGetImage(x, Window(window), left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<uint8_t> out;
    if (!image)
        return out;
    out.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x0 = 0; x0 < width; ++x0) {
            unsigned long p = XGetPixel(image, x0, y);
            uint8_t* o = &out[(size_t(y) * width + x0) * 4];
            o[0] = uint8_t(p & 0xFF);
            o[1] = uint8_t((p >> 8) & 0xFF);
            o[2] = uint8_t((p >> 16) & 0xFF);
            o[3] = 255;
        }
    XDestroyImage(image);
    return out;
}

// The whole window's pixels, as ReadArea gives them.
inline std::vector<uint8_t> ReadWindow(unsigned long window, int* width = nullptr, int* height = nullptr) {
    XWindowAttributes attributes;
    XGetWindowAttributes(X(), Window(window), &attributes);
    if (width)
        *width = attributes.width;
    if (height)
        *height = attributes.height;
    return ReadArea(window, 0, 0, attributes.width, attributes.height);
}

// The frame with every alpha byte set to 255, as the window shows it.
inline std::vector<uint8_t> Opaque(std::vector<uint8_t> bgra) {
    for (size_t i = 3; i < bgra.size(); i += 4)
        bgra[i] = 255;
    return bgra;
}

// A plain top-level window for supplied surfaces, mapped, with the default
// visual (which the driver's configurations include).
inline unsigned long PlainWindow(int x, int y, int width, int height) {
    Display* d = X();
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

// A view context over a new context (sharing with share when given) drawing
// into a window; null on failure.
inline kgl_view_context* ViewContextOn(unsigned long window, kgl_context* share = nullptr, bool core = false) {
    kgl_pixel_format* format = nullptr;
    const int attributes[] = {KGL_PFA_DOUBLE_BUFFER, KGL_PFA_OPENGL_PROFILE,
                              core ? KGL_PROFILE_3_2_CORE : KGL_PROFILE_LEGACY, KGL_PFA_END};
    if (kgl_choose_pixel_format(attributes, &format) != KGL_OK)
        return nullptr;
    kgl_context* context = nullptr;
    int made = kgl_context_create(format, share, &context);
    kgl_pixel_format_destroy(format);
    if (made != KGL_OK)
        return nullptr;
    kgl_view_context* view = kgl_view_context_create(context);
    kgl_context_release(context);
    if (view && kgl_view_context_set_view(view, window) != KGL_OK) {
        kgl_view_context_release(view);
        return nullptr;
    }
    return view;
}

inline void DestroyWindow(unsigned long window) {
    XDestroyWindow(X(), Window(window));
    XSync(X(), False);
}

}  // namespace playertest

#include "kavro/openglplayer/OpenGLPlayer.h"

namespace playertest {

// The base alone: draw uploads the left image and presents nothing else.
class BasePlayer : public OpenGLPlayer {
public:
    template <class Os, class... Rest>
    BasePlayer(Os* os, OpenGLPlayerOSInitArgsProtected* prot, Rest... rest) : OpenGLPlayer(os, prot, rest...) {}
    bool draw(Image* left, Image*) override {
        if (!beginDrawCycle())
            return false;
        if (!loadImageIntoTexture(left))
            return abandonDrawCycle();
        return endDrawCycle();
    }
    int getPlayerType() override { return 0; }
    using OpenGLPlayer::init;
};

// A protected record that frees itself.
struct Protected {
    explicit Protected(OpenGLWindowPlacementOptions placement = OpenGLWindowPlacementWindowed, bool stencil = false)
        : record(OpenGLWindow::buildProtectedOSInitArgs(placement, stencil)) {}
    ~Protected() { OpenGLWindow::releaseProtectedOSInitArgs(record); }
    OpenGLPlayerOSInitArgsProtected* record;
};

}  // namespace playertest

namespace playertest {

// Rows [first, first + count) of a BGRA picture of the given width.
inline std::vector<uint8_t> Rows(const std::vector<uint8_t>& bgra, int width, int first, int count) {
    auto begin = bgra.begin() + ptrdiff_t(first) * width * 4;
    return std::vector<uint8_t>(begin, begin + ptrdiff_t(count) * width * 4);
}

// Which picture each row (or column) of a window shows: 'L' or 'R' when it
// equals that line of l or r in colour, '0' black, '?' anything else.
inline std::string Eyes(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& l, const std::vector<uint8_t>& r,
                        int width, int height, bool columns) {
    std::string eyes;
    const int lines = columns ? width : height, along = columns ? height : width;
    for (int line = 0; line < lines; ++line) {
        bool isL = true, isR = true, isBlack = true;
        for (int i = 0; i < along; ++i) {
            size_t at = (columns ? size_t(i) * width + line : size_t(line) * width + i) * 4;
            for (int c = 0; c < 3; ++c) {
                isL &= shown[at + c] == l[at + c];
                isR &= shown[at + c] == r[at + c];
                isBlack &= shown[at + c] == 0;
            }
        }
        eyes += isL ? 'L' : isR ? 'R' : isBlack ? '0' : '?';
    }
    return eyes;
}

// Peak signal-to-noise ratio of the colour bytes of two BGRA pictures.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue;
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace playertest
