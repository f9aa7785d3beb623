// The XML tools: typed readers with their exact messages, writers, saving
// (read back by xmllint) and loading documents written by other tools.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Xmllint.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/XMLTools.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// Returns the message of the KTException that f throws. Any other exception passes through and
// fails the test, and the fallback text equals none of the expected messages, so a call that fails
// to throw shows up as a mismatch.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const KTException& e) {
        return e.what();
    }
    return "(no exception)";
}

// Gives each test a freshly parsed sample, so nothing one test does to the tree can reach another.
class XmlToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sample holds one case for each rule: empty and malformed numbers, a value beyond 32
        // bits, padded text, text followed by CDATA, a nested element, and two Speed elements to
        // show which one a lookup takes.
        doc_ = XMLTools::LoadXmlDocSafely(
            "<Gauge Width=\"12\" Half=\"12.5\" Empty=\"\" Minus=\"-1\" On=\"true\" Off=\"1\" Big=\"9000000000\" "
            "Ratio=\"2.5e-1\" NotANumber=\"NaN\">\n"
            "  <Speed>12</Speed>\n  <Blank></Blank>\n  <Padded> 3 </Padded>\n  <Flag>T</Flag>\n"
            "  <Name>front <![CDATA[a<b]]></Name>\n  <Nested><Inner>x</Inner></Nested>\n"
            "  <Speed>13</Speed>\n</Gauge>");
        gauge_ = doc_->child("Gauge");
    }
    XMLTools::Doc doc_;
    // Only a handle into the tree behind doc_, so it is valid no longer than that document.
    pugi::xml_node gauge_;
};

TEST_F(XmlToolsTest, AttributeReaders) {
    EXPECT_EQ(XMLTools::GetRequiredInt32Attribute(gauge_, "Width"), 12);
    EXPECT_EQ(XMLTools::GetInt32Attribute(gauge_, "Height", 7), 7);
    EXPECT_EQ(XMLTools::GetRequiredInt64Attribute(gauge_, "Big"), 9000000000LL);
    // An unsigned reader accepts a minus sign and wraps: "-1" becomes 4294967295.
    EXPECT_EQ(XMLTools::GetUInt32Attribute(gauge_, "Minus", 0), std::numeric_limits<unsigned int>::max());
    EXPECT_DOUBLE_EQ(XMLTools::GetRequiredDoubleAttribute(gauge_, "Ratio"), 0.25);
    EXPECT_FLOAT_EQ(XMLTools::GetFloatAttribute(gauge_, "Half", 0), 12.5f);
    EXPECT_TRUE(std::isnan(XMLTools::GetDoubleAttribute(gauge_, "NotANumber", 0)));
    EXPECT_TRUE(XMLTools::GetRequiredBoolAttribute(gauge_, "On"));
    // A bool attribute that is present never falls back to the default here: "1" and the empty
    // text both read as false although the default is true. Only a missing attribute yields the
    // default.
    EXPECT_FALSE(XMLTools::GetBoolAttribute(gauge_, "Off", true));
    EXPECT_FALSE(XMLTools::GetBoolAttribute(gauge_, "Empty", true));
    EXPECT_TRUE(XMLTools::GetBoolAttribute(gauge_, "Missing", true));
    // Present but empty satisfies the required string reader, whereas the numeric readers below
    // reject the empty text.
    EXPECT_EQ(XMLTools::GetRequiredStringAttribute(gauge_, "Empty"), "");
    EXPECT_EQ(XMLTools::GetStringAttribute(gauge_, "Missing", "dflt"), "dflt");

    // Calls that must throw, each with its full message. A default stands in for a missing
    // attribute only: "Empty" with default 7 throws instead of giving 7. 9000000000 is out of
    // range for 32 bits and gets the same message as text that is no number.
    const struct {
        std::function<void()> call;
        std::string message;
    } failures[] = {
        {[&] { XMLTools::GetRequiredInt32Attribute(gauge_, "Height"); },
         "Missing required attribute 'Height' in node 'Gauge'"},
        {[&] { XMLTools::GetRequiredInt32Attribute(gauge_, "Half"); },
         "Attribute 'Half' in node 'Gauge' has an invalid integer value '12.5'"},
        {[&] { XMLTools::GetInt32Attribute(gauge_, "Empty", 7); },
         "Attribute 'Empty' in node 'Gauge' has an invalid integer value ''"},
        {[&] { XMLTools::GetRequiredInt64Attribute(gauge_, "Half"); },
         "Attribute 'Half' in node 'Gauge' has an invalid integer value '12.5'"},
        {[&] { XMLTools::GetInt32Attribute(gauge_, "Big", 0); },
         "Attribute 'Big' in node 'Gauge' has an invalid integer value '9000000000'"},
        {[&] { XMLTools::GetRequiredUInt32Attribute(gauge_, "Half"); },
         "Attribute 'Half' in node 'Gauge' has an invalid unsigned integer value '12.5'"},
        {[&] { XMLTools::GetFloatAttribute(gauge_, "On", 0); },
         "Attribute 'On' in node 'Gauge' has an invalid float value 'true'"},
        {[&] { XMLTools::GetRequiredDoubleAttribute(gauge_, "Empty"); },
         "Attribute 'Empty' in node 'Gauge' has an invalid double value ''"},
        {[&] { XMLTools::GetRequiredStringAttribute(gauge_, "Missing"); },
         "Missing required attribute 'Missing' in node 'Gauge'"},
        {[&] { XMLTools::GetRequiredBoolAttribute(gauge_, "Missing"); },
         "Missing required attribute 'Missing' in node 'Gauge'"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        EXPECT_EQ(MessageOf(f.call), f.message);
    }
}

TEST_F(XmlToolsTest, ElementReadersAndLookups) {
    EXPECT_EQ(XMLTools::GetRequiredInt32Value(gauge_, "Speed"), 12);  // the first in document order
    EXPECT_EQ(GetInt32Value(gauge_, "Missing", 4), 4);
    EXPECT_TRUE(XMLTools::GetRequiredBoolValue(gauge_, "Flag"));
    // The element exists, so its empty text reads as false and the default is not used.
    EXPECT_FALSE(XMLTools::GetBoolValue(gauge_, "Blank", true));
    EXPECT_TRUE(XMLTools::GetBoolValue(gauge_, "@Width", true));  // an attribute is no element
    EXPECT_EQ(XMLTools::GetStringValue(gauge_, "Blank", "dflt"), "");
    // The path does find the attribute, but it has no element text, so the answer is empty and not
    // the default. GetBoolValue treats the same path as missing and returns its default.
    EXPECT_EQ(XMLTools::GetStringValue(gauge_, "@Width", "dflt"), "");
    EXPECT_EQ(XMLTools::GetStringValue(gauge_, "Missing", "dflt"), "dflt");
    EXPECT_EQ(XMLTools::GetStringValue(gauge_, "Nested", "dflt"), "");  // first child is an element
    // Only the first text child is read: the CDATA part after it is left out, and the trailing
    // space is kept.
    EXPECT_EQ(XMLTools::GetRequiredStringValue(gauge_, "Name"), "front ");
    EXPECT_EQ(XMLTools::GetRequiredStringValue(*doc_, "/Gauge/Nested/Inner"), "x");
    // The lookup takes an XPath expression, so it can return an attribute, and it answers null
    // when nothing matches.
    EXPECT_NE(XMLTools::GetSingleNode(gauge_, "@Width"), nullptr);
    EXPECT_EQ(XMLTools::GetSingleNode(gauge_, "Nope"), nullptr);
    // This lookup goes by plain name instead: it is case-sensitive and sees direct children only,
    // so "Inner", a grandchild, is not found. The assertion is fatal in contrast to the null
    // checks after it.
    ASSERT_NE(XMLTools::GetFirstChildXmlNode(gauge_, "Nested"), nullptr);
    EXPECT_EQ(XMLTools::GetFirstChildXmlNode(gauge_, "nested"), nullptr);
    EXPECT_EQ(XMLTools::GetFirstChildXmlNode(gauge_, "Inner"), nullptr);

    // Below an attribute nothing is found, and its name is the empty text.
    const auto width = XMLTools::GetRequiredSingleNode(gauge_, "@Width");
    EXPECT_EQ(XMLTools::GetSingleNode(*width, "Speed"), nullptr);
    EXPECT_EQ(XMLTools::GetStringAttribute(*width, "Width", "none"), "none");

    // The required string reader counts an empty element as missing, although GetStringValue
    // returns "" for the same "Blank". Numbers are not trimmed, so " 3 " is invalid, and the
    // message quotes it with its spaces. A document or an attribute as the starting point appears
    // in messages with an empty name.
    const struct {
        std::function<void()> call;
        std::string message;
    } failures[] = {
        {[&] { XMLTools::GetRequiredSingleNode(*doc_, "Absent"); }, "Missing required node 'Absent' below ''"},
        {[&] { XMLTools::GetRequiredSingleNode(gauge_, "Absent"); }, "Missing required node 'Absent' below 'Gauge'"},
        {[&] { XMLTools::GetRequiredStringValue(gauge_, "Blank"); }, "Missing required node 'Blank' below 'Gauge'"},
        {[&] { XMLTools::GetRequiredInt32Value(gauge_, "Padded"); },
         "Node 'Padded' has an invalid integer value ' 3 '"},
        {[&] { GetInt32Value(gauge_, "Name", 0); }, "Node 'Name' has an invalid integer value 'front '"},
        {[&] { XMLTools::GetRequiredInt32Value(gauge_, "@Width"); }, "Missing required node '@Width' below 'Gauge'"},
        {[&] { XMLTools::GetRequiredBoolValue(*width, "x"); }, "Missing required node 'x' below ''"},
        {[&] { XMLTools::LoadXPathDocSafely("/nonexistent/file.xml"); }, "Error parsing xml doc"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        EXPECT_EQ(MessageOf(f.call), f.message);
    }
    // A malformed expression raises the XML library's own exception.
    EXPECT_THROW(XMLTools::GetSingleNode(gauge_, "Speed[["), std::exception);
}

TEST(XmlToolsConversionTest, TryParseTakesTheWholeText) {
    // Each text is tried as an int and as a double. Where a flag is false, the value beside it is
    // only a filler and is not compared.
    const struct {
        std::string text;
        bool intOk;
        int intValue;
        bool doubleOk;
        double doubleValue;
    } cases[] = {
        {"12", true, 12, true, 12},        {"+12", true, 12, true, 12},   {"-5", true, -5, true, -5},
        {" 3", false, 0, false, 0},        {"3 ", false, 0, false, 0},    {"", false, 0, false, 0},
        {"1.5", false, 0, true, 1.5},      {"1e3", false, 0, true, 1000}, {"-2.5E-1", false, 0, true, -0.25},
        {"inf", false, 0, true, HUGE_VAL}, {"1,5", false, 0, false, 0},   {"2147483648", false, 0, true, 2147483648.0},
        {"0x10", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is a marker that no row expects as a result: after a failed parse the variable must
        // still hold it, so a caller's earlier value survives bad input. "2147483648", one above
        // the largest int, leaves i at 99 but sets d.
        int i = 99;
        EXPECT_EQ(Helper::TryParse(c.text, i), c.intOk);
        EXPECT_EQ(i, c.intOk ? c.intValue : 99);
        double d = 99;
        EXPECT_EQ(Helper::TryParse(c.text, d), c.doubleOk);
        EXPECT_EQ(d, c.doubleOk ? c.doubleValue : 99);
    }
    // NaN is tested apart from the table because it compares unequal even to itself.
    double nan = 0;
    EXPECT_TRUE(Helper::TryParse(std::string("NaN"), nan));
    EXPECT_TRUE(std::isnan(nan));
    unsigned int u = 0;
    EXPECT_TRUE(Helper::TryParse(std::string("-1"), u));
    // The minus sign wraps round: 2^32 - 1 = 4294967295.
    EXPECT_EQ(u, 4294967295u);
    long long ll = 0;
    // The value lies outside the 32-bit range, so it shows that the full 64 bits are parsed.
    EXPECT_TRUE(Helper::TryParse(std::string("-9000000000"), ll));
    EXPECT_EQ(ll, -9000000000LL);

    // Leading blanks are skipped before the bracketed mark is looked for. A different character
    // after the backslash, or a slash in front of the bracket, makes the answer false. Each
    // doubled backslash is a single one in the text.
    EXPECT_TRUE(FileOnBadlyNamedHost("  (\\.)host/file"));
    EXPECT_FALSE(FileOnBadlyNamedHost("(\\x)host"));
    EXPECT_FALSE(FileOnBadlyNamedHost("/(\\.)"));
}

using Kinetra::testing::XPath;

// The file is read back by a different parser, so a mistake that the library's writer and reader
// share cannot cancel itself out.
TEST(XmlToolsWritingTest, SavedDocumentsReadBackWithXmllint) {
    ASSERT_TRUE(kt::haveProgram("xmllint"));
    kt::TempDir dir;
    auto doc = std::make_shared<pugi::xml_document>();
    auto root = XMLTools::AddSubNode(doc, *doc, "Profile");
    // Angle brackets, an ampersand and quotes all need escaping inside an attribute; the XPath
    // check below expects the plain characters back.
    XMLTools::AddAttribute(doc, *root, "Name", std::string("Track <1> & \"2\""));
    XMLTools::AddAttribute(doc, *root, "Literal", "text");
    // Bools are written with a capital letter, "True" and "False", which the checks below compare
    // literally.
    XMLTools::AddAttribute(doc, *root, "On", true);
    XMLTools::AddAttribute(doc, *root, "Off", false);
    XMLTools::AddAttribute<int>(doc, *root, "Count", -5);
    XMLTools::AddAttribute<unsigned long>(doc, *root, "Big", 4000000000UL);
    // Floating-point values are written with six decimals, so 0.1 becomes "0.100000" and any finer
    // digits do not survive a save.
    XMLTools::AddAttribute<double>(doc, *root, "Tenth", 0.1);
    XMLTools::AddAttribute<float>(doc, *root, "Fifty", 50.0f);
    auto column = XMLTools::AddSubNode(doc, *root, "Column");
    // The double space must come back unchanged, which shows that neither saving nor loading
    // collapses blanks.
    XMLTools::AddNodeText(doc, *column, "a/b <c> & d  e");
    XMLTools::AddSubNode(doc, *root, "Column");

    const std::string file = dir.file("saved.xml");
    ASSERT_TRUE(XMLTools::SaveDocSafely(doc, file));
    // Saving does not create folders. A missing folder and a null document are both reported by
    // the return value, not by an exception.
    EXPECT_FALSE(XMLTools::SaveDocSafely(doc, dir.file("missing/saved.xml")));
    EXPECT_FALSE(XMLTools::SaveDocSafely(nullptr, file + ".2"));

    // string() makes xmllint print the unescaped value, without the attribute's name or quotes.
    EXPECT_EQ(XPath(file, "string(/Profile/@Name)"), "Track <1> & \"2\"");
    EXPECT_EQ(XPath(file, "string(/Profile/@On)"), "True");
    EXPECT_EQ(XPath(file, "string(/Profile/@Off)"), "False");
    EXPECT_EQ(XPath(file, "string(/Profile/@Count)"), "-5");
    EXPECT_EQ(XPath(file, "string(/Profile/@Big)"), "4000000000");
    EXPECT_EQ(XPath(file, "string(/Profile/@Fifty)"), "50.000000");
    EXPECT_EQ(XPath(file, "string(/Profile/Column[1])"), "a/b <c> & d  e");
    EXPECT_EQ(XPath(file, "count(/Profile/Column)"), "2");
    EXPECT_EQ(XPath(file, "string(/Profile/@Tenth)"), "0.100000");
    // Children are indented by one tab per level, each on a line of its own. This looks at the raw
    // bytes because an XPath answer would not show the layout.
    EXPECT_NE(kt::readFile(file).find("\n\t<Column>"), std::string::npos);

    // A second attribute of the same name is appended, not replaced.
    XMLTools::AddAttribute<double>(doc, *root, "Tenth", 0.2);
    // Counted by walking the attributes, since a lookup by name would stop at the first one. The
    // check stays in memory: XML does not allow two attributes of one name, and the document is
    // not saved again.
    int tenths = 0;
    for (const pugi::xml_attribute a : root->attributes()) {
        tenths += std::string(a.name()) == "Tenth";
    }
    EXPECT_EQ(tenths, 2);

    auto again = XMLTools::LoadXPathDocSafely(file);
    EXPECT_EQ(XMLTools::GetRequiredStringValue(again->child("Profile"), "Column"), "a/b <c> & d  e");
    // The file dates from before the second "Tenth" was added, so it still holds the first value.
    EXPECT_EQ(XMLTools::GetRequiredStringAttribute(again->child("Profile"), "Tenth"), "0.100000");
}

TEST(XmlToolsWritingTest, DocumentsOfOtherToolsLoad) {
    ASSERT_TRUE(kt::haveProgram("xmllint"));
    ASSERT_TRUE(kt::haveProgram("python3"));
    kt::TempDir dir;
    // The source mixes what other writers produce: comments outside and inside the root, CRLF line
    // ends, an entity, a character reference (&#x48; is "H") and a CDATA section with angle
    // brackets.
    const std::string source =
        "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<DataTypes>\r\n  <!-- inside -->\r\n"
        "  <Type Name=\"Speed &amp; more\" Key=\"spd\"><Unit><![CDATA[km/h <x>]]></Unit></Type>\r\n"
        "  <Type Name=\"&#x48;eight\"><Unit>m</Unit></Type>\r\n</DataTypes>\r\n";
    ASSERT_TRUE(kt::writeFile(dir.file("source.xml"), source));
    // xmllint's own formatting, and the same in UTF-16.
    ASSERT_EQ(kt::run({"xmllint", "--format", "--output", dir.file("xmllint.xml"), dir.file("source.xml")}).exitCode,
              0);
    // This copy also changes the bytes per character, so the loader has to detect the encoding by
    // itself.
    ASSERT_EQ(
        kt::run({"xmllint", "--encode", "UTF-16", "--output", dir.file("utf16.xml"), dir.file("source.xml")}).exitCode,
        0);
    // ElementTree, with a byte-order mark in front.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "t = ET.parse(sys.argv[1])\n"
        "data = ET.tostring(t.getroot(), encoding='utf-8', xml_declaration=True)\n"
        "open(sys.argv[2], 'wb').write(b'\\xef\\xbb\\xbf' + data)\n";
    ASSERT_EQ(kt::run({"python3", "-c", script, dir.file("source.xml"), dir.file("etree.xml")}).exitCode, 0);

    // All four files must give the same answers, whatever their encoding, line ends or notation.
    for (const std::string name : {"source.xml", "xmllint.xml", "utf16.xml", "etree.xml"}) {
        SCOPED_TRACE(name);
        const auto doc = XMLTools::LoadXPathDocSafely(dir.file(name));
        const auto first = XMLTools::GetRequiredSingleNode(*doc, "/DataTypes/Type");
        EXPECT_EQ(XMLTools::GetRequiredStringAttribute(*first, "Name"), "Speed & more");
        EXPECT_EQ(XMLTools::GetRequiredStringValue(*first, "Unit"), "km/h <x>");
        EXPECT_EQ(
            XMLTools::GetStringAttribute(*XMLTools::GetRequiredSingleNode(*doc, "/DataTypes/Type[2]"), "Name", ""),
            "Height");
        // The same bytes from memory.
        const auto fromMemory = XMLTools::LoadXmlDocSafely(kt::readFile(dir.file(name)));
        // XPath counts from 1, so Type[2] is the second entry, the one named "Height".
        EXPECT_EQ(XMLTools::GetStringValue(*fromMemory, "/DataTypes/Type[2]/Unit", ""), "m");
    }
    // Text that is not well formed loads without an exception from memory,
    // and throws from a file.
    EXPECT_NO_THROW(XMLTools::LoadXmlDocSafely("<a><b>"));
    ASSERT_TRUE(kt::writeFile(dir.file("bad.xml"), "<a><b>"));
    EXPECT_THROW(XMLTools::LoadXPathDocSafely(dir.file("bad.xml")), KTException);
}

}  // namespace
}  // namespace Kinetra
