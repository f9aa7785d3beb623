// The stored forms every source bin reads besides its own version 1: the
// older numbered form (the playlist part under key 1 of version 0), and the
// nodes it refuses: the child under key 0 only, another version, another
// class's tag (which leaves the contents flag as it was, valid or not).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <string>

#include "StoryboardFixtures.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/testing/Support.h"

namespace storyboard_test {

// The bin's node written as JSON text into `file` (for an outside reader)
// and read back from that text; null when a step fails.
template <typename Bin>
std::unique_ptr<SXMediaPlayerSerializationObject> WrittenAsJson(Bin* bin, const std::string& file) {
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    if (bin->Serialize(node.get()) != 0)
        return nullptr;
    char* json = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node.get());
    if (json == nullptr)
        return nullptr;
    std::unique_ptr<SXMediaPlayerSerializationObject> back(
        kavro::testing::writeFile(file, json) ? SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(json)
                                              : nullptr);
    cJSON_free(json);
    return back;
}

// Reads each form of `source`'s playlist part into `target`, ending with
// the older form read: `target` is then what version 1 would have given.
template <typename Bin>
void ExpectStoredForms(Bin* source, Bin* target, const char* otherClass) {
    const struct {
        const char* what;
        const char* className;
        unsigned int version;
        unsigned long long key;
        unsigned int expected;
        bool contentsAfter;
    } cases[] = {
        {"version 0, key 1", Bin::kClassName, 0, 1, 0u, true},
        {"another class after a good read", otherClass, 0, 1, 2u, true},
        {"version 0, key 0 only", Bin::kClassName, 0, 0, 5u, false},
        {"another class after a failed read", otherClass, 0, 1, 2u, false},
        {"version 2", Bin::kClassName, 2, 1, 5u, false},
        {"version 0 again", Bin::kClassName, 0, 1, 0u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = NumberedNode(source, c.className, c.version, c.key);
        EXPECT_EQ(target->Deserialize(node.get()), c.expected);
        EXPECT_EQ(target->ContentsValid(), c.contentsAfter);
    }
}

}  // namespace storyboard_test
