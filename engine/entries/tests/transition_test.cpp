// Transitions: gains, opacities, control points, revisions and stored forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

using namespace SXMediaPlayerError;
using Node = SXMediaPlayerSerializationObject;
using Audible = SXMediaPlayerPlayListEntryTransitionAudible;
using Visual = SXMediaPlayerPlayListEntryTransitionVisual;
using Dissolve = SXMediaPlayerPlayListEntryTransitionAudibleDissolve;
using Overlap = SXMediaPlayerPlayListEntryTransitionAudibleOverlap;
using Split = SXMediaPlayerPlayListEntryTransitionAudibleJLSplit;
using VisualDissolve = SXMediaPlayerPlayListEntryTransitionVisualDissolve;

// The parser returns a plain pointer, and the smart pointer takes over the duty of freeing the
// tree.
std::unique_ptr<Node> Read(const std::string& json) {
    return std::unique_ptr<Node>(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(json.c_str()));
}

// A kind's node around a base-level node of version 0 with both positions.
std::string OldKind(const char* tag, double front, double back, const std::string& own = "") {
    // Index 1 carries the base node, with the front position at 1025 and the back one at 1026. The
    // text in own is joined on directly after the base's closing brace, so it has to begin with a
    // comma.
    return std::string("{\"ClassName\":\"") + tag + "\",\"Version\":0,\"EnumIndexMap\":{\"1\":{\"ClassName\":" +
           "\"SXMediaPlayerPlayListEntryTransition\",\"Version\":0,\"EnumIndexMap\":{\"1025\":{\"Double\":" +
           std::to_string(front) + "},\"1026\":{\"Double\":" + std::to_string(back) + "}}}" + own + "}}";
}

TEST(Transition, NewTransitions) {
    Dissolve d;
    Overlap o;
    Split s;
    VisualDissolve v;
    // The list's type is spelled out because the four addresses have different types and a plain
    // braced list could not settle on one.
    for (SXMediaPlayerPlayListEntryTransition* t :
         std::initializer_list<SXMediaPlayerPlayListEntryTransition*>{&d, &o, &s, &v}) {
        double seconds = -1;
        EXPECT_EQ(t->GetDurationSeconds(&seconds), ERROR_OKAY);
        EXPECT_EQ(seconds, 0);
        // Together the two positions describe a transition without length: the front entry's part
        // starts at its very end, 1, and the back entry's part ends at its very start, 0.
        EXPECT_EQ(t->GetFrontEntryNormalizedTransitionStart(), 1.0);
        EXPECT_EQ(t->GetBackEntryNormalizedTransitionEnd(), 0.0);
        EXPECT_TRUE(t->IsValid());
        // This holds for the split as well: its one control point can be moved, but points are
        // neither added nor removed.
        EXPECT_EQ(t->CreateNormalizedControlPoint(0.5), ERROR_INVALID_OP);
        EXPECT_EQ(t->DeleteNormalizedControlPoint(0), ERROR_INVALID_OP);
        // Zero is the duration a new transition starts with, yet it cannot be set; a caller has to
        // supply a positive one.
        EXPECT_EQ(t->SetDurationSeconds(0), ERROR_INVALID_ARG);
        EXPECT_EQ(t->SetDurationSeconds(-1), ERROR_INVALID_ARG);
        EXPECT_EQ(t->SetDurationSeconds(1.5), ERROR_OKAY);
        t->GetDurationSeconds(&seconds);
        EXPECT_EQ(seconds, 1.5);
    }
    double split = 0;
    EXPECT_EQ(s.GetControlPointNormalizedPosition(0, &split), ERROR_OKAY);
    EXPECT_EQ(split, 0.5);
    // The split has a single point, at index 0, so index 1 is a bad argument. The dissolve has no
    // points at all, and there the operation itself is invalid.
    EXPECT_EQ(s.SetControlPointNormalizedPosition(1, 0.5), ERROR_INVALID_ARG);
    EXPECT_EQ(s.SetControlPointNormalizedPosition(0, 1.5), ERROR_INVALID_ARG);
    EXPECT_EQ(d.SetControlPointNormalizedPosition(0, 0.5), ERROR_INVALID_OP);
    EXPECT_EQ(d.ResetControlPointsToDefault(10, 10), ERROR_INVALID_OP);
    EXPECT_EQ(s.GetType(), 2u);
    EXPECT_EQ(o.GetType(), 3u);
    EXPECT_EQ(d.GetType(), 1u);
    // The visual dissolve shares the number 1 with the audible one, so a type number tells kinds
    // apart only within its own family.
    EXPECT_EQ(v.GetType(), 1u);
}

TEST(Transition, GainsAndOpacities) {
    Dissolve d;
    Overlap o;
    Split s;
    double front = 0, back = 0;
    EXPECT_EQ(d.GetGains(0.25, &front, &back), ERROR_OKAY);
    // The dissolve is linear: at 0.25 the back gain is 0.25 and the front gain is 1 - 0.25 = 0.75.
    // The overlap keeps both entries at full gain.
    EXPECT_EQ(front, 0.75);
    EXPECT_EQ(back, 0.25);
    o.GetGains(0.25, &front, &back);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 1);
    s.GetGains(0.5, &front, &back);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0);
    // The split point itself still belongs to the front entry, and the switch comes just after it.
    // At no position do the two sound together.
    s.GetGains(0.5000001, &front, &back);
    EXPECT_EQ(front, 0);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(d.GetGains(1.2, &front, &back), ERROR_INVALID_ARG);
    EXPECT_EQ(d.GetGains(0.5, nullptr, &back), ERROR_INVALID_ARG);

    VisualDissolve v;
    bool flag = true;
    // The front picture stays fully opaque while the back one takes the position as its opacity.
    // The two alpha outputs may be null, and the flag starts out true to show that it is cleared.
    EXPECT_EQ(v.GetEntryOpacityAndAlphas(0.3, &front, &back, nullptr, nullptr, &flag), ERROR_OKAY);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0.3);
    EXPECT_FALSE(flag);
    EXPECT_EQ(v.GetEntryOpacityAndAlphas(-0.1, &front, &back, nullptr, nullptr, &flag), ERROR_INVALID_ARG);
}

TEST(Transition, RevisionZeroAndTheSplitDefault) {
    auto node =
        Read(OldKind("SXMediaPlayerPlayListEntryTransitionAudibleJLSplit", 0.9, 0.3, ",\"1025\":{\"Double\":0.4}"));
    ASSERT_NE(node, nullptr);
    std::unique_ptr<Audible> t(Audible::Create(node.get()));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->IsValid());
    double split = 0, seconds = -1;
    t->GetControlPointNormalizedPosition(0, &split);
    EXPECT_EQ(split, 0.4);
    t->GetDurationSeconds(&seconds);
    // Version 0 stores positions and no duration, so the transition is valid but reports 0 until
    // it is converted.
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(t->ResetControlPointsToDefault(100, 100), ERROR_OKAY);
    t->GetControlPointNormalizedPosition(0, &split);
    // This agrees with the stored positions: the front part is (1 - 0.9) * 100 = 10 and the back
    // part 0.3 * 100 = 30, so the split falls at 10 / (10 + 30) = 0.25.
    EXPECT_DOUBLE_EQ(split, 0.25);
    EXPECT_EQ(t->ResetControlPointsToDefault(0, 100), ERROR_INVALID_ARG);

    auto old = Read(OldKind("SXMediaPlayerPlayListEntryTransitionAudibleDissolve", 0.75, 0.25));
    std::unique_ptr<Audible> d(Audible::Create(old.get()));
    ASSERT_NE(d, nullptr);
    // A refused length leaves the transition unconverted, so the next call can still do the work.
    EXPECT_EQ(d->ConvertRev0toRev1(0), ERROR_INVALID_ARG);
    EXPECT_EQ(d->ConvertRev0toRev1(10), ERROR_OKAY);
    d->GetDurationSeconds(&seconds);
    // Matches (1 - 0.75) * 10 + 0.25 * 10 = 5. Once the duration is known, both old positions read
    // as -1.
    EXPECT_DOUBLE_EQ(seconds, 5.0);
    EXPECT_EQ(d->GetFrontEntryNormalizedTransitionStart(), -1);
    EXPECT_EQ(d->GetBackEntryNormalizedTransitionEnd(), -1);
}

TEST(Transition, CopiesAndParameters) {
    Split a;
    a.SetControlPointNormalizedPosition(0, 0.2);
    a.SetDurationSeconds(2);
    std::unique_ptr<Audible> copy(Audible::Copy(&a));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), 2u);
    double split = 0, seconds = 0;
    copy->GetControlPointNormalizedPosition(0, &split);
    EXPECT_EQ(split, 0.2);
    Split b;
    // Unlike Copy, which carries the split point over, CopyParameters brings only the duration
    // here, and b keeps its own point at 0.5.
    EXPECT_EQ(b.CopyParameters(&a), ERROR_OKAY);
    b.GetControlPointNormalizedPosition(0, &split);
    EXPECT_EQ(split, 0.5);
    b.GetDurationSeconds(&seconds);
    EXPECT_EQ(seconds, 2);
    EXPECT_EQ(b.CopyParameters(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(Audible::Copy(nullptr), nullptr);
    VisualDissolve v;
    std::unique_ptr<Visual> vc(Visual::Copy(&v));
    EXPECT_NE(vc, nullptr);
}

TEST(Transition, StoredForms) {
    Split s;
    s.SetDurationSeconds(1.25);
    s.SetControlPointNormalizedPosition(0, 0.7);
    std::unique_ptr<Node> node(Node::Create());
    ASSERT_EQ(s.Serialize(node.get()), ERROR_OKAY);
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node.get());
    ASSERT_NE(text, nullptr);
    std::string json = text;
    // The dump is a plain buffer owned by the caller. It goes back through cJSON's own free
    // function, after the text has been copied into the string.
    cJSON_free(text);
    EXPECT_NE(json.find("\"NormalizedSplitPoint\""), std::string::npos);
    EXPECT_NE(json.find("\"DurationSeconds\""), std::string::npos);
    auto back = Read(json);
    std::unique_ptr<Audible> t(Audible::Create(back.get()));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsValid());
    double value = 0;
    t->GetControlPointNormalizedPosition(0, &value);
    EXPECT_EQ(value, 0.7);
    t->GetDurationSeconds(&value);
    EXPECT_EQ(value, 1.25);

    // The visual dissolve is not an audible kind.
    VisualDissolve v;
    std::unique_ptr<Node> vnode(Node::Create());
    ASSERT_EQ(v.Serialize(vnode.get()), ERROR_OKAY);
    // Each family's Create knows only its own tags, so a well-formed node of the other family
    // gives null and not an invalid object.
    EXPECT_EQ(Audible::Create(vnode.get()), nullptr);
    std::unique_ptr<Visual> visual(Visual::Create(vnode.get()));
    ASSERT_NE(visual, nullptr);
    EXPECT_TRUE(visual->IsValid());

    // A version-2 base without its duration reads as not valid.
    auto noDuration = Read(
        "{\"ClassName\":\"SXMediaPlayerPlayListEntryTransitionAudibleOverlap\",\"Version\":1,\"Properties\":{"
        "\"BaseClass\":{\"ClassName\":\"SXMediaPlayerPlayListEntryTransition\",\"Version\":2,\"Properties\":{"
        "\"Other\":{\"Double\":1}}}}}");
    Overlap o;
    // The tag fits, so the call reports ERROR_OKAY; the missing duration shows only in IsValid.
    EXPECT_EQ(o.Deserialize(noDuration.get()), ERROR_OKAY);
    EXPECT_FALSE(o.IsValid());
    double front = 0, back2 = 0;
    EXPECT_EQ(o.GetGains(0.5, &front, &back2), ERROR_INVALID_OBJECT);
    EXPECT_EQ(o.SetDurationSeconds(1), ERROR_INVALID_OBJECT);
    // A valid overlap answers ERROR_INVALID_OP to this call, so validity is checked before whether
    // the operation is supported.
    EXPECT_EQ(o.CreateNormalizedControlPoint(0.1), ERROR_INVALID_OBJECT);

    // A foreign tag leaves the transition untouched.
    Dissolve d;
    EXPECT_EQ(d.Deserialize(noDuration.get()), ERROR_INVALID_ARG);
    EXPECT_TRUE(d.IsValid());
    // The same mismatch of tags has another code here: ERROR_OP_FAILED, where Deserialize gives
    // ERROR_INVALID_ARG.
    EXPECT_EQ(Audible::SelectiveDeserialize(&d, noDuration.get()), ERROR_OP_FAILED);
    EXPECT_EQ(Audible::SelectiveDeserialize(&d, nullptr), ERROR_INVALID_ARG);
    // An unknown version reads as not valid.
    auto future = Read(
        "{\"ClassName\":\"SXMediaPlayerPlayListEntryTransitionAudibleDissolve\",\"Version\":7,"
        "\"Properties\":{}}");
    EXPECT_EQ(d.Deserialize(future.get()), ERROR_OKAY);
    // d was valid until now. Once the tag matches, a failed read does not keep the earlier state,
    // in contrast to the foreign tag above.
    EXPECT_FALSE(d.IsValid());
    // Create hands it back all the same, marked not valid.
    std::unique_ptr<Audible> made(Audible::Create(future.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsValid());
}

}  // namespace
