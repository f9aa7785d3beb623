/*
 * Holds the styling of a title's text, with one map per property from character index to value,
 * and converts it to and from a serialization node tree. A property that applies to the whole text
 * is a map with the single key kWholeText; the setters write that form and the getters succeed
 * only on it. Init fills the maps after Clear, and AtRes and AtScalingFactor return scaled copies.
 * Serialize writes string-keyed maps, while Deserialize picks a string-keyed or a number-keyed
 * reader by the node's version.
 */
#include "kavro/entries/SXMediaPlayerStringAttribute.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Attribute = SXMediaPlayerStringAttribute;
using Color = SXMediaPlayerStringColor;
using Node = SXMediaPlayerSerializationObject;

namespace {

// Last resort of DefaultFontName, used when neither the environment nor fontconfig gives a font.
// Nothing here checks that the file exists.
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Positions in SerializationKeyStrings.
enum Key : int {
    // These numbers do two jobs: they pick the key string in the keyed form, and they are
    // themselves the keys of the number-keyed form that ReadIndexed reads. Renumbering one would
    // break the reading of older nodes.
    KeyFontNameMap = 2,
    KeyColorMap = 3,
    KeyOutlineColorMap = 4,
    KeyIndividuallyOutlined = 5,
    KeyOutlineWidthMap = 6,
    KeyKerningMap = 7,
    KeyBaselineOffsetMap = 8,
    KeyHeightMap = 9,
    KeyDrawDropShadow = 10,
    KeyDropShadowColor = 11,
    KeyDropShadowOffsetX = 12,
    KeyDropShadowOffsetY = 13,
    KeyDropShadowBlur = 14,
    KeyDropShadowParallax = 15,
    KeyOSSpecificFontTokenMap = 16,
};

// Positions in VariableSerializationKeyStrings.
enum Prefix : int {
    // Numbered separately from Key, so the two must be passed as a matching pair: height, for
    // example, is KeyHeightMap 9 with PrefixHeight 6.
    PrefixFontName = 0,
    PrefixColor = 1,
    PrefixOutlineColor = 2,
    PrefixOutlineWidth = 3,
    PrefixKerning = 4,
    PrefixBaselineOffset = 5,
    PrefixHeight = 6,
    PrefixOSSpecificFontToken = 7,
};

// Asks fontconfig for the file of the font closest to Liberation Sans, which may belong to another
// family. Returns an empty string when any step fails, and the caller then falls back.
std::string FontconfigSans() {
    std::string path;
    // This call returns a configuration that the caller owns, so it is destroyed at the end, after
    // the patterns that were used with it.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
    if (pattern) {
        // FcFontMatch expects a pattern that has been through both substitutions, the
        // configuration's rules first and the defaults second.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            // The string belongs to the match pattern, so it has to be copied into path before
            // FcPatternDestroy frees it.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return path;
}

// Shared body of the whole-text getters. A null out gives ERROR_INVALID_ARG; an empty map, or one
// holding per-character entries, gives ERROR_OP_FAILED and leaves *out unchanged.
template <typename T>
SXMediaPlayerError::Type WholeTextValue(const Attribute::Map<T>& map, T* out) {
    if (!out)
        return ERROR_INVALID_ARG;
    if (map.size() != 1 || map.begin()->first != Attribute::kWholeText)
        return ERROR_OP_FAILED;
    *out = map.begin()->second;
    return ERROR_OKAY;
}

// Builds the one-entry map that stands for the whole text. Assigning it to a member replaces the
// entire map, so any per-character values held there are lost.
template <typename T>
Attribute::Map<T> WholeText(const T& value) {
    return Attribute::Map<T>{{Attribute::kWholeText, value}};
}

// Equal entry counts and pairwise equal values in index order; the indexes
// themselves are not compared.
template <typename T>
bool SameValues(const Attribute::Map<T>& a, const Attribute::Map<T>& b) {
    // The size check also protects the loop below, which tests only i against its end and advances
    // j along with it. As an example, {0: 12} and {5: 12} count as equal.
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (!(i->second == j->second))
            return false;
    }
    return true;
}

// Tells AtScalingFactor when to skip scaling. A factor of 0 counts as "leave alone" just as 1
// does, so it does not shrink everything to nothing.
bool NearZeroOrOne(double f) {
    return (f > -1e-9 && f < 1e-9) || (f > 0.999999999 && f < 1.000000001);
}

void Scale(Attribute::Map<float>& map, double f) {
    for (auto& [index, value] : map)
        value = static_cast<float>(static_cast<double>(value) * f);
}

void Scale(float& value, double f) {
    value = static_cast<float>(static_cast<double>(value) * f);
}

// ---------------------------------------------------------------------------
// Writing

using NodePtr = std::unique_ptr<Node>;

// The result can be null, since Create may fail; callers test it before use.
NodePtr NewNode() {
    return NodePtr(Node::Create());
}

bool Put(Node* n, const std::string& v) {
    return n->SetString(v) == ERROR_OKAY;
}
// Floats are stored as doubles, and the matching Get narrows them back, so a float value survives
// the round trip unchanged.
bool Put(Node* n, float v) {
    return n->SetDouble(v) == ERROR_OKAY;
}
// Stores a colour as a map of four number nodes, in the order red, green, blue, alpha, which must
// match the order of ColorSerializationKeyStrings and of the out array in GetKeyedColor.
bool Put(Node* n, const Color& c) {
    Node::PropertyMap map;
    const float values[4] = {c.red, c.green, c.blue, c.alpha};
    for (int i = 0; i < 4; ++i) {
        Node* child = Node::Create();
        if (!child) {
            // The map holds raw pointers, so the children made before the failure have to be
            // deleted by hand.
            for (auto& [k, v] : map)
                delete v;
            return false;
        }
        child->SetDouble(values[i]);
        map[Color::ColorSerializationKeyStrings[i]] = child;
    }
    n->SetMap(map);
    return true;
}

// Holds the top-level map while it is built; deletes what it still holds.
struct PropertyMapHolder {
    Node::PropertyMap map;
    ~PropertyMapHolder() {
        for (auto& [key, child] : map)
            delete child;
    }
    // Makes a child through the Put overload for T and files it under key. The child stays in a
    // NodePtr until Put has succeeded, so a failure frees it and leaves the map as it was.
    template <typename T>
    bool Add(const char* key, const T& value) {
        NodePtr child = NewNode();
        if (!child || !Put(child.get(), value))
            return false;
        // For a new key, map[key] creates a null entry and deleting null does nothing; for a
        // repeated key, the earlier child is freed before it is replaced.
        delete map[key];
        map[key] = child.release();
        return true;
    }
    bool AddBool(const char* key, bool value) {
        NodePtr child = NewNode();
        if (!child)
            return false;
        child->SetBOOL(value);
        delete map[key];
        map[key] = child.release();
        return true;
    }
};

// Writes one property as a nested map whose entry names are the prefix followed by the index, so
// index 5 ends in "5". The index is printed as a signed int, so 4294967295 becomes "-1", which
// IndexOfEntryName turns back into the same index.
template <typename T>
bool AddCharacterMap(PropertyMapHolder& top, int key, int prefix, const Attribute::Map<T>& values) {
    // An empty map is left out altogether and still counts as success. ReadKeyedMap treats the
    // missing key as an empty map, so the round trip holds.
    if (values.empty())
        return true;
    PropertyMapHolder entries;
    for (const auto& [index, value] : values) {
        char name[96];
        std::snprintf(name, sizeof name, "%s%d", Attribute::VariableSerializationKeyStrings[prefix],
                      static_cast<int>(index));
        if (!entries.Add(name, value))
            return false;
    }
    NodePtr child = NewNode();
    if (!child)
        return false;
    child->SetMap(entries.map);
    top.map[Attribute::SerializationKeyStrings[key]] = child.release();
    return true;
}

// ---------------------------------------------------------------------------
// Reading

bool Get(const Node* n, std::string* v) {
    return n->GetString(v) == ERROR_OKAY;
}
bool Get(const Node* n, float* v) {
    double d = 0;
    if (n->GetDouble(&d) != ERROR_OKAY)
        return false;
    *v = static_cast<float>(d);
    return true;
}
bool GetKeyedColor(const Node* n, Color* c) {
    Node::PropertyMap map;
    if (n->GetMap(&map) != ERROR_OKAY)
        return false;
    // The channels are collected in a local colour, so a missing or unreadable one leaves *c
    // untouched instead of half changed.
    Color read;
    float* out[4] = {&read.red, &read.green, &read.blue, &read.alpha};
    for (int i = 0; i < 4; ++i) {
        auto it = map.find(Color::ColorSerializationKeyStrings[i]);
        if (it == map.end() || !it->second || !Get(it->second, out[i]))
            return false;
    }
    *c = read;
    return true;
}
bool GetIndexedColor(const Node* n, Color* c) {
    Node::IndexMap map;
    if (n->GetMap(&map) != ERROR_OKAY)
        return false;
    Color read;
    float* out[4] = {&read.red, &read.green, &read.blue, &read.alpha};
    // Here the channels are found by number, 0 for red to 3 for alpha, where GetKeyedColor looks
    // them up by name.
    for (unsigned long long i = 0; i < 4; ++i) {
        auto it = map.find(i);
        if (it == map.end() || !it->second || !Get(it->second, out[i]))
            return false;
    }
    *c = read;
    return true;
}
// The node's own representation decides which reader is used, so both readers of the persisted
// form can share this overload.
bool Get(const Node* n, Color* c) {
    return n->GetLowLevelRepresentationType() == Node::LowLevelRepresentationTypeEnumIndexMap ? GetIndexedColor(n, c)
                                                                                              : GetKeyedColor(n, c);
}
// Accepts a null node, so ReadScalars can pass the result of find straight in and have an absent
// flag count as a failure.
bool GetBool(const Node* n, bool* v) {
    return n && n->GetBOOL(v) == ERROR_OKAY;
}

// The character index of an entry name: the signed decimal that follows the
// characters of the prefix (atoi's reading), so "...Value-1" is the whole
// text.
uint32_t IndexOfEntryName(const std::string& name, const char* prefix) {
    // strspn skips every leading character that occurs anywhere in the prefix, not the prefix as a
    // unit. A name with no number after that yields index 0, because atoi returns 0 when it finds
    // no digits.
    const size_t skip = std::strspn(name.c_str(), prefix);
    return static_cast<uint32_t>(std::atoi(name.c_str() + skip));
}

// Fills *values from the nested map under one string key. The old content is cleared first, and a
// missing key is a success that leaves the map empty. A bad entry returns false but keeps the
// entries read before it.
template <typename T>
bool ReadKeyedMap(const Node::PropertyMap& top, int key, int prefix, Attribute::Map<T>* values) {
    values->clear();
    auto it = top.find(Attribute::SerializationKeyStrings[key]);
    if (it == top.end())
        return true;
    Node::PropertyMap entries;
    if (!it->second || it->second->GetMap(&entries) != ERROR_OKAY)
        return false;
    for (const auto& [name, child] : entries) {
        T value{};
        if (!child || !Get(child, &value))
            return false;
        (*values)[IndexOfEntryName(name, Attribute::VariableSerializationKeyStrings[prefix])] = value;
    }
    return true;
}

// Number-keyed counterpart of ReadKeyedMap, with the same rules for missing keys and bad entries.
// No prefix is needed, because the entry keys are the character indexes themselves.
template <typename T>
bool ReadIndexedMap(const Node::IndexMap& top, int key, Attribute::Map<T>* values) {
    values->clear();
    auto it = top.find(static_cast<unsigned long long>(key));
    if (it == top.end())
        return true;
    Node::IndexMap entries;
    if (!it->second || it->second->GetMap(&entries) != ERROR_OKAY)
        return false;
    // Keys are 64 bits wide here and character indexes 32, so only the low half is kept:
    // 0xFFFFFFFFFFFFFFFF becomes 0xFFFFFFFF.
    for (const auto& [index, child] : entries) {
        T value{};
        if (!child || !Get(child, &value))
            return false;
        (*values)[static_cast<uint32_t>(index & 0xFFFFFFFFu)] = value;
    }
    return true;
}

// Version 0 kept line spacings in pixels: each becomes a multiple of the
// pixel height at the same position (or the whole-text height, or the first
// one).
void BaselineOffsetsToRatios(Attribute::Map<float>& offsets, const Attribute::Map<float>& heights) {
    // Without heights there is nothing to divide by, so the offsets stay as they were read.
    if (heights.empty())
        return;
    // With equal counts, offsets and heights are matched by position in the maps, not by index. A
    // spacing of 18 beside a height of 12 becomes 1.5.
    const bool paired = heights.size() == offsets.size();
    auto height = heights.begin();
    for (auto& [index, value] : offsets) {
        double divisor = 0;
        if (paired)
            divisor = height->second;
        else if (auto whole = heights.find(Attribute::kWholeText); whole != heights.end())
            divisor = whole->second;
        else
            divisor = heights.begin()->second;
        // A height of practically zero leaves the offset as it is, which avoids a division by
        // zero.
        if (!(divisor > -1e-9 && divisor < 1e-9))
            value = static_cast<float>(value / divisor);
        // Must advance on every pass, even when the division was skipped, or the later offsets
        // would be divided by the wrong heights.
        if (paired)
            ++height;
    }
}

// The drop shadow and the two flags, found by `find(key)` (null when
// absent); false at the first one missing or of another kind.
template <typename Find>
bool ReadScalars(Attribute& a, Find find) {
    auto number = [&](int key, float* out) {
        const Node* n = find(key);
        return n && Get(n, out);
    };
    // Unlike the character maps, each of these values must be present. The && chain stores them
    // one by one into the record, so those read before a failure keep their new values and the
    // rest keep their old ones.
    const Node* color = find(KeyDropShadowColor);
    return GetBool(find(KeyDrawDropShadow), &a.drawDropShadow) && color && Get(color, &a.dropShadowColor) &&
           number(KeyDropShadowOffsetX, &a.dropShadowOffsetX) && number(KeyDropShadowOffsetY, &a.dropShadowOffsetY) &&
           number(KeyDropShadowBlur, &a.dropShadowBlur) && number(KeyDropShadowParallax, &a.dropShadowParallax) &&
           GetBool(find(KeyIndividuallyOutlined), &a.individuallyOutlined);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and defaults

std::string Attribute::DefaultFontName() {
    // The environment is looked at on each call and wins if it is set and not empty. Its text is
    // returned as it stands, with no check that it names a usable font.
    if (const char* setting = std::getenv("KAVRO_TITLE_FONT"); setting && *setting)
        return setting;
    // The fontconfig search loads a whole configuration, so it runs once per process; call_once
    // makes concurrent first callers wait for the result. An empty result is kept too and leads to
    // the fallback on every call.
    static std::once_flag once;
    static std::string found;
    std::call_once(once, [] { found = FontconfigSans(); });
    return found.empty() ? kFallbackFont : found;
}

Attribute::SXMediaPlayerStringAttribute() {
    Init();
}

Attribute::SXMediaPlayerStringAttribute(const std::string& fontName, const Color& color, float height) {
    Init(fontName, color, height);
}

Attribute::SXMediaPlayerStringAttribute(const std::string& fontName, const Color& color, float height,
                                        const Color& outlineColor, float outlineWidth) {
    Init(fontName, color, height, outlineColor, outlineWidth);
}

// The shadow is on by default: opaque black, offset by 10 in both directions, with no blur.
void Attribute::ResetDropShadow() {
    drawDropShadow = true;
    dropShadowColor = Color{0, 0, 0, 1};
    dropShadowOffsetX = 10;
    dropShadowOffsetY = 10;
    dropShadowBlur = 0;
    dropShadowParallax = 0;
}

// Leaves the character maps empty except the baseline offset, which gets its default. Until Init
// or the setters fill the others, their getters return ERROR_OP_FAILED and IsUniform is false.
SXMediaPlayerError::Type Attribute::Clear() {
    fontNameMap.clear();
    osSpecificFontTokenMap.clear();
    colorMap.clear();
    outlineColorMap.clear();
    outlineWidthMap.clear();
    kerningMap.clear();
    baselineOffsetMap.clear();
    heightMap.clear();
    individuallyOutlined = false;
    ResetDropShadow();
    return SetBaselineOffsetToDefault();
}

// Default style: the default font at height 12, in white, with a white outline of width 0.
SXMediaPlayerError::Type Attribute::Init() {
    return Init(DefaultFontName(), Color{1, 1, 1, 1}, 12, Color{1, 1, 1, 1}, 0);
}

// Without an outline argument the outline is opaque black with width 0, unlike the white one of
// the parameterless Init.
SXMediaPlayerError::Type Attribute::Init(const std::string& fontName, const Color& color, float height) {
    return Init(fontName, color, height, Color{0, 0, 0, 1}, 0);
}

SXMediaPlayerError::Type Attribute::Init(const std::string& fontName, const Color& color, float height,
                                         const Color& outlineColor, float outlineWidth) {
    // Clear has to come first, since it would wipe the maps set below. It also supplies what Init
    // does not set itself: the baseline offset, the shadow, the outlining flag and an empty OS
    // font token map.
    Clear();
    fontNameMap = WholeText(fontName);
    colorMap = WholeText(color);
    outlineColorMap = WholeText(outlineColor);
    outlineWidthMap = WholeText(outlineWidth);
    kerningMap = WholeText(0.0f);
    heightMap = WholeText(height);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Attribute::SetBaselineOffsetToDefault() {
    baselineOffsetMap = WholeText(kDefaultBaselineOffset);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Whole-text accessors

SXMediaPlayerError::Type Attribute::SetFontName(const std::string& name) {
    // Only the font name changes; an OS-specific font token set earlier stays in place.
    fontNameMap = WholeText(name);
    return ERROR_OKAY;
}
SXMediaPlayerError::Type Attribute::GetFontName(std::string* name) const {
    return WholeTextValue(fontNameMap, name);
}
SXMediaPlayerError::Type Attribute::SetOSSpecificFontToken(const std::string& token) {
    osSpecificFontTokenMap = WholeText(token);
    return ERROR_OKAY;
}
// Init leaves this map empty, so a freshly built record returns ERROR_OP_FAILED here until a token
// is set.
SXMediaPlayerError::Type Attribute::GetOSSpecificFontToken(std::string* token) const {
    return WholeTextValue(osSpecificFontTokenMap, token);
}
SXMediaPlayerError::Type Attribute::SetInnerColor(const Color& color) {
    colorMap = WholeText(color);
    return ERROR_OKAY;
}
SXMediaPlayerError::Type Attribute::GetInnerColor(Color* color) const {
    return WholeTextValue(colorMap, color);
}
SXMediaPlayerError::Type Attribute::SetOutlineColor(const Color& color) {
    outlineColorMap = WholeText(color);
    return ERROR_OKAY;
}
SXMediaPlayerError::Type Attribute::GetOutlineColor(Color* color) const {
    return WholeTextValue(outlineColorMap, color);
}
SXMediaPlayerError::Type Attribute::SetPixelHeight(float height) {
    heightMap = WholeText(height);
    return ERROR_OKAY;
}
SXMediaPlayerError::Type Attribute::GetPixelHeight(float* height) const {
    return WholeTextValue(heightMap, height);
}
SXMediaPlayerError::Type Attribute::SetPixelWidthOutline(float width) {
    outlineWidthMap = WholeText(width);
    return ERROR_OKAY;
}
SXMediaPlayerError::Type Attribute::GetPixelWidthOutline(float* width) const {
    return WholeTextValue(outlineWidthMap, width);
}
SXMediaPlayerError::Type Attribute::SetKerning(float kerning) {
    kerningMap = WholeText(kerning);
    return ERROR_OKAY;
}
SXMediaPlayerError::Type Attribute::GetKerning(float* kerning) const {
    return WholeTextValue(kerningMap, kerning);
}
SXMediaPlayerError::Type Attribute::SetBaselineOffset(float offset) {
    baselineOffsetMap = WholeText(offset);
    return ERROR_OKAY;
}
SXMediaPlayerError::Type Attribute::GetBaselineOffset(float* offset) const {
    return WholeTextValue(baselineOffsetMap, offset);
}
SXMediaPlayerError::Type Attribute::SetIsIndividuallyOutlined(bool outlined) {
    individuallyOutlined = outlined;
    return ERROR_OKAY;
}
// The flag is one value for the whole record, not a map, so the only failure is a null pointer.
SXMediaPlayerError::Type Attribute::GetIsIndividuallyOutlined(bool* outlined) const {
    if (!outlined)
        return ERROR_INVALID_ARG;
    *outlined = individuallyOutlined;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Derived records and comparisons

Attribute Attribute::AtRes(SXMediaPlayerEnums::Resolution resolution) const {
    // Each step halves the sizes: a height of 12 becomes 6, 3 or 1.5. Any other resolution returns
    // an unscaled copy.
    switch (resolution) {
        case SXMediaPlayerEnums::RESOLUTION_HALF:
            return AtScalingFactor(0.5);
        case SXMediaPlayerEnums::RESOLUTION_QUARTER:
            return AtScalingFactor(0.25);
        case SXMediaPlayerEnums::RESOLUTION_EIGHTH:
            return AtScalingFactor(0.125);
        default:
            return *this;
    }
}

Attribute Attribute::AtScalingFactor(double factor) const {
    Attribute scaled(*this);
    if (NearZeroOrOne(factor))
        return scaled;
    // Only pixel sizes are scaled. The baseline offset is left out because it is a multiple of the
    // height and follows it. At factor 0.25, a height of 12 becomes 3 and a shadow offset of 10
    // becomes 2.5.
    Scale(scaled.outlineWidthMap, factor);
    Scale(scaled.kerningMap, factor);
    Scale(scaled.heightMap, factor);
    Scale(scaled.dropShadowOffsetX, factor);
    Scale(scaled.dropShadowOffsetY, factor);
    Scale(scaled.dropShadowBlur, factor);
    Scale(scaled.dropShadowParallax, factor);
    return scaled;
}

// True when the font, the OS font token, the outline width, the outlining flag or the height
// differs. Colours, kerning, baseline offset and shadow are ignored, so a change in those alone
// gives false.
bool Attribute::DeltaRequiresOriginTranslation(const Attribute& other) const {
    return !SameValues(fontNameMap, other.fontNameMap) ||
           !SameValues(osSpecificFontTokenMap, other.osSpecificFontTokenMap) ||
           !SameValues(outlineWidthMap, other.outlineWidthMap) || individuallyOutlined != other.individuallyOutlined ||
           !SameValues(heightMap, other.heightMap);
}

// Floats are compared exactly, and the maps through SameValues. A whole-text map therefore equals
// a one-character map with the same value, though IsUniform tells them apart.
bool Attribute::operator==(const Attribute& other) const {
    return SameValues(fontNameMap, other.fontNameMap) &&
           SameValues(osSpecificFontTokenMap, other.osSpecificFontTokenMap) && SameValues(colorMap, other.colorMap) &&
           SameValues(outlineColorMap, other.outlineColorMap) && SameValues(outlineWidthMap, other.outlineWidthMap) &&
           SameValues(kerningMap, other.kerningMap) && SameValues(baselineOffsetMap, other.baselineOffsetMap) &&
           SameValues(heightMap, other.heightMap) && individuallyOutlined == other.individuallyOutlined &&
           drawDropShadow == other.drawDropShadow && dropShadowColor == other.dropShadowColor &&
           dropShadowOffsetX == other.dropShadowOffsetX && dropShadowOffsetY == other.dropShadowOffsetY &&
           dropShadowBlur == other.dropShadowBlur && dropShadowParallax == other.dropShadowParallax;
}

// The OS font token map is not checked, since it is normally empty and would make every record
// without a token count as non-uniform.
bool Attribute::IsUniform() const {
    auto whole = [](const auto& map) { return map.size() == 1 && map.begin()->first == kWholeText; };
    return whole(fontNameMap) && whole(colorMap) && whole(outlineColorMap) && whole(outlineWidthMap) &&
           whole(kerningMap) && whole(baselineOffsetMap) && whole(heightMap);
}

// ---------------------------------------------------------------------------
// Persisted form

SXMediaPlayerError::Type Attribute::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    // The tree is built here first, and the caller's node is not touched until every part has
    // succeeded. On failure the holder's destructor frees the children gathered so far.
    PropertyMapHolder top;
    const bool ok =
        AddCharacterMap(top, KeyFontNameMap, PrefixFontName, fontNameMap) &&
        AddCharacterMap(top, KeyOSSpecificFontTokenMap, PrefixOSSpecificFontToken, osSpecificFontTokenMap) &&
        AddCharacterMap(top, KeyColorMap, PrefixColor, colorMap) &&
        AddCharacterMap(top, KeyOutlineColorMap, PrefixOutlineColor, outlineColorMap) &&
        AddCharacterMap(top, KeyOutlineWidthMap, PrefixOutlineWidth, outlineWidthMap) &&
        AddCharacterMap(top, KeyKerningMap, PrefixKerning, kerningMap) &&
        AddCharacterMap(top, KeyBaselineOffsetMap, PrefixBaselineOffset, baselineOffsetMap) &&
        AddCharacterMap(top, KeyHeightMap, PrefixHeight, heightMap) &&
        top.AddBool(SerializationKeyStrings[KeyDrawDropShadow], drawDropShadow) &&
        top.Add(SerializationKeyStrings[KeyDropShadowColor], dropShadowColor) &&
        top.Add(SerializationKeyStrings[KeyDropShadowOffsetX], dropShadowOffsetX) &&
        top.Add(SerializationKeyStrings[KeyDropShadowOffsetY], dropShadowOffsetY) &&
        top.Add(SerializationKeyStrings[KeyDropShadowBlur], dropShadowBlur) &&
        top.Add(SerializationKeyStrings[KeyDropShadowParallax], dropShadowParallax) &&
        top.AddBool(SerializationKeyStrings[KeyIndividuallyOutlined], individuallyOutlined);
    if (!ok)
        return ERROR_MEM_ALLOC;
    node->SetMap(top.map);
    node->SetSerializedClassName(kClassName);
    // The version goes with the layout: Deserialize uses ReadKeyed only for kCurrentVersion, so a
    // change to the keyed form has to keep the two in step.
    node->SetVersion(kCurrentVersion);
    return ERROR_OKAY;
}

bool Attribute::ReadKeyed(Node* node) {
    Node::PropertyMap top;
    if (node->GetMap(&top) != ERROR_OKAY)
        return false;
    // Reads straight into the members and stops at the first failure, so maps already read keep
    // their new content while later ones keep their old.
    if (!ReadKeyedMap(top, KeyFontNameMap, PrefixFontName, &fontNameMap) ||
        !ReadKeyedMap(top, KeyOSSpecificFontTokenMap, PrefixOSSpecificFontToken, &osSpecificFontTokenMap) ||
        !ReadKeyedMap(top, KeyColorMap, PrefixColor, &colorMap) ||
        !ReadKeyedMap(top, KeyOutlineColorMap, PrefixOutlineColor, &outlineColorMap) ||
        !ReadKeyedMap(top, KeyOutlineWidthMap, PrefixOutlineWidth, &outlineWidthMap) ||
        !ReadKeyedMap(top, KeyKerningMap, PrefixKerning, &kerningMap) ||
        !ReadKeyedMap(top, KeyHeightMap, PrefixHeight, &heightMap) ||
        !ReadKeyedMap(top, KeyBaselineOffsetMap, PrefixBaselineOffset, &baselineOffsetMap)) {
        return false;
    }
    auto find = [&](int key) -> const Node* {
        auto it = top.find(SerializationKeyStrings[key]);
        return it == top.end() ? nullptr : it->second;
    };
    return ReadScalars(*this, find);
}

bool Attribute::ReadIndexed(Node* node, unsigned int version) {
    Node::IndexMap top;
    if (node->GetMap(&top) != ERROR_OKAY)
        return false;
    if (!ReadIndexedMap(top, KeyFontNameMap, &fontNameMap) ||
        !ReadIndexedMap(top, KeyOSSpecificFontTokenMap, &osSpecificFontTokenMap) ||
        !ReadIndexedMap(top, KeyColorMap, &colorMap) || !ReadIndexedMap(top, KeyOutlineColorMap, &outlineColorMap) ||
        !ReadIndexedMap(top, KeyOutlineWidthMap, &outlineWidthMap) ||
        !ReadIndexedMap(top, KeyKerningMap, &kerningMap) || !ReadIndexedMap(top, KeyHeightMap, &heightMap) ||
        !ReadIndexedMap(top, KeyBaselineOffsetMap, &baselineOffsetMap)) {
        return false;
    }
    // Runs only after both maps have been read, because the conversion needs the heights. Later
    // versions already store ratios and must not be divided again.
    if (version == 0)
        BaselineOffsetsToRatios(baselineOffsetMap, heightMap);
    auto find = [&](int key) -> const Node* {
        auto it = top.find(static_cast<unsigned long long>(key));
        return it == top.end() ? nullptr : it->second;
    };
    return ReadScalars(*this, find);
}

// Only a null node or a foreign class name is reported as an error. The readers' results are not
// passed on, so ERROR_OKAY does not promise that every field was read.
SXMediaPlayerError::Type Attribute::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    const unsigned int version = node->GetVersion();
    // A node from a newer version is accepted but not read, and the record keeps its present
    // values.
    if (version > kCurrentVersion)
        return ERROR_OKAY;
    try {
        if (version == kCurrentVersion)
            ReadKeyed(node);
        else
            ReadIndexed(node, version);
    } catch (const std::exception&) {
        // Reading ends early; what was read stays.
    }
    return ERROR_OKAY;
}
