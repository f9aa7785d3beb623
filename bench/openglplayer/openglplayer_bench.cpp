// Draws 600 1920 x 1080 BGRA frames through OpenGLPlayerStandard2D::draw into
// a window on a private Xvfb server and, on the same context in the same run,
// with a plain glTexSubImage2D, textured quad and swap; prints frames per
// second of both and the ratio player / plain (target: at least 0.9).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/openglplayer/OpenGLPlayerStandard2D.h"
#include "kavro/testing/Xvfb.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 600;

// Shared by both benchmarks, so that they draw in the same window. Main creates it before they
// run.
std::unique_ptr<OpenGLPlayerStandard2D> player;
std::vector<std::vector<uint8_t>> frames;

// Two moving gradients, so that no upload repeats the last one.
void MakeFrames() {
    for (int f = 0; f < 2; ++f) {
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* o = &p[(size_t(y) * kWidth + x) * 4];
                // The casts wrap at 256: at x = 300 this byte is 44 in the first frame and 108 in
                // the second. The next byte depends on y alone and is the same in both.
                o[0] = uint8_t(x + f * 64);
                o[1] = uint8_t(y);
                o[2] = uint8_t((x + y) / 8 + f * 32);
                o[3] = 255;
            }
        frames.push_back(std::move(p));
    }
}

void PlayerDraw(benchmark::State& state) {
    Image images[2];
    for (int f = 0; f < 2; ++f) {
        images[f].setThin(frames[f].data(), kWidth, kHeight, kColorSpaceBGRA, 8, 1);
        images[f].setInverted(false);
    }
    size_t n = 0;
    for (auto _ : state) {
        if (!player->draw(&images[n++ % 2], nullptr))
            state.SkipWithError("draw failed");
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Borrows the player's window and context, so it needs the player alive, and gives the context
// back at the end.
void PlainLoop(benchmark::State& state) {
    if (!player->window.setContext()) {
        state.SkipWithError("no context");
        return;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps. Only level 0 exists here, so without this the
    // texture would be incomplete and the quad drawn untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A null pointer only allocates the storage, which the loop then refills without allocating
    // again.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glViewport(0, 0, kWidth, kHeight);
    // With both matrices at identity, the corners at -1 and 1 span the whole viewport.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    // Shows the texture's colours as they are, whatever the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    size_t n = 0;
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frames[n++ % 2].data());
        glBegin(GL_QUADS);
        // The lower corners take t = 1 and the upper ones t = 0, because the first row in memory
        // is the top of the picture and lands at t = 0.
        glTexCoord2f(0, 1);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, 1);
        glTexCoord2f(0, 0);
        glVertex2f(-1, 1);
        glEnd();
        player->window.swapBuffers();
    }
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    player->window.restoreOldContext();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(PlayerDraw)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainLoop)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    kavro::testing::XvfbServer server;
    if (!server.start(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24")) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    // Set before the player is created, so that a default display opened from here on is the
    // private server.
    setenv("DISPLAY", server.display().c_str(), 1);
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    player.reset(OpenGLPlayerStandard2D::Create(&os, 0, 0, kHeight, kWidth));
    if (!player) {
        std::fprintf(stderr, "no player\n");
        return 1;
    }
    MakeFrames();
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The player is a global and would otherwise outlive the server, which is local to main. Its
    // window has to go while the display still exists.
    player.reset();
    // The ratio divides times the other way round to compare rates: 5 ms for the player and 4 ms
    // for the plain loop are 200 and 250 frames/s, a ratio of 0.80.
    double drawMs = reporter.times["PlayerDraw"], plainMs = reporter.times["PlainLoop"];
    if (drawMs > 0 && plainMs > 0)
        std::printf("player: %.1f frames/s, plain: %.1f frames/s, ratio player/plain: %.2f (target >= 0.90)\n",
                    1000.0 / drawMs, 1000.0 / plainMs, plainMs / drawMs);
    return 0;
}
