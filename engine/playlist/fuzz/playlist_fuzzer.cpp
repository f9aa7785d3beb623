// Reads arbitrary bytes as a saved playlist: the JSON text becomes a tree,
// which the factory and a standard playlist's reader read; whatever was read
// is then laid out and rendered (visual and audible records) for its first
// few hundred frames, and written back. A storyboard also lends its first
// transition to a transition editor, which changes it and is released, is
// split at three play heads (storyboard track and audible track 1) and is
// written as a template; its first video is lent to a video source, which
// trims and retimes it; its music and silence entries are lent to audible
// sources, which trim, slide or resize them; every title and solid colour is
// lent to its source, resized in both modes and restyled. Video, music and
// title source bins are edited, written and read again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

using Node = SXMediaPlayerSerializationObject;
constexpr unsigned int kFramesToRender = 300;

void Exercise(SXMediaPlayerPlayList* list) {
    unsigned int total = 0;
    if (list->GetTotalNumPlayableFrames(&total) != SXMediaPlayerError::ERROR_OKAY)
        return;
    SXMediaPlayerPlayListRenderInfoVisual visual;
    SXMediaPlayerPlayListRenderInfoAudible audible;
    for (unsigned int f = 0; f < total && f < kFramesToRender; ++f) {
        visual.Clear(true);
        audible.Clear(true);
        list->GetFrameIndexRenderInfo(f, &visual, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
        list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(f, &audible);
    }
    std::unique_ptr<Node> again(Node::Create());
    list->Serialize(again.get());
}

// Extracts the first transition, moves both play heads, changes the
// duration, and releases the editor.
void ExtractAndRelease(SXMediaPlayerPlayListStoryboard* story) {
    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    if (story->ExtractAssetEditingPlayList(17u, 0u, &out) != SXMediaPlayerError::ERROR_OKAY || !out)
        return;
    std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual> editor(
        static_cast<SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual*>(out));
    unsigned int maximum = 0, total = 0;
    editor->GetMaximumDuration(&maximum);
    story->GetTotalNumPlayableFrames(&total);
    story->SetFrameIndexPlayHeadLocation(total / 2, true);
    editor->SetDuration(maximum / 2, true, true);
    editor->SetFrameIndexPlayHeadLocation(1, true);
    editor->SetTransitionAudibleType(2);
    story->ReleaseAssetEditingPlayList(editor.get());
}

// Trims, slides and retimes a video source (extracted or a source bin).
void EditVideoSource(SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* source) {
    source->SetNormalizedPointIn(0.3, true);
    source->SetNormalizedPointOut(0.8, false);
    source->TransposeNormalizedTerminalPoints(0.5, true);
    source->SetSpeed(2.0);
    source->SetNormalizedPlayHeadLocation(0.5, true);
    source->SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(0.5);
    source->ReverseRampedSpeed(true);
    source->SetAudioMuted(true);
}

// Lends the storyboard's first video to a video source and edits it.
void ExtractVideoSource(SXMediaPlayerPlayListStoryboard* story) {
    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    if (story->ExtractAssetEditingPlayList(10u, 0u, &out) != SXMediaPlayerError::ERROR_OKAY || !out)
        return;
    std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo> source(
        static_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(out));
    EditVideoSource(source.get());
    story->ReleaseAssetEditingPlayList(source.get());
}

// Trims, slides and turns down a music source (extracted or a source bin).
void EditMusicSource(SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength* music) {
    music->SetNormalizedPointIn(0.3, true);
    music->SetNormalizedPointOut(0.8, true);
    music->TransposeNormalizedTerminalPoints(0.5, true);
    music->SetNormalizedMasterGain(0.5);
}

// Lends the first music (kind 15) and silence (kind 16) entries of the storyboard
// to an audible source and trims, slides or resizes it.
void ExtractAudibleSources(SXMediaPlayerPlayListStoryboard* story) {
    for (unsigned int kind : {15u, 16u}) {
        for (unsigned int position = 0; position < 8; ++position) {
            SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
            if (story->ExtractAssetEditingPlayList(kind, position, &out) != SXMediaPlayerError::ERROR_OKAY || !out)
                break;
            std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboard> source(out);
            if (auto* music = dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength*>(out))
                EditMusicSource(music);
            if (auto* silence =
                    dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength*>(out)) {
                silence->SetAudioDurationPlayListFrames(3, true);
                silence->SetAudioDurationSeconds(2.0, false);
                silence->SetAudioSampleRate(44100);
            }
            story->ReleaseAssetEditingPlayList(source.get());
        }
    }
}

// Resizes a title or solid colour source in both modes and by seconds,
// moves its play head and restyles it.
void EditVariableLengthSource(SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength* source) {
    unsigned int maximum = 0;
    source->GetMaximumNumFrames(&maximum);
    source->SetTotalNumFramesStoryboard(3, true);
    source->SetTotalNumFramesNLE(maximum, true);
    source->SetTotalNumFramesNLE(maximum / 2 + 1, false);
    source->SetDurationSeconds(2.0);
    source->SetNormalizedPlayHeadLocation(0.5, true);
    source->SetDurationToCurrentPlayHeadLocation();
    source->ReflectMaximumDuration();
    if (auto* colour = dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor*>(source))
        colour->SetColor(0.25, 0.5, 0.75, 1.0);
    if (auto* title = dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle*>(source)) {
        title->SetTitleString("Fuzz\nline");
        title->SetOrigin(10.0, 20.0);
        title->SetExplicitColorBackplateColor(0.5, 0.5, 0.5, 1.0);
        title->RenderExplicitColorBackplate(true);
    }
}

// Lends every title (kinds 11 and 12) and solid colour (13) of the
// storyboard to its source, edits it and releases it.
void ExtractVariableLengthSources(SXMediaPlayerPlayListStoryboard* story) {
    for (unsigned int kind : {11u, 12u, 13u}) {
        // Titles against the background are looked for on track 1, the
        // others on the storyboard track; one that cannot be lent is passed.
        unsigned int count = 0;
        story->GetNumVisualTrackEntries(kind == 11u ? 1u : 0u, &count);
        for (unsigned int position = 0; position < count; ++position) {
            SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
            if (story->ExtractAssetEditingPlayList(kind, position, &out) != SXMediaPlayerError::ERROR_OKAY || !out)
                continue;
            std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboard> source(out);
            if (auto* variable =
                    dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength*>(out))
                EditVariableLengthSource(variable);
            story->ReleaseAssetEditingPlayList(source.get());
        }
    }
}

// A source bin read from the input: edited, written, put on the clipboard
// and read again from what it wrote.
template <typename Bin, typename Edit>
void ExerciseSourceBin(Bin* bin, Edit edit) {
    edit(bin);
    std::unique_ptr<SXMediaPlayerClipboardRepresentationPlayListEntry> clip(bin->ClipboardRepresentation());
    std::unique_ptr<Node> node(Node::Create());
    if (bin->Serialize(node.get()) == SXMediaPlayerError::ERROR_OKAY)
        bin->Deserialize(node.get());
}

// Splits at the first frame, a third and the last frame, then writes the
// storyboard as a template.
void SplitAndWriteTemplate(SXMediaPlayerPlayListStoryboard* story) {
    unsigned int total = 0;
    if (story->GetTotalNumPlayableFrames(&total) != SXMediaPlayerError::ERROR_OKAY || total == 0)
        return;
    for (unsigned int frame : {0u, total / 3, total - 1}) {
        if (story->SetFrameIndexPlayHeadLocation(frame, false) != SXMediaPlayerError::ERROR_OKAY)
            continue;
        story->SplitEntryVisualAndAttachedEntryAudible(0);
        story->SplitEntryAudible(1);
    }
    std::unique_ptr<Node> node(Node::Create());
    story->SerializeAsTemplate(node.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Node> node(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
    if (!node)
        return 0;
    std::unique_ptr<SXMediaPlayerPlayList> made(SXMediaPlayerPlayList::Create(node.get(), nullptr, nullptr));
    if (made) {
        Exercise(made.get());
        if (auto* story = dynamic_cast<SXMediaPlayerPlayListStoryboard*>(made.get())) {
            ExtractAndRelease(story);
            ExtractVideoSource(story);
            ExtractAudibleSources(story);
            ExtractVariableLengthSources(story);
            SplitAndWriteTemplate(story);
        }
        if (auto* bin =
                dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin*>(made.get()))
            ExerciseSourceBin(bin, EditVideoSource);
        if (auto* bin =
                dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin*>(
                    made.get()))
            ExerciseSourceBin(bin, [](auto* music) {
                EditMusicSource(music);
                std::string name;
                music->GetFileName(&name);
            });
        if (auto* bin =
                dynamic_cast<SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin*>(
                    made.get()))
            ExerciseSourceBin(bin, EditVariableLengthSource);
    }
    SXMediaPlayerPlayListStandard standard;
    if (standard.SXMediaPlayerPlayList::Deserialize(node.get()) == SXMediaPlayerError::ERROR_OKAY ||
        standard.Deserialize(node.get()) == SXMediaPlayerError::ERROR_OKAY)
        Exercise(&standard);
    return 0;
}
