// The FIFO: order, typed forms, copies that share or duplicate, and dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kavro/ktl/ktl.h"

namespace {

TEST(KtlFifo, OldestComesOutFirst) {
    ktl_obj* fifo = ktl_fifo_create();
    ASSERT_NE(fifo, nullptr);
    EXPECT_EQ(fifo->type, 12);
    for (int32_t v : {1, 2, 3})
        EXPECT_EQ(ktl_fifo_push_int(fifo, v), 0);
    int32_t type = 0;
    EXPECT_EQ(ktl_fifo_get_type(fifo, 0, &type), 0);
    EXPECT_EQ(type, KTL_TYPE_INT);
    int32_t v = 0;
    EXPECT_EQ(ktl_fifo_peek_int(fifo, &v), 0);
    EXPECT_EQ(v, 1);
    for (int32_t want : {1, 2, 3}) {
        EXPECT_EQ(ktl_fifo_pop_int(fifo, &v), 0);
        EXPECT_EQ(v, want);
    }
    EXPECT_EQ(ktl_fifo_pop_int(fifo, &v), 1) << "empty";
    EXPECT_EQ(ktl_fifo_get_type(fifo, 0, &type), 1);
    ktl_obj_destroy(fifo);
}

TEST(KtlFifo, TypedEntries) {
    ktl_obj* fifo = ktl_fifo_create();
    int marker = 0;
    ktl_obj* object = ktl_string_createval("inner");
    ASSERT_EQ(ktl_fifo_push_string(fifo, "hello"), 0);
    ASSERT_EQ(ktl_fifo_push_bool(fifo, 1), 0);
    ASSERT_EQ(ktl_fifo_push_double(fifo, 2.5), 0);
    ASSERT_EQ(ktl_fifo_push_void(fifo, &marker), 0);
    ASSERT_EQ(ktl_fifo_push_object(fifo, object), 0);
    ktl_obj_destroy(object);  // the FIFO holds its own copy

    int size = -1;
    EXPECT_EQ(ktl_fifo_get_size(fifo, 4, &size), 0);
    EXPECT_EQ(size, 5) << "text length of the string at the back";
    size = -1;
    EXPECT_EQ(ktl_fifo_get_size(fifo, 3, &size), 0);
    EXPECT_EQ(size, -1) << "other types write nothing";
    EXPECT_EQ(ktl_fifo_get_size(fifo, 5, &size), 1);

    char text[3];
    EXPECT_EQ(ktl_fifo_pop_string(fifo, text, sizeof text), 0);
    EXPECT_STREQ(text, "he");
    int32_t flag = 0;
    EXPECT_EQ(ktl_fifo_pop_bool(fifo, &flag), 0);
    EXPECT_EQ(flag, 1);
    double d = 0;
    EXPECT_EQ(ktl_fifo_pop_double(fifo, &d), 0);
    EXPECT_EQ(d, 2.5);
    void* p = nullptr;
    EXPECT_EQ(ktl_fifo_peek_void(fifo, &p), 0);
    EXPECT_EQ(ktl_fifo_pop_void(fifo, &p), 0);
    EXPECT_EQ(p, &marker);
    ktl_obj* got = nullptr;
    EXPECT_EQ(ktl_fifo_pop_object(fifo, &got), 0);
    ASSERT_NE(got, nullptr);
    char inner[16];
    EXPECT_EQ(ktl_obj_get_string(got, inner, sizeof inner), 0);
    EXPECT_STREQ(inner, "inner");
    ktl_obj_destroy(got);  // handed over to the caller

    // insert counts from the front; past the end goes to the back.
    ktl_fifo_push_int(fifo, 1);
    ktl_fifo_push_int(fifo, 3);
    EXPECT_EQ(ktl_fifo_insert(fifo, 1, KTL_TYPE_STRING, (void*)"two"), 0);
    EXPECT_EQ(ktl_fifo_insert(fifo, 99, KTL_TYPE_STRING, (void*)"zero"), 0);
    EXPECT_EQ(ktl_fifo_pop_string(fifo, inner, sizeof inner), 0);
    EXPECT_STREQ(inner, "zero");
    int32_t v = 0;
    EXPECT_EQ(ktl_fifo_pop_int(fifo, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(ktl_fifo_pop_string(fifo, inner, sizeof inner), 0);
    EXPECT_STREQ(inner, "two");
    ktl_obj_destroy(fifo);
}

// A shallow copy shares the list; destroying both frees it once (the
// sanitizer build checks that nothing is freed twice or leaked).
TEST(KtlFifo, CopiesShareOrDuplicate) {
    ktl_obj* source = ktl_fifo_create();
    ktl_fifo_push_string(source, "a");
    ktl_fifo_push_string(source, "b");
    ktl_obj* shared = ktl_fifo_create();
    ktl_obj* deep = ktl_fifo_create();
    ASSERT_EQ(ktl_obj_copy(source, shared), 0);
    ASSERT_EQ(ktl_obj_deepcopy(source, deep), 0);
    EXPECT_EQ(shared->value.ll, source->value.ll);
    EXPECT_NE(deep->value.ll, source->value.ll);
    int n = 0;
    ktl_obj_size(shared, &n);
    EXPECT_EQ(n, 2);

    char text[8];
    EXPECT_EQ(ktl_fifo_pop_string(deep, text, sizeof text), 0);
    EXPECT_STREQ(text, "a");
    ktl_obj_size(source, &n);
    EXPECT_EQ(n, 2) << "the deep copy has its own entries";

    ktl_obj_destroy(shared);
    ktl_obj_size(source, &n);
    EXPECT_EQ(n, 2) << "destroying the shallow copy leaves the source's list";
    EXPECT_EQ(ktl_fifo_pop_string(source, text, sizeof text), 0);
    EXPECT_STREQ(text, "a");
    ktl_obj_destroy(source);
    ktl_obj_destroy(deep);

    // A FIFO nested as an object entry of another container is deep-copied.
    ktl_obj* outer = ktl_list_create();
    ktl_obj* inner = ktl_fifo_create();
    ktl_fifo_push_int(inner, 7);
    ASSERT_EQ(ktl_list_append_object(outer, inner), 0);
    ktl_obj_destroy(inner);
    ktl_obj* back = nullptr;
    ASSERT_EQ(ktl_list_get_object(outer, 0, &back), 0);
    int32_t v = 0;
    EXPECT_EQ(ktl_fifo_peek_int(back, &v), 0);
    EXPECT_EQ(v, 7);
    ktl_obj_destroy(outer);
}

TEST(KtlFifo, DumpPrintsNewestFirst) {
    ktl_obj* fifo = ktl_fifo_create();
    ktl_fifo_push_string(fifo, "old");
    ktl_fifo_push_string(fifo, std::string(100, 'x').c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(ktl_obj_dump(fifo), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "0: " + std::string(75, 'x') + "\n1: old\n");
    EXPECT_EQ(ktl_obj_serialize_json(fifo, nullptr, 0), 0);
    EXPECT_EQ(ktl_obj_serialize_xml(fifo, nullptr, 0), 0);
    ktl_obj_clear(fifo);
    int n = -1;
    ktl_obj_size(fifo, &n);
    EXPECT_EQ(n, 0);
    ktl_obj_destroy(fifo);
}

}  // namespace
