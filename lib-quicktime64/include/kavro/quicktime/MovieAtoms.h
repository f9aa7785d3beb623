// The containers at the top of a parsed movie: the movie atom with its
// tracks, user data and kept children, each track's header, media, edit list
// and references, and each media's header, handler and media information.
// The movie atom answers the questions the rest of the system asks about a
// movie file: video format, audio tracks, camera telemetry tracks, time
// code, where each sample lies, and where the fields patched in place are.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/EditAtoms.h"
#include "kavro/quicktime/HeaderAtoms.h"
#include "kavro/quicktime/MediaInformationAtoms.h"
#include "kavro/quicktime/QuickTimeAtom.h"
#include "kavro/quicktime/UserDataAtoms.h"

namespace SorvexQuickTime64Atom {

// "mdia": the media header, the handler that gives the track its role, and
// the media information of the handler's kind.
class MediaAtom : public QuickTimeAtom {
public:
    MediaAtom();
    MediaAtom(const MediaAtom& other);
    MediaAtom(MediaAtom&& other) noexcept = default;
    ~MediaAtom() override;
    using QuickTimeAtom::operator=;
    MediaAtom& operator=(const MediaAtom& other);
    MediaAtom& operator=(MediaAtom&& other) noexcept = default;

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // The handler's component subtype, 0 without a handler.
    uint32_t HandlerSubtype() const { return handler ? handler->componentSubtype : 0; }

    // Queries answered by the first sample description of a video media.
    uint32_t GetFrameDimensions(uint32_t* width, uint32_t* height);
    uint32_t GetVideoBitDepth(uint16_t* depth);
    uint32_t GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                uint64_t* length);
    uint32_t GetVideoCodecVendorType(uint32_t* vendor);
    uint32_t GetVideoCodecVersion(uint16_t* version);
    uint32_t GetVideoCodecName(char* name);  // name: 32 bytes
    // The first sample description of a sound media.
    uint32_t GetSoundSampleDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                uint64_t* length);

    // Building a track for writing. The Prepare operations fill an empty
    // media: 10 when it already holds a handler or media information.
    uint32_t PrepareForVideo(uint32_t width, uint32_t height, uint32_t aspectNumerator, uint32_t aspectDenominator,
                             uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                             const char* compressorName, const char* handlerName);
    uint32_t PrepareForAudio(uint16_t channels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                             SoundSampleDescription::SupportedCodecFormats format,
                             SoundSampleDescription::Endian endian);
    uint32_t PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond);
    uint32_t PrepareForKavroMetadata(const std::string& name);
    // Chunk records of the writer: 10 unless the media information is of
    // the needed kind and holds a sample table.
    uint32_t SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes, uint32_t duration);
    uint32_t SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes, uint32_t* durations);
    uint32_t SetAudioFramesChunkRetrievalInformation(uint64_t offset, uint32_t frames);
    uint32_t SetCompressedAudioChunkRetrievalInformation(uint64_t offset, uint32_t duration,
                                                         const std::vector<uint64_t>& sizes);
    uint32_t SetKavroMetadataSampleRetrievalInformation(uint64_t offset, uint32_t size, uint32_t duration);
    uint32_t SetTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size);
    uint32_t SetAVCCAtom(const AVCCAtom& atom);
    uint32_t SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom);
    uint32_t SetTimeCodeReelName(const char* name);
    void SetDropFrameTimeCode();
    void ClearDropFrameTimeCode();
    // One time-code sample lasting duration: 10 without a time-code sample
    // table and time-to-sample atom.
    uint32_t FinalizeTimeCode(uint32_t duration);

    MediaHeaderAtom mediaHeader;
    std::unique_ptr<HandlerReferenceAtom> handler;
    std::unique_ptr<MediaInformationAtom> mediaInformation;

private:
    // The sample description of a video media whose table is of type
    // "vide"; null otherwise.
    const SampleDescriptionAtom* VideoDescriptions() const;
    // As above, or the failure the codec queries report (10 or 2).
    uint32_t CodecDescriptions(const SampleDescriptionAtom** descriptions) const;
};

// "trak": the track header, the media, and the optional edit list and
// references to other tracks.
class TrackAtom : public QuickTimeAtom {
public:
    TrackAtom();
    explicit TrackAtom(uint32_t trackID);
    TrackAtom(const TrackAtom& other);
    TrackAtom(TrackAtom&& other) noexcept = default;
    ~TrackAtom() override;
    using QuickTimeAtom::operator=;
    TrackAtom& operator=(const TrackAtom& other);
    TrackAtom& operator=(TrackAtom&& other) noexcept = default;

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Time units per sample and per second: 2 without media information or
    // samples; the sample count's failure.
    uint32_t GetVideoFrameRate(uint32_t* rate, uint32_t* scale);
    // Copies at most capacity - 1 bytes of the handler name (the
    // destination is zeroed over its capacity first): 0, 2 without a
    // handler, 10 when the handler has no name.
    uint32_t GetHandlerReferenceComponentName(char* destination, uint32_t capacity) const;

    // Building a track for writing.
    uint32_t PrepareForVideo(uint32_t width, uint32_t height, uint32_t aspectNumerator, uint32_t aspectDenominator,
                             uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                             const char* compressorName, const char* handlerName);
    uint32_t PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond, float width,
                                float height, float verticalOffset);
    uint32_t SetReferenceInfo(uint32_t referenceType, uint32_t trackID);
    // Durations, time scales and the single edit of a finished track. A
    // video track's edit starts where its first frame is shown: offset
    // seconds plus the first sample's composition offset (pictures decoded
    // ahead of the ones shown before them).
    uint32_t FinalizeVideo(uint32_t rate, uint32_t scale, double offset);
    uint32_t FinalizeAudio(uint32_t movieTimeScale, double offset);
    uint32_t FinalizeTimeCode(uint32_t timeScale, uint32_t duration);
    uint32_t FinalizeKavroMetadataTelemetry(uint32_t rate, uint32_t scale, uint32_t trackDuration, double offset);
    uint32_t FinalizeSampledTrack(uint32_t rate, uint32_t scale, const uint32_t* trackDuration, double offset,
                                  int32_t leadIn = 0);

    // The handler subtype that gives the track its role, 0 without one.
    uint32_t Role() const { return media.HandlerSubtype(); }
    MediaInformationAtom* Information() const { return media.mediaInformation.get(); }

    TrackHeaderAtom trackHeader;
    MediaAtom media;
    std::unique_ptr<EditAtom> edit;
    std::unique_ptr<TrackReferenceAtom> references;
};

// "moov": the movie header, the tracks in file order, the user data and
// every other child kept as bytes (one per code).
class MovieAtom : public QuickTimeAtom {
public:
    typedef MediaInformationAtom::CompositionOffsetsTableEntry CompositionOffsetsTableEntry;
    typedef MediaInformationAtom::TimeToSampleTableEntry TimeToSampleTableEntry;

    // Orders track indices ascending.
    struct TrackIndexSetOperators {
        bool operator()(uint32_t a, uint32_t b) const { return a < b; }
    };
    typedef std::set<uint32_t, TrackIndexSetOperators> TrackIndexSet;

    MovieAtom();
    MovieAtom(const MovieAtom& other);
    ~MovieAtom() override;
    using QuickTimeAtom::operator=;
    MovieAtom& operator=(const MovieAtom& other);

    using QuickTimeAtom::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Track selection. Each gives the track index, or -1 / 1 when there is
    // no such track.
    int32_t VideoTrackIndex() const;
    TrackAtom* VideoTrack();
    uint32_t MapAudioTrackIndexToGlobalTrackIndex(uint32_t audioIndex, uint32_t* trackIndex) const;
    uint32_t MapKavroMetadataTrackIndexToGlobalTrackIndex(uint32_t telemetryIndex, uint32_t* trackIndex) const;
    uint32_t MapTextTrackIndexToGlobalTrackIndex(uint32_t textIndex, uint32_t* trackIndex) const;

    // Video.
    bool HasVideo() const;
    bool HasAudio() const;
    uint32_t GetFrameDimensions(uint32_t* width, uint32_t* height);
    uint32_t GetVideoBitDepth(uint16_t* depth);
    uint32_t GetImageDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity, uint64_t* length);
    uint32_t GetVideoCodecVendorType(uint32_t* vendor);
    uint32_t GetVideoCodecVersion(uint16_t* version);
    uint32_t GetVideoCodecName(char* name);  // name: 32 bytes
    uint32_t GetVideoFrameRate(uint32_t* rate, uint32_t* scale);
    uint32_t GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical);
    uint32_t GetVideoCodecType(uint32_t* codec);
    uint32_t GetNumberOfFrames(uint32_t* count);
    uint32_t GetColorParameterType(VideoSampleDescription::ColorAtom::ColorParameterType* type);
    uint32_t GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix);
    uint32_t GetVideoHandlerReferenceComponentName(char* destination, uint32_t capacity);
    uint32_t GetVideoTransformationMatrix(int32_t* matrix);
    uint32_t GetVideoDuration(uint32_t* duration);
    uint32_t GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    uint32_t GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    uint32_t GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);
    uint32_t GetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* fileOffset, uint32_t* sampleSize);
    uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* chunkOffset, uint32_t* chunkSize,
                                                              uint64_t* offsetInChunk, uint32_t* sampleSize);
    uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                               uint32_t* sampleSize);
    uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                               uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                               uint32_t* sampleSize);

    // Audio, by index among the sound tracks.
    uint32_t GetNumAudioTracks(uint32_t* count) const;
    uint32_t GetAudioFrameSize(uint32_t audioIndex, uint32_t* bytes);
    uint32_t GetNumAudioChannels(uint32_t audioIndex, uint32_t* channels);
    uint32_t GetAudioDataFormat(uint32_t audioIndex, uint32_t* format);
    uint32_t GetAudioSampleDuration(uint32_t audioIndex, uint32_t* duration);
    uint32_t GetAudioBytesPerSample(uint32_t audioIndex, uint32_t* bytes);
    uint32_t GetNumberOfAudioChunks(uint32_t audioIndex, uint32_t* count);
    uint32_t GetAudioBitsPerSample(uint32_t audioIndex, uint16_t* bits);
    uint32_t GetAudioEndian(uint32_t audioIndex, uint16_t* endian);
    uint32_t GetAudioSampleRate(uint32_t audioIndex, double* rate);
    uint32_t GetAudioDuration(uint32_t audioIndex, uint32_t* duration);
    uint32_t GetSoundDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity, uint64_t* length);
    uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint32_t audioIndex, uint64_t frame, uint64_t* fileOffset,
                                                             uint32_t* frameSize);
    uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint32_t audioIndex, uint64_t frame, uint64_t* chunkOffset,
                                                             uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                             uint32_t* frameSize);
    uint32_t GetAudioFrameRetrievalInformationFromChunkIndex(uint32_t audioIndex, uint64_t chunk, uint64_t* chunkOffset,
                                                             uint32_t* chunkBytes, uint32_t* samplesInChunk,
                                                             std::vector<unsigned long>* sampleSizes);
    uint32_t GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t audioIndex, uint64_t index,
                                                               uint64_t* fileOffset, uint32_t* sampleSize);

    // Camera telemetry, by index among the "meta" tracks.
    bool HasKavroMetadata() const;
    uint32_t GetNumKavroMetadataTracks(uint32_t* count) const;
    uint32_t GetKavroMetadataTrackIndices(const std::string& name, std::vector<uint32_t>* indices) const;
    uint32_t GetKavroMetadataFrameRate(uint32_t telemetryIndex, uint32_t* rate, uint32_t* scale);
    uint32_t GetKavroMetadataMediaStart(uint32_t telemetryIndex, uint32_t* start) const;
    uint32_t GetKavroMetadataNumberOfSamples(uint32_t telemetryIndex, uint32_t* count);
    uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint32_t telemetryIndex, uint64_t index,
                                                                       uint64_t* fileOffset, uint32_t* sampleSize);
    uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint32_t telemetryIndex, uint64_t index,
                                                                       uint64_t* chunkOffset, uint32_t* chunkSize,
                                                                       uint64_t* offsetInChunk, uint32_t* sampleSize);

    // Text, by index among the "text" tracks.
    uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint32_t textIndex, uint64_t index, uint64_t* fileOffset,
                                                              uint32_t* sampleSize);
    uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint32_t textIndex, uint64_t index, uint64_t* chunkOffset,
                                                              uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                              uint32_t* sampleSize);

    // Time code: the track the video track references as "tmcd".
    uint32_t GetVideoTimeCodeTrackIndex(uint32_t* trackIndex) const;
    uint32_t GetVideoTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration,
                                                    uint8_t* framesPerSecond, char* reelName, uint32_t reelNameLength);
    uint32_t GetVideoTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                  uint32_t* sampleSize);
    uint32_t GetTimeCodeFrameDuration(uint32_t* duration);
    uint32_t GetTimeCodeTimeScale(uint32_t* scale);
    uint32_t GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames);
    // The time-code description's flags (bit 0: drop frame).
    uint32_t GetTimeCodeFlags(uint32_t* flags);

    // Offsets from the movie atom's first byte of the fields patched in
    // place. Headers with 64-bit times (version 1) give the offsets of
    // their own layout.
    uint32_t GetVideoOffsetToTransformationMatrixFromMoovStart(uint64_t* offset) const;
    uint32_t GetOffsetToTkhdModificationTimeFromMoovStart(uint32_t trackIndex, uint64_t* offset) const;
    uint32_t GetOffsetToMdhdModificationTimeFromMoovStart(uint32_t trackIndex, uint64_t* offset) const;

    // Building a movie for writing: new tracks, where their chunks were
    // written, copied tables and descriptions, and the finishing steps.
    uint32_t CreateVideoTrack(uint32_t width, uint32_t height, uint32_t aspectNumerator, uint32_t aspectDenominator,
                              uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                              const char* compressorName, const char* handlerName);
    uint32_t CreateAudioTrack(uint16_t channels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                              SoundSampleDescription::SupportedCodecFormats format,
                              SoundSampleDescription::Endian endian, uint32_t* audioIndex);
    uint32_t CreateVideoTimeCodeTrack(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond, float width,
                                      float height, float verticalOffset);
    uint32_t CreateKavroMetadataTrack(const std::string& name);

    uint32_t SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes, uint32_t duration);
    uint32_t SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes, uint32_t* durations);
    uint32_t SetAudioFramesChunkRetrievalInformation(int32_t audioIndex, uint64_t offset, uint32_t frames);
    uint32_t SetCompressedAudioChunkRetrievalInformation(int32_t audioIndex, uint64_t offset, uint32_t duration,
                                                         const std::vector<uint64_t>& sizes);
    uint32_t SetKavroMetadataSampleRetrievalInformation(int32_t telemetryIndex, uint64_t offset, uint32_t size,
                                                        uint32_t duration);
    uint32_t SetVideoTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size);

    uint32_t SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    uint32_t SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    uint32_t SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);
    uint32_t SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    uint32_t AppendContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    uint32_t AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    uint32_t AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);
    uint32_t AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    uint32_t SetAVCCAtom(const AVCCAtom& atom);
    uint32_t SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom);
    uint32_t SetColorParameterType(VideoSampleDescription::ColorAtom::ColorParameterType type);
    uint32_t SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix);
    uint32_t SetUserDataAtom(const UserDataAtom& atom);
    uint32_t SetVideoTimeCodeReelName(const char* name);
    void SetVideoTimeCodeDropFrameTimeCode();
    void ClearVideoTimeCodeDropFrameTimeCode();

    uint32_t FinalizeVideo(uint32_t rate, uint32_t scale, double offset);
    uint32_t FinalizeAudio(double offset);
    uint32_t FinalizeVideoTimeCode(uint32_t timeScale, uint32_t duration);
    uint32_t FinalizeKavroMetadata(uint32_t telemetryIndex, uint32_t rate, uint32_t scale, double offset);
    // How every track's media handler writes its name, as the file's brand
    // reads it (the atoms keep their sizes).
    void SetHandlerNameStyle(HandlerNameStyle style);

    MovieHeaderAtom movieHeader;
    std::vector<TrackAtom> tracks;
    UnparsedAtomMap unparsedAtoms;
    std::unique_ptr<UserDataAtom> userData;

private:
    // The n-th track of a role, or null. Found by a scan of the tracks on
    // every call: the tracks and their handlers are open to change, and
    // telling whether a remembered answer still holds reads the same roles
    // the scan reads. Inline, as the sample queries run it for every sample.
    TrackAtom* NthTrackOfRole(uint32_t role, uint32_t n) {
        for (TrackAtom& track : tracks)
            if (track.Role() == role && n-- == 0)
                return &track;
        return nullptr;
    }
    const TrackAtom* NthTrackOfRole(uint32_t role, uint32_t n) const {
        return const_cast<MovieAtom*>(this)->NthTrackOfRole(role, n);
    }
    // The media information of audio track n: 0, 1 (no such track), 2 (no
    // media information).
    uint32_t AudioInformation(uint32_t audioIndex, MediaInformationAtom** information) {
        const TrackAtom* track = NthTrackOfRole(kSoun, audioIndex);
        if (!track)
            return kQTAtomBadArgument;
        if (!track->Information())
            return kQTAtomMissing;
        *information = track->Information();
        return kQTAtomNoError;
    }
    // The media information of the video track: 0, 2 (no video track or no
    // media information).
    uint32_t VideoInformation(MediaInformationAtom** information) {
        const TrackAtom* track = NthTrackOfRole(kVide, 0);
        if (!track || !track->Information())
            return kQTAtomMissing;
        *information = track->Information();
        return kQTAtomNoError;
    }
    uint32_t TimeCodeInformation(MediaInformationAtom** information);
    // Run `query` on the video track, or on the media information of the
    // video track, audio track n, the time-code track or the n-th track of a
    // role, and return its result. Returns the lookup's failure instead when
    // there is none (2 no such track or information; 1 no n-th track of the
    // role). Defined and used in the movie atom's source file only.
    template <class Query>
    uint32_t WithVideoTrack(Query query);
    template <class Query>
    uint32_t WithVideoInformation(Query query);
    template <class Query>
    uint32_t WithAudioInformation(uint32_t audioIndex, Query query);
    template <class Query>
    uint32_t WithTimeCodeInformation(Query query);
    template <class Query>
    uint32_t WithRoleInformation(uint32_t role, uint32_t n, Query query);
    void Clear();
};

}  // namespace SorvexQuickTime64Atom
