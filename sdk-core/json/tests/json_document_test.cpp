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

}  // namespace
