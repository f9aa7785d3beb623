// The write side of the movie, track and media atoms: new tracks of each
// role, the record of where each chunk went in the output file, copied
// tables and descriptions, and the durations, time scales and edits that
// finish a movie before it is serialised.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kavro/quicktime/MovieAtoms.h"

namespace SorvexQuickTime64Atom {

namespace {

// A handler of the writer's kind for a role.
std::unique_ptr<HandlerReferenceAtom> NewHandler(uint32_t subtype, const char* name) {
    // The role passed as subtype is what the finalising methods later read back from
    // componentSubtype to tell sound, time code and other tracks apart.
    std::unique_ptr<HandlerReferenceAtom> handler(new HandlerReferenceAtom());
    handler->componentType = kMhlr;
    handler->componentSubtype = subtype;
    handler->componentManufacturer = kAppl;
    // Sound and time code media pass null here and keep whatever name a new handler starts with.
    if (name)
        handler->SetComponentName(name);
    return handler;
}

// seconds x scale as a media time: NaN is refused, values beyond the
// signed 32-bit range saturate.
bool MediaTimeFromSeconds(double seconds, double scale, double rounding, int32_t* out) {
    // The caller picks the rounding: the cast below truncates towards zero, so 0.5 rounds a
    // positive time to the nearest unit and 0.0 drops the fraction. With 1.001 seconds at scale
    // 600 the value is 600.6, which gives 601 with 0.5 and 600 with 0.0.
    const double value = scale * seconds + rounding;
    // This must come before the range tests. Both comparisons are false for NaN, which would then
    // reach the integer cast, where its result is undefined. On refusal *out is not written.
    if (std::isnan(value))
        return false;
    // A double holds both 32-bit limits exactly, so the comparisons are exact, and the cast is
    // reached only by values that fit.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        *out = std::numeric_limits<int32_t>::max();
    else if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        *out = std::numeric_limits<int32_t>::min();
    else
        *out = static_cast<int32_t>(value);
    return true;
}

// A double duration as an unsigned 32-bit count: NaN and negatives give 0,
// values beyond 32 bits saturate.
uint32_t SaturatedDuration(double value) {
    // Written as a negated test so that NaN, for which every comparison is false, also ends here;
    // value <= 0.0 would let it through to the cast.
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return 0xFFFFFFFFu;
    // The fraction is dropped, so a caller that wants the nearest unit adds 0.5 before calling.
    return static_cast<uint32_t>(value);
}

// The single edit of a finished track: the whole duration from the start
// of the media, or from offset seconds into it, leadIn media units later.
uint32_t SetSingleEdit(EditAtom& edit, uint32_t duration, double offset, double scale, double rounding,
                       int32_t leadIn = 0) {
    // A NaN offset is not equal to 0.0, so it goes past this shortcut and is refused by the
    // conversion below.
    if (offset == 0.0 && leadIn == 0)
        return edit.SetDuration(duration);
    int32_t mediaTime = 0;
    if (!MediaTimeFromSeconds(offset, scale, rounding, &mediaTime))
        return kQTAtomBadArgument;
    // The sum is taken in 64 bits because mediaTime may already sit at the 32-bit maximum. Adding
    // a lead-in of 1 to 2147483647 is then refused below instead of wrapping to a negative start.
    // The lead-in passed by FinalizeVideo is never negative, so only the upper limit is tested.
    const int64_t start = static_cast<int64_t>(mediaTime) + leadIn;
    if (start > std::numeric_limits<int32_t>::max())
        return kQTAtomBadArgument;
    // An offset of 2 seconds at scale 24000 with a lead-in of 2002 starts the edit at 48000 + 2002
    // = 50002.
    return edit.SetDuration(duration, static_cast<int32_t>(start));
}

template <typename Kind>
Kind* InformationOfKind(const std::unique_ptr<MediaInformationAtom>& information) {
    // The cast gives null both for an empty pointer and for information of another kind, so
    // callers need a single test for the two cases.
    return dynamic_cast<Kind*>(information.get());
}

// The sample table of a media information of the given kind, or null.
template <typename Kind>
SampleTableAtom* TableOfKind(const std::unique_ptr<MediaInformationAtom>& information) {
    // Null stands for a wrong kind, no media information, or an information without a sample
    // table. The chunk setters below turn all of these into kQTAtomPreparation.
    Kind* kind = InformationOfKind<Kind>(information);
    return kind ? kind->sampleTable.get() : nullptr;
}

// Gives a media without a handler or media information both, of the kind
// and for the role asked: `prepare` readies the new media information, and
// its failure leaves the media as it was.
template <typename Kind, typename Prepare>
uint32_t PrepareMedia(MediaAtom& media, uint32_t subtype, const char* handlerName, Prepare prepare) {
    // Either member alone is enough to refuse, so a media is prepared at most once and an existing
    // role is never replaced.
    if (media.handler || media.mediaInformation)
        return kQTAtomPreparation;
    // Held in a local until prepare succeeds; on failure it is destroyed here and the media never
    // sees it.
    std::unique_ptr<Kind> information(new Kind());
    const uint32_t r = prepare(*information);
    if (r != 0)
        return r;
    media.handler = NewHandler(subtype, handlerName);
    media.mediaInformation = std::move(information);
    return kQTAtomNoError;
}

// Adds a track with the movie's next track ID once `prepare` has readied it;
// its failure leaves the movie as it was.
template <typename Prepare>
uint32_t AddTrack(MovieAtom& movie, Prepare prepare) {
    // The ID is read but not yet used up. With nextTrackID at 3 the new track gets 3 and the
    // header moves on to 4 only after the track is stored; if prepare fails, 3 stays free for the
    // next attempt.
    TrackAtom track(movie.movieHeader.nextTrackID);
    const uint32_t r = prepare(track);
    if (r != 0)
        return r;
    // Growing the vector may move every track, so pointers and references into tracks taken before
    // this call must not be used after it. Hold an index instead, as CreateVideoTimeCodeTrack
    // does.
    movie.tracks.push_back(std::move(track));
    ++movie.movieHeader.nextTrackID;
    return kQTAtomNoError;
}

}  // namespace

// ------------------------------------------------------------------ media

uint32_t MediaAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t aspectNumerator,
                                    uint32_t aspectDenominator, uint16_t depth, uint32_t dataFormat, uint32_t vendor,
                                    uint16_t version, const char* compressorName, const char* handlerName) {
    // The lambda captures by reference, which works because PrepareMedia runs it before returning
    // and does not keep it.
    return PrepareMedia<VideoMediaInformationAtom>(*this, kVide, handlerName, [&](VideoMediaInformationAtom& video) {
        return video.PrepareForVideo(width, height, aspectNumerator, aspectDenominator, depth, dataFormat, vendor,
                                     version, compressorName);
    });
}

uint32_t MediaAtom::PrepareForAudio(uint16_t channels, uint32_t bytesPerSample, uint16_t bitsPerSample,
                                    uint32_t sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                                    SoundSampleDescription::Endian endian) {
    const uint32_t r =
        PrepareMedia<SoundMediaInformationAtom>(*this, kSoun, nullptr, [&](SoundMediaInformationAtom& sound) {
            return sound.PrepareForAudio(channels, bytesPerSample, bitsPerSample, sampleRate, format, endian);
        });
    // Audio is timed in units of the sample rate: at 48000, one second is 48000 units.
    // FinalizeAudio divides by this scale and refuses 0, so a sampleRate of 0 that gets through
    // here would stop the track from being finished.
    if (r == 0)
        mediaHeader.timeScale = sampleRate;
    return r;
}

uint32_t MediaAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond) {
    // Time code and metadata media use the same BaseMediaInformationAtom kind. The lookups by kind
    // below cannot tell one from the other; the handler's subtype does.
    return PrepareMedia<BaseMediaInformationAtom>(*this, kTmcd, nullptr, [&](BaseMediaInformationAtom& base) {
        return base.PrepareForTimeCode(timeScale, frameDuration, framesPerSecond);
    });
}

uint32_t MediaAtom::PrepareForKavroMetadata(const std::string& name) {
    // The track's name is stored as the handler's component name. It passes through a C string, so
    // anything after an embedded zero character is lost.
    return PrepareMedia<BaseMediaInformationAtom>(
        *this, kMeta, name.c_str(), [](BaseMediaInformationAtom& base) { return base.PrepareForKavroMetadata(); });
}

// This form takes one duration for the whole chunk, the next one an array of them. The overloads
// differ only in that last argument, so a bare literal 0 there is ambiguous to the compiler; 0u
// selects this one.
uint32_t MediaAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes,
                                                      uint32_t duration) {
    SampleTableAtom* table = TableOfKind<VideoMediaInformationAtom>(mediaInformation);
    return table ? table->SetVideoChunkRetrievalInformation(offset, count, sizes, duration) : kQTAtomPreparation;
}

uint32_t MediaAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes,
                                                      uint32_t* durations) {
    SampleTableAtom* table = TableOfKind<VideoMediaInformationAtom>(mediaInformation);
    return table ? table->SetVideoChunkRetrievalInformation(offset, count, sizes, durations) : kQTAtomPreparation;
}

// The caller counts frames and gives no byte sizes, whereas the compressed form below needs a list
// of sizes.
uint32_t MediaAtom::SetAudioFramesChunkRetrievalInformation(uint64_t offset, uint32_t frames) {
    SampleTableAtom* table = TableOfKind<SoundMediaInformationAtom>(mediaInformation);
    return table ? table->SetAudioFramesChunkRetrievalInformation(offset, frames) : kQTAtomPreparation;
}

uint32_t MediaAtom::SetCompressedAudioChunkRetrievalInformation(uint64_t offset, uint32_t duration,
                                                                const std::vector<uint64_t>& sizes) {
    SampleTableAtom* table = TableOfKind<SoundMediaInformationAtom>(mediaInformation);
    return table ? table->SetCompressedAudioChunkRetrievalInformation(0, offset, duration, sizes) : kQTAtomPreparation;
}

uint32_t MediaAtom::SetKavroMetadataSampleRetrievalInformation(uint64_t offset, uint32_t size, uint32_t duration) {
    SampleTableAtom* table = TableOfKind<BaseMediaInformationAtom>(mediaInformation);
    return table ? table->SetKavroMetadataSampleRetrievalInformation(offset, size, duration) : kQTAtomPreparation;
}

uint32_t MediaAtom::SetTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size) {
    SampleTableAtom* table = TableOfKind<BaseMediaInformationAtom>(mediaInformation);
    return table ? table->SetTimeCodeChunkRetrievalInformation(offset, size) : kQTAtomPreparation;
}

uint32_t MediaAtom::SetAVCCAtom(const AVCCAtom& atom) {
    // Media information made here comes without a handler, and PrepareMedia refuses a media that
    // already has information. A track that needs both must therefore be prepared for video first
    // and given this atom afterwards.
    if (!mediaInformation)
        mediaInformation.reset(new VideoMediaInformationAtom());
    // Information of another kind is left in place and reported as kQTAtomMissing rather than
    // replaced.
    VideoMediaInformationAtom* video = InformationOfKind<VideoMediaInformationAtom>(mediaInformation);
    return video ? video->SetAVCCAtom(atom) : kQTAtomMissing;
}

uint32_t MediaAtom::SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom) {
    // As with the AVCC atom, information created here blocks a later PrepareForAudio, so
    // preparation comes first.
    if (!mediaInformation)
        mediaInformation.reset(new SoundMediaInformationAtom());
    SoundMediaInformationAtom* sound = InformationOfKind<SoundMediaInformationAtom>(mediaInformation);
    return sound ? sound->SetGenericSoundCompressionAtom(atom) : kQTAtomMissing;
}

uint32_t MediaAtom::SetTimeCodeReelName(const char* name) {
    SampleTableAtom* table = TableOfKind<BaseMediaInformationAtom>(mediaInformation);
    return table ? table->sampleDescription.SetTimeCodeReelName(name) : kQTAtomPreparation;
}

void MediaAtom::SetDropFrameTimeCode() {
    // There is no result to return, so a media without base information or a sample table is
    // silently left alone.
    if (SampleTableAtom* table = TableOfKind<BaseMediaInformationAtom>(mediaInformation))
        table->sampleDescription.SetDropFrameTimeCode();
}

void MediaAtom::ClearDropFrameTimeCode() {
    if (SampleTableAtom* table = TableOfKind<BaseMediaInformationAtom>(mediaInformation))
        table->sampleDescription.ClearDropFrameTimeCode();
}

uint32_t MediaAtom::FinalizeTimeCode(uint32_t duration) {
    SampleTableAtom* table = TableOfKind<BaseMediaInformationAtom>(mediaInformation);
    // Both are tested before anything is written, so a media that was not prepared for time code
    // keeps its old duration.
    if (!table || !table->timeToSample)
        return kQTAtomPreparation;
    // A finished time code media counts as one sample that lasts the whole duration: for 48048
    // units, the table holds one sample of 48048. The media header follows only once the table has
    // taken it.
    const uint32_t r = table->timeToSample->SetSampleCountAndDuration(1, duration);
    if (r != 0)
        return r;
    mediaHeader.duration = duration;
    return kQTAtomNoError;
}

// ------------------------------------------------------------------ track

uint32_t TrackAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t aspectNumerator,
                                    uint32_t aspectDenominator, uint16_t depth, uint32_t dataFormat, uint32_t vendor,
                                    uint16_t version, const char* compressorName, const char* handlerName) {
    // A zero spacing gives no display width: refused before anything is
    // built, like any other zero width.
    const uint32_t displayWidth = aspectDenominator == 0 ? 0 : width * aspectNumerator / aspectDenominator;
    // The display width is the stored width scaled by the pixel aspect in whole numbers. 1440 at
    // 4:3 gives 1920, and 720 at 10:11 gives 654 with the fraction dropped. A small width can come
    // to 0 this way, as 1 at 1:2 does, and is refused here as well.
    if (height == 0 || displayWidth == 0)
        return kQTAtomBadArgument;
    const uint32_t r = media.PrepareForVideo(width, height, aspectNumerator, aspectDenominator, depth, dataFormat,
                                             vendor, version, compressorName, handlerName);
    if (r != 0)
        return r;
    // Track dimensions are 16.16 fixed point, whole pixels in the upper 16 bits: 1920 becomes
    // 125829120, and a height of 1080 becomes 70778880. The header gets the display width, while
    // the media was given the stored width and the aspect.
    trackHeader.width = static_cast<uint32_t>(static_cast<float>(displayWidth) * 65536.0f);
    trackHeader.height = height << 16;
    trackHeader.volume = 0;
    return kQTAtomNoError;
}

uint32_t TrackAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond, float width,
                                       float height, float verticalOffset) {
    // The media is prepared first, so a refusal leaves the track header as it was.
    const uint32_t r = media.PrepareForTimeCode(timeScale, frameDuration, framesPerSecond);
    if (r != 0)
        return r;
    trackHeader.SetFlags(14);
    trackHeader.volume = 0;
    // The duration helper serves here as a clamped 16.16 conversion. 1920.5 gives 125861888, a
    // negative or NaN size gives 0, and 65536 or more gives the largest value.
    trackHeader.width = SaturatedDuration(static_cast<double>(width) * 65536.0);
    trackHeader.height = SaturatedDuration(static_cast<double>(height) * 65536.0);
    int32_t translation = 0;
    // Also borrowed as a 16.16 conversion, this time signed: -32 gives -2097152. The result can be
    // ignored because a NaN offset leaves translation at its initial 0.
    MediaTimeFromSeconds(verticalOffset, 65536.0, 0.0, &translation);
    // In the QuickTime matrix layout, element 7 is the vertical translation.
    trackHeader.matrix[7] = translation;
    return kQTAtomNoError;
}

uint32_t TrackAtom::SetReferenceInfo(uint32_t referenceType, uint32_t trackID) {
    // The reference atom is made with the first reference, so a track that refers to nothing has a
    // null pointer, which users of it must test.
    if (!references)
        references.reset(new TrackReferenceAtom());
    references->SetReferenceInfo(referenceType, trackID);
    return kQTAtomNoError;
}

uint32_t TrackAtom::FinalizeVideo(uint32_t rate, uint32_t scale, double offset) {
    // Without composition offsets every frame is shown when decoded.
    std::vector<MediaInformationAtom::CompositionOffsetsTableEntry> offsets;
    MediaInformationAtom* information = Information();
    // The lead-in is the composition offset of the first stored frame. If that is 2002, nothing is
    // shown before media time 2002, so the edit starts there and playback does not open with a
    // gap. A missing or unreadable table, or a negative first offset, counts as 0.
    const int32_t leadIn =
        information && information->GetContentsOfCompositionOffsetTable(&offsets) == 0 && !offsets.empty()
            ? std::max<int32_t>(0, offsets.front().sampleOffset)
            : 0;
    return FinalizeSampledTrack(rate, scale, nullptr, offset, leadIn);
}

// Video and telemetry: media duration rate x samples at the given scale,
// one edit over the track duration (the media duration when none is
// given) from offset seconds into the media.
uint32_t TrackAtom::FinalizeSampledTrack(uint32_t rate, uint32_t scale, const uint32_t* trackDuration, double offset,
                                         int32_t leadIn) {
    MediaInformationAtom* information = Information();
    // FinalizeVideo may arrive here without media information, having settled for a lead-in of 0;
    // this is where that case is reported.
    if (!information)
        return kQTAtomMissing;
    uint32_t count = 0;
    uint32_t r = information->GetNumberOfSamples(&count);
    if (r != 0)
        return r;
    if (!edit)
        edit.reset(new EditAtom());
    // Here rate is the length of one sample in units of scale: 240 samples at rate 1001 and scale
    // 24000 make 240240 units, or 10.01 seconds.
    const uint32_t mediaDuration = rate * count;
    const uint32_t duration = trackDuration ? *trackDuration : mediaDuration;
    // The edit's length is in movie units but its start is in media units, which is why offset is
    // converted with the media's scale. Rounding is 0.0, so a part of a unit is dropped.
    r = SetSingleEdit(*edit, duration, offset, scale, 0.0, leadIn);
    if (r != 0)
        return r;
    // The headers are written last, so a refused edit leaves both durations and the time scale
    // unchanged.
    media.mediaHeader.duration = mediaDuration;
    trackHeader.duration = duration;
    media.mediaHeader.timeScale = scale;
    return kQTAtomNoError;
}

uint32_t TrackAtom::FinalizeAudio(uint32_t movieTimeScale, double offset) {
    if (!media.handler)
        return kQTAtomMissing;
    // The handler decides the role: none at all gives kQTAtomMissing, another role gives
    // kQTAtomConflict. FinalizeTimeCode makes the same distinction.
    if (media.handler->componentSubtype != kSoun)
        return kQTAtomConflict;
    MediaInformationAtom* information = Information();
    if (!information)
        return kQTAtomMissing;
    uint32_t count = 0;
    uint32_t sampleDuration = 0;
    uint32_t r = information->GetNumberOfSamples(&count);
    if (r != 0)
        return r;
    r = information->GetSampleDuration(&sampleDuration);
    if (r != 0)
        return r;
    // The track duration is converted from the media's time scale; a scale
    // of 0 cannot be converted.
    if (media.mediaHeader.timeScale == 0)
        return kQTAtomBadArgument;
    // One sample duration is applied to the whole track, so this total relies on all samples
    // lasting equally long.
    const uint32_t mediaDuration = count * sampleDuration;
    // The product is formed in double because it soon passes 32 bits. 480000 units at a media
    // scale of 48000 and a movie scale of 24000 multiply to 11520000000 before the division gives
    // 240000. The added 0.5 rounds to the nearest movie unit.
    const uint32_t trackDuration =
        SaturatedDuration(static_cast<double>(mediaDuration) * movieTimeScale / media.mediaHeader.timeScale + 0.5);
    media.mediaHeader.duration = mediaDuration;
    trackHeader.duration = trackDuration;
    if (!edit)
        edit.reset(new EditAtom());
    r = SetSingleEdit(*edit, trackDuration, offset, movieTimeScale, 0.5);
    if (r != 0) {
        // After a refusal the track has no edit at all, even if it had one before this call.
        edit.reset();
        return r;
    }
    return kQTAtomNoError;
}

uint32_t TrackAtom::FinalizeTimeCode(uint32_t timeScale, uint32_t duration) {
    if (!media.handler)
        return kQTAtomMissing;
    if (media.handler->componentSubtype != kTmcd)
        return kQTAtomConflict;
    if (!edit)
        edit.reset(new EditAtom());
    // The same number becomes the length of the edit, the track, the media and its single sample.
    // Edit and track count in movie units and the media in timeScale, so the lengths agree only
    // when timeScale equals the movie's scale.
    uint32_t r = edit->SetDuration(duration);
    if (r != 0)
        return r;
    r = media.FinalizeTimeCode(duration);
    if (r != 0)
        return r;
    trackHeader.duration = duration;
    media.mediaHeader.timeScale = timeScale;
    return kQTAtomNoError;
}

uint32_t TrackAtom::FinalizeKavroMetadataTelemetry(uint32_t rate, uint32_t scale, uint32_t trackDuration,
                                                   double offset) {
    // The edit lasts in movie units, like the track: in media units it
    // would cut the telemetry short whenever the movie has another scale.
    return FinalizeSampledTrack(rate, scale, &trackDuration, offset);
}

// ------------------------------------------------------------------ movie

uint32_t MovieAtom::CreateVideoTrack(uint32_t width, uint32_t height, uint32_t aspectNumerator,
                                     uint32_t aspectDenominator, uint16_t depth, uint32_t dataFormat, uint32_t vendor,
                                     uint16_t version, const char* compressorName, const char* handlerName) {
    // A movie holds one video track. A second is refused before a track is built, so no track ID
    // is used.
    if (NthTrackOfRole(kVide, 0))
        return kQTAtomBadArgument;
    return AddTrack(*this, [&](TrackAtom& track) {
        return track.PrepareForVideo(width, height, aspectNumerator, aspectDenominator, depth, dataFormat, vendor,
                                     version, compressorName, handlerName);
    });
}

uint32_t MovieAtom::CreateAudioTrack(uint16_t channels, uint32_t bytesPerSample, uint16_t bitsPerSample,
                                     uint32_t sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                                     SoundSampleDescription::Endian endian, uint32_t* audioIndex) {
    // Counted before the track is added: new tracks go to the end, so the old count is the new
    // track's index among the audio tracks. With two present, the new one gets 2.
    uint32_t before = 0;
    GetNumAudioTracks(&before);
    const uint32_t r = AddTrack(*this, [&](TrackAtom& track) {
        return track.media.PrepareForAudio(channels, bytesPerSample, bitsPerSample, sampleRate, format, endian);
    });
    if (r != 0)
        return r;
    // The index is optional, and on failure the caller's variable is left untouched.
    if (audioIndex)
        *audioIndex = before;
    return kQTAtomNoError;
}

uint32_t MovieAtom::CreateVideoTimeCodeTrack(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond,
                                             float width, float height, float verticalOffset) {
    // An index is kept rather than a pointer, because AddTrack may move the tracks in memory
    // before the reference is set at the end.
    const int32_t videoIndex = VideoTrackIndex();
    if (videoIndex < 0)
        return kQTAtomBadArgument;
    // A video track that already refers to a time code track does not get a second one. The walk
    // ends at the first index for which GetReferenceInfo returns an error, which marks the end of
    // the list.
    if (tracks[videoIndex].references) {
        uint32_t referenceType = 0;
        uint32_t trackID = 0;
        for (uint32_t i = 0; tracks[videoIndex].references->GetReferenceInfo(i, &referenceType, &trackID) == 0; ++i)
            if (referenceType == kTmcd)
                return kQTAtomMissing;
    }
    // Read before AddTrack, which gives this ID to the new track and then increments the counter.
    const uint32_t trackID = movieHeader.nextTrackID;
    const uint32_t r = AddTrack(*this, [&](TrackAtom& track) {
        return track.PrepareForTimeCode(timeScale, frameDuration, framesPerSecond, width, height, verticalOffset);
    });
    if (r != 0)
        return r;
    // The link runs from the video track to the time code track, and is made only once the time
    // code track exists.
    return tracks[videoIndex].SetReferenceInfo(kTmcd, trackID);
}

uint32_t MovieAtom::CreateKavroMetadataTrack(const std::string& name) {
    std::vector<uint32_t> existing;
    // Metadata tracks are told apart by name, so a name already in the movie is refused before
    // anything is added.
    uint32_t r = GetKavroMetadataTrackIndices(name, &existing);
    if (r != 0)
        return r;
    if (!existing.empty())
        return kQTAtomBadArgument;
    return AddTrack(*this, [&](TrackAtom& track) { return track.media.PrepareForKavroMetadata(name); });
}

uint32_t MovieAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes,
                                                      uint32_t duration) {
    // With one video track there is no index to pass. No such track gives kQTAtomMissing, while a
    // track whose media lacks a video sample table gives kQTAtomPreparation.
    TrackAtom* video = NthTrackOfRole(kVide, 0);
    return video ? video->media.SetVideoChunkRetrievalInformation(offset, count, sizes, duration) : kQTAtomMissing;
}

uint32_t MovieAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes,
                                                      uint32_t* durations) {
    TrackAtom* video = NthTrackOfRole(kVide, 0);
    return video ? video->media.SetVideoChunkRetrievalInformation(offset, count, sizes, durations) : kQTAtomMissing;
}

uint32_t MovieAtom::SetAudioFramesChunkRetrievalInformation(int32_t audioIndex, uint64_t offset, uint32_t frames) {
    uint32_t index = 0;
    // audioIndex counts audio tracks only. In a movie laid out as video, audio, time code, audio,
    // index 1 means tracks[3]. A negative index is not caught here: -1 is looked up as 4294967295
    // and it is left to the mapping to refuse it.
    const uint32_t r = MapAudioTrackIndexToGlobalTrackIndex(static_cast<uint32_t>(audioIndex), &index);
    return r != 0 ? r : tracks[index].media.SetAudioFramesChunkRetrievalInformation(offset, frames);
}

uint32_t MovieAtom::SetCompressedAudioChunkRetrievalInformation(int32_t audioIndex, uint64_t offset, uint32_t duration,
                                                                const std::vector<uint64_t>& sizes) {
    uint32_t index = 0;
    const uint32_t r = MapAudioTrackIndexToGlobalTrackIndex(static_cast<uint32_t>(audioIndex), &index);
    return r != 0 ? r : tracks[index].media.SetCompressedAudioChunkRetrievalInformation(offset, duration, sizes);
}

uint32_t MovieAtom::SetKavroMetadataSampleRetrievalInformation(int32_t telemetryIndex, uint64_t offset, uint32_t size,
                                                               uint32_t duration) {
    uint32_t index = 0;
    // Counts metadata tracks only, in the same way as the audio index above.
    const uint32_t r = MapKavroMetadataTrackIndexToGlobalTrackIndex(static_cast<uint32_t>(telemetryIndex), &index);
    return r != 0 ? r : tracks[index].media.SetKavroMetadataSampleRetrievalInformation(offset, size, duration);
}

uint32_t MovieAtom::SetVideoTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size) {
    uint32_t index = 0;
    const uint32_t r = GetVideoTimeCodeTrackIndex(&index);
    return r != 0 ? r : tracks[index].media.SetTimeCodeChunkRetrievalInformation(offset, size);
}

// Set and Append forms of the table copies: the video track's media
// information does the work; without one nothing is done.
namespace {
template <class Copy>
uint32_t CopyVideoTable(TrackAtom* video, Copy copy) {
    // A movie without video counts as success, so a copy from another movie can carry on. The
    // result therefore does not tell the caller whether anything was copied, unlike the colour
    // setters below, which return kQTAtomMissing.
    if (!video || !video->Information())
        return kQTAtomNoError;
    return copy(*video->Information());
}
}  // namespace

uint32_t MovieAtom::SetContentsOfSyncSampleTable(std::set<uint32_t>* contents) {
    // The callback runs before CopyVideoTable returns, so capturing the parameter by reference
    // does not outlast it. The other table copies work the same way.
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.SetContentsOfSyncSampleTable(contents);
    });
}

uint32_t MovieAtom::SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* contents) {
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.SetContentsOfCompositionOffsetTable(contents);
    });
}

uint32_t MovieAtom::SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* contents) {
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.SetContentsOfSampleDependenciesTable(contents);
    });
}

uint32_t MovieAtom::SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* contents) {
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.SetContentsOfTimeToSampleTable(contents);
    });
}

uint32_t MovieAtom::AppendContentsOfSyncSampleTable(std::set<uint32_t>* contents) {
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.AppendContentsOfSyncSampleTable(contents);
    });
}

uint32_t MovieAtom::AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* contents) {
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.AppendContentsOfCompositionOffsetTable(contents);
    });
}

uint32_t MovieAtom::AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>* contents) {
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.AppendContentsOfSampleDependenciesTable(contents);
    });
}

uint32_t MovieAtom::AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* contents) {
    return CopyVideoTable(VideoTrack(), [&](MediaInformationAtom& information) {
        return information.AppendContentsOfTimeToSampleTable(contents);
    });
}

uint32_t MovieAtom::SetAVCCAtom(const AVCCAtom& atom) {
    TrackAtom* video = NthTrackOfRole(kVide, 0);
    return video ? video->media.SetAVCCAtom(atom) : kQTAtomPreparation;
}

uint32_t MovieAtom::SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom) {
    // Only the first audio track receives the atom; further audio tracks are not touched.
    TrackAtom* audio = NthTrackOfRole(kSoun, 0);
    return audio ? audio->media.SetGenericSoundCompressionAtom(atom) : kQTAtomPreparation;
}

uint32_t MovieAtom::SetColorParameterType(VideoSampleDescription::ColorAtom::ColorParameterType type) {
    TrackAtom* video = NthTrackOfRole(kVide, 0);
    // The track and its media information are tested together, and the lack of either gives the
    // same error.
    if (!video || !video->Information())
        return kQTAtomMissing;
    return video->Information()->SetColorParameterType(type);
}

uint32_t MovieAtom::SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix) {
    TrackAtom* video = NthTrackOfRole(kVide, 0);
    if (!video || !video->Information())
        return kQTAtomMissing;
    return video->Information()->SetColorMatrix(primaries, transfer, matrix);
}

uint32_t MovieAtom::SetUserDataAtom(const UserDataAtom& atom) {
    // The movie keeps its own copy and drops any earlier one. The copy is made before the old atom
    // is destroyed, so passing the movie's present user data also works.
    userData.reset(new UserDataAtom(atom));
    return kQTAtomNoError;
}

uint32_t MovieAtom::SetVideoTimeCodeReelName(const char* name) {
    uint32_t index = 0;
    const uint32_t r = GetVideoTimeCodeTrackIndex(&index);
    return r != 0 ? r : tracks[index].media.SetTimeCodeReelName(name);
}

void MovieAtom::SetVideoTimeCodeDropFrameTimeCode() {
    uint32_t index = 0;
    // Without a time code track this does nothing, and the caller is not told.
    if (GetVideoTimeCodeTrackIndex(&index) == 0)
        tracks[index].media.SetDropFrameTimeCode();
}

void MovieAtom::ClearVideoTimeCodeDropFrameTimeCode() {
    uint32_t index = 0;
    if (GetVideoTimeCodeTrackIndex(&index) == 0)
        tracks[index].media.ClearDropFrameTimeCode();
}

uint32_t MovieAtom::FinalizeVideo(uint32_t rate, uint32_t scale, double offset) {
    TrackAtom* video = NthTrackOfRole(kVide, 0);
    if (!video)
        return kQTAtomPreparation;
    const uint32_t r = video->FinalizeVideo(rate, scale, offset);
    if (r != 0)
        return r;
    // The movie takes over the video's scale, so one media unit of video equals one movie unit and
    // the edit length set from the media duration is right. FinalizeAudio and
    // FinalizeKavroMetadata convert with this scale, so the video has to be finished before them.
    movieHeader.timeScale = scale;
    movieHeader.duration = video->media.mediaHeader.duration;
    return kQTAtomNoError;
}

uint32_t MovieAtom::FinalizeAudio(double offset) {
    // A scale still at 0 makes each audio track's duration come out as 0, so it has to be set
    // before this call.
    const uint32_t movieTimeScale = movieHeader.timeScale;
    // The loop header has no step: i moves on only when a track is kept, because erasing one
    // brings the next track to the same position.
    for (size_t i = 0; i < tracks.size();) {
        TrackAtom& track = tracks[i];
        if (track.Role() != kSoun) {
            ++i;
            continue;
        }
        uint32_t count = 0;
        MediaInformationAtom* information = track.Information();
        // Only audio tracks that hold samples are finished. One without media information, with an
        // unreadable count or with no samples is removed from the movie.
        if (information && information->GetNumberOfSamples(&count) == 0 && count != 0) {
            const uint32_t r = track.FinalizeAudio(movieTimeScale, offset);
            // The first failure ends the loop; audio tracks before it are already finished and
            // empty ones already removed.
            if (r != 0)
                return r;
            ++i;
        } else {
            // Later tracks move down by one, so track indexes obtained before this call may now
            // point to another track or past the end. The reference track must not be used after
            // this line either.
            tracks.erase(tracks.begin() + (std::ptrdiff_t)i);
        }
    }
    return kQTAtomNoError;
}

uint32_t MovieAtom::FinalizeVideoTimeCode(uint32_t timeScale, uint32_t duration) {
    uint32_t index = 0;
    const uint32_t r = GetVideoTimeCodeTrackIndex(&index);
    return r != 0 ? r : tracks[index].FinalizeTimeCode(timeScale, duration);
}

uint32_t MovieAtom::FinalizeKavroMetadata(uint32_t telemetryIndex, uint32_t rate, uint32_t scale, double offset) {
    uint32_t index = 0;
    // Whatever error the mapping gives, the caller sees kQTAtomMissing.
    if (MapKavroMetadataTrackIndexToGlobalTrackIndex(telemetryIndex, &index) != 0)
        return kQTAtomMissing;
    TrackAtom& track = tracks[index];
    if (!track.Information())
        return kQTAtomMissing;
    uint32_t count = 0;
    const uint32_t r = track.Information()->GetNumberOfSamples(&count);
    if (r != 0)
        return r;
    // Samples per second cannot be had from a scale of 0.
    if (scale == 0)
        return kQTAtomBadArgument;
    // Telemetry sets the movie's scale and duration only when it is the first track and the header
    // lacks one of them. 300 samples at rate 1001 and scale 30000 then give the movie 300300
    // units. A movie whose video was finished first normally keeps the video's values.
    if (index == 0 && (movieHeader.timeScale == 0 || movieHeader.duration == 0)) {
        movieHeader.timeScale = scale;
        movieHeader.duration = rate * count;
    }
    // The edit plays the media from offset seconds to its end.
    const double seconds = static_cast<double>(rate) / static_cast<double>(scale) * static_cast<double>(count);
    // The length is in movie units. The samples above last 10.01 seconds; with an offset of 2
    // seconds and a movie scale of 24000, the remaining 8.01 seconds come to about 192240. An
    // offset past the end gives 0 instead of a negative length.
    const uint32_t trackDuration =
        SaturatedDuration(static_cast<double>(movieHeader.timeScale) * std::max(0.0, seconds - offset));
    // The offset is passed on in seconds and converted there with the telemetry's own scale: 2
    // seconds at 30000 start the edit at 60000, whatever the movie's scale is.
    return track.FinalizeKavroMetadataTelemetry(rate, scale, trackDuration, offset);
}

void MovieAtom::SetHandlerNameStyle(HandlerNameStyle style) {
    // This reaches only handlers that exist now. A track created later keeps its handler's initial
    // style, so call it after the last track has been added.
    for (TrackAtom& track : tracks) {
        if (track.media.handler)
            track.media.handler->nameStyle = style;
    }
}

}  // namespace SorvexQuickTime64Atom
