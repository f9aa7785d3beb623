/*
 * Builds, copies, saves and loads three kinds of audio entry: the sound of a video file, audio on
 * its own, and silence. File entries start with a probe of the file, which picks the usable tracks
 * and a common length; SetSource then stores the result, and a template may afterwards hand over
 * its edits and its length. Saved entries are nested nodes, one per class level, and loading walks
 * down them through ReadLevel and SelectiveDeserialize, which call each other. Broken content
 * shows in the shared validity flag rather than in the returned status, so callers need to look at
 * both.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"

#include <cmath>
#include <memory>

#include "EntryNodes.h"
#include "TransitionSlot.h"
#include "kavro/entries/SXMediaPlayerMediaProbe.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Entry = SXMediaPlayerPlayListEntry;
using FileBased = SXMediaPlayerPlayListEntryAudibleFileBasedAudio;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using TransitionAudible = SXMediaPlayerPlayListEntryTransitionAudible;
using Track = SXMediaPlayerFileInfoAudio::Track;
using Probe = SXMediaPlayerMediaProbe;
using EntryNodes::Node;

namespace {

// The writers below nest the parent level's node under this key.
const char* const kBaseClassKey = SXMediaPlayerSerializable::SerializationKeyStrings[1];

// Length in seconds, from a duration counted in samples. A zero sample rate gives 0, which
// ReferenceTrack and Make treat as "no length", so nothing divides by zero.
double Seconds(const Track& track) {
    return track.sampleRate == 0 ? 0.0 : static_cast<double>(track.duration) / track.sampleRate;
}

bool Usable(const Track& track) {
    return track.sampleRate != 0 && track.duration != 0 && Probe::SupportsAudioDataFormat(track.dataFormat);
}

// The reference track: the shortest non-empty track, the first of equals.
size_t ReferenceTrack(const std::vector<Track>& tracks) {
    // An empty list also yields 0, so callers must make sure there is at least one track before
    // they index with the result.
    size_t choice = 0;
    for (size_t i = 1; i < tracks.size(); ++i) {
        // A current choice without length gives way to whatever comes next, and the strict
        // comparison keeps the first of equals. Lengths of 0, 5, 3 and 3 seconds move the choice
        // from index 0 to 1 to 2, where it stays.
        if (Seconds(tracks[choice]) == 0 || (Seconds(tracks[i]) < Seconds(tracks[choice]) && tracks[i].duration != 0))
            choice = i;
    }
    return choice;
}

// The track list of a file, and which of its tracks become entries: all
// usable ones, or the one asked for. False when the file cannot be read or
// the track asked for is not there or not usable.
bool TracksOfFile(const std::string& path, const unsigned int* trackIndex, SXMediaPlayerFileInfoAudio* info,
                  std::vector<size_t>* chosen) {
    if (Probe::GetAudioFileInfo(path, info) != ERROR_OKAY)
        return false;
    if (trackIndex) {
        // The range check has to come first, as it guards the subscript in the same condition.
        if (*trackIndex >= info->tracks.size() || !Usable(info->tracks[*trackIndex]))
            return false;
        chosen->push_back(*trackIndex);
        return true;
    }
    // A file with no usable track still counts as success and leaves the list empty, which is why
    // both Make functions test for an empty list as well.
    for (size_t i = 0; i < info->tracks.size(); ++i) {
        if (Usable(info->tracks[i]))
            chosen->push_back(i);
    }
    return true;
}

// Converts with saturation, because casting a double outside the target's range is undefined in
// C++. The negated comparison also sends NaN to 0; 88200.7 becomes 88200, and 5e9 becomes
// UINT32_MAX.
unsigned int TruncateToUInt32(double v) {
    if (!(v > 0))
        return 0;
    return v >= 4294967295.0 ? UINT32_MAX : static_cast<unsigned int>(v);
}

// Reads one level of a kind's node: its own tag at version 1 (by name) or 0
// (by number), "BaseClass" through the audible reader, then `own`. Returns
// 2 for null or a foreign tag, else 0 with the validity flag set.
template <typename Own>
SXMediaPlayerError::Type ReadLevel(Audible* entry, bool* valid, Node* node, const char* tag, const char* const* keys,
                                   int keyCount, Own own) {
    if (!node || node->GetSerializedClassName() != tag)
        return ERROR_INVALID_ARG;
    const unsigned int version = node->GetVersion();
    // A newer version is reported through the flag alone: the status stays okay, and neither the
    // base level nor `own` is read.
    if (version > 1) {
        *valid = false;
        return ERROR_OKAY;
    }
    EntryNodes::MapReader map(node, version == 1, keys, static_cast<size_t>(keyCount));
    // The base level is read before the class's own fields. Its reader can return okay and still
    // have cleared the entry's flag, so both are tested. The failure must be recorded in the map,
    // because the flag is overwritten from map.Ok() at the end and a bad base would otherwise be
    // forgotten.
    Node* base = map.Ok() ? map.Base() : nullptr;
    if (!base || Audible::SelectiveDeserialize(entry, base) != ERROR_OKAY || !entry->IsValid())
        map.Fail();
    // Runs even when the base has failed, so a callback that writes to the entry directly has to
    // ask map.Ok() first.
    own(map, version);
    *valid = map.Ok();
    return ERROR_OKAY;
}

}  // namespace

// ---------------------------------------------------------------------------
// File-based audio

FileBased::~SXMediaPlayerPlayListEntryAudibleFileBasedAudio() = default;

bool FileBased::operator==(const SXMediaPlayerPlayListEntryAudibleFileBasedAudio& other) const {
    return Audible::operator==(other) && fileName_ == other.fileName_ && dataFormat_ == other.dataFormat_ &&
           trackIndex_ == other.trackIndex_ && pitchCorrectRetimedAudio_ == other.pitchCorrectRetimedAudio_;
}

// Points the entry at a source and resets the in and out points to the full range of 0 to 1. Any
// template edits must therefore be applied after this call, or their trim would be lost. The
// duration is in samples at the given sample rate.
void FileBased::SetSource(const std::string& path, unsigned int trackIndex, unsigned int sampleRate,
                          unsigned int dataFormat, unsigned int duration, unsigned int videoFrameRate,
                          unsigned int videoFrameScale) {
    fileName_ = path;
    trackIndex_ = trackIndex;
    audioSampleRate_ = sampleRate;
    dataFormat_ = dataFormat;
    numFrames_ = duration;
    videoFrameRate_ = videoFrameRate;
    videoFrameScale_ = videoFrameScale;
    pointIn_ = 0;
    pointOut_ = 1;
}

// Carries over what was edited on the template: gain, trim, speed, fades, restriction, mute,
// position and guid. File name, track, data format, sample rate and length stay those of the new
// source; the Create functions that take a template settle the length afterwards.
void FileBased::TakeTemplateEdits(SXMediaPlayerPlayListEntryAudibleFileBasedAudio& t) {
    normalizedMasterGain_ = t.normalizedMasterGain_;
    entryIndex_ = t.entryIndex_;
    pointIn_ = t.pointIn_;
    pointOut_ = t.pointOut_;
    guid_ = t.guid_;
    rampedGain_ = t.rampedGain_;
    rampedSpeed_ = t.rampedSpeed_;
    rampedSpeedTemplateAlternate_ = t.rampedSpeedTemplateAlternate_;
    templateSourceIgnoresSpeed_ = t.templateSourceIgnoresSpeed_;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = t.templateEntryOptionalReplaceIgnoresSpeedRamp_;
    cachedPointIn_ = t.cachedPointIn_;
    cachedPointOut_ = t.cachedPointOut_;
    fadeInSeconds_ = t.fadeInSeconds_;
    fadeOutSeconds_ = t.fadeOutSeconds_;
    templateRestriction_ = t.templateRestriction_;
    muted_ = t.muted_;
    // The abstracted points and the original in point are not taken from the template but start
    // again at their full-range values, since they would otherwise describe the former source.
    pointInAbstracted_ = 0;
    pointOutAbstracted_ = 1.0;
    pointInOrg_ = 0;
    // The transition does not go by plain assignment: TransitionSlot receives both entries' locks
    // along with both slots. This is also why the template is passed as a non-const reference.
    TransitionSlot::TakeOver(t.transitionLockReady_, &t.transitionLock_, t.transition_, &transitionLock_, transition_);
}

SXMediaPlayerError::Type FileBased::GetFileName(std::string* name) {
    return GiveValue(valid_, name, fileName_);
}

SXMediaPlayerError::Type FileBased::GetDataFormat(unsigned int* format) {
    return GiveValue(valid_, format, dataFormat_);
}

SXMediaPlayerError::Type FileBased::GetTrackIndex(unsigned int* index) {
    return GiveValue(valid_, index, trackIndex_);
}

SXMediaPlayerError::Type FileBased::SetDataFormat(unsigned int format) {
    return StoreValue(valid_, &dataFormat_, format);
}

SXMediaPlayerError::Type FileBased::SetPitchCorrectRetimedAudio(bool correct) {
    return StoreValue(valid_, &pitchCorrectRetimedAudio_, correct);
}

SXMediaPlayerError::Type FileBased::GetPitchCorrectRetimedAudio(bool* correct) {
    return GiveValue(valid_, correct, pitchCorrectRetimedAudio_);
}

// Answers by probing, not by looking for the path alone: the result is true only when the probe
// can read audio information from the file. Each call probes again, as nothing is cached here.
bool FileBased::FileExistsOnDisk() {
    SXMediaPlayerFileInfoAudio info;
    return Probe::GetAudioFileInfo(fileName_, &info) == ERROR_OKAY;
}

SXMediaPlayerError::Type FileBased::TruncateFileNameToShortName() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The short name goes into a local first, so a failed conversion leaves the stored file name
    // as it was.
    std::string name;
    const SXMediaPlayerError::Type status = LongFileNameToShortFileName(fileName_, &name);
    if (status == ERROR_OKAY)
        fileName_ = name;
    return status;
}

SXMediaPlayerError::Type FileBased::GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                               SXMediaPlayerEnums::ColorSpace colorSpace,
                                                               SXMediaPlayerEnums::BitDepth bitDepth,
                                                               unsigned int numStreams, bool imageWanted,
                                                               SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    // The base call comes first, and its error ends the method before `asset` is touched here. The
    // fields set below replace what the base call left in them; the stream count becomes 1
    // whatever the caller passed.
    const SXMediaPlayerError::Type status =
        Entry::GetEntryVisualizationAsset(width, height, colorSpace, bitDepth, numStreams, imageWanted, asset);
    if (status != ERROR_OKAY)
        return status;
    asset->fileName = fileName_;
    asset->numStreams = 1;
    asset->userContent = true;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type FileBased::AssetOfKind(unsigned int width, unsigned int height,
                                                SXMediaPlayerEnums::ColorSpace colorSpace,
                                                SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                bool imageWanted, SXMediaPlayerPlayListEntryVisualizationAsset* asset,
                                                Type type) {
    // The class-qualified call pins the file-based step. The overrides in the clip and standalone
    // classes call this method, so dispatching to them from here would recurse without end.
    const SXMediaPlayerError::Type status =
        FileBased::GetEntryVisualizationAsset(width, height, colorSpace, bitDepth, numStreams, imageWanted, asset);
    if (status == ERROR_OKAY)
        asset->entryType = type;
    return status;
}

// Writes the outermost node of a clip or standalone entry. Those classes add no fields of their
// own, so the node holds just the file-based level, which in turn holds the audible level.
SXMediaPlayerError::Type FileBased::SerializeKind(Node* node, const char* tag) {
    if (!node)
        return ERROR_INVALID_ARG;
    EntryNodes::MapWriter map;
    map.AddWith(kBaseClassKey, [&](Node* c) { return SerializeFileBased(c); });
    return map.Finish(node, tag, 1);
}

// Counterpart of SerializeKind: no keys and an empty callback, since everything of interest sits
// in the base levels that ReadLevel follows.
SXMediaPlayerError::Type FileBased::DeserializeKind(Node* node, const char* tag) {
    return ReadLevel(this, &valid_, node, tag, nullptr, 0, [](EntryNodes::MapReader&, unsigned int) {});
}

SXMediaPlayerError::Type FileBased::Serialize(Node* node) {
    return SerializeFileBased(node);
}

// Kept apart from Serialize so that SerializeKind can write exactly this level. Serialize is
// overridden by the clip and standalone classes and would write their outer node again.
SXMediaPlayerError::Type FileBased::SerializeFileBased(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapWriter map;
    map.AddWith(kBaseClassKey, [&](Node* c) { return SerializeAudible(c); });
    // The key indexes must match those used in Deserialize below. A field added here also needs a
    // rule there for nodes that were saved without it.
    map.Add(k[0], fileName_);
    map.Add(k[1], dataFormat_);
    map.Add(k[2], trackIndex_);
    map.Add(k[3], normalizedMasterGain_);
    map.Add(k[4], pitchCorrectRetimedAudio_);
    return map.Finish(node, kClassName, 1);
}

SXMediaPlayerError::Type FileBased::Deserialize(Node* node) {
    const char* const* k = SerializationKeyStrings;
    return ReadLevel(this, &valid_, node, kClassName, k, kKeyCount,
                     [&](EntryNodes::MapReader& map, unsigned int version) {
                         map.Required(k[0], &fileName_);
                         map.Required(k[1], &dataFormat_);
                         map.Required(k[2], &trackIndex_);
                         map.Required(k[3], &normalizedMasterGain_);
                         // Version 0 has no such field, so reading it leaves the flag at the value
                         // the entry already had.
                         if (version == 1) {
                             // In version 1 a missing key means true, so the default is set before
                             // the optional read can replace it. The map.Ok() test keeps a failed
                             // read from changing the flag.
                             if (map.Ok())
                                 pitchCorrectRetimedAudio_ = true;
                             map.Optional(k[4], &pitchCorrectRetimedAudio_);
                         }
                     });
}

// ---------------------------------------------------------------------------
// Clip audio

std::vector<ClipAudio::Ptr> ClipAudio::Make(const std::string& path, const unsigned int* trackIndex) {
    std::vector<Ptr> entries;
    SXMediaPlayerFileInfoAudio audio;
    std::vector<size_t> chosen;
    SXMediaPlayerFileInfoVideoEx video;
    // The path must hold readable audio and readable video and have at least one usable track;
    // otherwise the result is empty. A non-empty choice also proves that the track list is not
    // empty, which ReferenceTrack relies on.
    if (!TracksOfFile(path, trackIndex, &audio, &chosen) ||
        Probe::GetVideoFileInfo(path, &video) != ERROR_OKAY || chosen.empty()) {
        return entries;
    }
    // Every track gets the sample count that matches the video's length as
    // measured by the reference track.
    const Track& reference = audio.tracks[ReferenceTrack(audio.tracks)];
    unsigned int duration = 0;
    // Only the audio side of the equalized lengths is wanted, hence the null for the video result.
    if (GetEqualizedVideoAndAudioDurations(video.numFrames, video.frameRate, video.frameScale, reference.duration,
                                           reference.sampleRate, nullptr, &duration) != ERROR_OKAY) {
        return entries;
    }
    for (size_t i : chosen) {
        auto entry = std::make_unique<ClipAudio>();
        // All or nothing: one invalid entry discards those already built, which their unique
        // pointers free.
        if (!entry->IsValid())
            return {};
        const Track& track = audio.tracks[i];
        entry->SetSource(path, static_cast<unsigned int>(i), track.sampleRate, track.dataFormat, duration,
                         video.frameRate, video.frameScale);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<ClipAudio::Ptr> ClipAudio::Create(const std::string& path) {
    return Make(path, nullptr);
}

// Asking for one track leaves at most one entry in the list, so the front is the right one. The
// caller owns the returned pointer; null stands for every kind of failure.
ClipAudio* ClipAudio::Create(const std::string& path, unsigned int trackIndex) {
    std::vector<Ptr> entries = Make(path, &trackIndex);
    return entries.empty() ? nullptr : entries.front().release();
}

// Makes a clip from another file that takes the place of the template `t`, keeping the template's
// edits. It returns null for a null or invalid template or when the file gives no entry; otherwise
// the caller owns the result.
ClipAudio* ClipAudio::Create(const std::string& path, unsigned int trackIndex, ClipAudio* t) {
    if (!t || !t->IsValid())
        return nullptr;
    // Held by a unique pointer until the release at the end, so an early return cannot leak it.
    Ptr entry(Create(path, trackIndex));
    if (!entry)
        return nullptr;
    entry->TakeTemplateEdits(*t);
    // The new file keeps its own length unless it differs from the
    // template's by a video frame or more (of either time base).
    const double ownSeconds =
        entry->audioSampleRate_ == 0 ? 0.0 : static_cast<double>(entry->numFrames_) / entry->audioSampleRate_;
    const double templateSeconds =
        t->audioSampleRate_ == 0 ? 0.0 : static_cast<double>(t->numFrames_) / t->audioSampleRate_;
    const double difference = std::fabs(ownSeconds - templateSeconds);
    // Rate over scale is used as the seconds one frame lasts: 1001 over 30000 gives about 0.033. A
    // zero scale gives 0, and no difference is smaller than that, so the template's length is then
    // used.
    auto frameSeconds = [](unsigned int rate, unsigned int scale) {
        return scale == 0 ? 0.0 : static_cast<double>(rate) / scale;
    };
    const bool withinAFrame = difference < frameSeconds(entry->videoFrameRate_, entry->videoFrameScale_) &&
                              difference < frameSeconds(t->videoFrameRate_, t->videoFrameScale_);
    if (!withinAFrame) {
        // With equal sample rates the count is copied as it is, free of rounding. Otherwise the
        // length is converted through seconds: 96000 samples at 48000 are 2 seconds, which at
        // 44100 make 88200 samples.
        entry->numFrames_ = entry->audioSampleRate_ == t->audioSampleRate_
                                ? t->numFrames_
                                : TruncateToUInt32(templateSeconds * entry->audioSampleRate_);
    }
    return entry.release();
}

// Builds a clip from numbers given by the caller, without probing the file. It refers to track 0,
// and its data format stays 0 until SetDataFormat stores one.
ClipAudio* ClipAudio::Create(const std::string& path, unsigned int sampleRate, unsigned int videoFrameRate,
                             unsigned int videoFrameScale, unsigned int videoFrames) {
    // Refused here because the status of the sample computation below is not looked at.
    if (videoFrameScale == 0)
        return nullptr;
    auto entry = std::make_unique<ClipAudio>();
    if (!entry->IsValid())
        return nullptr;
    // A zero sample rate or video rate leaves no samples.
    unsigned int duration = 0;
    GetNumAudioSamplesInVideoSegment(videoFrameRate, videoFrameScale, sampleRate, videoFrames, &duration);
    entry->SetSource(path, 0, sampleRate, 0, duration, videoFrameRate, videoFrameScale);
    return entry.release();
}

SXMediaPlayerError::Type ClipAudio::GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                               SXMediaPlayerEnums::ColorSpace colorSpace,
                                                               SXMediaPlayerEnums::BitDepth bitDepth,
                                                               unsigned int numStreams, bool imageWanted,
                                                               SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    return AssetOfKind(width, height, colorSpace, bitDepth, numStreams, imageWanted, asset, TypeAudibleClipAudio);
}

SXMediaPlayerError::Type ClipAudio::Serialize(Node* node) {
    return SerializeKind(node, kClassName);
}

SXMediaPlayerError::Type ClipAudio::Deserialize(Node* node) {
    return DeserializeKind(node, kClassName);
}

// ---------------------------------------------------------------------------
// Standalone audio

std::vector<Standalone::Ptr> Standalone::Make(const std::string& path, const unsigned int* trackIndex) {
    // Needs no video in the file: entries get the class's default frame rate and scale. An empty
    // result means that the file could not be read, that no track was usable or that an entry came
    // out invalid.
    std::vector<Ptr> entries;
    SXMediaPlayerFileInfoAudio audio;
    std::vector<size_t> chosen;
    if (!TracksOfFile(path, trackIndex, &audio, &chosen) || chosen.empty())
        return entries;
    // The reference is sought among all tracks of the file, not just the chosen ones. A track
    // asked for alone thus gets the same length as when the whole file is loaded.
    const size_t referenceIndex = ReferenceTrack(audio.tracks);
    const Track& reference = audio.tracks[referenceIndex];
    const double referenceSeconds = Seconds(reference);
    for (size_t i : chosen) {
        auto entry = std::make_unique<Standalone>();
        if (!entry->IsValid())
            return {};
        const Track& track = audio.tracks[i];
        unsigned int duration = track.duration;
        // Every track ends with the shortest.
        if (referenceSeconds != 0 && i != referenceIndex && referenceSeconds < Seconds(track)) {
            // Converts the reference's length to this track's sample rate. A reference of 441000
            // samples at 44100 lasts 10 seconds, so a longer track at 48000 is cut to 480000. The
            // product, 21168000000 here, needs 64 bits; the quotient fits 32 again because it
            // cannot exceed the track's own duration. The condition above rules out a zero
            // reference rate.
            duration = static_cast<unsigned int>(static_cast<unsigned long long>(track.sampleRate) *
                                                 reference.duration / reference.sampleRate);
        }
        entry->SetSource(path, static_cast<unsigned int>(i), track.sampleRate, track.dataFormat, duration,
                         kDefaultVideoFrameRate, kDefaultVideoFrameScale);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<Standalone::Ptr> Standalone::Create(const std::string& path) {
    return Make(path, nullptr);
}

Standalone* Standalone::Create(const std::string& path, unsigned int trackIndex) {
    std::vector<Ptr> entries = Make(path, &trackIndex);
    return entries.empty() ? nullptr : entries.front().release();
}

// Replaces the template's file but keeps its edits and its length. Unlike the clip version there
// is no one-frame tolerance: 480000 samples at 48000 become 441000 at 44100 even if the new file's
// own length is nearly the same. The caller owns the result, or gets null when the template is
// null or invalid or the track cannot be used.
Standalone* Standalone::Create(const std::string& path, unsigned int trackIndex, Standalone* t) {
    if (!t || !t->IsValid())
        return nullptr;
    Ptr entry(Create(path, trackIndex));
    if (!entry)
        return nullptr;
    entry->TakeTemplateEdits(*t);
    // Make filled in the default frame rate and scale, so the template's pair has to be copied
    // after it.
    entry->videoFrameRate_ = t->videoFrameRate_;
    entry->videoFrameScale_ = t->videoFrameScale_;
    // The template's length, at the new sample rate; a template without a
    // sample rate leaves the file's own length.
    if (entry->audioSampleRate_ == t->audioSampleRate_)
        entry->numFrames_ = t->numFrames_;
    else if (t->audioSampleRate_ != 0)
        entry->numFrames_ =
            TruncateToUInt32(entry->audioSampleRate_ * (static_cast<double>(t->numFrames_) / t->audioSampleRate_));
    return entry.release();
}

SXMediaPlayerError::Type Standalone::SetVideoFrameRateAndScale(unsigned int rate, unsigned int scale) {
    return FollowVideoFrameRateAndScale(rate, scale);
}

SXMediaPlayerError::Type Standalone::GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                                SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                SXMediaPlayerEnums::BitDepth bitDepth,
                                                                unsigned int numStreams, bool imageWanted,
                                                                SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    return AssetOfKind(width, height, colorSpace, bitDepth, numStreams, imageWanted, asset, TypeAudibleStandaloneAudio);
}

SXMediaPlayerError::Type Standalone::Serialize(Node* node) {
    return SerializeKind(node, kClassName);
}

SXMediaPlayerError::Type Standalone::Deserialize(Node* node) {
    return DeserializeKind(node, kClassName);
}

// ---------------------------------------------------------------------------
// Silence

Silence::SXMediaPlayerPlayListEntryAudibleSilence() {
    // Silence measured in samples alone has no video time base, which a rate and scale of 0
    // express. Create(duration, sampleRate) leaves them so.
    videoFrameRate_ = 0;
    videoFrameScale_ = 0;
}

Silence::SXMediaPlayerPlayListEntryAudibleSilence(unsigned int videoFrameRate, unsigned int videoFrameScale,
                                                  unsigned int videoFrames, unsigned int sampleRate) {
    // A constructor cannot return a status, so failure is left in valid_, which
    // CreateUsingNumberOfVideoFrames checks before it gives the entry away. The length and rates
    // are stored only once the sample count is known.
    if (!valid_)
        return;
    unsigned int duration = 0;
    if (GetNumAudioSamplesInVideoSegment(videoFrameRate, videoFrameScale, sampleRate, videoFrames, &duration) !=
        ERROR_OKAY) {
        valid_ = false;
        return;
    }
    numFrames_ = duration;
    audioSampleRate_ = sampleRate;
    videoFrameRate_ = videoFrameRate;
    videoFrameScale_ = videoFrameScale;
}

bool Silence::operator==(const SXMediaPlayerPlayListEntryAudibleSilence& other) const {
    return Audible::operator==(other) && systemOwnedPlaceHolder_ == other.systemOwnedPlaceHolder_;
}

// Takes the length directly in samples and stores both numbers unchecked, so a zero duration or
// sample rate is accepted.
Silence* Silence::Create(unsigned int duration, unsigned int sampleRate) {
    auto entry = std::make_unique<Silence>();
    if (!entry->IsValid())
        return nullptr;
    entry->numFrames_ = duration;
    entry->audioSampleRate_ = sampleRate;
    return entry.release();
}

Silence* Silence::CreateUsingNumberOfVideoFrames(unsigned int videoFrameRate, unsigned int videoFrameScale,
                                                 unsigned int videoFrames, unsigned int sampleRate) {
    auto entry = std::make_unique<Silence>(videoFrameRate, videoFrameScale, videoFrames, sampleRate);
    // An entry that failed in its constructor is freed by the unique pointer, and the caller gets
    // null.
    return entry->IsValid() ? entry.release() : nullptr;
}

SXMediaPlayerError::Type Silence::GetEntryVisualizationAsset(unsigned int, unsigned int, SXMediaPlayerEnums::ColorSpace,
                                                             SXMediaPlayerEnums::BitDepth, unsigned int, bool,
                                                             SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    // The base class version is not called, so the validity and null checks are made here. The
    // size, color, stream count and image arguments have no effect on silence.
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!asset)
        return ERROR_INVALID_ARG;
    // Clearing first keeps values from an earlier use of the same asset, such as a file name, from
    // surviving beside the silence fields.
    asset->Clear();
    asset->entryType = TypeAudibleSilence;
    asset->numStreams = 1;
    asset->userContent = !systemOwnedPlaceHolder_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Silence::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    EntryNodes::MapWriter map;
    // Silence sits directly on the audible level, with no file-based node in between.
    map.AddWith(kBaseClassKey, [&](Node* c) { return SerializeAudible(c); });
    map.Add(SerializationKeyStrings[0], systemOwnedPlaceHolder_);
    return map.Finish(node, kClassName, 1);
}

SXMediaPlayerError::Type Silence::Deserialize(Node* node) {
    return ReadLevel(this, &valid_, node, kClassName, SerializationKeyStrings, kKeyCount,
                     [&](EntryNodes::MapReader& map, unsigned int) {
                         // Required in both versions, so a node without this value leaves the
                         // entry invalid.
                         map.Required(SerializationKeyStrings[0], &systemOwnedPlaceHolder_);
                     });
}

// ---------------------------------------------------------------------------
// Class-level factories of the audible base

namespace {

// Runs `read` on the entry as `Kind`; 5 when it is not of that class.
template <typename Kind, typename Read>
SXMediaPlayerError::Type AsKind(Audible* entry, Read read) {
    // The cast also succeeds for classes derived from Kind. That lets a file-based node be read
    // into a clip entry, while the same node is refused for silence.
    auto* kind = dynamic_cast<Kind*>(entry);
    return kind ? read(kind) : ERROR_OP_FAILED;
}

// Assigns as the concrete class, so the fields of that class are copied and not just the audible
// part. Both casts are tested before anything is written, so a mismatch leaves the target
// unchanged.
template <typename Kind>
SXMediaPlayerError::Type Assign(Audible* target, Audible* source) {
    auto* to = dynamic_cast<Kind*>(target);
    auto* from = dynamic_cast<Kind*>(source);
    if (!to || !from)
        return ERROR_INVALID_ARG;
    *to = *from;
    return ERROR_OKAY;
}

template <typename Kind>
Audible* CopyAs(Audible* source) {
    auto* kind = dynamic_cast<Kind*>(source);
    return kind ? new Kind(*kind) : nullptr;
}

}  // namespace

// Chooses the reader by the node's tag, not by the entry's own class, so that one entry can be
// filled level by level from its nested nodes. The calls are class-qualified for the same reason:
// a virtual call would reach the reader of the outermost class, which refuses a base level's tag.
SXMediaPlayerError::Type Audible::SelectiveDeserialize(Audible* entry, Node* node) {
    if (!entry || !node)
        return ERROR_INVALID_ARG;
    const std::string tag = node->GetSerializedClassName();
    if (tag == Entry::kClassName)
        return entry->Entry::Deserialize(node);
    if (tag == kClassName)
        return entry->Audible::Deserialize(node);
    // For this tag and the next one the entry's class is checked, and the node then goes to the
    // audible reader.
    if (tag == SXMediaPlayerPlayListEntryAudibleFixedLengthSource::kClassName)
        return AsKind<SXMediaPlayerPlayListEntryAudibleFixedLengthSource>(
            entry, [&](Audible* a) { return a->Audible::Deserialize(node); });
    if (tag == SXMediaPlayerPlayListEntryAudibleVariableLengthSource::kClassName)
        return AsKind<SXMediaPlayerPlayListEntryAudibleVariableLengthSource>(
            entry, [&](Audible* a) { return a->Audible::Deserialize(node); });
    if (tag == FileBased::kClassName)
        return AsKind<FileBased>(entry, [&](FileBased* f) { return f->FileBased::Deserialize(node); });
    if (tag == ClipAudio::kClassName)
        return AsKind<ClipAudio>(entry, [&](ClipAudio* c) { return c->ClipAudio::Deserialize(node); });
    if (tag == Standalone::kClassName)
        return AsKind<Standalone>(entry, [&](Standalone* s) { return s->Standalone::Deserialize(node); });
    if (tag == Silence::kClassName)
        return AsKind<Silence>(entry, [&](Silence* s) { return s->Silence::Deserialize(node); });
    return ERROR_INVALID_ARG;
}

// Creates an entry from a saved node. Only the three concrete kinds can be made this way; the tag
// of a base level gives null, as does a failing status. A node with the right tag but bad content
// still yields an entry, with its validity flag cleared, so callers should check IsValid().
Audible* Audible::Create(Node* node) {
    if (!node)
        return nullptr;
    const std::string tag = node->GetSerializedClassName();
    std::unique_ptr<Audible> entry;
    if (tag == ClipAudio::kClassName)
        entry = std::make_unique<ClipAudio>();
    else if (tag == Standalone::kClassName)
        entry = std::make_unique<Standalone>();
    else if (tag == Silence::kClassName)
        entry = std::make_unique<Silence>();
    if (!entry || entry->Deserialize(node) != ERROR_OKAY)
        return nullptr;
    return entry.release();
}

// Duplicates an entry through the copy constructor of its concrete class. The caller owns the
// copy; null, invalid and other kinds of source give null.
Audible* Audible::Copy(Audible* source) {
    if (!source || !source->IsValid())
        return nullptr;
    switch (source->GetType()) {
        case TypeAudibleSilence:
            return CopyAs<Silence>(source);
        case TypeAudibleStandaloneAudio:
            return CopyAs<Standalone>(source);
        case TypeAudibleClipAudio:
            return CopyAs<ClipAudio>(source);
        default:
            return nullptr;
    }
}

// Overwrites an existing entry in place, so pointers to the target stay good. The target's type
// selects the class, and a source of another class is refused with the target unchanged.
SXMediaPlayerError::Type Audible::SoftCopy(Audible* target, Audible* source, bool keepEntryIndex) {
    if (!target || !source || !target->IsValid() || !source->IsValid())
        return ERROR_INVALID_ARG;
    // Read before the assignment, which can replace the target's index with that of the source.
    const unsigned int index = target->GetEntryIndex();
    // Starts as a failure, so a type without a case below is reported as an invalid argument.
    SXMediaPlayerError::Type status = ERROR_INVALID_ARG;
    switch (target->GetType()) {
        case TypeAudibleClipAudio:
            status = Assign<ClipAudio>(target, source);
            break;
        case TypeAudibleStandaloneAudio:
            status = Assign<Standalone>(target, source);
            break;
        case TypeAudibleSilence:
            status = Assign<Silence>(target, source);
            break;
        default:
            break;
    }
    if (status == ERROR_OKAY && keepEntryIndex)
        target->SetEntryIndex(index);
    return status;
}
