// The text styling record: defaults and whole-text accessors, scaling,
// comparison, the origin-translation test, and the persisted forms (keyed
// version 2 through JSON text, index-keyed versions 0 and 1, refusals).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

using namespace SXMediaPlayerError;
using Attribute = SXMediaPlayerStringAttribute;
using Color = SXMediaPlayerStringColor;
using Node = SXMediaPlayerSerializationObject;
using NodePtr = std::unique_ptr<Node>;

// The dump is a C string released with cJSON_free, so it is copied into the result first. A null
// dump becomes an empty string, which makes a later search for a key come up empty instead of
// reading through null.
std::string ToJSON(Node* node) {
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node);
    std::string result = text ? text : "";
    cJSON_free(text);
    return result;
}

// The caller owns the parsed tree. A null result stays a null pointer here, so a test that depends
// on the parse has to check it.
NodePtr FromJSON(const std::string& json) {
    return NodePtr(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(json.c_str()));
}

TEST(StringAttribute, DefaultsAndWholeTextAccessors) {
    Attribute a;
    std::string font;
    // The outline starts at -1 because its expected default is 0: a getter that wrote nothing
    // would otherwise pass.
    float height = 0, offset = 0, outline = -1;
    Color inner;
    EXPECT_EQ(a.GetFontName(&font), ERROR_OKAY);
    EXPECT_EQ(font, Attribute::DefaultFontName());
    a.GetPixelHeight(&height);
    a.GetBaselineOffset(&offset);
    a.GetPixelWidthOutline(&outline);
    a.GetInnerColor(&inner);
    EXPECT_EQ(height, 12.0f);
    EXPECT_EQ(offset, 1.1f);
    EXPECT_EQ(outline, 0.0f);
    EXPECT_EQ(inner, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(a.drawDropShadow);
    EXPECT_EQ(a.GetOSSpecificFontToken(&font), ERROR_OP_FAILED);  // empty map
    EXPECT_EQ(a.GetFontName(nullptr), ERROR_INVALID_ARG);
    EXPECT_TRUE(a.IsUniform());

    // No outline colour is passed, so the opaque black read back below is the constructor's
    // default.
    Attribute b("/fonts/x.ttf", {1, 0, 0, 1}, 30);
    Color outlineColor;
    b.GetOutlineColor(&outlineColor);
    EXPECT_EQ(outlineColor, (Color{0, 0, 0, 1}));

    // After Clear the getters differ: the font name has no fallback and fails, while the baseline
    // offset still reports success.
    a.Clear();
    EXPECT_EQ(a.GetFontName(&font), ERROR_OP_FAILED);
    EXPECT_EQ(a.GetBaselineOffset(&offset), ERROR_OKAY);
    EXPECT_FALSE(a.IsUniform());

    // An entry under another index makes the property vary along the text.
    Attribute c;
    // Assigning the map drops the default whole-text entry, so the whole-text getter finds nothing
    // although a font is present at index 3.
    c.fontNameMap = {{3, "/fonts/y.ttf"}};
    EXPECT_EQ(c.GetFontName(&font), ERROR_OP_FAILED);
    NodePtr node(Node::Create());
    ASSERT_EQ(c.Serialize(node.get()), ERROR_OKAY);
    // The index is part of the key: 3 gives FontNameMapValue3, as the whole-text entry gives
    // FontNameMapValue-1.
    EXPECT_NE(ToJSON(node.get()).find("\"FontNameMapValue3\""), std::string::npos);
}

TEST(StringAttribute, ScalingComparisonAndTranslation) {
    Attribute a;
    a.SetPixelWidthOutline(4);
    a.SetKerning(2);
    // A factor at or very near 0 returns the record unchanged rather than shrinking it to nothing,
    // and one within rounding distance of 1 counts as 1.
    for (double f : {0.0, 1e-10, 1.0000000005})
        EXPECT_TRUE(a.AtScalingFactor(f) == a) << f;
    const Attribute half = a.AtScalingFactor(0.5);
    float v = 0;
    half.GetPixelHeight(&v);
    EXPECT_EQ(v, 6.0f);
    half.GetKerning(&v);
    EXPECT_EQ(v, 1.0f);
    // The baseline offset is a ratio to the height, so it stays 1.1 while the pixel measures
    // halve: height 12 to 6, kerning 2 to 1.
    half.GetBaselineOffset(&v);
    EXPECT_EQ(v, 1.1f);
    EXPECT_EQ(half.dropShadowOffsetX, 5.0f);
    EXPECT_TRUE(a.AtRes(static_cast<SXMediaPlayerEnums::Resolution>(5)) == a);
    // An eighth of the default height: 12 / 8 = 1.5.
    a.AtRes(SXMediaPlayerEnums::RESOLUTION_EIGHTH).GetPixelHeight(&v);
    EXPECT_EQ(v, 1.5f);

    // Indexes are not compared, values are.
    Attribute b = a, c = a;
    b.colorMap = {{Attribute::kWholeText, {1, 0, 0, 1}}};
    c.colorMap = {{0, {1, 0, 0, 1}}};
    EXPECT_TRUE(b == c);
    c.dropShadowBlur = 3;
    EXPECT_FALSE(b == c);

    Attribute moved = a;
    moved.SetInnerColor({0, 0, 1, 1});
    moved.SetKerning(9);
    moved.SetBaselineOffset(2);
    // Colour, kerning and baseline offset have all changed by now, and together they still need no
    // translation. The height must change after this check, since 12 to 13 alone turns the answer
    // to true.
    EXPECT_FALSE(a.DeltaRequiresOriginTranslation(moved));
    moved.SetPixelHeight(13);
    EXPECT_TRUE(a.DeltaRequiresOriginTranslation(moved));
}

TEST(StringAttribute, KeyedFormRoundTrip) {
    Attribute a;
    NodePtr node(Node::Create());
    EXPECT_EQ(a.Serialize(nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(a.Serialize(node.get()), ERROR_OKAY);
    const std::string json = ToJSON(node.get());
    // An empty map writes no key at all.
    EXPECT_EQ(json.find("OSSpecificFontTokenMap"), std::string::npos);
    EXPECT_NE(json.find("\"FontNameMapValue-1\""), std::string::npos);

    NodePtr back = FromJSON(json);
    Attribute read;
    // Clearing removes the constructor's defaults, so the match below has to come from the parsed
    // text.
    read.Clear();
    ASSERT_EQ(read.Deserialize(back.get()), ERROR_OKAY);
    EXPECT_TRUE(read == a);
    // Equality ignores indexes, so it could not notice a wrong one; this checks that the -1 in the
    // key came back as kWholeText.
    EXPECT_EQ(read.fontNameMap.count(Attribute::kWholeText), 1u);

    Attribute styled("/fonts/z.ttf", {0.5f, 0.25f, 1, 1}, 40, {1, 0, 0, 0.5f}, 3);
    styled.SetOSSpecificFontToken("Zed-Bold");
    styled.SetIsIndividuallyOutlined(true);
    styled.dropShadowParallax = 2.5f;
    // Both the node and the record still hold the previous form, so this also covers writing and
    // reading over old contents.
    ASSERT_EQ(styled.Serialize(node.get()), ERROR_OKAY);
    back = FromJSON(ToJSON(node.get()));
    ASSERT_EQ(read.Deserialize(back.get()), ERROR_OKAY);
    EXPECT_TRUE(read == styled);
    std::string token;
    EXPECT_EQ(read.GetOSSpecificFontToken(&token), ERROR_OKAY);
    EXPECT_EQ(token, "Zed-Bold");

    // Version 3 and another tag leave the record untouched.
    const Attribute before = read;
    back->SetVersion(3);
    EXPECT_EQ(read.Deserialize(back.get()), ERROR_OKAY);
    // The version goes back to 2 so that the class name is the only reason for the refusal. An
    // unknown version, by contrast, reports success.
    back->SetVersion(2);
    back->SetSerializedClassName("SXMediaPlayerImage");
    EXPECT_EQ(read.Deserialize(back.get()), ERROR_INVALID_ARG);
    EXPECT_EQ(read.Deserialize(nullptr), ERROR_INVALID_ARG);
    EXPECT_TRUE(read == before);

    // A scalar key missing ends the reading early: the maps already read
    // stay, the later fields keep their values.
    NodePtr partial = FromJSON(ToJSON(node.get()));
    Node::PropertyMap map;
    partial->GetMap(&map);
    // This erases from the local map only; the node changes when SetMap installs the rebuilt one.
    map.erase("DropShadowBlur");
    Node::PropertyMap kept;
    for (auto& [key, child] : map) {
        Node* c = Node::Create();
        c->AssumeIdentity(child);
        kept[key] = c;
    }
    partial->SetMap(kept);
    // Deserialize checks both tag and version, and either one wrong would end the call before it
    // reached the missing key.
    partial->SetSerializedClassName(Attribute::kClassName);
    partial->SetVersion(2);
    Attribute early;
    early.dropShadowBlur = 7;
    // The document holds a parallax of 2.5. Keeping 8 shows that reading stopped at the missing
    // blur instead of skipping over it.
    early.dropShadowParallax = 8;
    ASSERT_EQ(early.Deserialize(partial.get()), ERROR_OKAY);
    std::string font;
    early.GetFontName(&font);
    EXPECT_EQ(font, "/fonts/z.ttf");
    EXPECT_EQ(early.dropShadowBlur, 7.0f);
    EXPECT_EQ(early.dropShadowParallax, 8.0f);
}

TEST(StringAttribute, IndexKeyedVersions) {
    // Version 0 with a whole-text height 20 and a line spacing of 22 pixels.
    const std::string json = R"({"ClassName":"SXMediaPlayerStringAttribute","Version":0,"EnumIndexMap":{
        "2":{"EnumIndexMap":{"4294967295":{"String":"/fonts/old.ttf"}}},
        "3":{"EnumIndexMap":{"4294967295":{"EnumIndexMap":{"0":{"Double":1},"1":{"Double":0},"2":{"Double":0},"3":{"Double":1}}}}},
        "8":{"EnumIndexMap":{"4294967295":{"Double":22}}},
        "9":{"EnumIndexMap":{"4294967295":{"Double":20}}},
        "10":{"BOOL":false},
        "11":{"EnumIndexMap":{"0":{"Double":0},"1":{"Double":0},"2":{"Double":0},"3":{"Double":1}}},
        "12":{"Double":4},"13":{"Double":5},"14":{"Double":0},"15":{"Double":0},"5":{"BOOL":false}}})";
    // The index 4294967295 is -1 as an unsigned 32-bit number, the whole-text index of these older
    // forms.
    NodePtr node = FromJSON(json);
    ASSERT_TRUE(node);
    Attribute a;
    ASSERT_EQ(a.Deserialize(node.get()), ERROR_OKAY);
    float offset = 0, height = 0;
    EXPECT_EQ(a.GetBaselineOffset(&offset), ERROR_OKAY);
    // Version 0 stores the spacing in pixels, so it is divided by the height: 22 / 20 = 1.1,
    // compared with a tolerance because of the rounding.
    EXPECT_NEAR(offset, 1.1f, 1e-6);
    a.GetPixelHeight(&height);
    EXPECT_EQ(height, 20.0f);
    Color inner;
    a.GetInnerColor(&inner);
    EXPECT_EQ(inner, (Color{1, 0, 0, 1}));
    EXPECT_FALSE(a.drawDropShadow);
    EXPECT_EQ(a.dropShadowOffsetY, 5.0f);
    EXPECT_TRUE(a.outlineColorMap.empty());  // absent maps stay empty

    // Version 1 keeps the spacing as a ratio.
    node->SetVersion(1);
    // Same node, new version: the stored 22 is now taken as it stands, with no division by the
    // height.
    ASSERT_EQ(a.Deserialize(node.get()), ERROR_OKAY);
    a.GetBaselineOffset(&offset);
    EXPECT_EQ(offset, 22.0f);
}

}  // namespace
