// Copies of a playlist, at its own properties or converted to a new frame
// size and time base: titles and pictures keep their place in the frame,
// titles and solid colours their length in seconds, video clips are trimmed
// by whole frames against drift, sound follows its picture, attachments and
// the association snapshot are carried over.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using VariableLength = SXMediaPlayerPlayListEntryVisualVariableLengthSource;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;

namespace {

// A main track whose old length in seconds is at or below this counts as empty, so MainTrackRatio
// does not divide by it.
constexpr double kSecondsTolerance = 1e-9;
// A converted clip is trimmed against drift only when it plays longer.
constexpr double kShortestTrimmedSeconds = 0.5;

// x rounded half up, 0 when negative, within 32 bits.
unsigned int RoundHalfUp(double x) {
    // Floor after adding a half sends ties upwards: 2.5 gives 3, and 2.4 gives 2.
    const double r = std::floor(x + 0.5);
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 0.
    if (!(r > 0))
        return 0;
    // The clamp comes before the cast because converting a double beyond the range of unsigned int
    // is undefined behaviour.
    return r >= 4294967295.0 ? 4294967295u : static_cast<unsigned int>(r);
}

}  // namespace

// The steps of one conversion (a friend of the playlist: it reads the
// source's tracks under their locks and writes the new playlist's fields).
struct PlayListConversion {
    // Both playlists are held by reference and must outlive the conversion. Rate and scale have to
    // be non-zero, since each serves as a divisor; Init checks this before constructing one.
    PlayListConversion(PlayList& target, PlayList& from, unsigned int w, unsigned int h, unsigned int r, unsigned int s)
        : list(target), source(from), width(w), height(h), rate(r), scale(s) {}

    PlayList& list;
    PlayList& source;
    unsigned int width, height, rate, scale;
    bool rateChanged = false;
    // Doubles: an integer quotient would put every origin at 0.
    double xs = 1.0, ys = 1.0, titleFactor = 1.0;
    // Stays 1.0 until track 0 has been converted, and is then set by MainTrackRatio if both
    // playlists are of type 2. Entries converted before that point use 1.0.
    double durationRatio = 1.0;  // the main track's new length over its old one
    // Signed: above zero the new timeline is longer than the old one, below zero it is shorter.
    // ConvertPicture adds to it for each clip and takes off what a trim has corrected.
    double drift = 0.0;          // seconds the converted clips ran long so far
    // Filled only when the time base changes, because CarryAssociations is its only reader. The
    // pointers are not owned: keys belong to the source and values are the entries placed in the
    // new playlist.
    std::map<Entry*, Entry*> oldToNew;
    // VisualTracks writes this and AudibleTracks reads it, so the pictures must be converted
    // before the sound.
    std::map<Entry*, Visual*> pictureOf;  // a source audible entry to its new picture

    // Rate over scale is the length of a frame, not a frequency: 1001 over 30000 gives about
    // 0.0334 seconds. Retime uses the inverse, scale over rate, where it needs frames per second.
    double NewFrameSeconds() const { return static_cast<double>(rate) / scale; }
    double SourceFrameSeconds() const { return static_cast<double>(source.playRate_) / source.playScale_; }

    // A title or solid colour at the new time base, as long in seconds as
    // before (times the main track's ratio). 5 for an entry without time
    // base.
    Type Retime(VariableLength* copy) {
        unsigned int ownRate = 0, ownScale = 0, count = 0;
        if (Type status = copy->GetFrameRateAndScale(&ownRate, &ownScale); status != ERROR_OKAY)
            return status;
        // Both values are used in the divisions below, so a zero in either one stops the
        // conversion.
        if (ownRate == 0 || ownScale == 0)
            return ERROR_OP_FAILED;
        if (Type status = copy->GetOriginalNumFrames(&count); status != ERROR_OKAY)
            return status;
        // The entry's own time base is used here, not the source playlist's, as the two may
        // differ. For example, 50 frames at 1/25 moved to 1/30 with a ratio of 1 give 50 * 30 / 25
        // = 60 frames, still two seconds.
        const double ownFps = static_cast<double>(ownScale) / ownRate;
        const double newFps = static_cast<double>(scale) / rate;
        // At least one frame: a very short title stays on the timeline.
        const unsigned int frames = std::max(1u, RoundHalfUp(count * durationRatio * newFps / ownFps));
        if (Type status = copy->SetFrameRateAndScale(rate, scale); status != ERROR_OKAY)
            return status;
        return copy->SetOriginalNumFrames(frames);
    }

    // The cast relies on the caller having checked the entry type. All values are read from the
    // source title and written to a copy, and the copy is handed over only once every setter has
    // succeeded; on an early return it is freed and the output stays empty.
    Type ConvertTitle(Visual* e, std::unique_ptr<Visual>* converted) {
        auto* title = static_cast<Title*>(e);
        SXMediaPlayerStringAttribute attribute;
        if (Type status = title->GetStringAttribute(&attribute); status != ERROR_OKAY)
            return status;
        double x = 0, y = 0, h = 1, v = 1;
        if (Type status = title->GetOrigin(&x, &y); status != ERROR_OKAY)
            return status;
        if (Type status = title->GetScalingFactors(&h, &v); status != ERROR_OKAY)
            return status;
        std::unique_ptr<Visual> copy(Visual::Copy(e));
        if (!copy)
            return ERROR_OP_FAILED;
        auto* titleCopy = static_cast<Title*>(copy.get());
        // The change of frame size goes into the string attribute through one factor for both
        // axes. That is why the scaling factors are written back below as they were read:
        // multiplying them as well would resize the text twice.
        if (Type status = titleCopy->SetStringAttribute(attribute.AtScalingFactor(titleFactor)); status != ERROR_OKAY)
            return status;
        if (Type status = Retime(titleCopy); status != ERROR_OKAY)
            return status;
        if (Type status = titleCopy->SetOrigin(x * xs, y * ys); status != ERROR_OKAY)
            return status;
        if (Type status = titleCopy->SetScalingFactors(h, v); status != ERROR_OKAY)
            return status;
        *converted = std::move(copy);
        return ERROR_OKAY;
    }

    // A picture without auto-fit moves and scales with the frame; then the
    // clip is trimmed by whole frames when the rounding to the new rate has
    // made the timeline drift by more than a frame.
    Type ConvertPicture(Visual* e, std::unique_ptr<Visual>* converted) {
        // Makes the copy on first use, so that repositioning and trimming change the same object.
        // If neither is needed, the output stays null and VisualTracks places the source entry
        // itself.
        auto copyOnce = [&]() -> Visual* {
            if (!*converted)
                converted->reset(Visual::Copy(e));
            return converted->get();
        };
        Visual::AutoFit fit = Visual::AutoFitNone;
        if (Type status = e->GetAutoFit(&fit); status != ERROR_OKAY)
            return status;
        const bool sizeChanged = width != source.frameWidth_ || height != source.frameHeight_;
        // Origin and scaling factors are both multiplied per axis. Going from 1920 to 1280 wide,
        // xs is 2/3, so an x origin of 300 becomes 200 and a horizontal factor of 1.0 becomes
        // about 0.667. With any auto-fit mode both are left as they are.
        if (fit == Visual::AutoFitNone && sizeChanged) {
            double x = 0, y = 0, h = 1, v = 1;
            if (Type status = e->GetOrigin(&x, &y); status != ERROR_OKAY)
                return status;
            if (Type status = e->GetScalingFactors(&h, &v); status != ERROR_OKAY)
                return status;
            Visual* copy = copyOnce();
            if (!copy)
                return ERROR_OP_FAILED;
            if (Type status = copy->SetOrigin(x * xs, y * ys); status != ERROR_OKAY)
                return status;
            if (Type status = copy->SetScalingFactors(h * xs, v * ys); status != ERROR_OKAY)
                return status;
        }
        // Both counts come from the unchanged source entry, one at the old time base and one at
        // the new, so their difference in seconds is purely the effect of rounding to whole
        // frames.
        unsigned int before = 0, after = 0;
        if (Type status = e->GetNumPlayableFrames(source.playRate_, source.playScale_, &before); status != ERROR_OKAY)
            return status;
        if (Type status = e->GetNumPlayableFrames(rate, scale, &after); status != ERROR_OKAY)
            return status;
        // Added before the checks below, so a clip that is too short to trim still passes its
        // error on to the next one. If 100 frames at 1/25 become 120 at 1001/30000, that is 4.004
        // seconds against 4, and drift grows by 0.004. With an unchanged time base the two terms
        // cancel out.
        drift += after * NewFrameSeconds() - before * SourceFrameSeconds();
        if (after * NewFrameSeconds() <= kShortestTrimmedSeconds || std::fabs(drift) <= NewFrameSeconds())
            return ERROR_OKAY;
        // Whole new frames contained in the drift. At 1/25 a drift of 0.1 seconds is 2.5 frames,
        // so k is 2 and the remaining half frame stays in drift.
        const double k = std::trunc(scale * std::fabs(drift) / rate);
        unsigned int total = 0;
        double in = 0, out = 1;
        if (Type status = e->GetTotalNumFrames(rate, scale, &total); status != ERROR_OKAY)
            return status;
        if (Type status = e->GetNormalizedPointIn(&in); status != ERROR_OKAY)
            return status;
        if (Type status = e->GetNormalizedPointOut(&out); status != ERROR_OKAY)
            return status;
        // The out point is a fraction of the total length, so without frames there is nothing to
        // divide by. The drift is kept for a later clip.
        if (total == 0)
            return ERROR_OKAY;
        // Turns frames into a fraction of the clip: 2 frames out of 200 are 0.01. Positive drift
        // moves an out point of 1.0 back to 0.99, while negative drift moves it forward, as long
        // as it does not pass 1.0.
        const double d = k / total;
        const double newOut = drift > 0 ? out - d : out + d;
        if (drift > 0 ? newOut < in : newOut > 1.0)
            return ERROR_OKAY;  // no room: the clip keeps its out point
        Visual* copy = copyOnce();
        if (!copy)
            return ERROR_OP_FAILED;
        if (Type status = copy->SetNormalizedPointOut(newOut); status != ERROR_OKAY)
            return status;
        // Corrected only after the new out point has been accepted. In the example, 0.1 seconds
        // minus 2 frames of 0.04 leaves 0.02 for the following clips. The earlier returns leave
        // drift whole, so a later clip may be trimmed by more frames.
        drift += (drift > 0 ? -k : k) * NewFrameSeconds();
        return ERROR_OKAY;
    }

    Type VisualTracks() {
        const bool sizeChanged = width != source.frameWidth_ || height != source.frameHeight_;
        // Held for the whole walk, including the call to MainTrackRatio, so the source's tracks
        // are locked while their entries are copied.
        PosixLock guard(&source.visualTracksMapLock_.mutex);
        for (auto& [trackIndex, track] : source.visualTracks_) {
            unsigned int index = 0;
            for (Visual* e : track) {
                std::unique_ptr<Visual> converted;
                Type status = ERROR_OKAY;
                // The type decides which static casts are valid further on. A type not listed here
                // fails the whole conversion instead of being dropped from the timeline.
                switch (e->GetType()) {
                    case Entry::TypeVisualTitle:
                        // Size matters for titles because of their origin and text size; a solid
                        // colour below is converted only when the time base changes.
                        if (sizeChanged || rateChanged)
                            status = ConvertTitle(e, &converted);
                        break;
                    case Entry::TypeVisualSolidColor:
                        if (rateChanged) {
                            converted.reset(Visual::Copy(e));
                            status =
                                converted ? Retime(static_cast<VariableLength*>(converted.get())) : ERROR_OP_FAILED;
                        }
                        break;
                    case Entry::TypeVisualVideo:
                    case Entry::TypeVisualStillImageSet:
                        status = ConvertPicture(e, &converted);
                        break;
                    default:
                        status = ERROR_OP_FAILED;
                }
                if (status != ERROR_OKAY)
                    return status;
                Visual* placed = nullptr;
                // A null converted pointer means the source entry needs no change and is passed as
                // it is. Otherwise the converted object is freed at the end of this iteration, so
                // later steps must use the returned placed pointer, never the one passed in. Index
                // keeps the entry at its old position in the track.
                status = list.PlayList::SetPlayListEntryVisual(converted ? converted.get() : e, trackIndex, index, true,
                                                               &placed);
                if (status != ERROR_OKAY)
                    return status;
                Entry* attached = nullptr;
                // Having no attachment is normal and is skipped. An attached entry that is not
                // audible ends the conversion, since AudibleTracks could never match it.
                if (source.GetAttachedPlayListEntry(e, &attached) == ERROR_OKAY && attached) {
                    if (!Entry::IsAudibleEntry(attached))
                        return ERROR_OP_FAILED;
                    pictureOf[attached] = placed;
                }
                if (rateChanged)
                    oldToNew[e] = placed;
                ++index;
            }
            // Has to wait until all of track 0 is placed, because its new length includes the
            // trims made by ConvertPicture. Titles on track 0 itself are therefore retimed with a
            // ratio of 1.0.
            if (trackIndex == 0 && list.GetType() == 2 && source.GetType() == 2) {
                if (Type status = MainTrackRatio(); status != ERROR_OKAY)
                    return status;
            }
        }
        return ERROR_OKAY;
    }

    // The ratio of the storyboard track's new length to its old one, which
    // later titles, solid colours and silences follow.
    Type MainTrackRatio() {
        // Both playlists are parsed before their frames are counted. VisualTracks already holds
        // the source's visual track lock here; the calls on the source pass false as their last
        // argument, those on the new list pass true.
        if (Type status = source.ParsePlayList(PlayList::TRACK_TYPE_VISUAL, 0, false); status != ERROR_OKAY)
            return status;
        if (Type status = list.ParsePlayList(PlayList::TRACK_TYPE_VISUAL, 0, true); status != ERROR_OKAY)
            return status;
        unsigned int before = 0, after = 0;
        if (Type status = source.GetNumberOfPlayableFramesInPlayListTrackVisual(0, &before, false);
            status != ERROR_OKAY)
            return status;
        if (Type status = list.GetNumberOfPlayableFramesInPlayListTrackVisual(0, &after, true); status != ERROR_OKAY)
            return status;
        const double seconds = before * SourceFrameSeconds();
        // An empty old track leaves the ratio at 1.0. Otherwise, 250 frames at 1/25 are 10
        // seconds, and 285 new frames at 1/30 are 9.5, so the ratio is 0.95.
        if (before != 0 && std::fabs(seconds) > kSecondsTolerance)
            durationRatio = after * NewFrameSeconds() / seconds;
        return ERROR_OKAY;
    }

    Type AudibleTracks() {
        PosixLock guard(&source.audibleTracksMapLock_.mutex);
        for (auto& [trackIndex, track] : source.audibleTracks_) {
            unsigned int index = 0;
            for (Audible* e : track) {
                // Finds the new picture for sound that was attached in the source; null means the
                // entry stands alone, and it is then handled by its own settings.
                auto picture = pictureOf.find(e);
                Visual* v = picture == pictureOf.end() ? nullptr : picture->second;
                // Sound is copied in every case, even when nothing changes, because the setters
                // below must not touch the source's entry. The copy is freed after each iteration,
                // so placed is used from then on.
                std::unique_ptr<Audible> copy(Audible::Copy(e));
                if (!copy)
                    return ERROR_OP_FAILED;
                Type status = ERROR_OKAY;
                switch (e->GetType()) {
                    case Entry::TypeAudibleSilence: {
                        auto* silence = static_cast<Silence*>(copy.get());
                        // Silence under a picture is set up from the new picture and so follows
                        // any trim. Free silence is scaled by the main track's ratio instead and
                        // cut to whole samples: 48001 samples at a ratio of 0.5 become 24000.
                        if (v) {
                            status = v->InitAnalogousSilence(silence);
                        } else {
                            unsigned int samples = 0;
                            status = silence->SetVideoFrameRateAndScale(rate, scale);
                            if (status == ERROR_OKAY)
                                status = silence->GetAudioDuration(&samples);
                            if (status == ERROR_OKAY)
                                status = silence->SetAudioDuration(
                                    static_cast<unsigned int>(std::trunc(samples * durationRatio)));
                        }
                        break;
                    }
                    case Entry::TypeAudibleStandaloneAudio:
                        // Only the time base changes here; unlike free silence, standalone audio
                        // is not stretched or shortened by the main track's ratio.
                        status = static_cast<Standalone*>(copy.get())->SetVideoFrameRateAndScale(rate, scale);
                        break;
                    case Entry::TypeAudibleClipAudio:
                        // ConvertPicture may have moved the picture's out point to correct drift.
                        // Taking it over ends the sound with its picture; clip audio without a
                        // picture keeps its own out point.
                        if (v) {
                            double out = 1.0;
                            v->GetNormalizedPointOut(&out);
                            status = copy->SetNormalizedPointOut(out);
                        }
                        break;
                    default:
                        status = ERROR_OP_FAILED;
                }
                if (status != ERROR_OKAY)
                    return status;
                Audible* placed = nullptr;
                status = list.PlayList::SetPlayListEntryAudible(copy.get(), trackIndex, index, true, &placed);
                if (status != ERROR_OKAY)
                    return status;
                // Joins the two new entries, which is possible only now that both have been placed
                // in the new playlist.
                if (v) {
                    if (Type attached = list.PlayList::AttachPlayListEntryVisualAndAudible(v, placed);
                        attached != ERROR_OKAY)
                        return attached;
                }
                if (rateChanged)
                    oldToNew[e] = placed;
                ++index;
            }
        }
        return ERROR_OKAY;
    }

    // The copied snapshot names the new entries and their frames at the new
    // rate; then the associations are restored.
    Type CarryAssociations(const SXMediaPlayerPlayListEntryAssociationSnapShot& copied) {
        // Going from 1/25 to 1/30 the ratio is 0.04 / 0.0333 = 1.2, so a start point at frame 10
        // moves to frame 12.
        const double ratio = SourceFrameSeconds() / NewFrameSeconds();  // new frames per old frame
        SXMediaPlayerPlayListEntryAssociationSnapShot converted = copied;
        for (auto* associations : {&converted.alteredEntries, &converted.unalteredEntries}) {
            for (SXMediaPlayerPlayListEntryAssociation& a : *associations) {
                // Each entry named by the snapshot must have been converted, and its storyboard
                // entry must be visual. One miss fails the conversion, so no association is left
                // pointing into the source playlist.
                auto entry = oldToNew.find(a.entry);
                auto main = oldToNew.find(a.storyboardEntry);
                if (entry == oldToNew.end() || main == oldToNew.end() || !Entry::IsVisualEntry(main->second))
                    return ERROR_OP_FAILED;
                a.entry = entry->second;
                a.storyboardEntry = main->second;
                a.frameIndexStartPoint = RoundHalfUp(a.frameIndexStartPoint * ratio);
            }
        }
        {
            // The inner block releases the lock before RestoreAssociations is called.
            PosixLock guard(&list.associationLock_.mutex);
            list.associationSnapShot_ = converted;
        }
        return list.RestoreAssociations();
    }

    // The steps depend on this order: the snapshot is taken first, pictures supply the ratio and
    // the pairings that sound needs, and the associations come last because they look up new
    // entries of both kinds.
    Type Run(double pixelAspectRatio, unsigned int sampleRate) {
        list.StoreFrameProperties(width, height, rate, scale, sampleRate, pixelAspectRatio);
        double in = 0, out = 1;
        source.GetNormalizedPointIn(&in);
        source.GetNormalizedPointOut(&out);
        {
            // The in and out points are normalized, so they carry over unchanged to any frame
            // rate.
            PosixLock guard(&list.pointsLock_.mutex);
            list.pointInNormalized_ = in;
            list.pointOutNormalized_ = out;
        }
        list.templateLockState_ = source.templateLockState_;
        list.opticallyFlowConform_ = source.opticallyFlowConform_;
        // Compares the numbers, not the quotient: 1/25 and 2/50 count as different, so entries are
        // retimed and associations carried, with a frame ratio of 1.
        rateChanged = rate != source.playRate_ || scale != source.playScale_;
        xs = static_cast<double>(width) / source.frameWidth_;
        ys = static_cast<double>(height) / source.frameHeight_;
        // Text has one size for both axes, so it takes the mean: with xs 0.5 and ys 1.0 the factor
        // is 0.75.
        titleFactor = (xs + ys) / 2.0;

        SXMediaPlayerPlayListEntryAssociationSnapShot copied;
        // The snapshot is needed only to renumber frames and entries for a new time base. It is
        // copied out under the source's lock, so the long conversion works on a private copy
        // without holding that lock.
        if (rateChanged) {
            if (Type status = source.CreateAssociationSnapShot({}, 0, 0); status != ERROR_OKAY)
                return status;
            PosixLock guard(&source.associationLock_.mutex);
            copied = source.associationSnapShot_;
        }
        if (Type status = VisualTracks(); status != ERROR_OKAY)
            return status;
        if (Type status = AudibleTracks(); status != ERROR_OKAY)
            return status;
        if (rateChanged) {
            if (Type status = CarryAssociations(copied); status != ERROR_OKAY)
                return status;
        }
        return ERROR_OKAY;
    }
};

// Copies at the source's own properties by passing them to the longer overload. Size factors are
// then 1 and the time base is unchanged, so titles, solid colours and pictures are placed without
// being converted.
Type PlayList::Init(PlayList* list, PlayList* source) {
    if (!list || !source || !list->valid_ || !source->valid_)
        return ERROR_INVALID_ARG;
    if (!source->frameWidth_ || !source->frameHeight_ || !source->playRate_ || !source->playScale_ ||
        !source->audioSampleRate_)
        return ERROR_INVALID_ARG;
    if (list->frameWidth_ || list->frameHeight_ || list->playRate_ || list->playScale_ || list->audioSampleRate_)
        return ERROR_IMMUTABLE;
    unsigned int width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double aspect = 0;
    if (source->GetFrameDimensions(&width, &height) != ERROR_OKAY ||
        source->GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY ||
        source->GetAudioSampleRate(&sampleRate) != ERROR_OKAY || source->GetPixelAspectRatio(&aspect) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    return Init(list, source, width, height, rate, scale, sampleRate, aspect);
}

Type PlayList::Init(PlayList* list, PlayList* source, unsigned int width, unsigned int height, unsigned int rate,
                    unsigned int scale, unsigned int sampleRate, double pixelAspectRatio) {
    if (!list)
        return ERROR_INVALID_ARG;
    if (!list->valid_ || !source || !source->valid_ || !width || !height || !rate || !scale)
        return ERROR_INVALID_ARG;
    // The source's frame size and time base become divisors in Run and in the helpers, so a source
    // whose properties were never set is turned away here.
    if (!source->frameWidth_ || !source->frameHeight_ || !source->playRate_ || !source->playScale_ ||
        !source->audioSampleRate_)
        return ERROR_INVALID_ARG;
    // The target must be untouched: a single property already set is enough to refuse, before
    // anything in it is changed.
    if (list->frameWidth_ || list->frameHeight_ || list->playRate_ || list->playScale_ || list->audioSampleRate_)
        return ERROR_IMMUTABLE;
    PlayListConversion conversion(*list, *source, width, height, rate, scale);
    // A failure can come halfway through the tracks, so the partly filled target is cleared and
    // the first error is returned. Initialised is reached only after every step has succeeded.
    if (Type status = conversion.Run(pixelAspectRatio, sampleRate); status != ERROR_OKAY) {
        list->Clear();
        return status;
    }
    list->ClearPlayListPropertiesHaveChanged();
    list->Initialised();
    return ERROR_OKAY;
}
