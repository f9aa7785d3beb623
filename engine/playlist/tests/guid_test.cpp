// GUID values: text forms, validity, equality and the order every GUID-keyed
// container uses.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"

namespace {

using GUID = SXMediaPlayerCrossPlatformGUID;

// Most of these texts miss the valid form by one detail: length, braces, a digit or a separator.
// The last one has 37 characters with a NUL after the 35th, so reading up to the NUL finds too
// few.
TEST(Guid, InvalidTexts) {
    const std::string texts[] = {
        "",
        "00000000-0000-0000-0000-00000000000",    // 35
        "00000000-0000-0000-0000-0000000000000",  // 37
        "{00000000-0000-0000-0000-000000000000}",
        "00000000-0000-0000-0000-00000000000g",
        "00000000+0000-0000-0000-000000000000",
        "0000000000000000000000000000000000ab",
        std::string("00000000-0000-0000-0000-00000000000\0"
                    "1",
                    37),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        GUID g(text);
        EXPECT_FALSE(g.IsValid());
        EXPECT_EQ(g.Get(), "");
    }
    // Text after a NUL is not read.
    GUID cut(std::string("01234567-89ab-cdef-0123-456789abcdef\0junk", 41));
    // The 41 characters are 36 of GUID text, the NUL and four more, so the length of the string
    // object does not decide validity.
    EXPECT_TRUE(cut.IsValid());
}

TEST(Guid, TextFormIsLowerCase) {
    GUID g("01234567-89AB-CDEF-0123-456789ABCDEF");
    ASSERT_TRUE(g.IsValid());
    EXPECT_EQ(g.Get(), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(GUID(g.Get()), g);
}

// The null GUID is a valid value and differs from an invalid one, which has empty text and
// therefore sorts before it.
TEST(Guid, NullGuid) {
    EXPECT_TRUE(GUID::NULLGUID.IsValid());
    EXPECT_EQ(GUID::NULLGUID.Get(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(GUID("00000000-0000-0000-0000-000000000000"), GUID::NULLGUID);
    GUID invalid("x");
    EXPECT_TRUE(invalid < GUID::NULLGUID);
    EXPECT_FALSE(GUID::NULLGUID < invalid);
    for (int i = 0; i < 100; ++i) {
        GUID fresh;
        EXPECT_TRUE(GUID::NULLGUID < fresh);
    }
}

// Invalid GUIDs compare equal whatever text they came from, so a set or map holds at most one of
// them.
TEST(Guid, InvalidGuidsAreOneClass) {
    GUID a("a"), b("bbbb");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    std::set<GUID> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    GUID valid;
    EXPECT_FALSE(valid == a);
    EXPECT_TRUE(valid != a);
}

TEST(Guid, OrderFollowsTheTextForm) {
    GUID one("00000000-0000-0000-0000-000000000001");
    GUID ten("00000000-0000-0000-0000-00000000000a");
    GUID high("10000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(one < ten);
    // The values differ at opposite ends of the text, so a comparison that began with the last
    // digits would get this pair wrong.
    EXPECT_TRUE(ten < high);
    EXPECT_TRUE(one < high);
    EXPECT_FALSE(ten < one);

    // For many generated and parsed values, the order and the equality are
    // those of the text forms.
    std::vector<GUID> values{GUID("junk"), GUID::NULLGUID, one, ten, high};
    std::mt19937 rng(3);
    const char hex[] = "0123456789abcdefABCDEF";
    for (int i = 0; i < 200; ++i) {
        values.emplace_back();
        std::string text = "00000000-0000-0000-0000-000000000000";
        for (char& c : text) {
            // Hyphens stay in place so that the text still parses. About a quarter of the digits
            // are redrawn, and the many zeros left give values with long common prefixes. The 22
            // leaves out the array's closing NUL.
            if (c != '-' && rng() % 4 == 0)
                c = hex[rng() % 22];
        }
        values.emplace_back(text);
    }
    // The pairs include each value with itself, and both orders of two different values.
    for (const GUID& a : values) {
        for (const GUID& b : values) {
            EXPECT_EQ(a < b, a.Get() < b.Get()) << a.Get() << " " << b.Get();
            EXPECT_EQ(a == b, a.Get() == b.Get());
        }
    }
    // emplace keeps the first entry of a duplicate key, so equal sizes mean that both maps found
    // the same number of distinct values.
    std::map<std::string, int> byText;
    std::map<GUID, int> byGuid;
    for (size_t i = 0; i < values.size(); ++i) {
        byText.emplace(values[i].Get(), static_cast<int>(i));
        byGuid.emplace(values[i], static_cast<int>(i));
    }
    // This has to be an ASSERT: the loop below moves t along with g and would run past the end of
    // a shorter byText.
    ASSERT_EQ(byText.size(), byGuid.size());
    auto t = byText.begin();
    for (auto g = byGuid.begin(); g != byGuid.end(); ++g, ++t)
        EXPECT_EQ(g->first.Get(), t->first);
}

TEST(Guid, GeneratedGuidsDiffer) {
    GUID a, b;
    EXPECT_TRUE(a.IsValid());
    EXPECT_TRUE(b.IsValid());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Get().size(), 36u);
    GUID copy = a;
    EXPECT_EQ(copy, a);
}

TEST(Guid, AttachmentRecord) {
    GUID g;
    BiDirectionalGUIDMapObject record(g.Get(), nullptr);
    EXPECT_EQ(record.guidText, g.Get());
    EXPECT_EQ(record.entry, nullptr);
    std::map<std::string, BiDirectionalGUIDMapObject> attachments;
    attachments.emplace(g.Get(), record);
    EXPECT_EQ(attachments.at(g.Get()).guidText, g.Get());
}

}  // namespace
