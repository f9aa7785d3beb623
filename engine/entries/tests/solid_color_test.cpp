// The variable-length source and the solid colour: their factories, colour
// and time-base setters, the refused speed edits, the picture, the
// visualization asset and both persisted forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerImageOperations.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/render/SXMediaPlayerRenderImageOperations.h"

namespace {

using namespace SXMediaPlayerError;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Entry = SXMediaPlayerPlayListEntry;
using SolidPtr = std::unique_ptr<SolidColor>;
using Node = SXMediaPlayerSerializationObject;

TEST(SolidColor, CreateChecksEveryComponent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row has one bad component: alpha too high, red negative, green too high, blue not a
    // number. NaN compares false with both limits, so a check that only looks for values below 0
    // or above 1 would let it through.
    const double bad[][4] = {{0.5, 0.5, 0.5, 1.2}, {-0.1, 0, 0, 1}, {0, 1.5, 0, 1}, {0, 0, nan, 1}};
    for (const auto& c : bad)
        EXPECT_EQ(SolidColor::Create(c[0], c[1], c[2], c[3], 300, 1001, 30000), nullptr);

    SolidPtr s(SolidColor::Create(0.5, 0.5, 0.5, 0.25, 300, 1001, 30000));
    ASSERT_TRUE(s && s->IsValid());
    EXPECT_EQ(s->GetType(), Entry::TypeVisualSolidColor);
    double opacity = 0, in = -1, out = -1;
    // The fourth factory argument is both the colour's alpha and the entry's opacity.
    s->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25);
    s->GetNormalizedPointIn(&in);
    s->GetNormalizedPointOut(&out);
    EXPECT_EQ(in, 0.0);
    EXPECT_EQ(out, 1.0);
    // Width and height start at 9 so that the zeros expected below prove the getter wrote them; a
    // solid colour has no size of its own.
    unsigned int frames = 0, rate = 0, scale = 0, width = 9, height = 9;
    s->GetOriginalNumFrames(&frames);
    s->GetFrameRateAndScale(&rate, &scale);
    s->GetFrameDimensions(&width, &height);
    EXPECT_EQ(frames, 300u);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_FALSE(s->IsSystemOwnedPlaceholder());

    // A default-constructed entry is transparent black. The outputs start at 1 to show they are
    // overwritten, and null outputs are skipped, not refused.
    SolidColor fresh;
    double r = 1, a = 1;
    EXPECT_EQ(fresh.GetColor(&r, nullptr, nullptr, &a), ERROR_OKAY);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(a, 0.0);
}

TEST(SolidColor, SetColorKeepsOldColourOnRefusal) {
    SolidPtr s(SolidColor::Create(0.1, 0.2, 0.3, 0.4, 30, 1, 30));
    // Only red is out of range here, yet no component may change: a setter that stored values one
    // by one before checking them all would leave a mixed colour.
    EXPECT_EQ(s->SetColor(-0.1, 0, 0, 1), ERROR_INVALID_ARG);
    double r = 0, g = 0, b = 0, a = 0, opacity = 0;
    EXPECT_EQ(s->GetColor(&r, &g, &b, &a), ERROR_OKAY);
    s->GetOpacity(&opacity);
    EXPECT_EQ(r, 0.1);
    EXPECT_EQ(a, 0.4);
    EXPECT_EQ(opacity, 0.4);

    // Clears the refresh flag first, so that finding it set afterwards can only come from the
    // colour change.
    s->InvalidateThumbnail(false);
    EXPECT_EQ(s->SetColor(1, 0.5, 0, 0.75), ERROR_OKAY);
    EXPECT_TRUE(s->ThumbnailRefreshRequired());
    s->GetColor(&r, nullptr, nullptr, &a);
    s->GetOpacity(&opacity);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(opacity, 0.75);
}

TEST(SolidColor, VariableLengthTimeBaseAndNoSpeedRamp) {
    SolidColor s;
    EXPECT_EQ(s.SetFrameRateAndScale(1001, 30000), ERROR_OKAY);
    double fps = 0;
    s.GetFrameRate(&fps);
    // 30000 / 1001 = 29.97002997, since the rate is the duration of a frame and the scale its
    // divisor.
    EXPECT_NEAR(fps, 29.97002997, 1e-8);
    // Neither half of the time base may be zero. The read-back below shows that both refusals left
    // 1001 over 30000 in place.
    EXPECT_EQ(s.SetFrameRateAndScale(0, 30000), ERROR_INVALID_ARG);
    EXPECT_EQ(s.SetFrameRateAndScale(1, 0), ERROR_INVALID_ARG);
    unsigned int rate = 0, scale = 0, frames = 0;
    s.GetFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    EXPECT_EQ(s.SetOriginalNumFrames(90), ERROR_OKAY);
    // Zero frames is refused and the earlier 90 must survive.
    EXPECT_EQ(s.SetOriginalNumFrames(0), ERROR_INVALID_ARG);
    s.GetOriginalNumFrames(&frames);
    EXPECT_EQ(frames, 90u);

    // Every edit of the speed ramp is refused as an invalid operation, even with arguments that
    // would otherwise be plausible, because a colour looks the same at any speed. The single node
    // at unity speed must still be there afterwards.
    EXPECT_EQ(s.AddRampedSpeedNode(0), ERROR_INVALID_OP);
    EXPECT_EQ(s.SetRampedSpeedNodeNormedPosition(0, 0.5), ERROR_INVALID_OP);
    EXPECT_EQ(s.SetRampedSpeedNodeSpeed(0, 2.0), ERROR_INVALID_OP);
    EXPECT_EQ(s.SetRampedSpeedNodeNormedPositionAndSpeed(0, 0.0, 2.0), ERROR_INVALID_OP);
    EXPECT_EQ(s.RemoveRampedSpeedNode(0), ERROR_INVALID_OP);
    unsigned int nodes = 0;
    s.GetRampedSpeedNodeCount(&nodes);
    EXPECT_EQ(nodes, 1u);
    EXPECT_TRUE(s.RampedSpeedIsConstantUnitySpeed());
}

TEST(SolidColor, PictureAndAsset) {
    SolidPtr s(SolidColor::Create(1.0, 0.5, 0.0, 1.0, 30, 1, 30));
    SXMediaPlayerImage image;
    // A missing output image is refused as a bad argument, before any drawing can matter.
    EXPECT_EQ(
        s->GetThumbnail(8, 4, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, nullptr, true),
        ERROR_INVALID_ARG);
    ASSERT_EQ(
        s->GetThumbnail(8, 4, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, &image, true),
        ERROR_OKAY);
    // Reads 32 pixels of four bytes each in one run, so the rows must follow each other without
    // padding.
    const uint8_t* p = image.Buffer();
    for (unsigned int i = 0; i < 8 * 4; ++i) {
        ASSERT_EQ(p[4 * i + 0], 0);    // blue
        ASSERT_EQ(p[4 * i + 1], 127);  // green: 0.5 x 255 truncated
        ASSERT_EQ(p[4 * i + 2], 255);  // red
        ASSERT_EQ(p[4 * i + 3], 255);  // alpha
    }
    // 16-bit RGBA: the largest value is 65535.
    ASSERT_EQ(
        s->GetThumbnail(2, 2, SXMediaPlayerEnums::COLORSPACE_RGBA, SXMediaPlayerEnums::BITDEPTH_16, 1, &image, false),
        ERROR_OKAY);
    // The same image object is filled again with another size, layout and depth, so the call must
    // replace what the first one left. Each component is now a 16-bit word in red, green, blue
    // order, and 0.5 x 65535 = 32767.5 is truncated to 32767.
    const auto* w = reinterpret_cast<const uint16_t*>(image.Buffer());
    EXPECT_EQ(w[0], 65535);
    EXPECT_EQ(w[1], 32767);
    EXPECT_EQ(w[2], 0);

    SXMediaPlayerPlayListEntryVisualizationAsset asset;
    // A leftover name in a reused asset must be cleared, since a colour has no file behind it.
    asset.fileName = "stale";
    ASSERT_EQ(s->GetEntryVisualizationAsset(16, 9, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
                                            1, true, &asset),
              ERROR_OKAY);
    EXPECT_EQ(asset.entry, s.get());
    EXPECT_EQ(asset.entryType, Entry::TypeVisualSolidColor);
    EXPECT_EQ(asset.fileName, "");
    EXPECT_EQ(asset.numStreams, 1u);
    EXPECT_TRUE(asset.userContent);
    ASSERT_NE(asset.image, nullptr);
    unsigned int width = 0;
    asset.image->GetWidth(&width);
    EXPECT_EQ(width, 16u);
    // The image in the asset is lent by the entry, so it is given back before the asset is filled
    // again.
    EXPECT_EQ(s->ReleaseEntryVisualizationAsset(&asset), ERROR_OKAY);

    // A placeholder owned by the system is not user content. This call also passes false where the
    // first passed true, so no image is lent although the call succeeds.
    s->SetSystemOwnedPlaceholder(true);
    ASSERT_EQ(s->GetEntryVisualizationAsset(16, 9, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
                                            1, false, &asset),
              ERROR_OKAY);
    EXPECT_FALSE(asset.userContent);
    EXPECT_EQ(asset.image, nullptr);
    EXPECT_EQ(s->GetEntryVisualizationAsset(16, 9, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
                                            1, false, nullptr),
              ERROR_INVALID_ARG);
}

TEST(SolidColor, FailedThumbnailIsNotRetried) {
    SolidPtr s(SolidColor::Create(0, 0, 1, 1, 30, 1, 30));
    // A YUV layout cannot be filled with a colour: the attempt fails once,
    // and that request is not tried again; another one is.
    EXPECT_EQ(
        s->LoadThumbnail(8, 8, SXMediaPlayerEnums::COLORSPACE_YUV420_PLANAR, SXMediaPlayerEnums::BITDEPTH_8, 0, true),
        ERROR_OKAY);
    // The identical request now reports the failure, where the first call returned ERROR_OKAY. A
    // caller therefore cannot take the first ERROR_OKAY as proof that there is a picture.
    EXPECT_EQ(
        s->LoadThumbnail(8, 8, SXMediaPlayerEnums::COLORSPACE_YUV420_PLANAR, SXMediaPlayerEnums::BITDEPTH_8, 0, true),
        ERROR_OP_FAILED);
    // A different layout makes this a new request, so the remembered failure does not block it.
    EXPECT_EQ(s->LoadThumbnail(8, 8, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, true),
              ERROR_OKAY);
    // A separate entry is used so that no earlier failure can influence the answer to a zero
    // width.
    SolidColor other;
    EXPECT_EQ(other.LoadThumbnail(0, 8, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, true),
              ERROR_INVALID_ARG);
}

// The entries make, copy, fill and let go of images only through the image
// operations the render pipeline installs before main: uninstalled, no
// picture is drawn or lent and the calls fail with ERROR_INVALID_OP (the
// entry keeps no image to retry with); installed again, the same entry
// draws, and a copy of an entry carries its own copy of the thumbnail.
TEST(SolidColor, PicturesAreDrawnThroughTheInstalledImages) {
    using Images = SXMediaPlayerImageOperations;
    // Asks for a 4 by 2 picture in 8-bit BGRA. The return code and the image are checked
    // separately by the callers, because lending can succeed with a null image.
    const auto lend = [](SolidColor& entry, SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
        return entry.GetEntryVisualizationAsset(4, 2, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                                SXMediaPlayerEnums::BITDEPTH_8, 1, true, asset);
    };
    // True only for a 4 by 2 sized picture in which every pixel has blue 0, green 127, red 255 and
    // alpha 255. The test for 8 pixels comes before the loop so that the loop never reads past a
    // smaller buffer.
    const auto isOrange = [](const SXMediaPlayerImage* image) {
        unsigned int width = 0, height = 0;
        if (!image || image->GetDimensions(&width, &height) != ERROR_OKAY || width * height != 8)
            return false;
        const uint8_t* p = image->Buffer();
        for (unsigned int i = 0; i < 8; ++i)
            if (p[4 * i] != 0 || p[4 * i + 1] != 127 || p[4 * i + 2] != 255 || p[4 * i + 3] != 255)
                return false;
        return true;
    };

    SolidPtr drawn(SolidColor::Create(1.0, 0.5, 0.0, 1.0, 30, 1, 30));
    SXMediaPlayerPlayListEntryVisualizationAsset asset;
    // Makes this entry hold a thumbnail before the operations are removed; both copies made from
    // it below depend on that.
    ASSERT_EQ(lend(*drawn, &asset), ERROR_OKAY);
    EXPECT_TRUE(isOrange(asset.image));
    ASSERT_EQ(drawn->ReleaseEntryVisualizationAsset(&asset), ERROR_OKAY);

    {
        // The installed operations are process-wide, so they must come back however this block
        // ends. A failed ASSERT returns from the test at once, and the destructor still runs then,
        // which keeps later tests from losing their pictures.
        struct Reinstall {
            ~Reinstall() { SXMediaPlayerRenderImageOperations::Install(); }
        } reinstall;
        Images::Install(nullptr);
        EXPECT_EQ(Images::Make(), nullptr);
        SolidPtr fresh(SolidColor::Create(1.0, 0.5, 0.0, 1.0, 30, 1, 30));
        SXMediaPlayerImage image;
        EXPECT_EQ(
            fresh->GetThumbnail(4, 2, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, &image,
                                true),
            ERROR_INVALID_OP);
        // The failed call must also leave the caller's image without a buffer.
        EXPECT_FALSE(image.IsAllocated());
        EXPECT_EQ(
            fresh->LoadThumbnail(4, 2, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, true),
            ERROR_INVALID_OP);
        // Lending still succeeds without the operations; only the image is missing, so callers
        // have to check the pointer.
        ASSERT_EQ(lend(*fresh, &asset), ERROR_OKAY);
        EXPECT_EQ(asset.image, nullptr);
        // A copy of an entry holding a thumbnail gets none.
        SolidColor copied(*drawn);
        ASSERT_EQ(lend(copied, &asset), ERROR_OKAY);
        EXPECT_EQ(asset.image, nullptr);

        // Installed by hand here, ahead of the guard, to show that this entry did not remember its
        // failure: unlike the refused YUV layout, the same request is tried again and draws.
        SXMediaPlayerRenderImageOperations::Install();
        ASSERT_EQ(lend(*fresh, &asset), ERROR_OKAY);
        EXPECT_TRUE(isOrange(asset.image));
        EXPECT_EQ(fresh->ReleaseEntryVisualizationAsset(&asset), ERROR_OKAY);
    }

    // Copied while the operations are installed, so this time the thumbnail comes along.
    SolidColor copied(*drawn);
    ASSERT_EQ(lend(copied, &asset), ERROR_OKAY);
    EXPECT_TRUE(isOrange(asset.image));
    // Both images are lent at once, so different pointers prove that the copy does not share the
    // original's picture.
    SXMediaPlayerPlayListEntryVisualizationAsset original;
    ASSERT_EQ(lend(*drawn, &original), ERROR_OKAY);
    EXPECT_TRUE(isOrange(original.image));
    EXPECT_NE(original.image, asset.image);
}

TEST(SolidColor, CopiesThroughTheClassLevelFactories) {
    SolidPtr s(SolidColor::Create(0.2, 0.4, 0.6, 0.8, 120, 1, 25));
    s->SetSystemOwnedPlaceholder(true);
    // The copy is requested through the base class, and the cast proves that the result has the
    // source's real type instead of being cut down to the base.
    std::unique_ptr<Visual> copy(Visual::Copy(s.get()));
    auto* c = dynamic_cast<SolidColor*>(copy.get());
    ASSERT_NE(c, nullptr);
    double b = 0;
    c->GetColor(nullptr, nullptr, &b, nullptr);
    EXPECT_EQ(b, 0.6);
    EXPECT_TRUE(c->IsSystemOwnedPlaceholder());

    SolidColor target;
    // The index is set before the soft copy to show that the target keeps its own place while
    // taking over the source's colour and placeholder flag.
    target.SetEntryIndex(7);
    ASSERT_EQ(Visual::SoftCopy(&target, s.get(), true), ERROR_OKAY);
    EXPECT_EQ(target.GetEntryIndex(), 7u);
    target.GetColor(nullptr, nullptr, &b, nullptr);
    EXPECT_EQ(b, 0.6);
    EXPECT_TRUE(target.IsSystemOwnedPlaceholder());
}

// Gives the key names and their count for one level of the class hierarchy, which ToIndexMap needs
// to turn names into numbers. Any tag other than the two base classes gets the solid colour's
// keys, so it suits only trees made from this class.
std::pair<const char* const*, int> KeysOf(const std::string& tag) {
    if (tag == Entry::kClassName)
        return {Entry::SerializationKeyStrings, Entry::kKeyCount};
    if (tag == Visual::kClassName)
        return {Visual::SerializationKeyStrings, Visual::kKeyCount};
    return {SolidColor::SerializationKeyStrings, SolidColor::kKeyCount};
}

TEST(SolidColor, PersistedForms) {
    SolidPtr s(SolidColor::Create(0.25, 0.5, 0.75, 1.0, 60, 1001, 30000));
    s->SetSystemOwnedPlaceholder(true);
    NodePtr node(Node::Create());
    EXPECT_EQ(s->Serialize(nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(s->Serialize(node.get()), ERROR_OKAY);
    const std::string json = ToJSON(node.get());
    EXPECT_NE(json.find("\"SystemOwnedPlaceholder\""), std::string::npos);
    EXPECT_NE(json.find("\"NormalizedColorB\""), std::string::npos);

    NodePtr back = ReadJSON(json);
    // The base class factory has to pick the solid colour from the node itself, as the caller
    // names no type.
    std::unique_ptr<Visual> made(Visual::Create(back.get()));
    auto* read = dynamic_cast<SolidColor*>(made.get());
    ASSERT_TRUE(read && read->IsValid());
    double r = 0, b = 0;
    read->GetColor(&r, nullptr, &b, nullptr);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(b, 0.75);
    EXPECT_TRUE(read->IsSystemOwnedPlaceholder());
    EXPECT_TRUE(*read == *s);

    // The older index form: 1025..1028 the colour, 1029 the placeholder.
    NodePtr old = ReadJSON(json);
    // Rewrites the tree in place from named keys to numbered ones, so it works on its own parse of
    // the text and leaves the other nodes alone.
    ToIndexMap(old.get(), KeysOf, 0);
    Node::IndexMap own, visual;
    old->GetMap(&own);
    ASSERT_TRUE(own.count(1029));
    // Key 1 of each map holds the base class's node, so visual[1] lies two levels below the
    // colour's own map. The values added there use numbers the colour's map also has, and each
    // level must read its own.
    own[1]->GetMap(&visual);
    EditMap<Node::IndexMap>(visual[1], [](auto& map) {
        map[1028] = DoubleNode(0.0);
        map[1029] = DoubleNode(1.0);
    });
    SolidColor fromOld;
    ASSERT_EQ(fromOld.Deserialize(old.get()), ERROR_OKAY);
    ASSERT_TRUE(fromOld.IsValid());
    fromOld.GetColor(nullptr, nullptr, &b, nullptr);
    EXPECT_EQ(b, 0.75);

    // A missing key invalidates; a foreign tag or null changes nothing.
    NodePtr missing = ReadJSON(json);
    // The map holds plain pointers, so the value is deleted and its key erased together; leaving
    // the key would keep a dangling pointer in the tree.
    EditMap<Node::PropertyMap>(missing.get(), [](auto& map) {
        delete map["NormalizedColorA"];
        map.erase("NormalizedColorA");
    });
    SolidColor broken;
    // A missing key is not reported by the return code: the call gives ERROR_OKAY and only IsValid
    // tells, so callers have to test both.
    EXPECT_EQ(broken.Deserialize(missing.get()), ERROR_OKAY);
    EXPECT_FALSE(broken.IsValid());
    SolidColor untouched;
    // The complete, readable node gets another class's tag, so the tag alone causes the refusal.
    back->SetSerializedClassName("SXMediaPlayerPlayListEntryVisualTitle");
    EXPECT_EQ(untouched.Deserialize(back.get()), ERROR_INVALID_ARG);
    EXPECT_EQ(untouched.Deserialize(nullptr), ERROR_INVALID_ARG);
    EXPECT_TRUE(untouched.IsValid());
    NodePtr future = ReadJSON(json);
    // Version 2 behaves like a missing key and not like a foreign tag: the call returns ERROR_OKAY
    // but leaves the entry invalid.
    future->SetVersion(2);
    EXPECT_EQ(untouched.Deserialize(future.get()), ERROR_OKAY);
    EXPECT_FALSE(untouched.IsValid());
}

}  // namespace
