// The title entry: defaults and setters, the label of its visualization
// asset, comparison, re-centring when the styling changes, the picture (text
// scaled into three quarters and centred, an empty text leaving the
// background alone) and both persisted forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/entries/SXMediaPlayerTextLayout.h"
#include "kavro/titles/SXMediaPlayerTextRenderer.h"

namespace {

using namespace SXMediaPlayerError;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Entry = SXMediaPlayerPlayListEntry;
using Attribute = SXMediaPlayerStringAttribute;
using TitlePtr = std::unique_ptr<Title>;
using Node = SXMediaPlayerSerializationObject;

// White, fully opaque text in the default font, so that two styles made here differ in pixel
// height alone.
Attribute Style(float height) {
    return Attribute(Attribute::DefaultFontName(), {1, 1, 1, 1}, height);
}

// The style is a local whose address goes to Create, and it is gone when Make returns. The tests
// go on measuring and drawing the title afterwards, so they depend on the title not needing that
// pointer any more.
TitlePtr Make(const std::string& text, float height = 24) {
    const Attribute style = Style(height);
    return TitlePtr(Title::Create(text, &style));
}

TEST(Title, DefaultsAndSetters) {
    // A missing style is refused with a null title; no default styling is put in its place.
    EXPECT_EQ(Title::Create("x", nullptr), nullptr);
    TitlePtr t = Make("Hello");
    ASSERT_TRUE(t && t->IsValid());
    EXPECT_EQ(t->GetType(), Entry::TypeVisualTitle);
    // The sizes start at 9 so that the zeros expected below can only come from the getter writing
    // them.
    unsigned int frames = 0, rate = 0, scale = 0, w = 9, h = 9;
    t->GetOriginalNumFrames(&frames);
    t->GetFrameRateAndScale(&rate, &scale);
    // The smaller number is the rate and the larger the scale: 30000 / 1001 is about 29.97.
    EXPECT_EQ(frames, 300u);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    bool implicitAlpha = false;
    t->GetUseImplicitAlphaForCompositing(&implicitAlpha);
    EXPECT_TRUE(implicitAlpha);
    // Each component starts at the opposite of its expected value, so an output left unwritten
    // fails the test.
    double r = 1, g = 1, b = 1, a = 0;
    EXPECT_EQ(t->GetExplicitColorBackplateColor(&r, &g, &b, &a), ERROR_OKAY);
    EXPECT_EQ(r + g + b, 0.0);
    EXPECT_EQ(a, 1.0);
    EXPECT_FALSE(t->GetRenderExplicitColorBackplate());
    // One null output is enough for the call to be refused, even with the other three present.
    EXPECT_EQ(t->GetExplicitColorBackplateColor(&r, nullptr, &b, &a), ERROR_INVALID_ARG);
    EXPECT_EQ(t->GetFrameSizeBaselines(&w, &h), ERROR_OKAY);
    EXPECT_EQ(w + h, 0u);

    // An empty name cannot be set, so a title goes without a label only by never having been given
    // one.
    EXPECT_EQ(t->SetTitleName(""), ERROR_INVALID_ARG);
    // Colour components above 1 are rejected, here the blue at 1.5.
    EXPECT_EQ(t->SetExplicitColorBackplateColor(0, 0, 1.5, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(t->SetExplicitColorBackplateColor(0, 0, 1, 1), ERROR_OKAY);
    // Choosing a colour does not turn the backplate on. The flag is separate, so a caller who
    // wants the colour drawn has to set both.
    EXPECT_FALSE(t->GetRenderExplicitColorBackplate());
    EXPECT_EQ(t->SetFrameSizeBaselines(1920, 1080), ERROR_OKAY);
    // A rate of zero is refused as a whole, and the read that follows still finds the earlier rate
    // of 1001.
    EXPECT_EQ(t->SetFrameRateAndScale(0, 30000), ERROR_INVALID_ARG);
    t->GetFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(rate, 1001u);
    // The argument is not what is wrong here: ramped speed is an operation that a title does not
    // support, hence ERROR_INVALID_OP and not ERROR_INVALID_ARG.
    EXPECT_EQ(t->AddRampedSpeedNode(0), ERROR_INVALID_OP);
    std::string text;
    EXPECT_EQ(t->GetTitleString(nullptr), ERROR_INVALID_ARG);
    t->SetTitleString("Bye");
    t->GetTitleString(&text);
    EXPECT_EQ(text, "Bye");
}

TEST(Title, ComparisonIgnoresStylingAndLabel) {
    TitlePtr a = Make("Same", 24);
    // Copy hands back an owned object through the base type. The cast proves that the copy is a
    // full title, and b only borrows it from the smart pointer.
    std::unique_ptr<Visual> copy(Visual::Copy(a.get()));
    auto* b = dynamic_cast<Title*>(copy.get());
    ASSERT_NE(b, nullptr);
    b->SetStringAttribute(Style(40));
    b->SetTitleName("Other name");
    // The styling change above re-centres the text and so moves b's origin. Both origins are set
    // to the same point, leaving styling and label as the only differences under comparison.
    b->SetOrigin(0, 0);
    a->SetOrigin(0, 0);
    EXPECT_TRUE(*a == *b);
    b->SetFrameSizeBaselines(1, 2);
    EXPECT_FALSE(*a == *b);
    // Back to the default baselines, which a still has, so that the next inequality can come from
    // the backplate flag alone.
    b->SetFrameSizeBaselines(0, 0);
    b->SetRenderExplicitColorBackplate(true);
    EXPECT_FALSE(*a == *b);
}

// The label travels in the asset's fileName. A name that was set wins; otherwise the first line of
// the text that is not blank is used.
TEST(Title, AssetLabel) {
    struct Case {
        const char* text;
        const char* name;
        const char* expected;
    };
    // In the first case the leading line holds only spaces, so the label comes from the second
    // line, "Hello", and "World" is dropped. Text made of spaces alone gives an empty label and no
    // error.
    const Case cases[] = {
        {"  \nHello\nWorld", "", "Hello"},
        {"   ", "", ""},
        {"First line", "", "First line"},
        {"Text", "Label", "Label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TitlePtr t = Make(c.text);
        // The setter refuses an empty name, so these cases leave the title unnamed and exercise
        // the fallback to the text.
        if (*c.name)
            t->SetTitleName(c.name);
        SXMediaPlayerPlayListEntryVisualizationAsset asset;
        ASSERT_EQ(t->GetEntryVisualizationAsset(64, 36, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                SXMediaPlayerEnums::BITDEPTH_8, 1, false, &asset),
                  ERROR_OKAY);
        EXPECT_EQ(asset.fileName, c.expected);
        EXPECT_EQ(asset.entryType, Entry::TypeVisualTitle);
        EXPECT_TRUE(asset.userContent);
    }
}

// The origin is a corner of the text box, so keeping the centre still means moving the origin by
// half the change in size. With widths of 60 and then 120, x would go from 100 to 70, and the
// centre would stay at 130.
TEST(Title, StylingChangeKeepsTheTextCentred) {
    TitlePtr t = Make("Centre", 24);
    t->SetOrigin(100, 50);
    SXMediaPlayerTextRenderer small(Style(24)), large(Style(48));
    unsigned int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    small.ComputeBoundingBox("Centre", &w0, &h0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    large.ComputeBoundingBox("Centre", &w1, &h1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // If both heights measured the same width, the expected shift would be zero and the test would
    // prove nothing.
    ASSERT_GT(w1, w0);
    EXPECT_EQ(t->SetStringAttribute(Style(48)), ERROR_OKAY);
    double x = 0, y = 0;
    t->GetOrigin(&x, &y);
    // The cast has to be on w0 before the subtraction. Both widths are unsigned and w1 is the
    // larger, so subtracting them as they are would wrap round to a huge positive number.
    EXPECT_DOUBLE_EQ(x, 100 + (static_cast<double>(w0) - w1) * 0.5);
    EXPECT_DOUBLE_EQ(y, 50 + (static_cast<double>(h0) - h1) * 0.5);

    // A colour change cannot move the text.
    Attribute recoloured = Style(48);
    recoloured.SetInnerColor({1, 0, 0, 1});
    t->SetStringAttribute(recoloured);
    double x2 = 0, y2 = 0;
    t->GetOrigin(&x2, &y2);
    // An exact comparison, unlike the one above: with the measured size unchanged, the origin
    // should not drift even by a rounding error.
    EXPECT_EQ(x2, x);
    EXPECT_EQ(y2, y);
    Attribute out;
    EXPECT_EQ(t->GetStringAttribute(&out), ERROR_OKAY);
    EXPECT_TRUE(out == recoloured);
}

// Repeats the expected layout with a renderer of its own: measure at the original height, find the
// scale that fits, measure again at that scale and centre the result. The ink in the thumbnail is
// then held against that box.
TEST(Title, PictureScalesAndCentresTheText) {
    for (const char* text : {"Hello", "Two\nlines", "W"}) {
        SCOPED_TRACE(text);
        TitlePtr t = Make(text, 30);
        SXMediaPlayerImage image;
        // Three quarters of these sides are 120 and 67.5, the limits used in the checks below.
        const unsigned int width = 160, height = 90;
        ASSERT_EQ(t->GetThumbnail(width, height, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1,
                                  &image, true),
                  ERROR_OKAY);
        // The measured box of the scaled text.
        SXMediaPlayerTextRenderer r(Style(30));
        unsigned int W = 0, H = 0;
        r.ComputeBoundingBox(text, &W, &H, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The tighter direction decides. A box of 60 by 30 would allow 120 / 60 = 2 across and
        // 67.5 / 30 = 2.25 down, so the scale is 2 and the text becomes about 120 by 60.
        const double s = std::min(height * 0.75 / H, width * 0.75 / W);
        r.SetStringAttribute(Style(30).AtScalingFactor(s));
        unsigned int w = 0, h = 0;
        int y0 = 0;
        // The box is measured afresh and not taken as W and H times s, because scaled text need
        // not come out at exact multiples. y0 is also kept, since the vertical placement below
        // depends on it.
        r.ComputeBoundingBox(text, &w, &h, nullptr, nullptr, nullptr, &y0, nullptr, nullptr);
        EXPECT_LE(w, 120u);
        EXPECT_LE(h, 67.5);
        EXPECT_GT(std::max(w / 120.0, h / 67.5), 0.9);  // it fills one direction
        // Half the free width, cut to a whole pixel. For w = 117 it is 21.5, so left is 21 and the
        // right margin is 22, which is why the centring check allows a difference of 1.
        const int left = static_cast<int>((width - w) * 0.5);
        // The cut to a whole pixel happens with y0 included, and it goes towards zero, so the sign
        // of the sum matters. With 43 free rows, y0 = -5 gives 16.5, cut to 16, and top = 21; y0 =
        // -30 gives -8.5, cut to -8, and top = 22. Dropping y0 from both places could therefore
        // put top one row out.
        const int top = static_cast<int>(y0 + (height - h) * 0.5) - y0;
        EXPECT_LE(std::abs(2 * left + static_cast<int>(w) - static_cast<int>(width)), 1);
        EXPECT_LE(std::abs(2 * top + static_cast<int>(h) - static_cast<int>(height)), 1);
        // Ink only inside the box; black elsewhere.
        const uint8_t* p = image.Buffer();
        int ink = 0;
        for (unsigned int y = 0; y < height; ++y) {
            for (unsigned int x = 0; x < width; ++x) {
                // Four bytes to a pixel, with rows taken to follow one another without padding.
                const uint8_t* px = p + 4 * (y * width + x);
                // A pixel is passed over only if both its alpha and its first channel are zero, so
                // faint edge pixels count as ink too.
                if (px[3] == 0 && px[0] == 0)
                    continue;
                ++ink;
                // Ink may lie up to two pixels outside the measured box on each side.
                EXPECT_GE(static_cast<int>(x), left - 2);
                EXPECT_LT(static_cast<int>(x), left + static_cast<int>(w) + 2);
                EXPECT_GE(static_cast<int>(y), top - 2);
                EXPECT_LT(static_cast<int>(y), top + static_cast<int>(h) + 2);
            }
        }
        // The position checks run only for pixels with ink, so an entirely blank picture would
        // pass them. This line rules that out.
        EXPECT_GT(ink, 0);
    }
}

// Titles are measured and drawn only through the text layout the titles'
// renderer installs before main: uninstalled, a title draws no picture and a
// styling change leaves its origin; installed again, both work.
TEST(Title, TextIsLaidOutThroughTheInstalledRenderer) {
    // Draws into a fresh image on each call, so that an earlier picture cannot stand in for a
    // failed one, and passes on the result code.
    const auto draws = [](Title& t) {
        SXMediaPlayerImage image;
        return t.GetThumbnail(64, 36, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, &image,
                              true);
    };
    TitlePtr t = Make("Centre", 24);
    t->SetOrigin(100, 50);
    // Shows that this title can be drawn to begin with, so the failure further down is due to the
    // missing layout.
    EXPECT_EQ(draws(*t), ERROR_OKAY);

    // The installed layout is shared by the whole process. The destructor puts it back however the
    // test ends, or later tests would run without text.
    struct Reinstall {
        ~Reinstall() { SXMediaPlayerTextRenderer::InstallTextLayout(); }
    } reinstall;
    SXMediaPlayerTextLayout::Install(nullptr);
    EXPECT_EQ(SXMediaPlayerTextLayout::Create(Style(24)), nullptr);
    EXPECT_EQ(draws(*t), ERROR_INVALID_OP);
    // The new styling is accepted even though the text cannot be measured. Only the re-centring is
    // left out, so the title now has height 48 at its old origin.
    EXPECT_EQ(t->SetStringAttribute(Style(48)), ERROR_OKAY);
    double x = 0, y = 0;
    t->GetOrigin(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);

    SXMediaPlayerTextRenderer::InstallTextLayout();
    EXPECT_EQ(draws(*t), ERROR_OKAY);
    EXPECT_EQ(t->SetStringAttribute(Style(24)), ERROR_OKAY);
    t->GetOrigin(&x, &y);
    // Going from 48 down to 24 makes the box smaller, and half of the lost size is added to the
    // origin. That it moves right and down also confirms that the height of 48 had been stored.
    EXPECT_GT(x, 100);
    EXPECT_GT(y, 50);
}

TEST(Title, EmptyTextDrawsTheBackgroundAlone) {
    for (const char* text : {"", "   ", " \n \n"}) {
        SCOPED_TRACE(text);
        TitlePtr t = Make(text);
        t->SetExplicitColorBackplateColor(0, 0, 1, 1);
        // Needed as well as the colour, because the backplate is off by default and the test would
        // have no blue to look for.
        t->SetRenderExplicitColorBackplate(true);
        SXMediaPlayerImage image;
        ASSERT_EQ(t->GetThumbnail(16, 9, SXMediaPlayerEnums::COLORSPACE_RGBA, SXMediaPlayerEnums::BITDEPTH_8, 1, &image,
                                  false),
                  ERROR_OKAY);
        const uint8_t* p = image.Buffer();
        for (int i = 0; i < 16 * 9; ++i) {
            // In RGBA order byte 2 is blue and byte 3 alpha, so this asks for opaque blue at each
            // of the 144 pixels.
            ASSERT_EQ(p[4 * i + 2], 255);
            ASSERT_EQ(p[4 * i + 3], 255);
        }
    }
}

TEST(Title, BlankTextDrawsTheBackgroundAtEverySize) {
    // From a picture so small that a line's scaled height rounds to nothing
    // up to a common thumbnail, in the order a resizing page asks.
    const unsigned int sizes[][2] = {{1, 1}, {160, 90}, {2, 1}, {1, 1}, {3, 2}};
    for (const char* text : {"\n", "\n\n", " \n ", "   "}) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        TitlePtr t = Make(text);
        t->SetExplicitColorBackplateColor(0, 0, 1, 1);
        t->SetRenderExplicitColorBackplate(true);
        // One title serves the whole list in turn, so 1x1 is asked for again after larger
        // pictures. The size checks below would catch a picture held over from an earlier request.
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
            SXMediaPlayerPlayListEntryVisualizationAsset asset;
            ASSERT_EQ(t->GetEntryVisualizationAsset(size[0], size[1], SXMediaPlayerEnums::COLORSPACE_RGBA,
                                                    SXMediaPlayerEnums::BITDEPTH_8, 1, true, &asset),
                      ERROR_OKAY);
            ASSERT_NE(asset.image, nullptr);
            unsigned int width = 0, height = 0, pitch = 0;
            asset.image->GetWidth(&width);
            asset.image->GetHeight(&height);
            asset.image->GetPitch(&pitch);
            ASSERT_EQ(width, size[0]);
            ASSERT_EQ(height, size[1]);
            for (unsigned int y = 0; y < height; ++y) {
                for (unsigned int x = 0; x < width; ++x) {
                    // Rows are reached through the pitch that the image reports, so padding at the
                    // end of a row would not upset the check.
                    const uint8_t* px = asset.image->Buffer() + y * pitch + 4 * x;
                    // The bytes are widened to int before they are added, so the sum cannot wrap
                    // and is zero only when red and green both are.
                    ASSERT_EQ(px[0] + px[1], 0) << x << "," << y;
                    ASSERT_EQ(px[2], 255) << x << "," << y;
                    ASSERT_EQ(px[3], 255) << x << "," << y;
                }
            }
            // Given back only after the pixels have been read, and before the next size is asked
            // for with a new asset.
            t->ReleaseEntryVisualizationAsset(&asset);
        }
    }
}

// The title is created even though its font does not exist. The first load still answers
// ERROR_OKAY, so that result is no proof of a picture; the same request made again reports the
// failure.
TEST(Title, FailedThumbnailIsNotRetried) {
    Attribute missing = Style(20);
    missing.SetFontName("/nonexistent/font.ttf");
    TitlePtr t(Title::Create("x", &missing));
    EXPECT_EQ(t->LoadThumbnail(32, 18, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, true),
              ERROR_OKAY);
    EXPECT_EQ(t->LoadThumbnail(32, 18, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, true),
              ERROR_OP_FAILED);
}

// Gives ToIndexMap the key names and their number for one class level, chosen by the node's tag. A
// tag that is neither of the two bases gets the title's keys, with no check that it is the
// title's.
std::pair<const char* const*, int> KeysOf(const std::string& tag) {
    if (tag == Entry::kClassName)
        return {Entry::SerializationKeyStrings, Entry::kKeyCount};
    if (tag == Visual::kClassName)
        return {Visual::SerializationKeyStrings, Visual::kKeyCount};
    return {Title::SerializationKeyStrings, Title::kKeyCount};
}

TEST(Title, PersistedForms) {
    TitlePtr t = Make("Persist\nme", 36);
    t->SetTitleName("Intro");
    t->SetExplicitColorBackplateColor(0.5, 0.25, 0, 1);
    t->SetRenderExplicitColorBackplate(true);
    t->SetFrameSizeBaselines(1280, 720);
    NodePtr node(Node::Create());
    ASSERT_EQ(t->Serialize(node.get()), ERROR_OKAY);
    const std::string json = ToJSON(node.get());
    // The styling is stored as a tagged record of its own inside the title's node.
    EXPECT_NE(json.find("\"SXMediaPlayerStringAttribute\""), std::string::npos);

    NodePtr back = ReadJSON(json);
    // Reading goes through the base class, which has to pick the title from the tag in the node;
    // the cast checks that it did.
    std::unique_ptr<Visual> made(Visual::Create(back.get()));
    auto* read = dynamic_cast<Title*>(made.get());
    ASSERT_TRUE(read && read->IsValid());
    // Equality ignores styling and label, so it would not notice if these were lost. That is why
    // the name and the pixel height are read back separately below.
    EXPECT_TRUE(*read == *t);
    std::string name;
    read->GetTitleName(&name);
    EXPECT_EQ(name, "Intro");
    Attribute style;
    read->GetStringAttribute(&style);
    float height = 0;
    style.GetPixelHeight(&height);
    EXPECT_EQ(height, 36.0f);

    // Without the baselines the title still reads, with 0 and 0.
    NodePtr noBaselines = ReadJSON(json);
    EditMap<Node::PropertyMap>(noBaselines.get(), [](auto& map) {
        for (const char* key : {"FrameWidthBaseline", "FrameHeightBaseline"}) {
            // The map holds plain pointers, so erasing the key alone would leak the child node.
            delete map[key];
            map.erase(key);
        }
    });
    Title plain;
    ASSERT_EQ(plain.Deserialize(noBaselines.get()), ERROR_OKAY);
    ASSERT_TRUE(plain.IsValid());
    unsigned int w = 9, h = 9;
    plain.GetFrameSizeBaselines(&w, &h);
    EXPECT_EQ(w + h, 0u);

    // A baseline of another kind, or a missing text, fails the read.
    NodePtr wrongKind = ReadJSON(json);
    EditMap<Node::PropertyMap>(wrongKind.get(), [](auto& map) {
        delete map["FrameWidthBaseline"];
        map["FrameWidthBaseline"] = DoubleNode(3.0);
    });
    Title broken;
    // A bad property does not show in the return code. Deserialize still answers ERROR_OKAY, and
    // callers have to ask IsValid.
    EXPECT_EQ(broken.Deserialize(wrongKind.get()), ERROR_OKAY);
    EXPECT_FALSE(broken.IsValid());

    // The older index form: 1025 the text, 1026 the styling record, ...
    NodePtr old = ReadJSON(json);
    // Rewrites the tree in place from named properties to numbered ones, with KeysOf supplying the
    // names for each class level.
    ToIndexMap(old.get(), KeysOf, 0);
    Node::IndexMap own, visual;
    old->GetMap(&own);
    // Confirms that the conversion produced the numbers this test relies on before the maps are
    // used.
    ASSERT_TRUE(own.count(1026) && own.count(1034));
    // Index 1 holds the base class node at each level: own[1] is the visual part, and visual[1] is
    // the entry part below it, which is edited next.
    own[1]->GetMap(&visual);
    EditMap<Node::IndexMap>(visual[1], [](auto& map) {
        map[1028] = DoubleNode(0.0);
        map[1029] = DoubleNode(1.0);
    });
    Title fromOld;
    ASSERT_EQ(fromOld.Deserialize(old.get()), ERROR_OKAY);
    ASSERT_TRUE(fromOld.IsValid());
    std::string text;
    fromOld.GetTitleString(&text);
    EXPECT_EQ(text, "Persist\nme");
    fromOld.GetFrameSizeBaselines(&w, &h);
    // w was left at 0 by the earlier read without baselines, so 1280 must come from the old form.
    EXPECT_EQ(w, 1280u);
}

// A base that names the title's own class, or a kind, directly or under the
// visual base, fails the read: the entry is never read into itself (which,
// under the title's thumbnail lock, would wait forever).
TEST(Title, BaseNamingTheReaderFailsTheRead) {
    TitlePtr t = Make("Loop");
    NodePtr node(Node::Create());
    ASSERT_EQ(t->Serialize(node.get()), ERROR_OKAY);
    const std::string json = ToJSON(node.get());
    // The map is a local, but the pointer it returns leads to the node inside the tree, which
    // keeps ownership. The retagging below depends on that, as a copy would leave the tree
    // unchanged.
    const auto baseOf = [](Node* n) {
        Node::PropertyMap map;
        n->GetMap(&map);
        return map.at("BaseClass");
    };
    const struct {
        const char* what;
        int depth;  // 1: the title's base; 2: the visual base's base
        const char* tag;
    } cases[] = {
        {"title as the title's base", 1, "SXMediaPlayerPlayListEntryVisualTitle"},
        {"video as the title's base", 1, "SXMediaPlayerPlayListEntryVisualVideo"},
        {"title as the visual base's base", 2, "SXMediaPlayerPlayListEntryVisualTitle"},
        {"visual as the visual base's base", 2, "SXMediaPlayerPlayListEntryVisual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed anew for each case, because retagging a base alters the tree.
        NodePtr looped = ReadJSON(json);
        Node* base = baseOf(looped.get());
        if (c.depth == 2)
            base = baseOf(base);
        // Only the tag changes and the contents stay as they were, so the read has to fail on the
        // class name.
        base->SetSerializedClassName(c.tag);
        Title read;
        EXPECT_EQ(read.Deserialize(looped.get()), ERROR_OKAY);
        EXPECT_FALSE(read.IsValid());
        std::unique_ptr<Visual> made(Visual::Create(looped.get()));
        // Create may return nothing or an entry marked not valid. Both count as a refusal; a valid
        // entry does not.
        EXPECT_TRUE(!made || !made->IsValid());
    }
}

}  // namespace
