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
    // Both items come from the document's own blocks, so these detaches also clear its intact
    // state. Deleting the root must then walk what is still linked instead of freeing the blocks
    // at once.
    cJSON* size = cJSON_DetachItemFromObject(doc, "size");
    cJSON* tag = cJSON_DetachItemFromArray(cJSON_GetObjectItem(doc, "tags"), 1);
    cJSON_Delete(doc);

    ASSERT_NE(size, nullptr);
    ASSERT_NE(tag, nullptr);
    // The key lies in the same blocks as the node, so reading it here shows that the deleted
    // document's memory is still held for the detached item.
    EXPECT_STREQ(size->string, "size");
    EXPECT_EQ(compact(size), R"({"w":3840,"h":2160})");
    EXPECT_EQ(compact(tag), R"("trail")");
    // The blocks go when the arena's count of live allocations reaches zero, which happens in
    // whichever of these two deletes comes last.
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
    // The list goes from [1,2,3] to [1,"give",3] here, then to [0,1,"give",3] with the insert. The
    // later delete at index 3 therefore removes the 3, and it depends on the insert having run
    // first.
    cJSON_ReplaceItemInArray(list, 1, cJSON_DetachItemFromArray(donor, 1));
    cJSON_InsertItemInArray(list, 0, cJSON_CreateNumber(0));
    cJSON_ReplaceItemInObject(target, "a", cJSON_Duplicate(cJSON_GetArrayItem(donor, 0), 1));
    cJSON_DeleteItemFromArray(list, 3);
    // "give" still sits in the donor's blocks while linked into the target, whereas "keep" went
    // over as a duplicate. The print below reads both after the donor is gone.
    cJSON_Delete(donor);

    EXPECT_EQ(compact(target), R"({"a":"keep","list":[0,1,"give"],"moved":{"x":[true,null]},"built":"new"})");

    // A built tree takes a parsed document's item; the document goes first.
    Tree built(cJSON_CreateObject());
    // Adding the item under a new key replaces "moved" with "from". Its nodes still belong to the
    // third parsed document, which has to outlast the target as well.
    cJSON_AddItemToObject(built.root, "from", cJSON_DetachItemFromObject(target, "moved"));
    cJSON_Delete(target);
    EXPECT_EQ(compact(built.root), R"({"from":{"x":[true,null]}})");
}

TEST(JsonDocument, PartsAreReleasedFromOtherThreads) {
    std::vector<cJSON*> parts;
    std::vector<cJSON*> docs;
    for (int i = 0; i < 8; ++i) {
        cJSON* doc = cJSON_Parse(R"({"id":1,"media":[{"n":"a"},{"n":"b"},{"n":"c"}]})");
        // A failed assertion returns from the test, which is harmless to the threads because none
        // has been started yet; destroying a joinable std::thread would end the process.
        ASSERT_NE(doc, nullptr);
        // The detach happens on this thread before the workers exist, so no two threads change the
        // links of one tree. Afterwards they share just the arena's atomic count.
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
    // These deletes race with the workers over the same arenas. The atomic decrement returns 1 to
    // exactly one caller, and that one frees the blocks, whichever side finishes last.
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
        // The input is written exactly as the unformatted printer writes it, so it doubles as the
        // expected output. Two items give [{"k":0},{"k":1},"xxxxxxxxxx"], and none give
        // ["xxxxxxxxxx"]. A text of 200000 bytes is far above a quarter of the largest ordinary
        // block (65536 / 4 = 16384).
        text += std::string(items ? "," : "") + "\"" + std::string(random() % 3 == 0 ? 200000 : 10, 'x') + "\"]";
        cJSON* doc = cJSON_Parse(text.c_str());
        ASSERT_NE(doc, nullptr);
        docs.emplace_back(doc, text);
    }
    // With 200 documents alive, the sorted block table holds at least 200 ranges, more than its
    // first capacity of 64. Deleting in shuffled order takes ranges out of its middle.
    std::shuffle(docs.begin(), docs.end(), random);
    for (auto& d : docs) {
        EXPECT_EQ(compact(d.first), d.second);
        cJSON_Delete(d.first);
    }
}

TEST(JsonDocument, FailedParsesLeaveNothingBehind) {
    for (const char* text : {"{\"a\":[1,2,{\"b\":\"c\"", "[1,2,]x", "{\"a\" 1}"}) {
        SCOPED_TRACE(text);
        // The last argument makes the parser refuse bytes left over after the root value. The
        // first text breaks off three levels deep, so items already made must be dropped with the
        // failed parse.
        EXPECT_EQ(cJSON_ParseWithOpts(text, nullptr, 1), nullptr);
    }
    // Still whole afterwards.
    Tree t(cJSON_Parse("[\"fine\"]"));
    EXPECT_EQ(compact(t.root), "[\"fine\"]");
}

// A document built between cJSON_BeginBuild and cJSON_EndBuild, with one
// item leaving it (detached and kept, never linked, given to another tree,
// or coming from one), during the build or after it: each such item
// outlives the built root, and the other tree keeps what it was given.
TEST(JsonDocument, BuiltDocumentsKeepEveryItemThatLeavesThem) {
    struct Case {
        const char* what;
        // Edits the root during the build; returns the item kept outside it.
        cJSON* (*during)(cJSON* root, cJSON* other);
        cJSON* (*after)(cJSON* root);
        // Null when no item stays outside both trees.
        const char* kept;
        const char* root;
        const char* other = R"({"parsed":[3]})";
    };
    const char* const whole = R"({"name":"ZEPH0001.MP4","list":[1,2]})";
    const Case cases[] = {
        {"detached in the build",
         [](cJSON* root, cJSON*) { return cJSON_DetachItemFromObject(root, "name"); }, nullptr,
         R"("ZEPH0001.MP4")", R"({"list":[1,2]})"},
        {"never linked", [](cJSON*, cJSON*) { return cJSON_CreateString("alone"); }, nullptr, R"("alone")", whole},
        {"given to another tree",
         [](cJSON*, cJSON* other) {
             cJSON_AddItemToObject(other, "given", cJSON_CreateString("away"));
             // The cast makes the lambda's return type cJSON*; a bare nullptr would deduce
             // std::nullptr_t, and the lambda would not convert to the member's type.
             return static_cast<cJSON*>(nullptr);
         },
         nullptr, nullptr, whole, R"({"parsed":[3],"given":"away"})"},
        {"taken from another tree",
         [](cJSON* root, cJSON* other) {
             cJSON_AddItemToObject(root, "taken", cJSON_DetachItemFromObject(other, "parsed"));
             return static_cast<cJSON*>(nullptr);
         },
         nullptr, nullptr, R"({"name":"ZEPH0001.MP4","list":[1,2],"taken":[3]})", "{}"},
        {"replaced in the build",
         [](cJSON* root, cJSON*) {
             // The replaced string is released while the arena is still unsealed, so its
             // allocation is merely uncounted and the arena marked irregular. The copy of "list"
             // takes over the key "name".
             cJSON_ReplaceItemInObject(root, "name", cJSON_Duplicate(cJSON_GetObjectItem(root, "list"), 1));
             return static_cast<cJSON*>(nullptr);
         },
         nullptr, nullptr, R"({"name":[1,2],"list":[1,2]})"},
        {"nested build linked in",
         [](cJSON* root, cJSON*) {
             cJSON_Build inner;
             cJSON_BeginBuild(&inner);
             cJSON* nested = cJSON_CreateArray();
             cJSON_AddItemToArray(nested, cJSON_CreateTrue());
             // The inner build ends before its root is linked, so a finished document joins one
             // that is still being built.
             cJSON_EndBuild(&inner, nested);
             cJSON_AddItemToObject(root, "nested", nested);
             return static_cast<cJSON*>(nullptr);
         },
         nullptr, nullptr, R"({"name":"ZEPH0001.MP4","list":[1,2],"nested":[true]})"},
        {"detached after the build", nullptr,
         [](cJSON* root) { return cJSON_DetachItemFromObject(root, "list"); }, "[1,2]",
         R"({"name":"ZEPH0001.MP4"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed before the build begins, so its items lie in a different arena from the root's.
        Tree other(cJSON_Parse(R"({"parsed":[3]})"));
        cJSON_Build build;
        cJSON_BeginBuild(&build);
        cJSON* root = cJSON_CreateObject();
        cJSON_AddItemToObject(root, "name", cJSON_CreateString("ZEPH0001.MP4"));
        int values[] = {1, 2};
        cJSON_AddItemToObject(root, "list", cJSON_CreateIntArray(values, 2));
        cJSON* kept = c.during ? c.during(root, other.root) : nullptr;
        cJSON_EndBuild(&build, root);
        if (c.after)
            kept = c.after(root);
        EXPECT_EQ(compact(root), c.root);
        cJSON_Delete(root);
        // Checked after the root is deleted, so a kept item whose memory went with the root would
        // be read after its release.
        if (c.kept) {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(compact(kept), c.kept);
        }
        cJSON_Delete(kept);
        EXPECT_EQ(compact(other.root), c.other);
    }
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
            // A build's ordinary blocks double up to 1 MB. A 70000-byte text exceeds a quarter of
            // a 262144-byte block (65536) but not of a 524288-byte one (131072), so early long
            // texts get their own blocks and, in the largest run, later ones share.
            cJSON_AddItemToObject(record, "text", cJSON_CreateString(std::string(i % 7 == 0 ? 70000 : 3, 'x').c_str()));
            cJSON_AddItemToArray(root, record);
            expected += std::string(i ? "," : "") + "{\"n\":" + std::to_string(i) + ",\"text\":\"" +
                        std::string(i % 7 == 0 ? 70000 : 3, 'x') + "\"}";
        }
        expected += "]";
        cJSON_EndBuild(&build, root);
        EXPECT_EQ(compact(root), expected);
        std::thread other;
        // An empty array has nothing to detach; the thread object then stays unstarted, and the
        // joinable test below skips the join.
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
    // Before the seal, a release never frees the arena, even when nothing is left in it. Ending
    // the build with a null root is what gives the memory back.
    cJSON_Delete(gone);
    cJSON_EndBuild(&build, nullptr);
    // Items made after the build are ordinary ones.
    Tree after(cJSON_CreateString("after"));
    EXPECT_EQ(compact(after.root), "\"after\"");
}

}  // namespace
