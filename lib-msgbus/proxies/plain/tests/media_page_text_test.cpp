// The page media JSON's text form, and the display form of media dates from
// the texts cameras and the media service write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/proxies/MediaPageText.h"

namespace {

TEST(MediaPageText, FixDateJoinsDateAndTimeWithT) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2016:03:04 12:34:56", "2016-03-04T12:34:56"},
        {"2016-03-04 12:34:56", "2016-03-04T12:34:56"},
        // A time zone after a further space is lost.
        {"2016:03:04 12:34:56 +0100", "2016-03-04T12:34:56"},
        // Without a space the text stays, colons and all.
        {"2016:03:04T12:34:56", "2016:03:04T12:34:56"},
        {"", ""},
        {" 12:00", "T12:00"},
        {"2016:03:04  12:00", "2016-03-04T"},
        {"a:b ", "a-bT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(kavro::proxies::FixDate(c.in), c.out);
    }
}

}  // namespace

namespace {

using PVMessageBus::PVSerializableMedia;

// The page media JSON is printed as the JSON layer's unformatted printer
// prints the same document: reading it with the layer and printing it again
// gives the same bytes, escapes and number forms included. Python reads the
// values back.
TEST(MediaPageText, PageMediaJSONIsTheJSONLayersCompactText) {
    PVSerializableMedia tricky;
    tricky.setKumi("k\"\\\b\f\n\r\t\x01\x1f end");
    tricky.setURL("http://h/a b.jpg");
    // Texts end at a NUL, as the layer's strings do.
    tricky.setLocation(std::string("in") + '\0' + "cut");
    tricky.setMediaType("photo");
    tricky.setSubtype("still");
    tricky.setTitle("é ✓ \x7f");
    tricky.setDuration(18446744073709551615ULL);
    tricky.setSize(9007199254740993ULL);
    tricky.setTotalSize(9007199254740991ULL);
    tricky.setWidth(-2147483647 - 1);
    tricky.setCreationDate("2016:03:04 12:34:56");
    tricky.Spotmarks.push_back(-5);
    PVMessageBus::PVSerializableThumbnail thumb;
    thumb.setURL("a\\b");
    tricky.Thumbnails.push_back(thumb);
    tricky.Thumbnails.push_back(thumb);
    const std::vector<std::vector<PVSerializableMedia>> lists = {{}, {tricky, PVSerializableMedia()}};
    for (const auto& list : lists) {
        const std::string text = kavro::proxies::PageMediaJSON(list, "r\"1", "tok");
        cJSON* read = cJSON_Parse(text.c_str());
        ASSERT_NE(read, nullptr) << text;
        char* again = cJSON_PrintUnformatted(read);
        EXPECT_EQ(text, again);
        cJSON_free(again);
        cJSON_Delete(read);
    }
    const std::string pairs = msgtest::jsonPairs(kavro::proxies::PageMediaJSON({tricky}, "R", "tok"));
    for (const char* part : {R"(["guid","k\"\\\b\f\n\r\t\u0001\u001f end"])", R"(["thumbs",["file:///a/b","file:///a/b"]])",
                             R"(["file_path","http://h/a b.jpg?access_token=tok"])", R"(["duration",18446744073709551616])",
                             R"(["file_size",9007199254740992])", R"(["total_size",9007199254740991])",
                             R"(["width",-2147483648])", R"(["location","in"])", R"(["spotmarks",[-5]])", R"(["date","2016-03-04T12:34:56"])"}) {
        EXPECT_NE(pairs.find(part), std::string::npos) << part << "\n" << pairs;
    }
}

}  // namespace
