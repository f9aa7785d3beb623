// The host's quote normaliser against Qt's JSON reader: each apostrophe
// text must read as the JSON given beside it.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "JsonQuotes.h"

namespace {

TEST(NormalizeJsonQuotes, ApostropheJsonReadsAsTheSameJson) {
    const struct {
        const char* apostrophes;
        const char* json;
    } cases[] = {
        {"{'type':'object','title':'Player'}", R"({"type":"object","title":"Player"})"},
        {"{'a':'say \"hi\"'}", R"({"a":"say \"hi\""})"},           // double quotes inside
        {"{'a':'it\\'s'}", R"({"a":"it's"})"},                      // escaped apostrophe
        {"{'a':'x\\\\','b':'\\n'}", R"({"a":"x\\","b":"\n"})"},     // other escapes kept
        {"{\"a\":\"it's\",'b':1}", R"({"a":"it's","b":1})"},        // double-quoted strings untouched
        {"['', ' ', true, null, -1.5e3]", R"(["", " ", true, null, -1.5e3])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apostrophes);
        const QString out = kavro::host::NormalizeJsonQuotes(QString::fromUtf8(c.apostrophes), 39);
        QJsonParseError error{};
        const QJsonDocument got = QJsonDocument::fromJson(out.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
        EXPECT_EQ(got, QJsonDocument::fromJson(QByteArray(c.json)));
    }
}

TEST(NormalizeJsonQuotes, JsonAndTheDoubleQuoteItselfPassUnchanged) {
    const QString json = QStringLiteral(R"({"a":"it's","b":["\"",'x']})");
    EXPECT_EQ(kavro::host::NormalizeJsonQuotes(json, '"'), json);
}

}  // namespace
