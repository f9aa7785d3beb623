// The playlist's developer dumps: its properties and every entry, the
// template view of the tracks, the entries' addresses and kinds, the
// attachment maps and a fresh association snapshot. Every formatted line goes
// through a 256-byte buffer and is cut there: titles and file names are the
// user's and may be of any length.
#include <cmath>
#include <cstdint>
#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerDebugLine.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using FileBased = SXMediaPlayerPlayListEntryAudibleFileBasedAudio;

// Prints a playlist's state as debug lines, one dump per PlayList method, and changes nothing but
// the association snapshot, which it rebuilds before printing. Each method refuses an invalid
// playlist first and then reads the shared maps under their locks. Where both track kinds are
// printed, the visual lock is released before the audible one is taken, so the two halves may show
// different moments. The helpers turn an entry's answers into printable values and ignore failing
// getters, so that a dump goes on past them. Laid-out numbers come from the fast search maps,
// matched to the tracks by track index and position.
std::string basefile(std::string& path) {
    // A backslash takes precedence: the forward slash is looked for only in a path that has no
    // backslash. Both "C:\media\clip.mov" and "/media/clip.mov" give "clip.mov".
    size_t at = path.rfind('\\');
    if (at == std::string::npos)
        at = path.rfind('/');
    // Without a separator the whole path is the name, so an empty path comes back empty. A path
    // that ends in its separator gives an empty name, because substr may start at the very end of
    // a string.
    return at == std::string::npos ? path : path.substr(at + 1);
}

namespace {

// Seconds at or below which a transition counts as having no length; a tolerance is used because
// the duration is a floating-point value.
constexpr double kNoDuration = 1e-9;

// The %d conversions of the debug lines expect a signed int in the variable arguments, so unsigned
// counts are converted here first. A value above 2147483647 shows up as a negative number.
int Int(unsigned int v) {
    return static_cast<int>(v);
}

// Gives the restriction as the number DebugOutput prints. The getter's status is dropped: if it
// fails without writing, the preset TemplateRestrictionNone is what gets printed.
int Restriction(Entry* e) {
    Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
    e->GetTemplateRestriction(&r);
    return static_cast<int>(r);
}

// The same read as Restriction, but as text for the template view. It returns a string by value,
// so callers may use c_str() within the one call expression that prints it.
std::string RestrictionText(Entry* e) {
    Entry::TemplateRestriction r = Entry::TemplateRestrictionNone;
    e->GetTemplateRestriction(&r);
    return Entry::TemplateRestrictionStr(r);
}

template <typename FileEntry>
std::string ShortFileName(FileEntry* e) {
    // basefile takes a non-const reference, which a temporary cannot bind to, so the name needs a
    // variable of its own. If the getter fails and writes nothing, the result is an empty name.
    std::string name;
    e->GetFileName(&name);
    return basefile(name);
}

// The transition part of an entry's line: only an entry that is not its
// track's last has its transition's duration read.
template <typename E>
void PrintTransition(E* e, bool last, unsigned int start, unsigned int length) {
    // Stays 0.0 for a last entry or one without a transition, and the test against kNoDuration
    // below then suppresses the output.
    double seconds = 0.0;
    // The presence test, the pointer check and the read of the duration share one lock, so that
    // they all concern the same transition. The lock is given back before printing.
    e->LockTransition();
    if (e->HasTransition() && !last && e->GetTransition())
        e->GetTransition()->GetDurationSeconds(&seconds);
    e->UnlockTransition();
    // Both sources must agree that there is a transition: a frame count from the playlist's layout
    // and a duration from the entry itself. A length of 12 frames with 0.0 seconds prints nothing,
    // and so does 0.5 seconds with 0 frames.
    if (length != 0 && std::fabs(seconds) > kNoDuration)
        SXMediaPlayerDebugLine("-T StartIndex:%d  Duration(sec)%f  Duration(frames):%d T-", Int(start), seconds,
                               Int(length));
}

// One kind's tracks: a heading per track, then each entry's address and
// the name `kindName(type)` gives.
template <typename Tracks, typename KindName>
void DumpAddresses(const char* heading, const Tracks& tracks, KindName kindName) {
    // Counts the tracks in the order of the map and is not the map's key: tracks stored under 0
    // and 2 are headed 0 and 1.
    int number = 0;
    for (const auto& indexAndTrack : tracks) {
        // The heading itself is the format string, so a caller must pass one with a single %d for
        // the track number.
        SXMediaPlayerDebugLine(heading, number++);
        for (const auto* e : indexAndTrack.second) {
            // Only the pointer's value is printed here; the entry itself is read once, by GetType
            // below, and so must still be alive.
            SXMediaPlayerDebugLine("\tObject Address:0x%08lx",
                                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e)));
            SXMediaPlayerDebugLine(" \tType:");
            // The name goes in as an argument and not as a format. It carries the newline that
            // ends the entry's line, so a new name in a caller's switch needs one too.
            SXMediaPlayerDebugLine("%s", kindName(e->GetType()));
        }
    }
}

}  // namespace

// Reads the total and the in and out points before any track lock is taken, then prints the visual
// tracks and the audible tracks under their own locks. Entry problems are reported in the text
// only: once the playlist is valid, the result is ERROR_OKAY.
Type PlayList::DebugOutput() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int total = 0;
    // When the total can't be computed, the stored member is printed instead, so the properties
    // line always has a frame count.
    if (GetTotalNumPlayableFrames(&total) != ERROR_OKAY)
        total = totalNumPlayableFrames_;
    // Presets for the whole range, 0 to 1; they are what is printed if the getters write nothing,
    // since their status is not looked at.
    double in = 0, out = 1;
    GetNormalizedPointIn(&in);
    GetNormalizedPointOut(&out);
    SXMediaPlayerDebugLine(
        "PlayList Properties: FrameLength:%d  BkgdR:%0.2f  BkgdG:%0.2f  BkgdB:%0.2f  BkgdA:%0.2f  Rate:%d  Scale:%d  "
        "In:%0.2f  Out:%0.2f  TemplateLockState:%d\n\n",
        Int(total), backgroundColor_[0], backgroundColor_[1], backgroundColor_[2], backgroundColor_[3], Int(playRate_),
        Int(playScale_), in, out, static_cast<int>(templateLockState_));
    {
        // The inner block ends this lock before the audible one is taken further down, so the two
        // are not held together here.
        PosixLock guard(&visualTracksMapLock_.mutex);
        int number = 0;
        for (auto& [trackIndex, track] : visualTracks_) {
            SXMediaPlayerDebugLine("VideoTrack:%d - \n\t", number++);
            // Position within the track; it selects the matching transition below and tells the
            // last entry apart.
            unsigned int n = 0;
            for (Visual* e : track) {
                unsigned int rate = 0, scale = 0, playable = 0;
                e->GetFrameRateAndScale(&rate, &scale);
                // The playlist's own rate and scale are passed in so that the entry's length is
                // counted in playlist frames, whatever its own rate, printed beside it, may be.
                e->GetNumPlayableFrames(playRate_, playScale_, &playable);
                switch (e->GetType()) {
                    case Entry::TypeVisualSolidColor:
                        // The type tag picks the branch and the cast checks it against the real
                        // class. An entry whose tag and class disagree is printed as corrupt and
                        // not read through the wrong type.
                        if (auto* c = dynamic_cast<SolidColor*>(e)) {
                            double r = 0, g = 0, b = 0, a = 0;
                            c->GetColor(&r, &g, &b, &a);
                            SXMediaPlayerDebugLine(
                                "| SolidColor - Colors R:%0.2f G:%0.2f B:%0.2f A:%0.2f  Rt:%d  Sc:%d  PlLen:%d  "
                                "TemplateRestriction:%d|",
                                r, g, b, a, Int(rate), Int(scale), Int(playable), Restriction(e));
                        } else {
                            SXMediaPlayerDebugLine("| Solid Color Entry Corrupt |");
                        }
                        break;
                    case Entry::TypeVisualTitle:
                        if (auto* t = dynamic_cast<Title*>(e)) {
                            std::string text;
                            t->GetTitleString(&text);
                            SXMediaPlayerDebugLine(
                                "| Title - Contents:\"%s\"  Rt:%d  Sc:%d  PlLen:%d  TemplateRestriction:%d|",
                                text.c_str(), Int(rate), Int(scale), Int(playable), Restriction(e));
                        } else {
                            SXMediaPlayerDebugLine("| Title Entry Corrupt |");
                        }
                        break;
                    case Entry::TypeVisualVideo:
                        if (auto* v = dynamic_cast<Video*>(e)) {
                            // Presets for an untrimmed clip, printed if the getters write nothing.
                            double pointIn = 0, pointOut = 1;
                            unsigned int frameIn = 0, frameOut = 0;
                            v->GetNormalizedPointIn(&pointIn);
                            v->GetNormalizedPointOut(&pointOut);
                            v->GetFrameIndexPointIn(&frameIn);
                            v->GetFrameIndexPointOut(&frameOut);
                            SXMediaPlayerDebugLine(
                                "| Video - FN:%s  Rt:%d  Sc:%d  PlLen:%d  In:%0.6f  Out:%0.6f FrameIndexIn:%d  "
                                "FrameIndexOut:%d  TemplateRestriction:%d|",
                                ShortFileName(v).c_str(), Int(rate), Int(scale), Int(playable), pointIn, pointOut,
                                Int(frameIn), Int(frameOut), Restriction(e));
                        } else {
                            SXMediaPlayerDebugLine("| Video Entry Corrupt |");
                        }
                        break;
                    // Any visual type without a case of its own ends up here, still image sets
                    // among them, and gets just the numbers that every visual entry can give.
                    default:
                        SXMediaPlayerDebugLine("| UnknownVisual - Rt:%d  Sc:%d  PlLen:%d  |", Int(rate), Int(scale),
                                               Int(playable));
                }
                unsigned int start = 0, length = 0;
                // The final false goes with the visual track lock being held already. If the call
                // fails without writing, length stays 0 and PrintTransition prints nothing.
                GetTransitionVisualProperties(trackIndex, n, &start, &length, false);
                // The comparison marks the last entry: in a track of three, n is 2 and 2 + 1
                // equals the size.
                PrintTransition(e, n + 1 == track.size(), start, length);
                SXMediaPlayerDebugLine("\n\t");
                ++n;
            }
            // A track may have no layout yet, for instance before it has been parsed; its total is
            // then printed as 0.
            auto layout = visualFastSearch_.find(trackIndex);
            SXMediaPlayerDebugLine(" Track Total PlayFrames:%d\n",
                                   Int(layout == visualFastSearch_.end() ? 0 : layout->second.numPlayableFrames));
        }
    }
    PosixLock guard(&audibleTracksMapLock_.mutex);
    int number = 0;
    for (auto& [trackIndex, track] : audibleTracks_) {
        SXMediaPlayerDebugLine("AudioTrack:%d - \n\t", number++);
        // Looked up once per track, ahead of the entries, because each entry's line takes its
        // start and duration from it.
        auto layout = audibleFastSearch_.find(trackIndex);
        unsigned int n = 0;
        for (Audible* e : track) {
            unsigned int sampleRate = 0, playable = 0;
            e->GetAudioSampleRate(&sampleRate);
            e->GetNumPlayablePlayListFrames(playRate_, playScale_, &playable);
            // Keeps its default values when the track has no layout or the layout has fewer
            // records than the track has entries. The bounds check matters because the two
            // containers are matched purely by position.
            SXMediaPlayerTrackFastSearchEntry laid;
            if (layout != audibleFastSearch_.end() && n < layout->second.entries.size())
                laid = layout->second.entries[n];
            const Entry::Type type = e->GetType();
            if (type == Entry::TypeAudibleSilence) {
                if (dynamic_cast<Silence*>(e)) {
                    double pointIn = 0, pointOut = 1;
                    e->GetNormalizedPointIn(&pointIn);
                    e->GetNormalizedPointOut(&pointOut);
                    SXMediaPlayerDebugLine("| Silence - Rt:%d  PlLen:%d   In:%0.6f  Out:%0.6f  |", Int(sampleRate),
                                           Int(playable), pointIn, pointOut);
                } else {
                    SXMediaPlayerDebugLine("| Silence Entry Corrupt |");
                }
            } else if (type == Entry::TypeAudibleStandaloneAudio || type == Entry::TypeAudibleClipAudio) {
                // Clip and standalone audio share one output line, so the class check for both is
                // folded into a single flag here.
                const bool matches = type == Entry::TypeAudibleClipAudio ? dynamic_cast<ClipAudio*>(e) != nullptr
                                                                         : dynamic_cast<Standalone*>(e) != nullptr;
                if (matches) {
                    // The static_cast relies on the dynamic_cast above having confirmed a
                    // file-based class. The actual start and duration are printed next to the
                    // effective ones, so that the two can be compared.
                    SXMediaPlayerDebugLine(
                        "| ClipAudio - FN:%s  Rt:%d  FIStartActual:%d  FIDurationActual:%d  FIStartEffective:%d  "
                        "FIDurationEffective:%d|",
                        ShortFileName(static_cast<FileBased*>(e)).c_str(), Int(sampleRate), Int(laid.actualStart),
                        Int(laid.actualDuration), Int(laid.start), Int(laid.duration));
                } else {
                    SXMediaPlayerDebugLine(type == Entry::TypeAudibleClipAudio ? "| Clip Audio Entry Corrupt |"
                                                                               : "| Standalone Audio Entry Corrupt |");
                }
            } else {
                SXMediaPlayerDebugLine("| UnknownAudible - Rt:%d  PlLen:%d |", Int(sampleRate), Int(playable));
            }
            unsigned int start = 0, length = 0;
            // Mirrors the visual call: the audible track lock is held at this point, hence the
            // false.
            GetTransitionAudibleProperties(trackIndex, n, &start, &length, false);
            PrintTransition(e, n + 1 == track.size(), start, length);
            SXMediaPlayerDebugLine("\n\t");
            ++n;
        }
        SXMediaPlayerDebugLine(" Track Total PlayFrames:%d\n",
                               Int(layout == audibleFastSearch_.end() ? 0 : layout->second.numPlayableFrames));
    }
    return ERROR_OKAY;
}

// Lists entries as "track.position" with their restriction in words. System-owned placeholders are
// left out but still counted, so the positions are those in the track: a title, a placeholder and
// a video print as 0.0 and 0.2.
Type PlayList::DumpTemplateEntries() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerDebugLine("PlayList TemplateLockState:%d\n\n", static_cast<int>(templateLockState_));
    {
        PosixLock guard(&visualTracksMapLock_.mutex);
        int number = 0;
        for (auto& [trackIndex, track] : visualTracks_) {
            const int t = number++;
            SXMediaPlayerDebugLine("VideoTrack:%d\n", t);
            int n = 0;
            for (Visual* e : track) {
                // Taken before the switch, so that an entry which prints nothing still uses up its
                // number.
                const int i = n++;
                switch (e->GetType()) {
                    case Entry::TypeVisualSolidColor:
                        if (auto* c = dynamic_cast<SolidColor*>(e)) {
                            // Solid colours that the system put in as placeholders are not part of
                            // what the template view shows; those placed otherwise are listed with
                            // their restriction.
                            if (!c->IsSystemOwnedPlaceholder())
                                SXMediaPlayerDebugLine("  %d.%d | SolidColor | %s\n", t, i, RestrictionText(e).c_str());
                        } else {
                            SXMediaPlayerDebugLine("  %d.%d | SolidColor | Entry Corrupt\n", t, i);
                        }
                        break;
                    case Entry::TypeVisualTitle:
                        if (dynamic_cast<Title*>(e))
                            SXMediaPlayerDebugLine("  %d.%d | Title | %s\n", t, i, RestrictionText(e).c_str());
                        else
                            SXMediaPlayerDebugLine("  %d.%d | Title | Entry Corrupt\n", t, i);
                        break;
                    case Entry::TypeVisualVideo:
                        if (auto* v = dynamic_cast<Video*>(e))
                            SXMediaPlayerDebugLine("  %d.%d | Video | %s | %s\n", t, i, RestrictionText(e).c_str(),
                                                   ShortFileName(v).c_str());
                        else
                            SXMediaPlayerDebugLine("  %d.%d | Video | Entry Corrupt\n", t, i);
                        break;
                    default:
                        SXMediaPlayerDebugLine("  %d.%d | UnknownVisual\n", t, i);
                }
            }
        }
    }
    PosixLock guard(&audibleTracksMapLock_.mutex);
    int number = 0;
    for (auto& [trackIndex, track] : audibleTracks_) {
        const int t = number++;
        SXMediaPlayerDebugLine("AudioTrack:%d\n", t);
        int n = 0;
        for (Audible* e : track) {
            const int i = n++;
            switch (e->GetType()) {
                case Entry::TypeAudibleSilence:
                    if (auto* s = dynamic_cast<Silence*>(e)) {
                        // The counterpart of the solid colour test for audio: silence owned by the
                        // system is skipped. Other silence is listed as N/A, without a restriction
                        // being read.
                        if (!s->IsSystemOwnedPlaceHolder())
                            SXMediaPlayerDebugLine("  %d.%d | Silence | N/A\n", t, i);
                    } else {
                        SXMediaPlayerDebugLine("  %d.%d | Silence | Entry Corrupt\n", t, i);
                    }
                    break;
                case Entry::TypeAudibleStandaloneAudio:
                    if (auto* a = dynamic_cast<Standalone*>(e))
                        SXMediaPlayerDebugLine("  %d.%d | Standalone Audio | %s | %s\n", t, i,
                                               RestrictionText(e).c_str(), ShortFileName(a).c_str());
                    else
                        SXMediaPlayerDebugLine("  %d.%d | Standalone Audio | Entry Corrupt\n", t, i);
                    break;
                case Entry::TypeAudibleClipAudio:
                    if (auto* a = dynamic_cast<ClipAudio*>(e))
                        SXMediaPlayerDebugLine("  %d.%d | ClipAudio | %s | %s\n", t, i, RestrictionText(e).c_str(),
                                               ShortFileName(a).c_str());
                    else
                        SXMediaPlayerDebugLine("  %d.%d | Clip Audio | Entry Corrupt\n", t, i);
                    break;
                default:
                    SXMediaPlayerDebugLine("  %d.%d | UnknownAudio\n", t, i);
            }
        }
    }
    return ERROR_OKAY;
}

// Does no class check, unlike the other dumps: the kind printed is the entry's own type tag, so
// the output also covers entries those would call corrupt.
Type PlayList::DumpEntryAddresses() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    {
        PosixLock guard(&visualTracksMapLock_.mutex);
        // The literals differ in length but decay to const char*, which lets the lambda's return
        // type be deduced and matches the %s in DumpAddresses.
        DumpAddresses("Contents Track Visual:%d\n", visualTracks_, [](Entry::Type type) {
            switch (type) {
                case Entry::TypeVisualVideo:
                    return "Video\n";
                case Entry::TypeVisualTitle:
                    return "Title\n";
                case Entry::TypeVisualSolidColor:
                    return "SolidColor\n";
                case Entry::TypeVisualStillImageSet:
                    return "StillImageSet\n";
                default:
                    return "Unknown\n";
            }
        });
    }
    PosixLock guard(&audibleTracksMapLock_.mutex);
    DumpAddresses("Contents Track Audible:%d\n", audibleTracks_, [](Entry::Type type) {
        switch (type) {
            case Entry::TypeAudibleClipAudio:
                return "ClipAudio\n";
            case Entry::TypeAudibleStandaloneAudio:
                return "StandaloneAudio\n";
            case Entry::TypeAudibleSilence:
                return "Silence\n";
            default:
                return "Unknown\n";
        }
    });
    return ERROR_OKAY;
}

Type PlayList::DumpAttachmentMaps() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // One lock covers both maps, so the two directions are printed from the same moment and can be
    // compared line by line.
    PosixLock guard(&attachmentLock_.mutex);
    auto dump = [](const char* heading, const std::map<std::string, BiDirectionalGUIDMapObject>& map) {
        SXMediaPlayerDebugLine("%s\n", heading);
        for (const auto& pair : map) {
            // The attached entry is shown by address and GUID text. It is not dereferenced, so the
            // dump does not depend on the entry still existing.
            SXMediaPlayerDebugLine("%s -> 0x%08lx::%s\n", pair.first.c_str(),
                                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pair.second.entry)),
                                   pair.second.guidText.c_str());
        }
    };
    dump("Visual -> Audible Attachements", visualAttachments_);
    dump("Audible -> Visual Attachements", audibleAttachments_);
    return ERROR_OKAY;
}

Type PlayList::DumpAssociationSnapShot() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Builds the snapshot first, so that the dump does not show an older one; if that fails,
    // nothing is printed and the status goes to the caller.
    if (Type status = CreateAssociationSnapShot({}, 0, 0); status != ERROR_OKAY)
        return status;
    // Taken after the snapshot has been created and held just while it is printed.
    PosixLock guard(&associationLock_.mutex);
    associationSnapShot_.Dump();
    return ERROR_OKAY;
}
