// A parsed document keeps its nodes in blocks of its own; these tests move,
// detach and delete its items in every order callers may use. The sanitizer
// build checks that nothing is read after it is freed, freed twice or leaked.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "JsonTestUtil.h"
#include "kavro/json/cJSON.h"

namespace {

using jsontest::compact;
using jsontest::Tree;

TEST(JsonDocument, DetachedItemsOutliveTheirDocument) {
    cJSON* doc = cJSON_Parse(R"({"name":"GOPR0001.MP4","tags":["bike","trail"],"size":{"w":3840,"h":2160}})");
    ASSERT_NE(doc, nullptr);
    cJSON* size = cJSON_DetachItemFromObject(doc, "size");
    cJSON* tag = cJSON_DetachItemFromArray(cJSON_GetObjectItem(doc, "tags"), 1);
    cJSON_Delete(doc);

    ASSERT_NE(size, nullptr);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(size->string, "size");
    EXPECT_EQ(compact(size), R"({"w":3840,"h":2160})");
    EXPECT_EQ(compact(tag), R"("trail")");
    cJSON_Delete(tag);
    cJSON_Delete(size);
}

TEST(JsonDocument, ItemsMoveBetweenParsedAndBuiltTrees) {
    cJSON* target = cJSON_Parse(R"({"a":1,"list":[1,2,3]})");
    cJSON* moved = cJSON_Parse(R"({"x":[true,null]})");
    cJSON* donor = cJSON_Parse(R"(["keep","give"])");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(donor, nullptr);

    cJSON_AddItemToObject(target, "moved", moved);  // a whole document joins another
    cJSON_AddItemToObject(target, "built", cJSON_CreateString("new"));
    cJSON* list = cJSON_GetObjectItem(target, "list");
    cJSON_ReplaceItemInArray(list, 1, cJSON_DetachItemFromArray(donor, 1));
    cJSON_InsertItemInArray(list, 0, cJSON_CreateNumber(0));
    cJSON_ReplaceItemInObject(target, "a", cJSON_Duplicate(cJSON_GetArrayItem(donor, 0), 1));
    cJSON_DeleteItemFromArray(list, 3);
    cJSON_Delete(donor);

    EXPECT_EQ(compact(target), R"({"a":"keep","list":[0,1,"give"],"moved":{"x":[true,null]},"built":"new"})");

    // A built tree takes a parsed document's item; the document goes first.
    Tree built(cJSON_CreateObject());
    cJSON_AddItemToObject(built.root, "from", cJSON_DetachItemFromObject(target, "moved"));
    cJSON_Delete(target);
    EXPECT_EQ(compact(built.root), R"({"from":{"x":[true,null]}})");
}

TEST(JsonDocument, PartsAreReleasedFromOtherThreads) {
    std::vector<cJSON*> parts;
    std::vector<cJSON*> docs;
    for (int i = 0; i < 8; ++i) {
        cJSON* doc = cJSON_Parse(R"({"id":1,"media":[{"n":"a"},{"n":"b"},{"n":"c"}]})");
        ASSERT_NE(doc, nullptr);
        parts.push_back(cJSON_DetachItemFromObject(doc, "media"));
        docs.push_back(doc);
    }
    std::vector<std::thread> threads;
    for (cJSON* part : parts) {
        threads.emplace_back([part] {
            EXPECT_EQ(compact(part), R"([{"n":"a"},{"n":"b"},{"n":"c"}])");
            cJSON_Delete(part);
        });
    }
    for (cJSON* doc : docs)
        cJSON_Delete(doc);
    for (auto& t : threads)
        t.join();
}

TEST(JsonDocument, ManyLiveDocumentsOfEverySize) {
    // Long texts get blocks of their own; documents are deleted out of order.
    std::mt19937 random(7);
    std::vector<std::pair<cJSON*, std::string>> docs;
    for (int i = 0; i < 200; ++i) {
        std::string text = "[";
        const int items = static_cast<int>(random() % 300);
        for (int j = 0; j < items; ++j)
            text += (j ? "," : "") + std::string("{\"k\":") + std::to_string(j) + "}";
        text += std::string(items ? "," : "") + "\"" + std::string(random() % 3 == 0 ? 200000 : 10, 'x') + "\"]";
        cJSON* doc = cJSON_Parse(text.c_str());
        ASSERT_NE(doc, nullptr);
        docs.emplace_back(doc, text);
    }
    std::shuffle(docs.begin(), docs.end(), random);
    for (auto& d : docs) {
        EXPECT_EQ(compact(d.first), d.second);
        cJSON_Delete(d.first);
    }
}

TEST(JsonDocument, FailedParsesLeaveNothingBehind) {
    for (const char* text : {"{\"a\":[1,2,{\"b\":\"c\"", "[1,2,]x", "{\"a\" 1}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cJSON_ParseWithOpts(text, nullptr, 1), nullptr);
    }
    // Still whole afterwards.
    Tree t(cJSON_Parse("[\"fine\"]"));
    EXPECT_EQ(compact(t.root), "[\"fine\"]");
}

// A document built between cJSON_BeginBuild and cJSON_EndBuild: its items
// may be detached and kept, left out of the tree, taken from or given to
// other trees, during the build or after it; each outlives the root.
TEST(JsonDocument, BuiltDocumentsKeepEveryItemThatLeavesThem) {
    Tree foreign(cJSON_Parse(R"({"parsed":[1,2]})"));
    cJSON* mallocd = cJSON_CreateString("made before");
    std::vector<cJSON*> kept;  // items outside the root when it is deleted
    cJSON_Build build;
    cJSON_BeginBuild(&build);
    cJSON* root = cJSON_CreateObject();
    cJSON_AddItemToObject(root, "name", cJSON_CreateString("ZEPH0001.MP4"));
    cJSON_AddItemToObject(root, "drop", cJSON_CreateString("detached in the build"));
    kept.push_back(cJSON_DetachItemFromObject(root, "drop"));
    kept.push_back(cJSON_CreateString("never linked"));
    cJSON_AddItemToObject(root, "old", cJSON_CreateNumber(1));
    cJSON_ReplaceItemInObject(root, "old", cJSON_CreateNumber(2));  // releases an item in the build
    cJSON_AddItemToObject(root, "before", mallocd);
    cJSON_AddItemToObject(root, "parsed", cJSON_DetachItemFromObject(foreign.root, "parsed"));
    cJSON_AddItemToObject(foreign.root, "given", cJSON_CreateString("to a parsed tree"));
    {
        cJSON_Build inner;
        cJSON_BeginBuild(&inner);
        cJSON* nested = cJSON_CreateArray();
        cJSON_AddItemToArray(nested, cJSON_CreateTrue());
        cJSON_EndBuild(&inner, nested);
        cJSON_AddItemToObject(root, "nested", nested);
    }
    cJSON_AddItemToObject(root, "late", cJSON_CreateString("detached after"));
    cJSON_EndBuild(&build, root);
    kept.push_back(cJSON_DetachItemFromObject(root, "late"));
    EXPECT_EQ(compact(root), R"({"name":"ZEPH0001.MP4","old":2,"before":"made before","parsed":[1,2],"nested":[true]})");
    cJSON_Delete(root);

    EXPECT_EQ(compact(foreign.root), R"({"given":"to a parsed tree"})");
    std::vector<std::string> texts;
    for (cJSON* item : kept) {
        texts.push_back(compact(item));
        cJSON_Delete(item);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{R"("detached in the build")", R"("never linked")",
                                               R"("detached after")"}));
}

TEST(JsonDocument, BuiltDocumentsOfEveryShape) {
    // Whole trees, a tree deleted before its build ends, parts released
    // from other threads.
    for (int items : {0, 1, 100, 20000}) {
        SCOPED_TRACE(items);
        cJSON_Build build;
        cJSON_BeginBuild(&build);
        cJSON* root = cJSON_CreateArray();
        std::string expected = "[";
        for (int i = 0; i < items; ++i) {
            cJSON* record = cJSON_CreateObject();
            cJSON_AddItemToObject(record, "n", cJSON_CreateNumber(i));
            cJSON_AddItemToObject(record, "text", cJSON_CreateString(std::string(i % 7 == 0 ? 70000 : 3, 'x').c_str()));
            cJSON_AddItemToArray(root, record);
            expected += std::string(i ? "," : "") + "{\"n\":" + std::to_string(i) + ",\"text\":\"" +
                        std::string(i % 7 == 0 ? 70000 : 3, 'x') + "\"}";
        }
        expected += "]";
        cJSON_EndBuild(&build, root);
        EXPECT_EQ(compact(root), expected);
        std::thread other;
        if (items > 0) {
            cJSON* first = cJSON_DetachItemFromArray(root, 0);
            other = std::thread([first] { cJSON_Delete(first); });
        }
        cJSON_Delete(root);
        if (other.joinable())
            other.join();
    }
    cJSON_Build build;
    cJSON_BeginBuild(&build);
    cJSON* gone = cJSON_CreateObject();
    cJSON_AddItemToObject(gone, "a", cJSON_CreateString("b"));
    cJSON_Delete(gone);
    cJSON_EndBuild(&build, nullptr);
    // Items made after the build are ordinary ones.
    Tree after(cJSON_CreateString("after"));
    EXPECT_EQ(compact(after.root), "\"after\"");
}

}  // namespace
