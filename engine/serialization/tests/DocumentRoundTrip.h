// What the document tests share: running the exact models beside them
// (Python, found through the source folder that ctest names in
// KAVRO_SOURCE_DIR), writing a playlist as text, checking a written
// document's keys with Python's json, and comparing two storyboards entry
// by entry and frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

namespace document_test {

namespace kt = kavro::testing;

struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// A script beside these tests, by its full path; "" outside ctest.
inline std::string Script(const std::string& name) {
    const char* source = std::getenv("KAVRO_SOURCE_DIR");
    return source ? std::string(source) + "/engine/serialization/tests/" + name : std::string();
}

// Runs a model script with its arguments and parses the JSON file it
// writes; null (with a failure) when it cannot run or writes nothing.
inline Json RunModel(const std::string& script, std::vector<std::string> args, const std::string& output) {
    const std::string path = Script(script);
    if (path.empty()) {
        ADD_FAILURE() << "run through ctest";
        return nullptr;
    }
    args.insert(args.begin(), {"python3", path});
    const kt::ProcessResult r = kt::run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Json(cJSON_Parse(kt::readFile(output).c_str()));
}

// The written "playlist" object as text ("" when none is written), and the
// lines printed while writing.
inline std::string WriteText(SXMediaPlayerPlayList* list, const std::string& base, std::string* lines = nullptr,
                             const char* method = "reinterpret") {
    ::testing::internal::CaptureStdout();
    Json written(SXMediaPlayerPlayListJSONSerialization::CreateJSON_CJSON(list, method, base.c_str(), true));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (lines)
        *lines = printed;
    if (!written)
        return "";
    char* text = cJSON_PrintUnformatted(written.get());
    std::string result = text ? text : "";
    cJSON_free(text);
    return result;
}

// Python's json loads the written text (saved as `file`); every entry has
// only its kind's keys. Returns the kinds in track order as Python prints
// them ("" on failure).
inline std::string KindsByPython(const std::string& file, const std::string& text) {
    if (!kt::writeFile(file, text))
        return "";
    const kt::ProcessResult r = kt::run({"python3", Script("written_keys.py"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err << text;
    return r.exitCode == 0 ? r.out : "";
}

// The styling values that the document carries.
inline void ExpectSameStyle(const SXMediaPlayerStringAttribute& a, const SXMediaPlayerStringAttribute& b) {
    std::string fontA, fontB, tokenA, tokenB;
    a.GetFontName(&fontA);
    b.GetFontName(&fontB);
    a.GetOSSpecificFontToken(&tokenA);
    b.GetOSSpecificFontToken(&tokenB);
    EXPECT_EQ(fontA, fontB);
    EXPECT_EQ(tokenA, tokenB);
    float valuesA[4] = {}, valuesB[4] = {};
    a.GetPixelHeight(&valuesA[0]);
    b.GetPixelHeight(&valuesB[0]);
    a.GetPixelWidthOutline(&valuesA[1]);
    b.GetPixelWidthOutline(&valuesB[1]);
    a.GetKerning(&valuesA[2]);
    b.GetKerning(&valuesB[2]);
    a.GetBaselineOffset(&valuesA[3]);
    b.GetBaselineOffset(&valuesB[3]);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(valuesA[i], valuesB[i]) << "height, outline width, kerning, baseline: " << i;
    SXMediaPlayerStringColor innerA, innerB, outlineA, outlineB;
    a.GetInnerColor(&innerA);
    b.GetInnerColor(&innerB);
    a.GetOutlineColor(&outlineA);
    b.GetOutlineColor(&outlineB);
    EXPECT_TRUE(innerA == innerB);
    EXPECT_TRUE(outlineA == outlineB);
    bool individuallyA = false, individuallyB = true;
    a.GetIsIndividuallyOutlined(&individuallyA);
    b.GetIsIndividuallyOutlined(&individuallyB);
    EXPECT_EQ(individuallyA, individuallyB);
}

// The transition's length in seconds; -1 for none.
template <class E>
double TransitionSeconds(E* entry) {
    double seconds = -1;
    if (entry->GetTransition())
        entry->GetTransition()->GetDurationSeconds(&seconds);
    return seconds;
}

// One entry against its counterpart: kind, points within 1e-9, playable
// frames, speeds, fades, transition lengths; gains and muting of sound;
// opacity, placement, colours and styling of pictures.
inline void ExpectSameEntry(SXMediaPlayerPlayListEntry* a, SXMediaPlayerPlayListEntry* b, unsigned int rate,
                            unsigned int scale, bool audible) {
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetType(), b->GetType());
    double inA = 0, inB = 0, outA = 0, outB = 0, speedA = 0, speedB = 0;
    a->GetNormalizedPointIn(&inA);
    b->GetNormalizedPointIn(&inB);
    a->GetNormalizedPointOut(&outA);
    b->GetNormalizedPointOut(&outB);
    a->GetSpeedMultiplier(&speedA);
    b->GetSpeedMultiplier(&speedB);
    EXPECT_NEAR(inA, inB, 1e-9);
    EXPECT_NEAR(outA, outB, 1e-9);
    EXPECT_DOUBLE_EQ(speedA, speedB);
    unsigned int nodesA = 0, nodesB = 0;
    a->GetRampedSpeedNodeCount(&nodesA);
    b->GetRampedSpeedNodeCount(&nodesB);
    ASSERT_EQ(nodesA, nodesB);
    for (unsigned int n = 0; n < nodesA; ++n) {
        double pA = 0, pB = 0, sA = 0, sB = 0;
        a->GetRampedSpeedNodeNormedPositionAndSpeed(n, &pA, &sA);
        b->GetRampedSpeedNodeNormedPositionAndSpeed(n, &pB, &sB);
        EXPECT_NEAR(pA, pB, 1e-9) << "speed node " << n;
        EXPECT_DOUBLE_EQ(sA, sB) << "speed node " << n;
    }
    SXMediaPlayerPlayListEntry::TemplateRestriction restrictionA{}, restrictionB{};
    a->GetTemplateRestriction(&restrictionA);
    b->GetTemplateRestriction(&restrictionB);
    EXPECT_EQ(restrictionA, restrictionB);
    unsigned int framesA = 0, framesB = 1;
    double fadeInA = 0, fadeInB = 0, fadeOutA = 0, fadeOutB = 0;
    if (audible) {
        auto* x = static_cast<SXMediaPlayerPlayListEntryAudible*>(a);
        auto* y = static_cast<SXMediaPlayerPlayListEntryAudible*>(b);
        x->GetNumPlayablePlayListFrames(rate, scale, &framesA);
        y->GetNumPlayablePlayListFrames(rate, scale, &framesB);
        double gA = 0, gB = 0;
        x->GetNormalizedMasterGain(&gA);
        y->GetNormalizedMasterGain(&gB);
        EXPECT_DOUBLE_EQ(gA, gB);
        x->GetFadeDuration(&fadeInA, &fadeOutA);
        y->GetFadeDuration(&fadeInB, &fadeOutB);
        EXPECT_EQ(x->IsMuted(), y->IsMuted());
        EXPECT_DOUBLE_EQ(TransitionSeconds(x), TransitionSeconds(y));
        if (auto* s = dynamic_cast<SXMediaPlayerPlayListEntryAudibleSilence*>(x)) {
            // A silence goes out as its length in whole playlist frames: its
            // samples may grow to that length, its frames stay.
            EXPECT_EQ(s->IsSystemOwnedPlaceHolder(),
                      static_cast<SXMediaPlayerPlayListEntryAudibleSilence*>(y)->IsSystemOwnedPlaceHolder());
        } else {
            unsigned int samplesA = 0, samplesB = 1;
            x->GetAudioDuration(&samplesA);
            y->GetAudioDuration(&samplesB);
            EXPECT_EQ(samplesA, samplesB);
        }
    } else {
        auto* x = static_cast<SXMediaPlayerPlayListEntryVisual*>(a);
        auto* y = static_cast<SXMediaPlayerPlayListEntryVisual*>(b);
        x->GetNumPlayableFrames(rate, scale, &framesA);
        y->GetNumPlayableFrames(rate, scale, &framesB);
        double valuesA[5] = {}, valuesB[5] = {};
        x->GetOpacity(&valuesA[0]);
        y->GetOpacity(&valuesB[0]);
        x->GetParallax(&valuesA[1]);
        y->GetParallax(&valuesB[1]);
        x->GetOrigin(&valuesA[2], &valuesA[3]);
        y->GetOrigin(&valuesB[2], &valuesB[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(valuesA[i], valuesB[i], 1e-9) << "opacity, parallax, origin: " << i;
        x->GetFadeDuration(&fadeInA, &fadeOutA);
        y->GetFadeDuration(&fadeInB, &fadeOutB);
        EXPECT_DOUBLE_EQ(TransitionSeconds(x), TransitionSeconds(y));
        if (auto* c = dynamic_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(x)) {
            double rgbaA[4] = {}, rgbaB[4] = {};
            c->GetColor(&rgbaA[0], &rgbaA[1], &rgbaA[2], &rgbaA[3]);
            static_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(y)->GetColor(&rgbaB[0], &rgbaB[1], &rgbaB[2],
                                                                                  &rgbaB[3]);
            EXPECT_EQ(std::vector<double>(rgbaA, rgbaA + 4), std::vector<double>(rgbaB, rgbaB + 4));
        }
        if (auto* t = dynamic_cast<SXMediaPlayerPlayListEntryVisualTitle*>(x)) {
            auto* u = static_cast<SXMediaPlayerPlayListEntryVisualTitle*>(y);
            std::string textA, textB, nameA, nameB;
            t->GetTitleString(&textA);
            u->GetTitleString(&textB);
            t->GetTitleName(&nameA);
            u->GetTitleName(&nameB);
            EXPECT_EQ(textA, textB);
            EXPECT_EQ(nameA, nameB);
            SXMediaPlayerStringAttribute styleA, styleB;
            t->GetStringAttribute(&styleA);
            u->GetStringAttribute(&styleB);
            ExpectSameStyle(styleA, styleB);
            double plateA[4] = {}, plateB[4] = {};
            t->GetExplicitColorBackplateColor(&plateA[0], &plateA[1], &plateA[2], &plateA[3]);
            u->GetExplicitColorBackplateColor(&plateB[0], &plateB[1], &plateB[2], &plateB[3]);
            EXPECT_EQ(std::vector<double>(plateA, plateA + 4), std::vector<double>(plateB, plateB + 4));
            EXPECT_EQ(t->GetRenderExplicitColorBackplate(), u->GetRenderExplicitColorBackplate());
        }
    }
    EXPECT_DOUBLE_EQ(fadeInA, fadeInB);
    EXPECT_DOUBLE_EQ(fadeOutA, fadeOutB);
    EXPECT_EQ(framesA, framesB);
}

// Two storyboards hold the same entries on every track (visual tracks up
// to `visualTracks`, audible tracks up to `audibleTracks`, exclusive), the
// same total length and the same visual render records at every frame:
// layers, opacities, placement, colours, titles and source frames.
inline void ExpectSameStoryboards(SXMediaPlayerPlayList* first, SXMediaPlayerPlayList* second,
                                  unsigned int visualTracks, unsigned int audibleTracks) {
    unsigned int rate = 0, scale = 0;
    ASSERT_EQ(first->GetPlayRateAndScale(&rate, &scale), 0u);
    for (unsigned int t = 0; t < visualTracks; ++t) {
        unsigned int countA = 0, countB = 0;
        first->GetNumVisualTrackEntries(t, &countA);
        second->GetNumVisualTrackEntries(t, &countB);
        ASSERT_EQ(countA, countB) << "visual track " << t;
        for (unsigned int i = 0; i < countA; ++i) {
            SCOPED_TRACE("visual track " + std::to_string(t) + " entry " + std::to_string(i));
            ExpectSameEntry(first->GetPlayListEntryVisual(t, i), second->GetPlayListEntryVisual(t, i), rate, scale,
                            false);
        }
    }
    for (unsigned int t = 0; t < audibleTracks; ++t) {
        unsigned int countA = 0, countB = 0;
        first->GetNumAudibleTrackEntries(t, &countA);
        second->GetNumAudibleTrackEntries(t, &countB);
        ASSERT_EQ(countA, countB) << "audible track " << t;
        for (unsigned int i = 0; i < countA; ++i) {
            SCOPED_TRACE("audible track " + std::to_string(t) + " entry " + std::to_string(i));
            ExpectSameEntry(first->GetPlayListEntryAudible(t, i), second->GetPlayListEntryAudible(t, i), rate, scale,
                            true);
        }
    }
    unsigned int total = 0, totalBack = 0;
    ASSERT_EQ(first->GetTotalNumPlayableFrames(&total), 0u);
    ASSERT_EQ(second->GetTotalNumPlayableFrames(&totalBack), 0u);
    ASSERT_EQ(total, totalBack);
    for (unsigned int frame = 0; frame < total; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        SXMediaPlayerPlayListRenderInfoVisual a, b;
        ASSERT_EQ(first->GetFrameIndexRenderInfo(frame, &a, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT), 0u);
        ASSERT_EQ(second->GetFrameIndexRenderInfo(frame, &b, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT), 0u);
        ASSERT_EQ(a.nodes.size(), b.nodes.size());
        for (size_t n = 0; n < a.nodes.size(); ++n) {
            SXMediaPlayerPlayListRenderInfoVisualNode* x = a.nodes[n];
            SXMediaPlayerPlayListRenderInfoVisualNode* y = b.nodes[n];
            ASSERT_EQ(x->GetType(), y->GetType());
            EXPECT_DOUBLE_EQ(x->opacity, y->opacity);
            EXPECT_NEAR(x->originX, y->originX, 1e-9);
            EXPECT_NEAR(x->originY, y->originY, 1e-9);
            EXPECT_DOUBLE_EQ(x->scaleX, y->scaleX);
            EXPECT_DOUBLE_EQ(x->scaleY, y->scaleY);
            EXPECT_DOUBLE_EQ(x->parallax, y->parallax);
            EXPECT_EQ(x->useImplicitAlpha, y->useImplicitAlpha);
            if (auto* v = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(x)) {
                EXPECT_EQ(v->sourceFrameIndex,
                          static_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(y)->sourceFrameIndex);
            }
            if (auto* g = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>(x)) {
                auto* h = static_cast<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>(y);
                EXPECT_EQ(g->sourcePosition, h->sourcePosition);
                EXPECT_EQ(g->videoNode.sourceFrameIndex, h->videoNode.sourceFrameIndex);
                EXPECT_EQ(g->retimingScale, h->retimingScale);
            }
            if (auto* c = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(x)) {
                auto* d = static_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(y);
                EXPECT_EQ(std::vector<double>({c->red, c->green, c->blue, c->alpha}),
                          std::vector<double>({d->red, d->green, d->blue, d->alpha}));
            }
            if (auto* t = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeTitle*>(x)) {
                auto* u = static_cast<SXMediaPlayerPlayListRenderInfoVisualNodeTitle*>(y);
                EXPECT_EQ(t->titleText, u->titleText);
                ExpectSameStyle(t->attributes, u->attributes);
            }
        }
    }
}

}  // namespace document_test
