// The variable-length kinds: the solid colour, the two titles with their
// properties and thumbnails, and the title source bin with its persisted
// form and clipboard representation.
#include <memory>

#include "BaseClassChild.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using VariableLength = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;
using ColourSource = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;
using TitleSource = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
using AgainstBackground = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground;
using OnStoryboardTrack = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack;
using Bin = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using VariableEntry = SXMediaPlayerPlayListEntryVisualVariableLengthSource;
using Node = SXMediaPlayerSerializationObject;
using Clipboard = SXMediaPlayerClipboardRepresentationPlayListEntry;

namespace {

// An attached pair and the pair before it, as the storyboard track holds
// them: the edited pair complete, the pair before complete or empty, and
// each agreeing about carrying a transition.
bool PairsFit(Visual* previousVisual, Audible* previousAudible, Visual* edited, Audible* audible) {
    // Comparing the two null tests catches a half pair in either direction: a visual without an
    // audible gives false != true and is refused, while two nulls compare equal and pass.
    if (!edited || !audible || (previousVisual == nullptr) != (previousAudible == nullptr))
        return false;
    // One null test is enough here, because a half pair has already been turned away above.
    if (previousVisual && previousVisual->HasTransition() != previousAudible->HasTransition())
        return false;
    return edited->HasTransition() == audible->HasTransition();
}

}  // namespace

// Takes ownership of made at once, so each failing return deletes it and the caller gets either a
// finished source or null. The template parameter lets each Create receive its own type without a
// cast. A null storyboard merely skips the link; the Create methods that come through here refuse
// null beforehand.
template <typename Kind>
Kind* VariableLength::Finish(Kind* made, SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual,
                             Audible* previousAudible, Visual* editedVisual, Audible* editedAudible, unsigned int width,
                             unsigned int height) {
    std::unique_ptr<Kind> source(made);
    if (Init(source.get(), previousVisual, previousAudible, editedVisual, editedAudible, width, height) != ERROR_OKAY)
        return nullptr;
    // Linked before the maximum is shown: it reaches to the storyboard's end.
    if (storyboard)
        source->LinkOriginal(storyboard);
    // The maximum can only be reflected on an initialised source, so this comes last; a failure
    // discards the source even though it may already be linked.
    if (source->ReflectMaximumDuration() != ERROR_OKAY)
        return nullptr;
    return source.release();
}

// ---------------------------------------------------------------------------
// Solid colour

ColourSource* ColourSource::Create(SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual,
                                   Audible* previousAudible, SolidColor* colour, Audible* audible, unsigned int width,
                                   unsigned int height) {
    // PairsFit also insists on the colour and its audible, so a solid colour cannot be created
    // without sound beside it, unlike a title against a background.
    if (!storyboard || !PairsFit(previousVisual, previousAudible, colour, audible))
        return nullptr;
    return Finish(new ColourSource(), storyboard, previousVisual, previousAudible, colour, audible, width, height);
}

// The length calls go through the Storyboard variants of the base class, the same choice as for
// the title on the storyboard track. The title against a background uses the NLE variants, so a
// change to one family does not reach the other.
Type ColourSource::SetTotalNumFrames(unsigned int frames) {
    return SetTotalNumFramesStoryboard(frames, false);
}
Type ColourSource::SetDurationSeconds(double seconds) {
    return SetDurationSecondsStoryboard(seconds, false);
}
Type ColourSource::GetMaximumNumFrames(unsigned int* frames) {
    return GetMaximumNumFramesStoryboard(frames);
}
Type ColourSource::GetMaximumDurationSeconds(double* seconds) {
    return GetMaximumDurationSecondsStoryboard(seconds);
}

Type ColourSource::SetColor(double red, double green, double blue, double alpha) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The lock is taken before the receptiveness test and held through the edit, so no other
    // holder of linkMutex_ can change the answer in between.
    PosixLock guard(&linkMutex_);
    if (!IsReceptiveToPropertyEditing(false))
        return ERROR_INVALID_OP;
    return EditBothVisualWith([&](Visual* e) {
        // The entry arrives as a plain visual. One that is not a solid colour makes the edit fail
        // with ERROR_OP_FAILED instead of being skipped silently.
        auto* colour = dynamic_cast<SolidColor*>(e);
        return colour ? colour->SetColor(red, green, blue, alpha) : ERROR_OP_FAILED;
    });
}

Type ColourSource::GetColor(double* red, double* green, double* blue, double* alpha) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    // A dynamic_cast of a null pointer yields null, so a missing entry and an entry of another
    // type both end in ERROR_OP_FAILED without a separate test.
    auto* colour = dynamic_cast<SolidColor*>(editedVisual_.entry);
    return colour ? colour->GetColor(red, green, blue, alpha) : ERROR_OP_FAILED;
}

Type ColourSource::GetThumbnail(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                SXMediaPlayerEnums::BitDepth bitDepth, unsigned int value, SXMediaPlayerImage* image) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The image is tested before the lock, so a null image is an argument error whatever the entry
    // is.
    if (!image)
        return ERROR_INVALID_ARG;
    PosixLock guard(&linkMutex_);
    auto* colour = dynamic_cast<SolidColor*>(editedVisual_.entry);
    return colour ? colour->GetThumbnail(width, height, colorSpace, bitDepth, value, image, true) : ERROR_OP_FAILED;
}

// ---------------------------------------------------------------------------
// Titles

template <typename Op>
Type TitleSource::EditTitle(bool receptive, Op op) {
    // Shared frame for the title setters: validity, lock, optional receptiveness test, then op on
    // each title that EditBothVisualWith passes in. A setter adds only its lambda, which must
    // return a status. With receptive false the ERROR_INVALID_OP refusal cannot occur.
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (receptive && !IsReceptiveToPropertyEditing(false))
        return ERROR_INVALID_OP;
    return EditBothVisualWith([&](Visual* e) {
        auto* title = dynamic_cast<Title*>(e);
        return title ? op(title) : ERROR_OP_FAILED;
    });
}

// Counterpart of EditTitle for reading, with one title instead of both. fromCopy picks
// VisualCopy(), otherwise the edited entry is read; op runs under linkMutex_, so it should only
// fetch values and return.
template <typename Op>
Type TitleSource::ReadTitle(bool fromCopy, Op op) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    auto* title = dynamic_cast<Title*>(fromCopy ? VisualCopy() : editedVisual_.entry);
    return title ? op(title) : ERROR_OP_FAILED;
}

// The text is captured by reference, which is sound because EditTitle runs the lambda before it
// returns. The setters below rely on the same thing.
Type TitleSource::SetTitleString(const std::string& text) {
    return EditTitle(true, [&](Title* t) { return t->SetTitleString(text); });
}
Type TitleSource::GetTitleString(std::string* text) {
    return ReadTitle(false, [&](Title* t) { return t->GetTitleString(text); });
}
Type TitleSource::SetStringAttribute(const SXMediaPlayerStringAttribute& attribute) {
    return EditTitle(true, [&](Title* t) { return t->SetStringAttribute(attribute); });
}
Type TitleSource::GetStringAttribute(SXMediaPlayerStringAttribute* attribute) {
    return ReadTitle(false, [&](Title* t) { return t->GetStringAttribute(attribute); });
}
Type TitleSource::SetTitleName(const std::string& name) {
    return EditTitle(true, [&](Title* t) { return t->SetTitleName(name); });
}
Type TitleSource::GetTitleName(std::string* name) {
    return ReadTitle(false, [&](Title* t) { return t->GetTitleName(name); });
}
Type TitleSource::SetOrigin(double x, double y) {
    return EditTitle(true, [&](Title* t) { return t->SetOrigin(x, y); });
}
Type TitleSource::GetOrigin(double* x, double* y) {
    return ReadTitle(false, [&](Title* t) { return t->GetOrigin(x, y); });
}
Type TitleSource::SetParallax(double parallax) {
    return EditTitle(true, [&](Title* t) { return t->SetParallax(parallax); });
}
Type TitleSource::GetParallax(double* parallax) {
    return ReadTitle(false, [&](Title* t) { return t->GetParallax(parallax); });
}
Type TitleSource::SetOpacity(double opacity) {
    return EditTitle(true, [&](Title* t) { return t->SetOpacity(opacity); });
}
Type TitleSource::GetOpacity(double* opacity) {
    return ReadTitle(false, [&](Title* t) { return t->GetOpacity(opacity); });
}
Type TitleSource::SetExplicitColorBackplateColor(double red, double green, double blue, double alpha) {
    return EditTitle(true, [&](Title* t) { return t->SetExplicitColorBackplateColor(red, green, blue, alpha); });
}
// The backplate getters and the thumbnail read from the copy, while the other title getters read
// the edited entry. The setter goes through EditBothVisualWith, as the others do.
Type TitleSource::GetExplicitColorBackplateColor(double* red, double* green, double* blue, double* alpha) {
    return ReadTitle(true, [&](Title* t) { return t->GetExplicitColorBackplateColor(red, green, blue, alpha); });
}

// Whether the receptiveness test applies is decided by backplateNeedsReceptiveness_, not fixed to
// true as in the other setters. The entry's call gives no status, so the lambda supplies
// ERROR_OKAY.
Type TitleSource::RenderExplicitColorBackplate(bool enable) {
    return EditTitle(backplateNeedsReceptiveness_, [&](Title* t) {
        t->SetRenderExplicitColorBackplate(enable);
        return ERROR_OKAY;
    });
}

// The status is dropped on purpose of the bool signature: an invalid source or a missing title
// leaves enabled at its initial false.
bool TitleSource::RenderExplicitColorBackplateEnabled() {
    bool enabled = false;
    ReadTitle(true, [&](Title* t) {
        enabled = t->GetRenderExplicitColorBackplate();
        return ERROR_OKAY;
    });
    return enabled;
}

Type TitleSource::GetThumbnail(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                               SXMediaPlayerEnums::BitDepth bitDepth, unsigned int value, SXMediaPlayerImage* image) {
    // ERROR_OP_FAILED is turned into success, whether it comes from ReadTitle or from the title's
    // own drawing call. A caller can therefore see ERROR_OKAY with the image left undrawn; other
    // errors pass through unchanged.
    const Type status = ReadTitle(
        true, [&](Title* t) { return t->GetThumbnail(width, height, colorSpace, bitDepth, value, image, true); });
    // Without a title copy there is nothing to draw.
    return status == ERROR_OP_FAILED ? ERROR_OKAY : status;
}

AgainstBackground* AgainstBackground::Create(SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual,
                                             Title* title, unsigned int width, unsigned int height) {
    // PairsFit is not used, since this kind has no audible entries: null goes to Finish for both
    // of them. The previous visual may be null as well.
    if (!storyboard || !title)
        return nullptr;
    return Finish(new AgainstBackground(), storyboard, previousVisual, nullptr, title, nullptr, width, height);
}

// The NLE variants serve this kind because its title lies against a background and not on the
// storyboard track.
Type AgainstBackground::SetTotalNumFrames(unsigned int frames) {
    return SetTotalNumFramesNLE(frames, false);
}
Type AgainstBackground::SetDurationSeconds(double seconds) {
    return SetDurationSecondsNLE(seconds, false);
}
Type AgainstBackground::GetMaximumNumFrames(unsigned int* frames) {
    return GetMaximumNumFramesNLE(frames);
}
Type AgainstBackground::GetMaximumDurationSeconds(double* seconds) {
    return GetMaximumDurationSecondsNLE(seconds);
}

OnStoryboardTrack* OnStoryboardTrack::Create(SXMediaPlayerPlayListExtractable* storyboard, Visual* previousVisual,
                                             Audible* previousAudible, Title* title, Audible* audible,
                                             unsigned int width, unsigned int height) {
    // The title needs an audible partner here, and both must agree about carrying a transition,
    // exactly as for a solid colour.
    if (!storyboard || !PairsFit(previousVisual, previousAudible, title, audible))
        return nullptr;
    return Finish(new OnStoryboardTrack(), storyboard, previousVisual, previousAudible, title, audible, width, height);
}

Type OnStoryboardTrack::SetTotalNumFrames(unsigned int frames) {
    return SetTotalNumFramesStoryboard(frames, false);
}
Type OnStoryboardTrack::SetDurationSeconds(double seconds) {
    return SetDurationSecondsStoryboard(seconds, false);
}
Type OnStoryboardTrack::GetMaximumNumFrames(unsigned int* frames) {
    return GetMaximumNumFramesStoryboard(frames);
}
Type OnStoryboardTrack::GetMaximumDurationSeconds(double* seconds) {
    return GetMaximumDurationSecondsStoryboard(seconds);
}

// ---------------------------------------------------------------------------
// Title source bin

Bin::~SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin() {
    // The bin owns its title, a copy made in Create or ReadBase, so it has to delete it itself.
    DeleteOwnedTitle();
}

void Bin::DeleteOwnedTitle() {
    PosixLock guard(&linkMutex_);
    delete editedVisual_.entry;
    // The reference is cleared in the same locked section as the delete. ReadBase and later the
    // destructor can both come here for one bin, and the second call must not find the freed
    // entry.
    editedVisual_.Reset();
}

Bin* Bin::Create(Title* title, unsigned int width, unsigned int height) {
    if (!title)
        return nullptr;
    // The bin works on its own copy, so the caller keeps ownership of title and later edits to the
    // bin do not touch it.
    std::unique_ptr<Visual> copy(Visual::Copy(title));
    if (!copy)
        return nullptr;
    std::unique_ptr<Bin> bin(new Bin());
    if (Init(bin.get(), nullptr, nullptr, copy.get(), nullptr, width, height) != ERROR_OKAY)
        return nullptr;
    copy.release();  // the bin's own now: it deletes it on any failure below
    unsigned int frames = 0, playable = 0;
    // The point out becomes the title's share of the playable length: 150 frames of 600 playable
    // give 0.25. Zero playable frames give 0.0 and avoid the division. The qualified call reaches
    // the base class version directly, past any override.
    if (bin->ReflectMaximumDuration() != ERROR_OKAY || bin->GetTotalNumFrames(&frames) != ERROR_OKAY ||
        bin->GetTotalNumPlayableFrames(&playable) != ERROR_OKAY ||
        bin->SXMediaPlayerPlayList::SetNormalizedPointOut(playable ? static_cast<double>(frames) / playable : 0.0) !=
            ERROR_OKAY)
        return nullptr;
    return bin.release();
}

Clipboard* Bin::ClipboardRepresentation() {
    // Both the object and its contents must be valid. Deserialize hands contentsValid_ to the
    // reader, so a bin can exist while its contents are not usable.
    if (!IsValid() || !contentsValid_)
        return nullptr;
    PosixLock guard(&linkMutex_);
    unsigned int width = 0, height = 0;
    auto* title = dynamic_cast<Title*>(editedVisual_.entry);
    if (GetFrameDimensions(&width, &height) != ERROR_OKAY || !title)
        return nullptr;
    // Laid out for the bin's frame size while it is copied, and for none
    // again afterwards.
    title->SetFrameSizeBaselines(width, height);
    // The result is kept until the baselines are back at zero, so they are reset even when no
    // clipboard entry could be made. Null is simply passed on to the caller.
    Clipboard* clip = Clipboard::Create(title);
    title->SetFrameSizeBaselines(0, 0);
    return clip;
}

Type Bin::Serialize(Node* node) {
    // The helper gets the class name, the validity flag and a lambda that writes the base list.
    // The qualified call matters: an unqualified Serialize would lead back into this method.
    return WriteSourceBinNode(node, kClassName, contentsValid_,
                              [&](Node* base) { return SXMediaPlayerPlayList::Serialize(base); });
}

Type Bin::Deserialize(Node* node) {
    // contentsValid_ goes in by address, so the helper can record the outcome, and ReadBase does
    // the work on the base node.
    return ReadSourceBinNode(node, kClassName, &contentsValid_, [&](Node* base) { return ReadBase(base); });
}

// Rebuilds the owned title after the base list has been read: the list supplies a visual and a
// point out, a copy of that visual becomes the title, and its length is derived from the point
// out. On a failure after the delete the bin is left without an owned title.
Type Bin::ReadBase(Node* base) {
    // The title owned from before would be lost with its reference.
    DeleteOwnedTitle();
    if (Type status = SXMediaPlayerPlayList::SelectiveDeserialize(this, base); status != ERROR_OKAY)
        return status;
    unsigned int playable = 0;
    double out = 1.0;
    if (Type status = GetTotalNumPlayableFrames(&playable); status != ERROR_OKAY)
        return status;
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointOut(&out); status != ERROR_OKAY)
        return status;
    // Locked only from here on, after DeleteOwnedTitle has taken and released the same mutex for
    // itself.
    PosixLock guard(&linkMutex_);
    Visual* copy = VisualCopy();
    // The type is tested before copying, so an unsuitable or missing visual costs no copy. Until
    // the last step own holds the copy and frees it on an early return.
    std::unique_ptr<Visual> own(dynamic_cast<VariableEntry*>(copy) ? Visual::Copy(copy) : nullptr);
    auto* title = dynamic_cast<VariableEntry*>(own.get());
    if (!title)
        return ERROR_OP_FAILED;
    // The last frame index is scaled by the point out: 601 playable frames and 0.25 give 600 *
    // 0.25 = 150. The 1.0 literal makes the subtraction floating point, and zero playable frames
    // are handled apart.
    const double frames = playable ? (playable - 1.0) * out : 0.0;
    // Adding 0.5 before the cast rounds to the nearest frame, so 149.75 becomes 150. Values not
    // above zero become 0, which keeps a negative number out of the unsigned conversion.
    const unsigned int length = frames > 0.0 ? static_cast<unsigned int>(frames + 0.5) : 0u;
    if (Type status = title->SetOriginalNumFrames(length); status != ERROR_OKAY)
        return status;
    // Ownership passes to the bin only once the length is set; DeleteOwnedTitle frees this entry
    // later.
    editedVisual_.Set(own.release());
    return ERROR_OKAY;
}
