// Containers, the linked list under them, and the memory accounting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavro/ktl/ktl.h"

namespace {

std::vector<std::string> texts(ktl_obj* seq, bool stack = false) {
    std::vector<std::string> out;
    int n = 0;
    ktl_obj_size(seq, &n);
    for (int i = 0; i < n; ++i) {
        char buf[256] = "";
        if (stack)
            ktl_stack_get_string(seq, i, buf, sizeof buf);
        else
            ktl_list_get_string(seq, i, buf, sizeof buf);
        out.push_back(buf);
    }
    return out;
}

using V = std::vector<std::string>;

TEST(KtlList, InsertAppendGetRemove) {
    ktl_obj* l = ktl_list_create();
    ASSERT_NE(nullptr, l);
    ktl_list_append_string(l, "A");
    ktl_list_append_string(l, "B");
    ktl_list_append_string(l, "C");
    EXPECT_EQ((V{"A", "B", "C"}), texts(l));
    ktl_list_insert_string(l, 1, "D");
    EXPECT_EQ((V{"A", "D", "B", "C"}), texts(l));
    ktl_list_insert_string(l, 10, "E");
    EXPECT_EQ((V{"A", "D", "B", "C", "E"}), texts(l));
    ktl_list_insert_int(l, 0, 5);
    EXPECT_EQ((V{"5", "A", "D", "B", "C", "E"}), texts(l));

    int32_t type = 0, v = 0;
    EXPECT_EQ(0, ktl_list_get_type(l, 0, &type));
    EXPECT_EQ(KTL_TYPE_INT, type);
    EXPECT_EQ(0, ktl_list_get_int(l, 0, &v));
    EXPECT_EQ(5, v);
    // A failed conversion is reported, not hidden behind the element's presence.
    EXPECT_EQ(1, ktl_list_get_int(l, 1, &v));
    EXPECT_EQ(1, ktl_list_get_int(l, 99, &v));
    EXPECT_EQ(0, ktl_list_remove(l, 2));
    EXPECT_EQ((V{"5", "A", "B", "C", "E"}), texts(l));
    EXPECT_EQ(1, ktl_list_remove(l, 5));
    EXPECT_EQ(0, ktl_obj_dump(l));

    ktl_obj* elem = nullptr;
    EXPECT_EQ(0, ktl_list_get_object(l, 1, &elem));
    EXPECT_EQ(KTL_TYPE_STRING, elem->type);
    EXPECT_EQ(0, ktl_obj_clear(l));
    int n = -1;
    ktl_obj_size(l, &n);
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, ktl_obj_destroy(l));
    EXPECT_EQ(1, ktl_list_append_int(nullptr, 1));
}

TEST(KtlStack, PushPopAndDump) {
    ktl_obj* s = ktl_stack_create();
    ktl_stack_push_int(s, 1);
    ktl_stack_push_int(s, 2);
    int32_t v = 0;
    EXPECT_EQ(0, ktl_stack_pop(s, KTL_TYPE_INT, &v, nullptr));
    EXPECT_EQ(2, v);
    EXPECT_EQ(0, ktl_stack_pop(s, KTL_TYPE_INT, &v, nullptr));
    EXPECT_EQ(1, v);
    EXPECT_EQ(1, ktl_stack_pop(s, KTL_TYPE_INT, &v, nullptr));

    ktl_stack_push_string(s, "bottom");
    ktl_stack_push_string(s, std::string(100, 'x').c_str());
    ktl_stack_append_double(s, 0.5);
    int len = -1;
    EXPECT_EQ(0, ktl_stack_get_size(s, 0, &len));
    EXPECT_EQ(100, len);
    len = -1;
    EXPECT_EQ(0, ktl_stack_get_size(s, 2, &len));
    EXPECT_EQ(-1, len);  // not a string: left alone

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ktl_stack_dump(s));
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("0: " + std::string(74, 'x') + "\n1: bottom\n2: 0.500000\n", out);
    EXPECT_EQ(1, ktl_obj_dump(s));  // the stack's table has no dump slot

    // A pop whose read fails leaves the element in place.
    ktl_obj* top = nullptr;
    EXPECT_EQ(1, ktl_stack_pop(s, KTL_TYPE_VOIDPTR, &top, nullptr));
    EXPECT_EQ(V({std::string(100, 'x'), "bottom", "0.500000"}), texts(s, true));
    ktl_obj_destroy(s);
}

TEST(KtlDict, SetGetRemoveExists) {
    ktl_obj* d = ktl_dict_create();
    EXPECT_EQ(0, ktl_dict_set_int(d, "k", 1));
    EXPECT_EQ(0, ktl_dict_set_string(d, "k", "second"));
    int n = 0;
    ktl_obj_size(d, &n);
    EXPECT_EQ(1, n);
    char buf[16];
    EXPECT_EQ(0, ktl_dict_get_string(d, "k", buf, sizeof buf));
    EXPECT_STREQ("second", buf);
    int32_t type = 0;
    EXPECT_EQ(0, ktl_dict_get_valtype(d, KTL_TYPE_STRING, "k", &type));
    EXPECT_EQ(KTL_TYPE_STRING, type);

    ktl_obj* key = ktl_string_createval("k");
    ktl_obj* other = ktl_string_createval("K");
    EXPECT_EQ(1, ktl_dict_exists(d, KTL_TYPE_STRING, key));
    EXPECT_EQ(0, ktl_dict_exists(d, KTL_TYPE_STRING, other));

    ktl_dict_set_double(d, "pi", 3.25);
    double dv = 0;
    EXPECT_EQ(0, ktl_dict_get_double(d, "pi", &dv));
    EXPECT_EQ(3.25, dv);
    int32_t iv = 0;
    EXPECT_EQ(1, ktl_dict_get_int(d, "missing", &iv));
    EXPECT_EQ(1, ktl_dict_set(d, KTL_TYPE_INT, "x", KTL_TYPE_INT, &iv));
    EXPECT_EQ(1, ktl_dict_set(d, KTL_TYPE_STRING, "x", 99, &iv));

    // Objects are stored as deep copies, scalars included.
    ktl_obj* list = ktl_list_create();
    ktl_list_append_string(list, "inner");
    EXPECT_EQ(0, ktl_dict_set_object(d, "list", list));
    EXPECT_EQ(0, ktl_dict_set_object(d, "num", other));
    ktl_obj* stored = nullptr;
    EXPECT_EQ(0, ktl_dict_get_list(d, "list", &stored));
    EXPECT_NE(list, stored);
    EXPECT_EQ(V{"inner"}, texts(stored));
    EXPECT_EQ(1, ktl_dict_get_stack(d, "list", &stored));
    EXPECT_EQ(0, ktl_dict_get_string(d, "num", buf, sizeof buf));
    EXPECT_STREQ("K", buf);
    ktl_obj_destroy(list);

    testing::internal::CaptureStdout();
    ktl_dict_remove(d, KTL_TYPE_STRING, "list");
    EXPECT_EQ(1, ktl_dict_remove(d, KTL_TYPE_STRING, "list"));
    ktl_dict_set_bool(d, "flag", 1);
    EXPECT_EQ(0, ktl_dict_dump(d));
    fflush(stdout);
    EXPECT_EQ(
        "key:ktl_string:k\nvalue:ktl_string:second\n"
        "key:ktl_string:pi\nvalue:ktl_double:3.250000\n"
        "key:ktl_string:num\nvalue:ktl_string:K\n"
        "key:ktl_string:flag\nvalue:",
        testing::internal::GetCapturedStdout());
    ktl_obj_destroy(key);
    ktl_obj_destroy(other);
    ktl_obj_destroy(d);
}

TEST(KtlCopies, ShallowSharesDeepOwns) {
    ktl_obj* d = ktl_dict_create();
    ktl_dict_set_string(d, "a", "1");
    ktl_obj* shallow = ktl_obj_alloc();
    ktl_obj* deep = ktl_obj_alloc();
    EXPECT_EQ(0, ktl_obj_copy(d, shallow));
    EXPECT_EQ(0, ktl_obj_deepcopy(d, deep));
    EXPECT_EQ(d->value.ll, shallow->value.ll);
    EXPECT_EQ(0, shallow->owns);
    EXPECT_NE(d->value.ll, deep->value.ll);

    ktl_dict_set_string(d, "b", "2");
    int n = 0;
    ktl_obj_size(shallow, &n);
    EXPECT_EQ(2, n);
    ktl_obj_size(deep, &n);
    EXPECT_EQ(1, n);

    // Clearing the sharing copy lets go of the shared entries, it does not free them.
    EXPECT_EQ(0, ktl_obj_clear(shallow));
    ktl_obj_size(d, &n);
    EXPECT_EQ(2, n);
    EXPECT_EQ(0, ktl_obj_copy(d, shallow));
    ktl_obj_destroy(shallow);
    char buf[4];
    EXPECT_EQ(0, ktl_dict_get_string(d, "b", buf, sizeof buf));

    ktl_obj* stack = ktl_stack_create();
    ktl_stack_push_object(stack, d);
    ktl_obj* viaCreate = ktl_obj_create(KTL_TYPE_STACK, stack, nullptr);
    ktl_obj* inner = nullptr;
    ASSERT_EQ(0, ktl_stack_get_object(viaCreate, 0, &inner));
    EXPECT_EQ(0, ktl_dict_get_string(inner, "a", buf, sizeof buf));
    EXPECT_STREQ("1", buf);
    EXPECT_EQ(nullptr, ktl_obj_create(KTL_TYPE_LIST, stack, nullptr));

    ktl_obj_destroy(viaCreate);
    ktl_obj_destroy(stack);
    ktl_obj_destroy(deep);
    ktl_obj_destroy(d);
}

TEST(KtlLinkedList, OrderAndPriority) {
    ktl_linkedlist* l = ktl_linkedlist_create();
    int a = 1, b = 2, c = 3;
    ktl_linkedlist_add(l, 5, &a);
    ktl_linkedlist_add(l, 9, &b);
    ktl_linkedlist_add(l, 5, &c);
    std::vector<void*> order;
    for (auto* n = ktl_linkedlist_head(l); n; n = n->next)
        order.push_back(n->element);
    EXPECT_EQ((std::vector<void*>{&b, &a, &c}), order);

    EXPECT_EQ(0, ktl_linkedlist_remove(l, ktl_linkedlist_head(l)));
    EXPECT_EQ(&a, ktl_linkedlist_head(l)->element);
    EXPECT_EQ(0, ktl_linkedlist_remove(l, ktl_linkedlist_tail(l)));
    EXPECT_EQ(ktl_linkedlist_head(l), ktl_linkedlist_tail(l));
    EXPECT_EQ(1, ktl_linkedlist_append(l, nullptr, &b));
    EXPECT_EQ(0, ktl_linkedlist_append(l, ktl_linkedlist_head(l), &b));
    EXPECT_EQ(&b, ktl_linkedlist_tail(l)->element);
    EXPECT_EQ(0, ktl_linkedlist_insert(l, ktl_linkedlist_tail(l), &c));
    order.clear();
    for (auto* n = ktl_linkedlist_head(l); n; n = n->next)
        order.push_back(n->element);
    EXPECT_EQ((std::vector<void*>{&a, &c, &b}), order);
    int size = 0;
    ktl_linkedlist_size(l, &size);
    EXPECT_EQ(3, size);
    ktl_linkedlist_destroy(l);

    ktl_linkedlist* empty = ktl_linkedlist_create();
    EXPECT_EQ(0, ktl_linkedlist_append(empty, nullptr, &a));
    EXPECT_EQ(ktl_linkedlist_head(empty), ktl_linkedlist_tail(empty));
    ktl_linkedlist_destroy(empty);
}

TEST(KtlMemory, AccountingAndOverride) {
    ktl_mem_usage_clear_current();
    ktl_mem_usage_clear_highwater();
    void* plain = ktl_malloc(64);
    EXPECT_EQ(0u, ktl_mem_usage_current());
    ktl_free(plain);

    void* a = ktl_malloc_debug(100, "a.c", 1);
    void* b = ktl_malloc_debug(50, "b.c", 2);
    ktl_free_debug(a);
    EXPECT_EQ(50u, ktl_mem_usage_current());
    EXPECT_EQ(150u, ktl_mem_usage_highwater());

    testing::internal::CaptureStdout();
    ktl_mem_usage_dump();
    int stray = 0;
    ktl_free_debug(ktl_malloc(8));  // not recorded: reported, freed all the same
    (void)stray;
    fflush(stdout);
    char line[128];
    snprintf(line, sizeof line, "  %4d: %8lu %12p %s:%d\n", 0, 50ul, b, "b.c", 2);
    EXPECT_EQ(std::string("memory usage: 50 (150 highwater)\n") + line +
                  "error: can't find memory block in ktl_mem_debug_list!\n",
              testing::internal::GetCapturedStdout());
    ktl_free_debug(b);
    testing::internal::CaptureStdout();
    ktl_free_debug(ktl_malloc(8));
    fflush(stdout);
    EXPECT_EQ("error: ktl_mem_debug_list is empty but shoulw not be!\n", testing::internal::GetCapturedStdout());

    static int calls = 0;
    ktl_mem_ifc counting = ktl_mem_ifc_stdlib;
    counting.malloc_fn = [](size_t n) {
        ++calls;
        return malloc(n);
    };
    EXPECT_EQ(1, ktl_mem_override(nullptr));
    EXPECT_EQ(0, ktl_mem_override(&counting));
    ktl_obj* s = ktl_string_createval("counted");
    EXPECT_GT(calls, 0);
    ktl_obj_destroy(s);
    ktl_mem_override(&ktl_mem_ifc_stdlib);
}

}  // namespace
