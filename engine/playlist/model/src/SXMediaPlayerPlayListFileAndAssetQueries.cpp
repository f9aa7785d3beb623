// Read-only queries over a laid-out playlist: the media files a range of
// frames needs and the entries that play wholly inside it, one entry's
// description for a timeline view and its release, whether an entry object
// belongs to a track, and the template queries.
#include <algorithm>
#include <limits>

#include "PlayListAudibleKind.h"
#include "PlayListVisualKind.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using Asset = SXMediaPlayerPlayListEntryVisualizationAsset;
using GUID = SXMediaPlayerCrossPlatformGUID;
using OpenProperties = SXMediaPlayerPlayListFileOpenProperties;

// What the file queries read of each kind: its entry lookup and the file of
// the entries that have one.
struct PlayListFileQueries {
    // The visual half of the policy that Open, Close and the track searches are instantiated with.
    // It adds the index lookup and the file access; the lock, the tracks, the layouts and the set
    // still to parse come from the base.
    struct Visual : PlayListVisualKind {
        // EachTrack calls this with the kind's lock held, which is why the lookup gets false as
        // its last argument.
        static Type Index(PlayList& p, unsigned int track, unsigned int frame, unsigned int* index) {
            return p.GetEntryIndexVisual(track, frame, index, false);
        }
        // Guards the static_cast in ReadFile: an entry must pass here first. A null entry counts
        // as one without a file.
        static bool HasFile(SXMediaPlayerPlayListEntry* e) {
            return e && e->GetType() == SXMediaPlayerPlayListEntry::TypeVisualVideo;
        }
        // Reads the name and then the codec's FourCC. A failing name read returns at once and
        // leaves the code as the caller set it.
        static Type ReadFile(SXMediaPlayerPlayListEntry* e, std::string* name, unsigned int* code) {
            auto* video = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(e);
            Type status = video->GetFileName(name);
            return status == ERROR_OKAY ? video->GetCodecFourCC(code) : status;
        }
    };
    // The audible half of the policy, with the same three functions as Visual, so that the
    // templates below need no case for the kind.
    struct Audible : PlayListAudibleKind {
        static Type Index(PlayList& p, unsigned int track, unsigned int frame, unsigned int* index) {
            return p.GetEntryIndexAudible(track, frame, index, false);
        }
        // Two kinds of audio have files, and ReadFile reaches both through their shared file-based
        // class. Silence has none and is passed over.
        static bool HasFile(SXMediaPlayerPlayListEntry* e) {
            return e && (e->GetType() == SXMediaPlayerPlayListEntry::TypeAudibleClipAudio ||
                         e->GetType() == SXMediaPlayerPlayListEntry::TypeAudibleStandaloneAudio);
        }
        // The second value is the audio data format here, where the visual kind gives a codec
        // code; both end up in the same field of the open properties.
        static Type ReadFile(SXMediaPlayerPlayListEntry* e, std::string* name, unsigned int* format) {
            auto* audio = static_cast<SXMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e);
            Type status = audio->GetFileName(name);
            return status == ERROR_OKAY ? audio->GetDataFormat(format) : status;
        }
    };

    // The end of a range; a count that reaches past the last frame ("to the
    // end") saturates instead of wrapping.
    static unsigned long long RangeEnd(unsigned int start, unsigned int count) {
        // The sum is made in 64 bits and then limited. Start 100 with count 4294967295 gives
        // 4294967295, where a 32-bit sum would wrap to 99 and make the range empty.
        return std::min<unsigned long long>(static_cast<unsigned long long>(start) + count,
                                            std::numeric_limits<unsigned int>::max());
    }

    // Walks every layout of the kind: `visit(track, firstIndex)` gives the
    // track's status. The last track's status is the result; a failing
    // lookup ends the walk. `clear` empties the caller's container.
    template <class Kind, typename Visit, typename Clear>
    static Type EachTrack(PlayList& p, unsigned int start, Visit visit, Clear clear) {
        // Held for the whole walk, including the visits, so that the layouts and the entries they
        // point to are read under one lock.
        PosixLock guard(Kind::Lock(p));
        // Tracks waiting to be parsed have layouts that may not match their entries, so no answer
        // is given. The container is already empty, since Open and Close clear it before they come
        // here.
        if (!Kind::ToParse(p).empty())
            return ERROR_PLAYLIST_PARSE_REQUIRED;
        // A playlist without layouts of this kind gives ERROR_OKAY and an empty container.
        Type last = ERROR_OKAY;
        for (auto& [track, layout] : Kind::FastSearch(p)) {
            unsigned int index = 0;
            // Finds the entry playing at the start of the range. A failure in one track also
            // discards what earlier tracks have added, so the caller gets no partial list.
            if (Type status = Kind::Index(p, track, start, &index); status != ERROR_OKAY) {
                clear();
                return status;
            }
            last = visit(layout, index);
        }
        // A failing result never comes with data: whatever the visits collected is dropped here.
        if (last != ERROR_OKAY)
            clear();
        return last;
    }

    template <class Kind>
    static Type Open(PlayList& p, unsigned int start, unsigned int count, std::vector<OpenProperties>* files) {
        // The container is cleared only after both checks, so an invalid playlist leaves the
        // caller's list as it was.
        if (!p.IsValid())
            return ERROR_INVALID_OBJECT;
        if (!files)
            return ERROR_INVALID_ARG;
        files->clear();
        const unsigned long long end = RangeEnd(start, count);
        return EachTrack<Kind>(
            p, start,
            [&](SXMediaPlayerTrackFastSearch& layout, unsigned int index) {
                Type status = ERROR_OKAY;
                // Starts at the entry the lookup gave for the start frame, so earlier entries are
                // not looked at.
                for (size_t i = index; i < layout.entries.size(); ++i) {
                    const auto& e = layout.entries[i];
                    // Overlap is enough here, while Close wants the whole entry inside. For start
                    // 100 and count 50, an entry at 140 lasting 20 frames is taken and one
                    // starting at 150 ends the track's walk. The sum is widened so that it can't
                    // wrap.
                    if (e.actualStart >= end ||
                        static_cast<unsigned long long>(e.actualStart) + e.actualDuration < start)
                        break;
                    // Goes on to the next entry instead of stopping, because a title or a stretch
                    // of silence may sit between two files.
                    if (!Kind::HasFile(e.entry))
                        continue;
                    std::string name;
                    unsigned int code = 0;
                    status = Kind::ReadFile(e.entry, &name, &code);
                    // Keyed by entry and not by file: two entries that use the same file give two
                    // records, each with its own GUID.
                    if (status == ERROR_OKAY)
                        files->emplace_back(name, code, e.entry->GetGUID());
                }
                return status;
            },
            [&] { files->clear(); });
    }

    template <class Kind>
    static Type Close(PlayList& p, unsigned int start, unsigned int count, std::set<GUID>* guids) {
        if (!p.IsValid())
            return ERROR_INVALID_OBJECT;
        if (!guids)
            return ERROR_INVALID_ARG;
        guids->clear();
        // Computed as in Open, so the same start and count describe the same frames in both
        // queries.
        const unsigned long long end = RangeEnd(start, count);
        return EachTrack<Kind>(
            p, start,
            [&](SXMediaPlayerTrackFastSearch& layout, unsigned int index) {
                // An entry already playing at the start stays open.
                if (index < layout.entries.size() && layout.entries[index].actualStart != start)
                    ++index;
                Type status = ERROR_OKAY;
                for (size_t i = index; i < layout.entries.size(); ++i) {
                    const auto& e = layout.entries[i];
                    // Both ends must lie inside the range. For frames 100 to 150, an entry at 120
                    // lasting 30 ends exactly at 150 and is taken; lasting 31 it would reach 151
                    // and end the walk of this track.
                    if (e.actualStart < start ||
                        static_cast<unsigned long long>(e.actualStart) + e.actualDuration > end)
                        break;
                    if (!Kind::HasFile(e.entry))
                        continue;
                    std::string name;
                    unsigned int code = 0;
                    status = Kind::ReadFile(e.entry, &name, &code);
                    // Gives the entry's GUID, the same key that Open puts into its records, so a
                    // caller can match the two results.
                    if (status == ERROR_OKAY)
                        guids->insert(e.entry->GetGUID());
                }
                return status;
            },
            [&] { guids->clear(); });
    }

    // Whether the set holds this very object; compares addresses only, so
    // that an entry that is gone is never touched.
    template <class Track>
    static bool Holds(const Track& track, const Entry* entry) {
        // The element pointers convert to the base type for the comparison, so one function serves
        // both the visual and the audible tracks.
        return std::any_of(track.begin(), track.end(), [entry](const Entry* e) { return e == entry; });
    }
    template <class Kind>
    static bool AnyTrackHolds(PlayList& p, long long track, const Entry* entry) {
        // Takes no lock of its own; EntryExistsInTrack, its caller, deals with that. A negative
        // track means that all tracks of the kind are searched.
        auto& tracks = Kind::Tracks(p);
        if (track >= 0) {
            auto it = tracks.find(static_cast<unsigned int>(track));
            // An unknown track number is not an error, it just holds nothing.
            return it != tracks.end() && Holds(it->second, entry);
        }
        return std::any_of(tracks.begin(), tracks.end(), [&](const auto& t) { return Holds(t.second, entry); });
    }

    // Hands the asset back to its entry when a track of the kind still
    // holds it. Whether it was found.
    template <class Kind>
    static bool ReleaseToOwner(PlayList& p, Asset* asset) {
        // Locks the kind itself, so a caller must not already hold that lock.
        PosixLock guard(Kind::Lock(p));
        for (auto& [track, entries] : Kind::Tracks(p)) {
            for (auto* e : entries) {
                // Compares the addresses before anything is called on the entry; the asset's
                // pointer is never followed, only the track's own equal one.
                if (e == asset->entry) {
                    // Called with the lock still held, so the entry stays in its track between
                    // being found and being used.
                    e->ReleaseEntryVisualizationAsset(asset);
                    return true;
                }
            }
        }
        return false;
    }

    // The play rate of an asset: whole frames per second, 0 without a time
    // base.
    static float PlayRate(unsigned int rate, unsigned int scale) {
        // The division is done in integers before the conversion: scale 30000 and rate 1001 give
        // 29 and not 29.97. The test for 0 keeps it from dividing by zero.
        return rate == 0 ? 0.0f : static_cast<float>(scale / rate);
    }
};

using Q = PlayListFileQueries;

// Includes a video that merely overlaps the range, even by a single frame.
Type PlayList::GetFileOpenPropertiesVisual(unsigned int start, unsigned int count, std::vector<OpenProperties>* files) {
    return Q::Open<Q::Visual>(*this, start, count, files);
}

Type PlayList::GetFileOpenPropertiesAudible(unsigned int start, unsigned int count,
                                            std::vector<OpenProperties>* files) {
    return Q::Open<Q::Audible>(*this, start, count, files);
}

// Leaves out a video that runs past the end of the range, because it is still needed for the
// frames that follow.
Type PlayList::GetFileClosePropertiesVisual(unsigned int start, unsigned int count, std::set<GUID>* guids) {
    return Q::Close<Q::Visual>(*this, start, count, guids);
}

Type PlayList::GetFileClosePropertiesAudible(unsigned int start, unsigned int count, std::set<GUID>* guids) {
    return Q::Close<Q::Audible>(*this, start, count, guids);
}

// The steps both asset queries share: the record at `index` of `track`, the
// entry's own fill, duration, play rate and template lock. The caller holds
// the kind's lock. `element` receives the laid-out record.
Type PlayList::FillVisualizationAsset(FastSearchMap& layouts, unsigned int track, unsigned int index,
                                      const AssetImage& image, Asset* asset,
                                      const SXMediaPlayerTrackFastSearchEntry** element) {
    // The other kind's set is read without its lock, as a hint only.
    if (!visualTracksToParse_.empty() || !audibleTracksToParse_.empty())
        return ERROR_PLAYLIST_PARSE_REQUIRED;
    // Uses find and not the subscript operator, which would add an empty layout for an unknown
    // track.
    auto layout = layouts.find(track);
    if (layout == layouts.end() || index >= layout->second.entries.size())
        return ERROR_INVALID_ARG;
    const auto& e = layout->second.entries[index];
    // A record without an entry has nothing that could describe it, which is reported as a failed
    // operation and not as a bad argument.
    if (!e.entry)
        return ERROR_OP_FAILED;
    if (Type status = e.entry->GetEntryVisualizationAsset(image.width, image.height, image.colourSpace, image.bitDepth,
                                                          image.streamCount, image.wantImage, asset);
        status != ERROR_OKAY)
        return status;
    // Set after the entry's own fill, so that the playlist's values stand in the end. The duration
    // is the laid-out, effective one and not the record's actualDuration.
    asset->duration = e.duration;
    asset->playRate = Q::PlayRate(playRate_, playScale_);
    asset->templateLocked = templateLockState_ == TEMPLATE_LOCK_STATE_LOCKED;
    *element = &e;
    // The pointer handed out leads into the layout map, so it may be used only while the caller
    // still holds the lock and the layouts are unchanged.
    return ERROR_OKAY;
}

// Adds to the shared fill what only the visual side has: attached audio, importer data, the
// previous entry with its transition, and the place in the track. The neighbour lookups can still
// fail after the fill, so an error does not mean that the asset is untouched.
Type PlayList::GetVisualizationAssetVisual(unsigned int track, unsigned int index, unsigned int width,
                                           unsigned int height, SXMediaPlayerEnums::ColorSpace colourSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int streamCount,
                                           bool wantImage, Asset* asset) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!asset)
        return ERROR_INVALID_ARG;
    // Held to the end, because element and the layout reference below point into data that this
    // lock guards.
    PosixLock guard(&visualTracksMapLock_.mutex);
    const SXMediaPlayerTrackFastSearchEntry* element = nullptr;
    if (Type status =
            FillVisualizationAsset(visualFastSearch_, track, index,
                                   {width, height, colourSpace, bitDepth, streamCount, wantImage}, asset, &element);
        status != ERROR_OKAY)
        return status;
    Entry* entry = element->entry;

    // The attached entry counts only if it is clip audio: for another class the cast gives null
    // and the flag becomes false. If the lookup fails, these fields keep what the entry's fill
    // left in them.
    Entry* partner = nullptr;
    if (GetAttachedPlayListEntry(entry, &partner) == ERROR_OKAY) {
        auto* clip = dynamic_cast<SXMediaPlayerPlayListEntryAudibleClipAudio*>(partner);
        asset->hasAttachedClipAudio = clip != nullptr;
        if (clip) {
            // The muted state is recorded only for a clip at constant normal speed; otherwise the
            // speed flag is set and the muted field is not written.
            if (!entry->RampedSpeedIsConstantUnitySpeed())
                asset->speedIsNotConstantUnity = true;
            else
                asset->attachedClipAudioMuted = clip->IsMuted();
        }
    }
    // The type test comes first because the static_cast below is not checked.
    if (entry->GetType() == Entry::TypeVisualVideo)
        asset->hasNonTrivialImporterUserData =
            !static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(entry)->ImporterUserDataIsTrivial();

    // The result of find is used without a test: the shared fill has already proved, under this
    // same lock, that the track and the index exist.
    const auto& layout = visualFastSearch_.find(track)->second.entries;
    // The first entry has no predecessor, and index - 1 would wrap for it.
    if (index > 0) {
        asset->previousEntry = layout[index - 1].entry && Entry::IsVisualEntry(layout[index - 1].entry)
                                   ? layout[index - 1].entry
                                   : nullptr;
        unsigned int ps = 0, pd = 0, cs = 0, cd = 0, ts = 0, tl = 0;
        // The start and duration of both neighbours are needed to split the transition between
        // them.
        if (Type status = GetEntryStartAndDurationVisual(track, index - 1, &ps, &pd, false); status != ERROR_OKAY)
            return status;
        if (Type status = GetEntryStartAndDurationVisual(track, index, &cs, &cd, false); status != ERROR_OKAY)
            return status;
        // A transition belongs to the entry it leads out of, hence index - 1. An error or a length
        // of 0 means there is none, and the asset's transition fields are not written.
        if (GetTransitionVisualProperties(track, index - 1, &ts, &tl, false) == ERROR_OKAY && tl != 0) {
            // Signed and limited to 0: a lead-in longer than the previous
            // entry would otherwise wrap the numerators.
            const long long previousShare = std::max<long long>(0, static_cast<long long>(ps) + pd - ts);
            const long long thisShare = std::max<long long>(0, static_cast<long long>(ts) + tl - cs);
            // Each share is a fraction of its entry's own duration. With the previous entry at 0
            // for 100 frames, this one at 100 for 50, and a transition at 90 for 20, both parts
            // are 10 frames, giving 0.1 and 0.2. A duration of 0 gives 0.0.
            asset->transitionShareOfPrevious = pd ? static_cast<double>(previousShare) / pd : 0.0;
            asset->transitionShareOfThis = cd ? static_cast<double>(thisShare) / cd : 0.0;
            asset->hasTransitionFromPrevious = true;
        }
    }
    // A single entry is both first and last, so this case has to be tested before the other two.
    if (layout.size() <= 1)
        asset->trackPosition = Asset::TrackPositionOnly;
    else if (index == 0)
        asset->trackPosition = Asset::TrackPositionFirst;
    else if (index == layout.size() - 1)
        asset->trackPosition = Asset::TrackPositionLast;
    else
        asset->trackPosition = Asset::TrackPositionMiddle;
    return ERROR_OKAY;
}

// Needs no neighbours or partner; the shared fill does nearly all of it under the audible lock.
Type PlayList::GetVisualizationAssetAudible(unsigned int track, unsigned int index, unsigned int width,
                                            unsigned int height, SXMediaPlayerEnums::ColorSpace colourSpace,
                                            SXMediaPlayerEnums::BitDepth bitDepth, unsigned int streamCount,
                                            bool wantImage, Asset* asset) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!asset)
        return ERROR_INVALID_ARG;
    PosixLock guard(&audibleTracksMapLock_.mutex);
    const SXMediaPlayerTrackFastSearchEntry* element = nullptr;
    if (Type status =
            FillVisualizationAsset(audibleFastSearch_, track, index,
                                   {width, height, colourSpace, bitDepth, streamCount, wantImage}, asset, &element);
        status != ERROR_OKAY)
        return status;
    // ReleaseVisualizationAsset finds the owner through this field, so it has to name the entry
    // that filled the asset.
    asset->entry = element->entry;
    return ERROR_OKAY;
}

// Takes no lock itself, since ReleaseToOwner locks each kind in turn. An asset whose entry is no
// longer in a track is not an error: it is just cleared.
Type PlayList::ReleaseVisualizationAsset(Asset* asset) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!asset)
        return ERROR_INVALID_ARG;
    // The record may outlive its entry: the address is looked for in the
    // tracks first, and the entry is touched only when a track holds it.
    if (asset->entry && !Q::ReleaseToOwner<Q::Visual>(*this, asset))
        Q::ReleaseToOwner<Q::Audible>(*this, asset);
    // Comes last because the entry's release and the search both still need the asset's contents.
    asset->Clear();
    return ERROR_OKAY;
}

// Track -1 stands for all tracks of the kind, and anything lower is refused. With lock set to
// false, the caller must already hold both track locks.
bool PlayList::EntryExistsInTrack(TrackType kind, long long track, Entry* entry, bool lock) {
    if (track < -1 || !entry || !valid_)
        return false;
    // Visual before audible, the same order as in IsPureTemplate; taking them the other way round
    // somewhere could deadlock two threads. Both are taken even if only one kind is searched.
    PosixLock visualGuard(&visualTracksMapLock_.mutex, lock);
    PosixLock audibleGuard(&audibleTracksMapLock_.mutex, lock);
    bool found = false;
    if (kind == TRACK_TYPE_ALL || kind == TRACK_TYPE_VISUAL)
        found = Q::AnyTrackHolds<Q::Visual>(*this, track, entry);
    // The audible tracks are searched only when the visual ones did not settle the question.
    if (!found && (kind == TRACK_TYPE_ALL || kind == TRACK_TYPE_AUDIBLE))
        found = Q::AnyTrackHolds<Q::Audible>(*this, track, entry);
    return found;
}

// Covers the visual tracks only. The caller's count is written only after a complete walk, so it
// is unchanged on an error.
Type PlayList::GetNumberOfEntriesMarkedAsReplacementRequired(unsigned int* count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    PosixLock guard(&visualTracksMapLock_.mutex);
    unsigned int marked = 0;
    for (auto& [track, entries] : visualTracks_) {
        for (auto* e : entries) {
            // A gap or an unreadable restriction fails the whole query, since a count that is too
            // low could pass for a finished template.
            if (!e)
                return ERROR_OP_FAILED;
            Entry::TemplateRestriction restriction{};
            if (Type status = e->GetTemplateRestriction(&restriction); status != ERROR_OKAY)
                return status;
            if (restriction == Entry::TemplateRestrictionReplacementRequired)
                ++marked;
        }
    }
    *count = marked;
    return ERROR_OKAY;
}

// An unlocked playlist needs no replacements and passes at once. Otherwise the count must succeed
// and be 0, so a failed count is a no.
bool PlayList::AllRequirementsSatisfiedForExportability() {
    if (!valid_)
        return false;
    if (templateLockState_ == TEMPLATE_LOCK_STATE_UNLOCKED)
        return true;
    unsigned int count = 0;
    return GetNumberOfEntriesMarkedAsReplacementRequired(&count) == ERROR_OKAY && count == 0;
}

// Null means that no marked entry was found. The lock ends with the call, so the returned pointer
// is valid only as long as its entry lives.
SXMediaPlayerPlayListEntryVisual* PlayList::GetFirstEntryMarkedAsReplacementRequired() {
    if (!valid_)
        return nullptr;
    PosixLock guard(&visualTracksMapLock_.mutex);
    SXMediaPlayerPlayListEntryVisual* found = nullptr;
    // The first marked entry of the highest track that has one.
    for (auto& [track, entries] : visualTracks_) {
        for (auto* e : entries) {
            Entry::TemplateRestriction restriction{};
            // Stops at an entry that can't be read and gives what the tracks before it yielded,
            // which may be null.
            if (!e || e->GetTemplateRestriction(&restriction) != ERROR_OKAY)
                return found;
            if (restriction == Entry::TemplateRestrictionReplacementRequired) {
                found = e;
                // Leaves this track only; the next one may still replace the result. With marks in
                // tracks 0 and 1, the entry from track 1 is returned.
                break;
            }
        }
    }
    return found;
}

// True if the playlist is locked and each entry looked at carries a restriction other than none or
// optional replacement. An entry that is null or fails to answer makes it false.
bool PlayList::IsPureTemplate(bool trackZeroOnly) {
    if (!valid_ || !IsTemplateLocked())
        return false;
    PosixLock visual(&visualTracksMapLock_.mutex);
    PosixLock audible(&audibleTracksMapLock_.mutex);
    // Generic because visual and audible tracks hold different pointer types. An empty track
    // counts as pure, as all_of is true for an empty range.
    const auto pure = [](const auto& entries) {
        return std::all_of(entries.begin(), entries.end(), [](Entry* e) {
            Entry::TemplateRestriction restriction{};
            return e && e->GetTemplateRestriction(&restriction) == ERROR_OKAY &&
                   restriction != Entry::TemplateRestrictionNone &&
                   restriction != Entry::TemplateRestrictionReplacementOptional;
        });
    };
    // Looks at visual track 0 alone, and its absence gives false. The full check below, in
    // contrast, is true for a playlist without any tracks.
    if (trackZeroOnly) {
        auto zero = visualTracks_.find(0);
        return zero != visualTracks_.end() && pure(zero->second);
    }
    return std::all_of(visualTracks_.begin(), visualTracks_.end(), [&](const auto& t) { return pure(t.second); }) &&
           std::all_of(audibleTracks_.begin(), audibleTracks_.end(), [&](const auto& t) { return pure(t.second); });
}
