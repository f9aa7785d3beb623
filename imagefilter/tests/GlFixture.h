// A library OpenGL context made current for the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "kavro/kil/kil_opengl_context.h"

class KilGl : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = kil_opengl_context_create(nullptr);
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(kil_opengl_context_make_current(context_), 0);
    }
    void TearDown() override {
        kil_opengl_context_make_current(nullptr);
        kil_opengl_context_destroy(context_);
    }
    kil_opengl_context* context_ = nullptr;
};
