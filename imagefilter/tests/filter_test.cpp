// The filter record: defaults, type codes, generic keys and the generic
// operations around a family's slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/kil/kil_filter.h"

namespace {

// What the test family's slots saw.
struct Seen {
    std::vector<std::string> keys;
    // One entry per call, as first row, end row, first column, end column.
    std::vector<std::vector<int32_t>> ranges;
    int runs = 0;
    int prepares = 0;
    int destroys = 0;
};
// The slots are plain function pointers and cannot capture the fixture, so they reach its record
// through this pointer. It is set only between SetUp and TearDown, and a slot called outside a
// KilFilter test would dereference null.
Seen* seen = nullptr;

int RecordKey(kil_filter_tag*, const char* key, void*) {
    seen->keys.push_back(key);
    return 5;  // not passed on
}

int RecordRange(kil_filter_tag*, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    seen->ranges.push_back({r0, r1, c0, c1});
    return 5;
}

int RecordRun(kil_filter_tag*) {
    ++seen->runs;
    return 5;
}

// The odd result 7 shows that prepare's return value reaches the caller, unlike the 5 of the other
// slots.
int RecordPrepare(kil_filter_tag*, kil_filter_runmode mode) {
    ++seen->prepares;
    return mode == KIL_RUNMODE_OPENGL ? 7 : 0;
}

// A size that matches no image in the tests, so it can only have come from this slot.
int FixedSize(kil_filter_tag*, int32_t* h, int32_t* w) {
    *h = 3;
    *w = 4;
    return 0;
}

// A family's destroy takes over the whole release, the filter itself included. The data goes
// first, because its pointer is read from the filter.
int RecordDestroy(kil_filter_tag* f) {
    ++seen->destroys;
    free(f->data);
    free(f);
    return 0;
}

// gtest builds a new fixture for each test, so the counts and lists start empty every time.
class KilFilter : public ::testing::Test {
protected:
    void SetUp() override { seen = &seen_; }
    void TearDown() override { seen = nullptr; }
    Seen seen_;
};

TEST_F(KilFilter, DefaultsOfEveryCodeWithoutAFamily) {
    for (uint32_t code : {99u, 100u, 105u, 121u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        kil_filter_tag* f = kil_filter_create(code);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(kil_errcode(), 0u);
        EXPECT_EQ(f->kind, 13u);
        EXPECT_EQ(f->type, code) << "the code given is kept";
        EXPECT_EQ(f->runmode, 0);
        EXPECT_EQ(f->glsl_class, 0u);
        EXPECT_EQ(f->in_place, 1);
        EXPECT_EQ(f->enable, 1);
        EXPECT_EQ(f->src_image, 0);
        EXPECT_EQ(f->src_index, 0);
        // In OpenGL 0 is a valid attribute or uniform location, so "not looked up yet" has to be
        // -1.
        EXPECT_EQ(f->position_attrib, -1);
        EXPECT_EQ(f->texcoord_attrib, -1);
        EXPECT_EQ(f->width_uniform, -1);
        EXPECT_EQ(f->height_uniform, -1);
        EXPECT_EQ(f->attribs_bound, 0);
        EXPECT_EQ(f->data, nullptr);
        EXPECT_EQ(f->run_ex, nullptr);
        EXPECT_EQ(f->program, nullptr);
        // Filled with text beforehand, so the empty string below proves that the slot wrote a
        // terminator and did not just leave the buffer alone.
        char text[KIL_GLSL_BUFFER_SIZE] = "junk";
        EXPECT_EQ(f->declare_glsl_uniforms(f, 0, text), 0);
        EXPECT_STREQ(text, "");
        std::strcpy(text, "junk");
        EXPECT_EQ(f->declare_glsl_function(f, text), 0);
        EXPECT_STREQ(text, "");
        std::strcpy(text, "junk");
        EXPECT_EQ(f->invoke_glsl_function(f, 1, text), 0);
        EXPECT_STREQ(text, "");
        // The unit counter must come back unchanged: a filter without textures takes no texture
        // unit, and the next filter would start from this number.
        int32_t unit = 4;
        EXPECT_EQ(f->initialize_glsl_uniforms(f, 0, 0, &unit), 0);
        EXPECT_EQ(unit, 4);

        // Without any run operation the filter is refused, not called through
        // a null slot.
        EXPECT_EQ(kil_filter_run_ex(f, 0, 1, 0, 1), 1);
        EXPECT_STREQ(kil_errstr(), "no run operation in kil_filter_run_ex()");
        EXPECT_EQ(kil_filter_run(f), 1);
        EXPECT_STREQ(kil_errstr(), "no run operation in kil_filter_run()");
        EXPECT_EQ(kil_filter_destroy(f), 0);
    }
}

TEST_F(KilFilter, CustomShader) {
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_SHADER);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glsl_class, 3u);
    EXPECT_EQ(f->in_place, 0);
    EXPECT_EQ(f->run_ex, kil_filter_shader_run_ex);
    EXPECT_EQ(f->declare_glsl_function, kil_filter_declare_glsl_function);

    // Integer settings are passed by address and read as int32_t.
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    // Called directly, the shader's run_ex reports the failure as 1. The generic call below turns
    // the same failure into 0, and only the printed message tells of it.
    EXPECT_EQ(kil_filter_shader_run_ex(f, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "No CPU support for kil_filter_shader_run_cpu()");
    testing::internal::CaptureStdout();
    EXPECT_EQ(kil_filter_run_ex(f, 0, 1, 0, 1), 0) << "the generic run_ex does not pass the failure on";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No CPU support for kil_filter_shader_run_cpu()\n");

    EXPECT_EQ(kil_filter_prepare(f, KIL_RUNMODE_OPENGL), 0);
    EXPECT_EQ(f->runmode, KIL_RUNMODE_OPENGL);
    // This test makes no GL context, so the OpenGL form must succeed without one.
    EXPECT_EQ(kil_filter_shader_run_ex(f, 0, 1, 0, 1), 0);
    // The CPU form refuses even now that the run mode is OpenGL; it does not depend on the mode.
    EXPECT_EQ(kil_filter_shader_run_cpu(f), 1);
    EXPECT_EQ(kil_filter_shader_run_opengl(f), 0);
    EXPECT_EQ(kil_filter_shader_run_opengl(nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_shader_run_opengl()");
    EXPECT_EQ(kil_filter_shader_run_ex(nullptr, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_shader_run_ex()");
    kil_filter_destroy(f);
}

TEST_F(KilFilter, GenericKeysThenTheFamily) {
    kil_filter_tag* f = kil_filter_create(100);
    // RecordKey returns 5, so the zeros expected in the loop also show that the family's result is
    // dropped.
    f->configure = RecordKey;
    kil_image a{}, b{}, c{}, d{}, e{};
    int32_t zero = 0, two = 2, five = 5, one = 1;
    struct Case {
        const char* key;
        // The address of an int32_t for number keys, but the image itself for image keys, not the
        // address of a pointer to it.
        void* value;
    } cases[] = {{"enable", &zero}, {"runmode", &two},   {"input", &a},        {"output", &b},
                 {"bg", &c},        {"mask", &d},        {"src_image", &five}, {"src_index", &one},
                 {"dst_img", &e},   {"strength", &five}, {"Enable", &one}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(kil_filter_configure(f, k.key, k.value), 0);
        EXPECT_EQ(kil_errcode(), 0u);
    }
    // "Enable" came last with the value 1, so a 0 here shows that keys are matched by case.
    EXPECT_EQ(f->enable, 0);
    EXPECT_EQ(f->runmode, 2);
    EXPECT_EQ(f->input, &a);
    EXPECT_EQ(f->output, &b);
    EXPECT_EQ(f->bg, &c);
    EXPECT_EQ(f->mask, &d);
    EXPECT_EQ(f->src_image, 5);
    EXPECT_EQ(f->src_index, 1);
    EXPECT_EQ(f->dst_img, &e);
    ASSERT_EQ(seen_.keys.size(), std::size(cases)) << "every key reaches the family";
    EXPECT_EQ(seen_.keys.front(), "enable");
    EXPECT_EQ(seen_.keys.back(), "Enable");

    EXPECT_EQ(kil_filter_configure(nullptr, "enable", &one), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_configure()");
    // A null key or a null value is refused just as a null filter is.
    EXPECT_EQ(kil_filter_configure(f, nullptr, &one), 1);
    EXPECT_EQ(kil_filter_configure(f, "enable", nullptr), 1);
    kil_filter_destroy(f);
}

TEST_F(KilFilter, SizeRunAndPrepare) {
    kil_filter_tag* f = kil_filter_create(100);
    f->run_ex = RecordRange;
    // Starts at 9, so the zeros below show that a failed call still writes both outputs.
    int32_t h = 9, w = 9;
    EXPECT_EQ(kil_filter_get_size(f, &h, &w), 1);
    EXPECT_STREQ(kil_errstr(), "NULL image in kil_filter_get_size()");
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0);

    // No input: run_ex still runs, over an empty range.
    EXPECT_EQ(kil_filter_run(f), 0);
    ASSERT_EQ(seen_.ranges.size(), 1u);
    EXPECT_EQ(seen_.ranges[0], (std::vector<int32_t>{0, 0, 0, 0}));

    kil_image input{};
    input.height = 1080;
    input.width = 1920;
    // The filter keeps the pointer, so the size is read from input at each later call.
    kil_filter_configure(f, "input", &input);
    EXPECT_EQ(kil_filter_get_size(f, &h, &w), 0);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(kil_filter_run(f), 0);
    // The ends are the height and the width themselves, one past the last row and column.
    EXPECT_EQ(seen_.ranges[1], (std::vector<int32_t>{0, 1080, 0, 1920}));
    EXPECT_EQ(kil_filter_run_ex(f, 5, 6, 0, 1920), 0) << "the family's 5 is not passed on";
    EXPECT_EQ(seen_.ranges[2], (std::vector<int32_t>{5, 6, 0, 1920}));

    // The slot wins over the input image, which is still 1080 by 1920.
    f->get_size = FixedSize;
    EXPECT_EQ(kil_filter_get_size(f, &h, &w), 0);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(w, 4);

    f->run = RecordRun;
    EXPECT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(seen_.runs, 1);
    EXPECT_EQ(seen_.ranges.size(), 3u) << "run replaces the row-range call";

    // With no prepare slot the call just stores the mode and returns 0.
    EXPECT_EQ(kil_filter_prepare(f, KIL_RUNMODE_CPU), 0);
    EXPECT_EQ(f->runmode, KIL_RUNMODE_CPU);
    f->prepare = RecordPrepare;
    EXPECT_EQ(kil_filter_prepare(f, KIL_RUNMODE_OPENGL), 7);
    EXPECT_EQ(seen_.prepares, 1);

    // Each text is both the expected message and the choice of the function to call with null.
    for (const char* text : {"NULL object in kil_filter_prepare()", "NULL object in kil_filter_run()",
                             "NULL object in kil_filter_run_ex()", "NULL object in kil_filter_get_size()",
                             "NULL object in kil_filter_destroy()"}) {
        SCOPED_TRACE(text);
        int rc = 0;
        std::string name = text;
        // The order of the tests matters: "kil_filter_run_ex" also contains "run", so run_ex has
        // to be looked for first.
        if (name.find("prepare") != std::string::npos)
            rc = kil_filter_prepare(nullptr, 1);
        else if (name.find("run_ex") != std::string::npos)
            rc = kil_filter_run_ex(nullptr, 0, 1, 0, 1);
        else if (name.find("run") != std::string::npos)
            rc = kil_filter_run(nullptr);
        else if (name.find("get_size") != std::string::npos)
            rc = kil_filter_get_size(nullptr, &h, &w);
        else
            rc = kil_filter_destroy(nullptr);
        EXPECT_EQ(rc, 1);
        EXPECT_STREQ(kil_errstr(), text);
    }
    kil_filter_destroy(f);
}

TEST_F(KilFilter, DestroyUsesTheFamilyOrFreesTheData) {
    kil_filter_tag* f = kil_filter_create(100);
    f->data = malloc(64);  // freed with the filter (the leak checker watches)
    EXPECT_EQ(kil_filter_destroy(f), 0);

    kil_image borrowed{};
    f = kil_filter_create(100);
    // Must come from malloc, since RecordDestroy hands it to free.
    f->data = malloc(8);
    f->destroy = RecordDestroy;
    kil_filter_configure(f, "input", &borrowed);
    EXPECT_EQ(kil_filter_destroy(f), 0);
    // Exactly one call. RecordDestroy has already freed the filter, so the generic code must not
    // touch it afterwards.
    EXPECT_EQ(seen_.destroys, 1);
    borrowed.width = 1;  // the image is not freed with the filter
}

}  // namespace
