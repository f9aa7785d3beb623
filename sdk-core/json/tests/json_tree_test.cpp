#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "JsonTestUtil.h"
#include "kavro/json/cJSON.h"

namespace {

using jsontest::compact;
using jsontest::take;
using jsontest::Tree;

TEST(JsonTree, NewItemsAndCreators) {
    Tree t(cJSON_CreateArray());
    cJSON_AddItemToArray(t.root, cJSON_CreateNull());
    cJSON_AddItemToArray(t.root, cJSON_CreateTrue());
    cJSON_AddItemToArray(t.root, cJSON_CreateFalse());
    cJSON_AddItemToArray(t.root, cJSON_CreateBool(7));
    cJSON_AddItemToArray(t.root, cJSON_CreateBool(0));
    cJSON_AddItemToArray(t.root, cJSON_CreateString("s"));
    cJSON_AddItemToArray(t.root, nullptr);  // ignored
    EXPECT_EQ(compact(t.root), "[null,true,false,true,false,\"s\"]");
    EXPECT_EQ(cJSON_GetArrayItem(t.root, 1)->valueint, 1);
    EXPECT_EQ(cJSON_CreateString(nullptr), nullptr);

    float floats[] = {0.5f, 2.0f};
    double doubles[] = {1.25, -3.0};
    const char* strings[] = {"a", "b\n"};
    Tree f(cJSON_CreateFloatArray(floats, 2));
    Tree d(cJSON_CreateDoubleArray(doubles, 2));
    Tree s(cJSON_CreateStringArray(strings, 2));
    Tree e(cJSON_CreateIntArray(nullptr, 0));
    EXPECT_EQ(compact(f.root), "[0.50000000000000000000,2]");
    EXPECT_EQ(compact(d.root), "[1.25000000000000000000,-3]");
    EXPECT_EQ(compact(s.root), "[\"a\",\"b\\n\"]");
    EXPECT_EQ(compact(e.root), "[]");
}

TEST(JsonTree, ArrayEditing) {
    Tree t(cJSON_Parse("[0,1,2,3]"));
    cJSON_InsertItemInArray(t.root, 0, cJSON_CreateString("first"));
    cJSON_InsertItemInArray(t.root, 2, cJSON_CreateString("mid"));
    cJSON_InsertItemInArray(t.root, 99, cJSON_CreateString("last"));
    EXPECT_EQ(compact(t.root), "[\"first\",0,\"mid\",1,2,3,\"last\"]");

    cJSON_ReplaceItemInArray(t.root, 0, cJSON_CreateNumber(10));
    cJSON_ReplaceItemInArray(t.root, 6, cJSON_CreateNumber(60));
    cJSON_ReplaceItemInArray(t.root, 3, cJSON_CreateNumber(30));
    EXPECT_EQ(compact(t.root), "[10,0,\"mid\",30,2,3,60]");

    cJSON* detached = cJSON_DetachItemFromArray(t.root, 2);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->next, nullptr);
    EXPECT_EQ(detached->prev, nullptr);
    cJSON_Delete(detached);
    cJSON_DeleteItemFromArray(t.root, 0);
    cJSON_DeleteItemFromArray(t.root, 4);
    EXPECT_EQ(cJSON_DetachItemFromArray(t.root, 4), nullptr);
    EXPECT_EQ(compact(t.root), "[0,30,2,3]");
    EXPECT_EQ(cJSON_GetArrayItem(t.root, 3)->prev, cJSON_GetArrayItem(t.root, 2));
}

// The links of a list: each next's prev points back, and the first child's
// prev is the last child. Empty when they hold.
std::string linkFault(const cJSON* parent) {
    const cJSON* first = parent->child;
    if (!first)
        return "";
    const cJSON* c = first;
    for (; c->next; c = c->next)
        if (c->next->prev != c)
            return "broken prev after a child";
    return first->prev == c ? "" : "first child's prev is not the last child";
}

// Every way of building or editing a list, each followed by appends: the
// appends land at the end, and the links stay whole.
TEST(JsonTree, AppendsAfterEveryEdit) {
    int three[] = {0, 1, 2};
    struct Case {
        const char* name;
        cJSON* (*make)(int* values);
        const char* expected;
    };
    const Case cases[] = {
        {"parsed", [](int*) { return cJSON_Parse("[0,1,2]"); }, "[0,1,2,\"x\",\"y\"]"},
        {"parsed single", [](int*) { return cJSON_Parse("[0]"); }, "[0,\"x\",\"y\"]"},
        {"parsed empty", [](int*) { return cJSON_Parse("[]"); }, "[\"x\",\"y\"]"},
        {"created", [](int* v) { return cJSON_CreateIntArray(v, 3); }, "[0,1,2,\"x\",\"y\"]"},
        {"duplicated", [](int* v) {
             Tree t(cJSON_CreateIntArray(v, 3));
             return cJSON_Duplicate(t.root, 1);
         }, "[0,1,2,\"x\",\"y\"]"},
        {"last detached", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 3);
             cJSON_DeleteItemFromArray(a, 2);
             return a;
         }, "[0,1,\"x\",\"y\"]"},
        {"first detached", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 3);
             cJSON_DeleteItemFromArray(a, 0);
             return a;
         }, "[1,2,\"x\",\"y\"]"},
        {"all detached", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 1);
             cJSON_DeleteItemFromArray(a, 0);
             return a;
         }, "[\"x\",\"y\"]"},
        {"last replaced", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 3);
             cJSON_ReplaceItemInArray(a, 2, cJSON_CreateNumber(9));
             return a;
         }, "[0,1,9,\"x\",\"y\"]"},
        {"first replaced", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 3);
             cJSON_ReplaceItemInArray(a, 0, cJSON_CreateNumber(9));
             return a;
         }, "[9,1,2,\"x\",\"y\"]"},
        {"only replaced", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 1);
             cJSON_ReplaceItemInArray(a, 0, cJSON_CreateNumber(9));
             return a;
         }, "[9,\"x\",\"y\"]"},
        {"inserted first", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 1);
             cJSON_InsertItemInArray(a, 0, cJSON_CreateNumber(9));
             return a;
         }, "[9,0,\"x\",\"y\"]"},
        {"inserted before last", [](int* v) {
             cJSON* a = cJSON_CreateIntArray(v, 3);
             cJSON_InsertItemInArray(a, 2, cJSON_CreateNumber(9));
             return a;
         }, "[0,1,9,2,\"x\",\"y\"]"},
    };
    for (const auto& c : cases) {
        Tree t(c.make(three));
        ASSERT_NE(t.root, nullptr) << c.name;
        EXPECT_EQ(linkFault(t.root), "") << c.name;
        cJSON_AddItemToArray(t.root, cJSON_CreateString("x"));
        cJSON_AddItemToArray(t.root, cJSON_CreateString("y"));
        EXPECT_EQ(compact(t.root), c.expected) << c.name;
        EXPECT_EQ(linkFault(t.root), "") << c.name;
    }

    // Members moved between objects, and parsed objects nested in arrays.
    Tree doc(cJSON_Parse("{\"a\":1,\"b\":[{\"c\":2}],\"d\":3}"));
    Tree other(cJSON_CreateObject());
    cJSON_AddItemToObject(other.root, "d", cJSON_DetachItemFromObject(doc.root, "d"));
    cJSON_AddItemToObject(doc.root, "e", cJSON_CreateNull());
    cJSON_AddItemToObject(cJSON_GetObjectItem(doc.root, "b")->child, "f", cJSON_CreateTrue());
    cJSON_AddItemToObject(other.root, "g", cJSON_DetachItemFromObject(doc.root, "a"));
    EXPECT_EQ(compact(doc.root), "{\"b\":[{\"c\":2,\"f\":true}],\"e\":null}");
    EXPECT_EQ(compact(other.root), "{\"d\":3,\"g\":1}");
    for (const cJSON* parent : {doc.root, other.root, cJSON_GetObjectItem(doc.root, "b")->child})
        EXPECT_EQ(linkFault(parent), "");
}

TEST(JsonTree, ObjectEditing) {
    Tree t(cJSON_Parse("{\"Alpha\":1,\"beta\":2,\"alpha\":3}"));
    cJSON_ReplaceItemInObject(t.root, "ALPHA", cJSON_CreateString("x"));
    EXPECT_EQ(compact(t.root), "{\"ALPHA\":\"x\",\"beta\":2,\"alpha\":3}");
    cJSON* none = cJSON_CreateNull();
    cJSON_ReplaceItemInObject(t.root, "missing", none);  // nothing happens
    cJSON_Delete(none);

    cJSON_DeleteItemFromObject(t.root, "Beta");
    cJSON* alpha = cJSON_DetachItemFromObject(t.root, "alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_STREQ(alpha->valuestring, "x");
    cJSON_Delete(alpha);
    EXPECT_EQ(compact(t.root), "{\"alpha\":3}");
    EXPECT_EQ(cJSON_DetachItemFromObject(t.root, "nope"), nullptr);

    // Adding under a new name frees the old key.
    cJSON* item = cJSON_CreateNumber(5);
    cJSON_AddItemToObject(t.root, "first", item);
    cJSON* moved = cJSON_DetachItemFromObject(t.root, "first");
    cJSON_AddItemToObject(t.root, "second", moved);
    EXPECT_EQ(compact(t.root), "{\"alpha\":3,\"second\":5}");
}

TEST(JsonTree, ConstantKeysAreNotFreed) {
    static const char kKey[] = "constant";
    Tree t(cJSON_CreateObject());
    cJSON* item = cJSON_CreateNumber(1);
    cJSON_AddItemToObject(t.root, "owned", item);
    item = cJSON_DetachItemFromObject(t.root, "owned");
    cJSON_AddItemToObjectCS(t.root, kKey, item);  // frees "owned"
    EXPECT_EQ(item->string, kKey);
    EXPECT_TRUE(item->type & cJSON_StringIsConst);
    EXPECT_EQ(compact(t.root), "{\"constant\":1}");

    // A duplicate owns a copy of the key.
    Tree copy(cJSON_Duplicate(item, 0));
    EXPECT_NE(copy.root->string, kKey);
    EXPECT_STREQ(copy.root->string, kKey);
    EXPECT_FALSE(copy.root->type & cJSON_StringIsConst);
}

TEST(JsonTree, ReferencesShareWithoutOwning) {
    Tree source(cJSON_Parse("{\"list\":[1,2],\"name\":\"n\"}"));
    Tree holder(cJSON_CreateObject());
    cJSON* list = cJSON_GetObjectItem(source.root, "list");
    cJSON_AddItemReferenceToObject(holder.root, "ref", list);
    cJSON_AddItemReferenceToObject(holder.root, "name", cJSON_GetObjectItem(source.root, "name"));
    Tree arr(cJSON_CreateArray());
    cJSON_AddItemReferenceToArray(arr.root, list);
    EXPECT_EQ(compact(holder.root), "{\"ref\":[1,2],\"name\":\"n\"}");
    EXPECT_EQ(compact(arr.root), "[[1,2]]");
    cJSON* ref = cJSON_GetObjectItem(holder.root, "ref");
    EXPECT_EQ(ref->child, list->child);
    EXPECT_TRUE(ref->type & cJSON_IsReference);
    EXPECT_EQ(cJSON_GetArrayItem(arr.root, 0)->string, nullptr);
    // Deleting the holders leaves the source intact (checked by the
    // sanitizer build and by printing afterwards).
    cJSON_Delete(holder.root);
    holder.root = nullptr;
    cJSON_Delete(arr.root);
    arr.root = nullptr;
    EXPECT_EQ(compact(source.root), "{\"list\":[1,2],\"name\":\"n\"}");
}

TEST(JsonTree, Duplicate) {
    Tree t(cJSON_Parse("{\"a\":[1,{\"b\":\"c\"}],\"big\":9223372036854775807}"));
    Tree deep(cJSON_Duplicate(t.root, 1));
    Tree shallow(cJSON_Duplicate(t.root, 0));
    EXPECT_EQ(compact(deep.root), compact(t.root));
    EXPECT_EQ(compact(shallow.root), "{}");
    EXPECT_EQ(cJSON_GetObjectItem(deep.root, "big")->type, cJSON_LargeNumber);
    EXPECT_NE(cJSON_GetObjectItem(deep.root, "a"), cJSON_GetObjectItem(t.root, "a"));
    EXPECT_EQ(cJSON_Duplicate(nullptr, 1), nullptr);

    Tree holder(cJSON_CreateArray());
    cJSON_AddItemReferenceToArray(holder.root, cJSON_GetObjectItem(t.root, "a"));
    Tree fromRef(cJSON_Duplicate(holder.root->child, 1));
    EXPECT_FALSE(fromRef.root->type & cJSON_IsReference);
    EXPECT_EQ(compact(fromRef.root), "[1,{\"b\":\"c\"}]");
}

TEST(JsonTree, Minify) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {" { \"a b\" : [ 1 ,\t2 ]\r\n } ", "{\"a b\":[1,2]}"},
        {"/* note */{\"a\"://line\n1}", "{\"a\":1}"},
        {"[\"// not a comment\", \"/* nor */\", \"q\\\" /x\"]", "[\"// not a comment\",\"/* nor */\",\"q\\\" /x\"]"},
        {"[1 /* open", "[1"},
        {"\"abc\\", "\"abc\\"},
        {"/*/ 1 */2", "2"},
    };
    for (const auto& c : cases) {
        std::string buf = c.in;
        cJSON_Minify(&buf[0]);
        EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    }
    cJSON_Minify(nullptr);
}

int gAllocations = 0;
void* countingMalloc(size_t n) {
    ++gAllocations;
    return std::malloc(n);
}
void countingFree(void* p) {
    if (p)
        --gAllocations;
    std::free(p);
}

TEST(JsonTree, HooksAreUsedForEveryAllocation) {
    cJSON_Hooks hooks = {countingMalloc, countingFree};
    cJSON_InitHooks(&hooks);
    cJSON* root = cJSON_Parse("{\"a\":[1,\"x\",{\"b\":null}],\"c\":\"d\"}");
    ASSERT_NE(root, nullptr);
    EXPECT_GT(gAllocations, 0);
    char* text = cJSON_Print(root);
    cJSON_free(text);
    // A one-byte start makes the print buffer grow through the hooks.
    EXPECT_EQ(take(cJSON_PrintBuffered(root, 1, 0)), "{\"a\":[1,\"x\",{\"b\":null}],\"c\":\"d\"}");
    cJSON_Delete(cJSON_Duplicate(root, 1));
    cJSON_Delete(root);
    EXPECT_EQ(gAllocations, 0);

    cJSON_Hooks halfSet = {nullptr, countingFree};
    cJSON_InitHooks(&halfSet);
    EXPECT_TRUE(cJSON_malloc == std::malloc);
    cJSON_InitHooks(nullptr);
    EXPECT_TRUE(cJSON_malloc == std::malloc);
    EXPECT_TRUE(cJSON_free == std::free);
}

void* failingMalloc(size_t) {
    return nullptr;
}

TEST(JsonTree, OutOfMemoryGivesNull) {
    Tree t(cJSON_Parse("{\"a\":[1,2]}"));
    cJSON_Hooks hooks = {failingMalloc, std::free};
    cJSON_InitHooks(&hooks);
    EXPECT_EQ(cJSON_Parse("[1]"), nullptr);
    EXPECT_EQ(cJSON_Print(t.root), nullptr);
    EXPECT_EQ(cJSON_Duplicate(t.root, 1), nullptr);
    EXPECT_EQ(cJSON_CreateObject(), nullptr);
    cJSON_InitHooks(nullptr);
}

}  // namespace
