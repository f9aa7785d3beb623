// Contexts on the real driver (llvmpipe, headless): versions, sharing,
// several threads, and a rectangle texture drawn by a GLSL 1.50 program.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <string>
#include <thread>
#include <vector>

#include "kavro/compat/opengl/kgl_context.h"

namespace {

// The least a caller asks for: a 3.2 core profile with alpha.
const int kCore[] = {KGL_PFA_OPENGL_PROFILE, KGL_PROFILE_3_2_CORE, KGL_PFA_ALPHA_SIZE, 8, KGL_PFA_END};

// The format is destroyed before the context is returned, so every test also runs on a context
// that outlives its format. A failed creation is recorded and gives a null pointer.
kgl_context* NewContext(kgl_context* share = nullptr) {
    kgl_pixel_format* format = nullptr;
    EXPECT_EQ(kgl_choose_pixel_format(kCore, &format), KGL_OK);
    kgl_context* context = nullptr;
    EXPECT_EQ(kgl_context_create(format, share, &context), KGL_OK);
    kgl_pixel_format_destroy(format);
    return context;
}

std::string GlString(GLenum name) {
    // glGetString returns null when it fails, and building a std::string from null is undefined,
    // so null becomes an empty string for the tests to reject.
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Reads a texture of the current context back through a framebuffer.
std::vector<uint32_t> ReadTexture(GLenum target, GLuint texture, int width, int height) {
    // Framebuffer objects are not shared between contexts, so each call makes its own in the
    // current context. That lets several threads read one shared texture at the same time.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint32_t> pixels(size_t(width) * height);
    // Each pixel takes 4 bytes, so rows fit OpenGL's default 4-byte pack alignment without
    // padding, even at an odd width: 13 pixels are 52 bytes.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// Gives each pixel a value derived from its index, so shifted or swapped pixels show up in a
// comparison. The alpha byte is forced to 0xFF: index 0 gives 0xFF000000 and index 1 gives
// 0xFF3779B1.
std::vector<uint32_t> Pattern(int width, int height) {
    std::vector<uint32_t> p(size_t(width) * height);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
    return p;
}

TEST(KglContext, CoreContextOnTheDriver) {
    // Counts are compared with this starting value rather than with 0, so contexts alive elsewhere
    // in the process do not disturb the test.
    int before = kgl_live_context_count();
    kgl_context* context = NewContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(kgl_live_context_count(), before + 1);
    ASSERT_EQ(kgl_set_current_context(context), KGL_OK);
    EXPECT_EQ(kgl_get_current_context(), context);
    std::string version = GlString(GL_VERSION);
    EXPECT_NE(version.find("Core Profile"), std::string::npos) << version;
    EXPECT_NE(version.find("Mesa"), std::string::npos) << version;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Folds the version into one number, so 3.2 becomes 32 and 4.5 becomes 45. The driver may
    // return a later version than the one requested.
    EXPECT_GE(major * 10 + minor, 32);
    EXPECT_FALSE(GlString(GL_VENDOR).empty());
    EXPECT_FALSE(GlString(GL_RENDERER).empty());
    EXPECT_EQ(kgl_flush_drawable(context), KGL_OK) << "no surface: a flush";

    EXPECT_EQ(kgl_set_current_context(nullptr), KGL_OK);
    EXPECT_EQ(kgl_get_current_context(), nullptr);
    // Asks EGL itself, since kgl_get_current_context reports only the library's own per-thread
    // record.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    // References: the last release destroys.
    EXPECT_EQ(kgl_context_retain(context), context);
    // The count goes from 2 to 1 here, so the context stays alive; the destroy below takes it to
    // 0.
    EXPECT_EQ(kgl_context_release(context), KGL_OK);
    EXPECT_EQ(kgl_live_context_count(), before + 1);
    EXPECT_EQ(kgl_context_destroy(context), KGL_OK);
    EXPECT_EQ(kgl_live_context_count(), before);
    EXPECT_EQ(kgl_context_release(nullptr), KGL_ERROR_BAD_CONTEXT);
}

// Covers three ways for the parser to refuse a list: an unknown attribute, a value cut off by the
// terminator, and a profile that is neither of the two known ones. None of them may write to
// format.
TEST(KglContext, BadPixelFormats) {
    kgl_pixel_format* format = nullptr;
    const int unknown[] = {1234, KGL_PFA_END};
    EXPECT_EQ(kgl_choose_pixel_format(unknown, &format), KGL_ERROR_BAD_ATTRIBUTE);
    const int missing[] = {KGL_PFA_COLOR_SIZE, KGL_PFA_END};
    EXPECT_EQ(kgl_choose_pixel_format(missing, &format), KGL_ERROR_BAD_ATTRIBUTE);
    const int profile[] = {KGL_PFA_OPENGL_PROFILE, 77, KGL_PFA_END};
    EXPECT_EQ(kgl_choose_pixel_format(profile, &format), KGL_ERROR_BAD_ATTRIBUTE);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(kgl_context_create(nullptr, nullptr, nullptr), KGL_ERROR_BAD_ATTRIBUTE);
}

TEST(KglContext, SharedTexturesOnSeveralThreads) {
    constexpr int kW = 16, kH = 8;
    kgl_context* owner = NewContext();
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(kgl_set_current_context(owner), KGL_OK);
    std::vector<uint32_t> pattern = Pattern(kW, kH);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    // Waits until the upload has completed, so the other contexts in the share group find the
    // finished pixels when they read the texture.
    glFinish();
    kgl_set_current_context(nullptr);

    // Each thread reads the texture through its own context sharing with the
    // owner; one more context is handed from thread to thread.
    kgl_context* passed = NewContext(owner);
    ASSERT_NE(passed, nullptr);
    // One int per thread, each written by its own thread and read after the joins, so no lock is
    // needed. A std::vector<bool> would pack the flags together and make those writes collide.
    std::vector<int> matches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            kgl_context* mine = NewContext(owner);
            for (int round = 0; round < 5; ++round) {
                // Leaving early keeps this thread's count below 5, which the check after the joins
                // reports.
                if (kgl_set_current_context(mine) != KGL_OK)
                    return;
                // The comparison adds 1 when all 128 pixels match, so five good rounds give 5.
                matches[t] += ReadTexture(GL_TEXTURE_2D, texture, kW, kH) == pattern;
                kgl_set_current_context(nullptr);
            }
            kgl_context_destroy(mine);
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(matches[t], 5) << "thread " << t;
    for (int t = 0; t < 3; ++t) {
        bool same = false;
        // Each thread is joined before the next one starts, so the passed context has one user at
        // a time.
        std::thread([&] {
            // A fatal assertion inside the lambda leaves only the lambda; same then stays false
            // and the check after the join fails as well.
            ASSERT_EQ(kgl_set_current_context(passed), KGL_OK);
            same = ReadTexture(GL_TEXTURE_2D, texture, kW, kH) == pattern;
            // The context must be released before the thread ends, because it cannot be made
            // current on the next thread while it is still current on this one.
            kgl_set_current_context(nullptr);
        }).join();
        EXPECT_TRUE(same) << "hand-over " << t;
    }
    kgl_context_destroy(passed);
    // Deleting the texture needs a current context from its share group.
    kgl_set_current_context(owner);
    glDeleteTextures(1, &texture);
    kgl_context_destroy(owner);  // current here: released first
    EXPECT_EQ(kgl_get_current_context(), nullptr);
}

// Returns the shader even when compilation failed, with the driver's log in the test output; the
// link check in the caller then stops the test.
GLuint Compile(GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    EXPECT_TRUE(ok) << log;
    return shader;
}

// The library's shader passes: a rectangle texture sampled at pixel
// positions by a "#version 150" program into a framebuffer object.
TEST(KglContext, RectangleTextureThroughAGlsl150Program) {
    // Odd, unequal sizes make a mix-up of width and height, or a wrong row length, visible in the
    // result.
    constexpr int kW = 13, kH = 7;
    kgl_context* context = NewContext();
    ASSERT_EQ(kgl_set_current_context(context), KGL_OK);
    std::vector<uint32_t> pattern = Pattern(kW, kH);
    GLuint source = 0, target = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_RECTANGLE, source);
    // Nearest filtering returns texels unblended, so the output can be compared bit for bit.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_RECTANGLE, target);
    // Null data allocates the storage without filling it; the draw call supplies the pixels.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    const char* vertex =
        "#version 150\nin vec2 VertexPosition;\nin vec2 VertexTexCoord;\nout vec2 TexCoord;\n"
        "void main() { TexCoord = VertexTexCoord; gl_Position = vec4(VertexPosition, 0.0, 1.0); }\n";
    // The bgra swizzle makes the expected output differ from the input, so a plain copy of the
    // texture would not pass.
    const char* fragment =
        "#version 150\nuniform sampler2DRect image;\nin vec2 TexCoord;\nout vec4 FragColor;\n"
        "void main() { vec4 pixel = texture(image, TexCoord); FragColor = pixel.bgra; }\n";
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragment));
    // Output locations take effect when the program is linked, so this has to come before
    // glLinkProgram.
    glBindFragDataLocation(program, 0, "FragColor");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);

    // Four vertices for a triangle strip, each as x, y, s, t. Rectangle textures are addressed in
    // pixels, so the corner (1, -1) carries (13, 0), and every fragment centre falls on a texel
    // centre.
    const float quad[] = {-1, -1, 0, 0, 1, -1, kW, 0, -1, 1, 0, kH, 1, 1, kW, kH};
    GLuint vao = 0, vbo = 0, fbo = 0;
    // A core profile context has no default vertex array object, so one must be bound before
    // attributes are set up.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    GLint position = glGetAttribLocation(program, "VertexPosition");
    GLint texcoord = glGetAttribLocation(program, "VertexTexCoord");
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(texcoord);
    // The texture coordinates start 8 bytes into each 16-byte vertex, after the two position
    // floats.
    glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, target, 0);
    // Matching the viewport to the target gives one fragment per texel, 13 x 7 = 91 in all.
    glViewport(0, 0, kW, kH);
    glActiveTexture(GL_TEXTURE0);
    // The target was the last texture bound, so the source is bound again; otherwise the program
    // would sample the texture it is drawing into.
    glBindTexture(GL_TEXTURE_RECTANGLE, source);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::vector<uint32_t> got = ReadTexture(GL_TEXTURE_RECTANGLE, target, kW, kH);
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        uint32_t p = pattern[i];  // bytes r, g, b, a in memory; the program swaps r and b
        // Keeps alpha and green and exchanges the outer colour bytes: 0xFF3779B1 becomes
        // 0xFFB17937.
        uint32_t swapped = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
        wrong += got[i] != swapped;
    }
    EXPECT_EQ(wrong, 0u);
    kgl_set_current_context(nullptr);
    kgl_context_destroy(context);
}

}  // namespace
