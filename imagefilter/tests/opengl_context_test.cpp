// Library context records on real contexts (llvmpipe, headless).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kavro/kil/kil_opengl_context.h"

namespace {

// glGetString returns null on an error, for instance with no context current, and a std::string
// can't be built from null. The empty string turns such a failure into a failed check in the tests
// instead of a crash.
std::string GlString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

TEST(KilOpenglContext, NewContextsAreCurrentOnlyWhenMadeSo) {
    kil_opengl_context* context = kil_opengl_context_create(nullptr);
    ASSERT_NE(context, nullptr) << kil_errstr();
    EXPECT_EQ(kil_errcode(), 0u);
    EXPECT_EQ(context->kind, 0u) << "only empty and adopted records carry the kind";
    EXPECT_NE(context->cgl, nullptr);
    EXPECT_EQ(context->ns, nullptr);
    // The getter has to hand back the stored pointer itself, because a maintainer may compare it
    // with what kgl_get_current_context reports.
    EXPECT_EQ(kil_opengl_context_get(context), context->cgl);
    EXPECT_EQ(kil_opengl_context_get_ns(context), nullptr);
    EXPECT_EQ(kgl_get_current_context(), nullptr);

    ASSERT_EQ(kil_opengl_context_make_current(context), 0);
    EXPECT_EQ(kgl_get_current_context(), context->cgl);
    std::string version = GlString(GL_VERSION);
    EXPECT_NE(version.find("Core Profile"), std::string::npos) << version;
    EXPECT_FALSE(GlString(GL_VENDOR).empty());
    EXPECT_FALSE(GlString(GL_RENDERER).empty());
    // The record has no ns, and a swap on it is still expected to report success.
    EXPECT_EQ(kil_opengl_swap_buffers(context), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(kil_opengl_context_dump(context), 0);
    // rfind with position 0 matches at the very start or nowhere, so a result of 0 means the
    // output begins with this text. The digits after 0x change from run to run and are left out.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("  opengl context = 0x", 0), 0u);

    EXPECT_EQ(kil_opengl_context_make_current(nullptr), 0);
    EXPECT_EQ(kgl_get_current_context(), nullptr);
    EXPECT_EQ(kil_opengl_context_make_current(nullptr), 0) << "null always succeeds";
    EXPECT_EQ(kil_opengl_context_destroy(context), 0);
}

TEST(KilOpenglContext, SharedContextsSeeOneTexture) {
    kil_opengl_context* first = kil_opengl_context_create(nullptr);
    kil_opengl_context* second = kil_opengl_context_create_from_context(first);
    // The control: it is made without a context to share with, so the texture's number must mean
    // nothing in it.
    kil_opengl_context* alone = kil_opengl_context_create(nullptr);
    ASSERT_TRUE(first && second && alone);
    ASSERT_EQ(kil_opengl_context_make_current(first), 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name. glIsTexture says yes once the name has been bound, so
    // the bind is needed for the check in the threads.
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture must be complete before another context looks at it, and commands of one context
    // are not ordered against those of another.
    glFinish();

    // The shared context is used from other threads, one at a time.
    for (int t = 0; t < 3; ++t) {
        // Both flags start at the failing value. An ASSERT inside the lambda leaves only the
        // lambda, and the checks after the join then fail as well.
        bool seen = false, unseen = true;
        std::thread([&] {
            ASSERT_EQ(kil_opengl_context_make_current(second), 0);
            seen = glIsTexture(texture);
            ASSERT_EQ(kil_opengl_context_make_current(alone), 0);
            unseen = !glIsTexture(texture);
            // A context can be current in one thread at a time, so this one is let go before the
            // next round's thread binds it.
            kil_opengl_context_make_current(nullptr);
        }).join();
        EXPECT_TRUE(seen) << t;
        EXPECT_TRUE(unseen) << t;
    }
    kil_opengl_context_make_current(nullptr);
    for (kil_opengl_context* c : {first, second, alone})
        kil_opengl_context_destroy(c);
}

TEST(KilOpenglContext, EmptyAndAdoptedRecords) {
    kil_opengl_context* empty = kil_opengl_context_create_empty();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->kind, 16u);
    EXPECT_EQ(empty->cgl, nullptr);
    EXPECT_EQ(empty->ns, nullptr);
    // The refusal must leave the thread as it was, with nothing current.
    EXPECT_EQ(kil_opengl_context_make_current(empty), 1);
    EXPECT_STREQ(kil_errstr(), "Invalid context");
    EXPECT_EQ(kgl_get_current_context(), nullptr);
    EXPECT_EQ(kil_opengl_swap_buffers(empty), 1);
    EXPECT_STREQ(kil_errstr(), "Invalid kil context");
    kil_opengl_context_destroy(empty);

    // An adopted context is used as it is and destroyed with the record.
    int before = kgl_live_context_count();
    // This record is made only to obtain a real context that can be handed over.
    kil_opengl_context* source = kil_opengl_context_create(nullptr);
    ASSERT_NE(source, nullptr);
    kgl_context* external = source->cgl;
    // With the pointer cleared, destroying the source record leaves the context alive. The count
    // of before + 1 further down depends on this.
    source->cgl = nullptr;  // hand it over
    kil_opengl_context_destroy(source);
    kil_opengl_context* adopted = kil_opengl_context_create_from_external(external, nullptr);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->kind, 16u);
    EXPECT_EQ(adopted->cgl, external);
    EXPECT_EQ(kil_opengl_context_make_current(adopted), 0);
    EXPECT_FALSE(GlString(GL_VERSION).empty());
    kil_opengl_context_make_current(nullptr);
    EXPECT_EQ(kgl_live_context_count(), before + 1);
    // The second record now owns the context, so destroying it brings the live count back to where
    // it began.
    EXPECT_EQ(kil_opengl_context_destroy(adopted), 0);
    EXPECT_EQ(kgl_live_context_count(), before);
}

TEST(KilOpenglContext, FailureTexts) {
    kil_opengl_context* context = kil_opengl_context_create(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(kil_opengl_context_get_display(context), nullptr);
    EXPECT_EQ(kil_errcode(), 1u) << "the record holds no display";
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_get_display()");
    kil_opengl_context_destroy(context);

    // Functions with an int result report failure as 1 and the getters as a null pointer. The
    // texts are compared whole, including the function name inside them, which for dump and the
    // getters is worded differently from the name called.
    EXPECT_EQ(kil_opengl_context_destroy(nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_context_destroy()");
    EXPECT_EQ(kil_opengl_context_dump(nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_dump_context()");
    EXPECT_EQ(kil_opengl_swap_buffers(nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_swap_buffers()");
    EXPECT_EQ(kil_opengl_context_get(nullptr), nullptr);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_get_context()");
    EXPECT_EQ(kil_opengl_context_get_ns(nullptr), nullptr);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_get_context()");
    EXPECT_EQ(kil_opengl_context_get_display(nullptr), nullptr);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_opengl_get_display()");
}

}  // namespace
