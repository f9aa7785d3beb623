// The storyboard's template operations: whether an entry may replace a
// placeholder, the replacement of a placeholder pair on the storyboard
// track, placements on the secondary tracks that keep the template's fixed
// entries where they are, and writing a storyboard out as a template.
#include <memory>
#include <vector>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"

using namespace SXMediaPlayerError;
using Storyboard = SXMediaPlayerPlayListStoryboard;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Lifted = SXMediaPlayerPlayListStoryboardSecondaryTrackTemplateSetHelper;

namespace {

// The visual and audible sides of the secondary-track placement.
struct VisualSide {
    using Entry = Visual;
    static constexpr SXMediaPlayerPlayList::TrackType kType = SXMediaPlayerPlayList::TRACK_TYPE_VISUAL;
    static Type Lock(Storyboard& s) { return s.LockVisualTracksMapLock(); }
    static void Unlock(Storyboard& s) { s.UnlockVisualTracksMapLock(); }
    static Visual* At(Storyboard& s, unsigned int track, unsigned int index) {
        return s.GetPlayListEntryVisual(track, index);
    }
    static Type Span(Storyboard& s, unsigned int track, unsigned int index, unsigned int* start,
                     unsigned int* duration) {
        return s.GetEntryStartAndDurationVisual(track, index, start, duration, false);
    }
    static bool IsBackground(Visual* e) {
        auto* colour = dynamic_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(e);
        return colour && colour->IsSystemOwnedPlaceholder();
    }
    static Visual* Copy(Visual* e) { return Visual::Copy(e); }
    static Type Lift(Storyboard& s, unsigned int track, unsigned int index) {
        return s.RemovePlayListEntryVisualAndReplaceWithBackground(track, index, true, false);
    }
    static Type Defragment(Storyboard& s, unsigned int track, bool lock) {
        const Type status = s.DefragmentVisualTrack(track, lock, true);
        return status == ERROR_INVALID_ARG ? ERROR_OKAY : status;
    }
    static Type Place(Storyboard& s, Visual* e, unsigned int track, unsigned int frame, Visual** placed) {
        return s.SetPlayListEntryVisualAtPlayListFrameIndex(e, track, frame, true, placed);
    }
    static Type IndexAt(Storyboard& s, unsigned int track, unsigned int frame, unsigned int* index) {
        return s.GetEntryIndexVisual(track, frame, index, true);
    }
};

struct AudibleSide {
    using Entry = Audible;
    static constexpr SXMediaPlayerPlayList::TrackType kType = SXMediaPlayerPlayList::TRACK_TYPE_AUDIBLE;
    static Type Lock(Storyboard& s) { return s.LockAudibleTracksMapLock(); }
    static void Unlock(Storyboard& s) { s.UnlockAudibleTracksMapLock(); }
    static Audible* At(Storyboard& s, unsigned int track, unsigned int index) {
        return s.GetPlayListEntryAudible(track, index);
    }
    static Type Span(Storyboard& s, unsigned int track, unsigned int index, unsigned int* start,
                     unsigned int* duration) {
        return s.GetEntryStartAndDurationAudible(track, index, start, duration, false);
    }
    static bool IsBackground(Audible* e) {
        auto* silence = dynamic_cast<SXMediaPlayerPlayListEntryAudibleSilence*>(e);
        return silence && silence->IsSystemOwnedPlaceHolder();
    }
    static Audible* Copy(Audible* e) { return Audible::Copy(e); }
    static Type Lift(Storyboard& s, unsigned int track, unsigned int index) {
        return s.RemovePlayListEntryAudibleAndReplaceWithSilence(track, index, true, false);
    }
    static Type Defragment(Storyboard& s, unsigned int track, bool lock) {
        const Type status = s.DefragmentAudibleTrack(track, lock, true);
        return status == ERROR_INVALID_ARG ? ERROR_OKAY : status;
    }
    static Type Place(Storyboard& s, Audible* e, unsigned int track, unsigned int frame, Audible** placed) {
        return s.SetPlayListEntryAudibleAtPlayListFrameIndex(e, track, frame, true, placed);
    }
    static Type IndexAt(Storyboard& s, unsigned int track, unsigned int frame, unsigned int* index) {
        return s.GetEntryIndexAudible(track, frame, index, true);
    }
};

// Keeps the first failure of a run of steps.
void KeepFirst(Type* first, Type status) {
    if (*first == ERROR_OKAY)
        *first = status;
}

}  // namespace

bool Storyboard::TemplateReplaceValid(Entry* placeholder, Entry* replacement, double* coverage) {
    if (!IsValid() || !placeholder || !replacement || !placeholder->IsValid() || !replacement->IsValid())
        return false;
    Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
    if (placeholder->GetTemplateRestriction(&restriction) != ERROR_OKAY)
        return false;
    Entry::ReplaceType kind = Entry::ReplaceTypeTemplatePoints;
    if (IsTemplateLocked()) {
        if (restriction == Entry::TemplateRestrictionReplacementInvalid)
            return false;
        kind = Entry::ReplaceTypeHonourSpeedRules;
    }
    unsigned int rate = 0, scale = 0, track = 0, index = 0;
    if (GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY ||
        GetTrackAndEntryIndicesFromInternalEntryAddress(placeholder, &track, &index, true) != ERROR_OKAY)
        return false;
    return replacement->CanAssumeTemplatedProperties(placeholder, rate, scale, coverage, kind);
}

Type Storyboard::TemplateReplaceEntryVisualAndAudible(Visual* placeholderVisual, Audible* placeholderAudible,
                                                      Visual* newVisual, Audible* newAudible, Entry::ReplaceType kind,
                                                      Visual** outVisual, Audible** outAudible) {
    if (!IsValid() || !placeholderVisual || !placeholderAudible || !newVisual || !newAudible)
        return ERROR_INVALID_ARG;
    if (!TemplateReplaceValid(placeholderVisual, newVisual, nullptr) ||
        !TemplateReplaceValid(placeholderAudible, newAudible, nullptr))
        return ERROR_OP_FAILED;
    unsigned int rate = 0, scale = 0;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    Entry* partner = nullptr;
    if (Type status = GetAttachedPlayListEntry(placeholderVisual, &partner); status != ERROR_OKAY)
        return status;
    if (partner != placeholderAudible)
        return ERROR_INVALID_ARG;
    unsigned int visualTrack = 0, visualIndex = 0, audibleTrack = 0, audibleIndex = 0;
    if (Type status =
            GetTrackAndEntryIndicesFromInternalEntryAddress(placeholderVisual, &visualTrack, &visualIndex, true);
        status != ERROR_OKAY)
        return status;
    if (Type status =
            GetTrackAndEntryIndicesFromInternalEntryAddress(placeholderAudible, &audibleTrack, &audibleIndex, true);
        status != ERROR_OKAY)
        return status;

    // Equal total and playable lengths at the storyboard's time base.
    auto samePair = [&](Visual* v, Audible* a) -> Type {
        unsigned int vt = 0, vp = 0, at = 0, ap = 0;
        Type status = v->GetTotalNumFrames(rate, scale, &vt);
        if (status == ERROR_OKAY)
            status = v->GetNumPlayableFrames(rate, scale, &vp);
        if (status == ERROR_OKAY)
            status = a->GetTotalNumPlayListFrames(rate, scale, &at);
        if (status == ERROR_OKAY)
            status = a->GetNumPlayablePlayListFrames(rate, scale, &ap);
        if (status == ERROR_OKAY && (vt != at || vp != ap))
            status = ERROR_INVALID_ARG;
        return status;
    };
    if (Type status = samePair(newVisual, newAudible); status != ERROR_OKAY)
        return status;

    std::unique_ptr<Visual> visual(Visual::Copy(newVisual));
    std::unique_ptr<Audible> audible(Audible::Copy(newAudible));
    // The placeholders themselves, to lay back when the placement fails.
    std::unique_ptr<Visual> keptVisual(Visual::Copy(placeholderVisual));
    std::unique_ptr<Audible> keptAudible(Audible::Copy(placeholderAudible));
    if (!visual || !audible || !keptVisual || !keptAudible)
        return ERROR_OP_FAILED;
    AdoptGUID(keptVisual.get(), placeholderVisual);
    AdoptGUID(keptAudible.get(), placeholderAudible);
    if (Type status = visual->AssumeTemplatedProperties(placeholderVisual, rate, scale, kind); status != ERROR_OKAY)
        return status;
    if (Type status = audible->AssumeTemplatedProperties(placeholderAudible, rate, scale, kind); status != ERROR_OKAY)
        return status;
    double in = 0.0, out = 1.0;
    Type status = visual->GetNormalizedPointIn(&in);
    if (status == ERROR_OKAY)
        status = visual->GetNormalizedPointOut(&out);
    if (status == ERROR_OKAY)
        status = audible->SetNormalizedPointIn(0.0);
    if (status == ERROR_OKAY)
        status = audible->SetNormalizedPointOut(1.0);
    if (status == ERROR_OKAY)
        status = audible->SetNormalizedPointIn(in);
    if (status == ERROR_OKAY)
        status = audible->SetNormalizedPointOut(out);
    if (status == ERROR_OKAY)
        status = samePair(visual.get(), audible.get());
    if (status == ERROR_OKAY && IsTemplateLocked()) {
        status = visual->SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional);
        if (status == ERROR_OKAY)
            status = audible->SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional);
    }
    if (status != ERROR_OKAY)
        return status;

    // The placement is refused while a playlist is extracted: refuse before
    // the placeholders are removed.
    if (AssetEditingPlayListIsExtracted())
        return ERROR_INVALID_OP;
    if (Type removed = RemovePlayListEntryVisualAndAttachedAudible(visualTrack, visualIndex); removed != ERROR_OKAY)
        return removed;
    status = SetPlayListEntryVisualAndAudible(visual.get(), audible.get(), visualTrack, visualIndex, audibleTrack,
                                              outVisual, outAudible);
    if (status != ERROR_OKAY) {
        // The placement left nothing placed: the placeholders go back with
        // their identities, past the extraction guard.
        Visual* backVisual = nullptr;
        Audible* backAudible = nullptr;
        if (SXMediaPlayerPlayList::SetPlayListEntryVisual(keptVisual.get(), visualTrack, visualIndex, true,
                                                          &backVisual) == ERROR_OKAY &&
            backVisual &&
            SXMediaPlayerPlayList::SetPlayListEntryAudible(keptAudible.get(), audibleTrack, audibleIndex, true,
                                                           &backAudible) == ERROR_OKAY &&
            backAudible) {
            AdoptGUID(backVisual, keptVisual.get());
            AdoptGUID(backAudible, keptAudible.get());
            AttachPlayListEntryVisualAndAudible(backVisual, backAudible);
        }
    }
    return status;
}

Type Storyboard::TemplateReplaceEntryVisual(Visual*, Visual*, Visual**) {
    return ERROR_UNIMPLEMENTED;
}

Type Storyboard::TemplateReplaceEntryAudible(Audible*, Audible*, Audible**) {
    return ERROR_UNIMPLEMENTED;
}

template <typename Side>
Type Storyboard::TemplateSetAtPlayListFrameIndex(typename Side::Entry* entry, unsigned int track, unsigned int frame,
                                                 typename Side::Entry** out) {
    using E = typename Side::Entry;
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if ((track != 1 && track != 2) || !entry || !out)
        return ERROR_INVALID_ARG;
    if (!IsTemplateLocked())
        return ERROR_INVALID_OP;
    // The placement is refused while a playlist is extracted: refuse before
    // the fixed entries are lifted.
    if (AssetEditingPlayListIsExtracted())
        return ERROR_INVALID_OP;

    std::vector<Lifted> lifted;
    if (Type status = Side::Lock(*this); status != ERROR_OKAY)
        return status;
    Type status = ERROR_OKAY;
    for (unsigned int index = 0; status == ERROR_OKAY; ++index) {
        E* e = Side::At(*this, track, index);
        unsigned int start = 0, duration = 0;
        if (!e || Side::Span(*this, track, index, &start, &duration) != ERROR_OKAY)
            break;
        Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
        if (Side::IsBackground(e) || e->GetTemplateRestriction(&restriction) != ERROR_OKAY ||
            restriction != Entry::TemplateRestrictionReplacementInvalid)
            continue;
        std::unique_ptr<Entry> copy(Side::Copy(e));
        if (!copy) {
            status = ERROR_OP_FAILED;
            break;
        }
        AdoptGUID(copy.get(), e);
        status = Side::Lift(*this, track, index);
        if (status == ERROR_OKAY)
            lifted.push_back({std::move(copy), track, start});
    }
    if (status == ERROR_OKAY)
        status = Side::Defragment(*this, track, false);
    Side::Unlock(*this);

    E* placed = nullptr;
    SXMediaPlayerCrossPlatformGUID placedGUID;
    if (status == ERROR_OKAY)
        status = Side::Place(*this, entry, track, frame, &placed);
    if (status == ERROR_OKAY)
        status = Side::Defragment(*this, track, true);
    if (status == ERROR_OKAY && !placed)
        status = ERROR_OP_FAILED;
    if (placed)
        placedGUID = placed->GetGUID();

    // Every fixed entry goes back where it started with its identity,
    // whatever happened above.
    for (Lifted& record : lifted) {
        E* back = nullptr;
        const Type laid =
            Side::Place(*this, static_cast<E*>(record.entry.get()), record.track, record.startFrame, &back);
        if (laid == ERROR_OKAY && back)
            AdoptGUID(back, record.entry.get());
        KeepFirst(&status, laid);
    }
    if (status != ERROR_OKAY)
        return status;

    if (EntryExistsInTrack(Side::kType, track, placed, true) && placed->GetGUID() == placedGUID) {
        *out = placed;
        return ERROR_OKAY;
    }
    unsigned int index = 0;
    if (Type found = Side::IndexAt(*this, track, frame, &index); found != ERROR_OKAY)
        return found;
    Side::Lock(*this);
    *out = Side::At(*this, track, index);
    Side::Unlock(*this);
    return ERROR_OKAY;
}

Type Storyboard::TemplateSetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned int track,
                                                                    unsigned int frame, bool, Visual** out) {
    return TemplateSetAtPlayListFrameIndex<VisualSide>(entry, track, frame, out);
}

Type Storyboard::TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned int track,
                                                                     unsigned int frame, bool, Audible** out) {
    return TemplateSetAtPlayListFrameIndex<AudibleSide>(entry, track, frame, out);
}

Type Storyboard::SerializeAsTemplate(SXMediaPlayerSerializationObject* node) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!node)
        return ERROR_INVALID_ARG;
    std::unique_ptr<Storyboard> copy(Create(this));
    if (!copy)
        return ERROR_OP_FAILED;
    if (Type status = copy->PrepareForStoryboardTemplateSerialization(0, 0); status != ERROR_OKAY)
        return status;
    return copy->Serialize(node);
}
