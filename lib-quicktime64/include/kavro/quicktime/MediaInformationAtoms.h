// The media information atom ("minf") in its three kinds: video, sound and
// the base kind of time-code, text and telemetry tracks. Every media query of
// the movie, track and media atoms ends in one of the virtual queries here,
// which a kind answers, forwards to its sample table or sample
// descriptions, or refuses with its result code.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/HeaderAtoms.h"
#include "kavro/quicktime/SampleTableAtom.h"

namespace SorvexQuickTime64Atom {

// Gives the movie, track and media atoms one interface to a track's media information, so that
// they can query it without knowing which kind they hold. The root class declares the queries as
// virtuals that report through pointer arguments and return a result code; a kind overrides the
// ones that concern it and inherits the root's answer for the rest. Video and sound share a
// template that owns their children and answers the common queries, while the base kind derives
// straight from the root and owns its children itself. Printing is declared once in the root and
// reaches the kinds through the virtual Dump.
class MediaInformationAtom : public QuickTimeAtom {
public:
    using TimeToSampleTableEntry = TimeToSampleAtom::TimeToSampleTableEntry;
    using CompositionOffsetsTableEntry = CompositionOffsetsAtom::CompositionOffsetsTableEntry;
    using ColorParameterType = VideoSampleDescription::ColorAtom::ColorParameterType;

    MediaInformationAtom();
    // The default copy is enough here because this class declares no children of its own; the
    // kinds that own children through unique_ptr need copying code.
    MediaInformationAtom(const MediaInformationAtom& other) = default;
    using QuickTimeAtom::operator=;

    using QuickTimeAtom::Read;
    // Overridden again by the video and sound template and by the base kind, since only they know
    // which children follow.
    uint32_t Write(FileBuffer& buffer) override;
    // The kinds do not override Print or Cat. They override Dump, so output for a new child
    // belongs there and then shows up in both.
    void Print(uint32_t level) const override;
    void Cat(std::string* text, uint32_t level) const override;
    // The size stored in a QuickTime atom covers its children, so a child added to a kind's Write
    // has to be counted in that kind's Size as well.
    uint64_t Size() const override;

    virtual uint32_t GetActualType();
    // Overridden by the video and sound template only; the base kind keeps this version.
    virtual uint32_t BuildOptimizationTable(bool build);
    // This form gives the position in two parts, the chunk's offset and the sample's offset inside
    // the chunk. A chunk at 4000 with the sample 250 bytes into it puts the sample at 4250, the
    // single number the shorter overload reports.
    virtual uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* chunkOffset,
                                                                      uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                      uint32_t* sampleSize);
    virtual uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* fileOffset,
                                                                      uint32_t* sampleSize);
    // The index is 64 bits wide here but 32 bits in IsKeyFrame, SampleTime and GetVideoSampleSize,
    // so an index above 4294967295 is cut short when it is passed on to those.
    virtual uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                                       uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                       uint32_t* sampleSize);
    virtual uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                                       uint32_t* sampleSize);
    virtual uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* chunkOffset,
                                                                     uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                     uint32_t* frameSize);
    virtual uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* fileOffset,
                                                                     uint32_t* frameSize);
    // The element type unsigned long is 32 bits on 64-bit Windows and 64 bits on 64-bit Linux and
    // macOS. An override and its callers have to name this exact type, not a fixed-width one, to
    // match on every platform.
    virtual uint32_t GetAudioFrameRetrievalInformationFromChunkIndex(int32_t trackIndex, uint64_t chunk,
                                                                     uint64_t* chunkOffset, uint32_t* chunkBytes,
                                                                     uint32_t* samplesInChunk,
                                                                     std::vector<unsigned long>* sampleSizes);
    // The track index is unsigned here and signed in the chunk query above, so a negative value
    // passed here turns into a very large index.
    virtual uint32_t GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t trackIndex, uint64_t index,
                                                                       uint64_t* fileOffset, uint32_t* sampleSize);
    virtual uint32_t IsKeyFrame(uint32_t index, uint8_t* isKey);
    // A std::set keeps the numbers ascending and without duplicates whatever order they are
    // inserted in, so adding 30, 1 and 30 leaves 1, 30.
    virtual uint32_t GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    // The container is passed by non-const pointer in the Set and Append queries too, so the
    // signature does not promise the caller that it stays unchanged.
    virtual uint32_t SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    virtual uint32_t AppendContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    virtual uint32_t GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    virtual uint32_t SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    virtual uint32_t AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    virtual uint32_t GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);
    virtual uint32_t SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);
    // Overridden by video only. Sound overrides the Get and Set queries of this table, so an
    // append on a sound atom ends in this version.
    virtual uint32_t AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);
    // The three time-to-sample queries are split over the classes: the template overrides Get for
    // video and sound, each of those two overrides Set, and only video overrides Append.
    virtual uint32_t GetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    virtual uint32_t SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    virtual uint32_t AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    // SampleIndex goes from time to index and SampleTime from index to time. Times are signed
    // 64-bit values and indices unsigned 32-bit ones, so a negative time can be asked for but a
    // negative index cannot.
    virtual uint32_t SampleIndex(int64_t time, uint32_t* index);
    virtual uint32_t SampleTime(uint32_t index, int64_t* time);
    virtual uint32_t GetMinimumAndMaximumDuration(uint32_t* minimum, uint32_t* maximum);
    virtual uint32_t GetDataFormat(uint32_t* format);
    virtual uint32_t GetVideoSampleSize(uint32_t index, uint32_t* size);
    // The sample and chunk counts are overridden by the template and by the base kind, so they can
    // be asked of every kind declared here.
    virtual uint32_t GetNumberOfSamples(uint32_t* count);
    virtual uint32_t GetNumberOfChunks(uint32_t* count);
    virtual uint32_t GetSampleDuration(uint32_t* duration);
    // The channel, rate, sample size, frame size and endian queries are overridden by the sound
    // kind only.
    virtual uint32_t GetNumAudioChannels(uint32_t* channels);
    // The rate is an integer at this level, while the movie atom's query of the same name reports
    // a double.
    virtual uint32_t GetAudioSampleRate(uint32_t* rate);
    virtual uint32_t GetAudioBytesPerSample(uint32_t* bytes);
    virtual uint32_t GetAudioBitsPerSample(uint16_t* bits);
    virtual uint32_t GetAudioFrameSize(uint32_t* bytes);
    // The color and pixel aspect queries are overridden by the video kind only. The parameter type
    // is read and set apart from the three matrix values.
    virtual uint32_t GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix);
    virtual uint32_t SetColorParameterType(ColorParameterType type);
    virtual uint32_t SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix);
    virtual uint32_t GetColorParameterType(ColorParameterType* type);
    virtual uint32_t GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical);
    virtual uint32_t GetAudioEndian(uint16_t* endian);
    // The caller owns the reelName buffer and passes its length along, as the pointer alone does
    // not tell how much room there is.
    virtual uint32_t GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration,
                                                       uint8_t* framesPerSecond, char* reelName,
                                                       uint32_t reelNameLength);
    // Takes no sample index, unlike the video, text and telemetry lookups; a finished time-code
    // track holds one sample for its whole duration.
    virtual uint32_t GetTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* chunkSize,
                                                     uint64_t* offsetInChunk, uint32_t* sampleSize);
    virtual uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                                      uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                      uint32_t* sampleSize);
    virtual uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                                      uint32_t* sampleSize);
    virtual uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                                               uint32_t* chunkSize,
                                                                               uint64_t* offsetInChunk,
                                                                               uint32_t* sampleSize);
    virtual uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                                               uint32_t* sampleSize);
    // Not const, so code that holds a const atom has to compare SampleTable() with null instead.
    virtual bool HasSampleTableAtom();
    // The kind's sample table, or null.
    virtual const SampleTableAtom* SampleTable() const { return nullptr; }
    virtual uint32_t GetTimeCodeTimeScale(uint32_t* scale);
    virtual uint32_t GetTimeCodeFrameDuration(uint32_t* duration);
    virtual uint32_t GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames);
    // Bit 0 marks drop frame, so test that bit and not the whole value: flags of 1 and of 3 both
    // mean drop frame.
    virtual uint32_t GetTimeCodeFlags(uint32_t* flags);

protected:
    // The block of this class inside a kind's dump.
    void DumpBase(std::string& out, uint32_t level) const;
    // The dump behind Print (forCat false) and Cat (forCat true); a kind's
    // dump holds its children's.
    virtual void Dump(std::string& out, uint32_t level, bool forCat) const;
};

// Video and sound share their layout: a required header atom, a handler
// reference held by value, optional data information and sample table.
template <typename HeaderAtom>
class TrackMediaInformationAtom : public MediaInformationAtom {
public:
    // Declaring this overload hides the inherited ones, which is why the using declaration follows
    // it: the form that takes a media type stays callable on video and sound atoms.
    uint32_t Read(FileBuffer& buffer) override;
    using MediaInformationAtom::Read;
    uint32_t Write(FileBuffer& buffer) override;
    uint64_t Size() const override;

    uint32_t GetActualType() override;
    uint32_t BuildOptimizationTable(bool build) override;
    // From here to GetSampleDuration the answers do not depend on whether the track is video or
    // sound, so they are written once in the template.
    uint32_t IsKeyFrame(uint32_t index, uint8_t* isKey) override;
    uint32_t GetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) override;
    uint32_t SampleIndex(int64_t time, uint32_t* index) override;
    uint32_t SampleTime(uint32_t index, int64_t* time) override;
    uint32_t GetMinimumAndMaximumDuration(uint32_t* minimum, uint32_t* maximum) override;
    uint32_t GetDataFormat(uint32_t* format) override;
    uint32_t GetNumberOfSamples(uint32_t* count) override;
    uint32_t GetNumberOfChunks(uint32_t* count) override;
    uint32_t GetSampleDuration(uint32_t* duration) override;
    bool HasSampleTableAtom() override;
    // The table stays owned by this atom. The pointer dangles once sampleTable is replaced or the
    // atom is destroyed, so do not keep it across such changes.
    const SampleTableAtom* SampleTable() const override { return sampleTable.get(); }

    // Held by value, so it exists in every atom of this kind and needs no null check.
    HeaderAtom mediaInformationHeader;
    HandlerReferenceAtom handlerReference;
    // Null when the atom has no data information; check it before use. The same holds for
    // sampleTable below.
    std::unique_ptr<DataInformationAtom> dataInformation;
    std::unique_ptr<SampleTableAtom> sampleTable;

protected:
    // Protected, so only a derived kind can be constructed. The three arguments are what lets one
    // template serve both kinds.
    TrackMediaInformationAtom(uint32_t headerCode, uint32_t mediaType, const char* dumpName);
    // Written by hand because the unique_ptr members cannot be copied: the copy needs child
    // objects of its own. A member added to the template has to be added here and in the
    // assignment. Declaring these two also suppresses the implicit moves, so moving a video or
    // sound atom copies its children.
    TrackMediaInformationAtom(const TrackMediaInformationAtom& other);
    // The defaulted assignments of the video and sound kinds call this one, so it carries the work
    // of replacing the owned children.
    TrackMediaInformationAtom& operator=(const TrackMediaInformationAtom& other);
    // Creates the data information (one reference to this file) and the
    // sample table for a new track: 0, 10 when either is there already.
    uint32_t PrepareChildren(uint32_t subtype);

private:
    // Private, yet reached from the root's Print and Cat, because a virtual call checks access in
    // the class it is made through.
    void Dump(std::string& out, uint32_t level, bool forCat) const override;
    uint32_t headerCode_;
    uint32_t mediaType_;
    // Only the pointer is stored, not the text, so the string has to outlive the atom; a string
    // literal does.
    const char* dumpName_;
};

// Tells including files not to instantiate the template themselves. Its member definitions and the
// matching explicit instantiations belong in a source file, and another header atom type would
// need the same pair or fail to link.
extern template class TrackMediaInformationAtom<VideoMediaInformationHeaderAtom>;
extern template class TrackMediaInformationAtom<SoundMediaInformationHeaderAtom>;

// Adds to the shared template what only pictures need: sample lookup by time or index, color and
// pixel aspect, and the setters that fill the tables when a movie is written.
class VideoMediaInformationAtom : public TrackMediaInformationAtom<VideoMediaInformationHeaderAtom> {
public:
    VideoMediaInformationAtom();
    // The default is correct because the template's copy constructor handles the owned children
    // and this class adds no data.
    VideoMediaInformationAtom(const VideoMediaInformationAtom& other) = default;
    using MediaInformationAtom::operator=;
    VideoMediaInformationAtom& operator=(const VideoMediaInformationAtom& other) = default;

    // Both overloads are overridden together; overriding just one would hide the other from
    // callers that hold a VideoMediaInformationAtom.
    uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* chunkOffset, uint32_t* chunkSize,
                                                              uint64_t* offsetInChunk, uint32_t* sampleSize) override;
    uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* fileOffset,
                                                              uint32_t* sampleSize) override;
    uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                               uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                               uint32_t* sampleSize) override;
    uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                               uint32_t* sampleSize) override;
    uint32_t GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) override;
    uint32_t SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) override;
    uint32_t AppendContentsOfSyncSampleTable(std::set<uint32_t>* numbers) override;
    uint32_t GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) override;
    uint32_t SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) override;
    uint32_t AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) override;
    uint32_t GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) override;
    uint32_t SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) override;
    uint32_t AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) override;
    // The matching Get comes from the template.
    uint32_t SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) override;
    uint32_t AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) override;
    uint32_t GetVideoSampleSize(uint32_t index, uint32_t* size) override;
    uint32_t GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) override;
    uint32_t SetColorParameterType(ColorParameterType type) override;
    uint32_t SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix) override;
    uint32_t GetColorParameterType(ColorParameterType* type) override;
    uint32_t GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical) override;

    // Not virtual, so it is called on the concrete video atom while a track is built. Width,
    // height and the two spacings are neighbors of the same type, so swapped arguments compile
    // without a warning.
    uint32_t PrepareForVideo(uint32_t width, uint32_t height, uint32_t horizontalSpacing, uint32_t verticalSpacing,
                             uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                             const char* compressorName);
    uint32_t SetAVCCAtom(const AVCCAtom& atom);
};

// The sound counterpart of the video kind: frames and samples are found by index or by chunk, not
// by time, and the format queries describe channels, rate and sample layout.
class SoundMediaInformationAtom : public TrackMediaInformationAtom<SoundMediaInformationHeaderAtom> {
public:
    SoundMediaInformationAtom();
    SoundMediaInformationAtom(const SoundMediaInformationAtom& other) = default;
    using MediaInformationAtom::operator=;
    SoundMediaInformationAtom& operator=(const SoundMediaInformationAtom& other) = default;

    uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* chunkOffset, uint32_t* chunkSize,
                                                             uint64_t* offsetInChunk, uint32_t* frameSize) override;
    uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* fileOffset,
                                                             uint32_t* frameSize) override;
    uint32_t GetAudioFrameRetrievalInformationFromChunkIndex(int32_t trackIndex, uint64_t chunk, uint64_t* chunkOffset,
                                                             uint32_t* chunkBytes, uint32_t* samplesInChunk,
                                                             std::vector<unsigned long>* sampleSizes) override;
    uint32_t GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t trackIndex, uint64_t index,
                                                               uint64_t* fileOffset, uint32_t* sampleSize) override;
    // These table queries are declared in video and in sound separately rather than in the
    // template, so a change to one kind's handling does not reach the other.
    uint32_t GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) override;
    uint32_t SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) override;
    uint32_t AppendContentsOfSyncSampleTable(std::set<uint32_t>* numbers) override;
    uint32_t GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) override;
    uint32_t SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) override;
    uint32_t AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) override;
    // Only Get and Set are overridden for this table and only Set for time-to-sample; appending to
    // either is left to the root's version.
    uint32_t GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) override;
    uint32_t SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) override;
    uint32_t SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) override;
    uint32_t GetNumAudioChannels(uint32_t* channels) override;
    uint32_t GetAudioSampleRate(uint32_t* rate) override;
    uint32_t GetAudioBytesPerSample(uint32_t* bytes) override;
    uint32_t GetAudioBitsPerSample(uint16_t* bits) override;
    uint32_t GetAudioFrameSize(uint32_t* bytes) override;
    uint32_t GetAudioEndian(uint16_t* endian) override;
    // First declared here and not in the root, so a caller needs a SoundMediaInformationAtom and
    // must settle the kind before asking. The capacity goes in with the destination buffer, and
    // the length comes back through the last pointer.
    virtual uint32_t GetSoundSampleDescriptionExtension(uint32_t type, uint8_t* destination, uint64_t capacity,
                                                        uint64_t* length);

    // The channel count and sample size are 16-bit here, while GetNumAudioChannels reports the
    // channels in 32 bits.
    uint32_t PrepareForAudio(uint16_t channels, uint32_t bytesPerPacket, uint16_t sampleSize, uint32_t sampleRate,
                             SoundSampleDescription::SupportedCodecFormats format,
                             SoundSampleDescription::Endian endian);
    uint32_t SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom& atom);
};

// Despite its name this is not the base class of the other kinds but a sibling of theirs. One
// class serves time-code, text and telemetry tracks, so which of its queries make sense depends on
// the track it belongs to.
class BaseMediaInformationAtom : public MediaInformationAtom {
public:
    BaseMediaInformationAtom();
    // Needed for the same reason as in the template: three children are held through unique_ptr,
    // and a copy must get its own.
    BaseMediaInformationAtom(const BaseMediaInformationAtom& other);
    using MediaInformationAtom::operator=;
    BaseMediaInformationAtom& operator=(const BaseMediaInformationAtom& other);

    using MediaInformationAtom::Read;
    // mediaType: the handler subtype of the track ("tmcd", "text", "meta").
    uint32_t Read(FileBuffer& buffer, uint32_t mediaType) override;
    uint32_t Write(FileBuffer& buffer) override;
    uint64_t Size() const override;

    uint32_t GetActualType() override;
    uint32_t GetNumberOfSamples(uint32_t* count) override;
    uint32_t GetNumberOfChunks(uint32_t* count) override;
    // The time-code, text and telemetry queries sit side by side in one class, so the type system
    // does not stop a caller from asking a text track for time code; check the result code before
    // using the outputs.
    uint32_t GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration, uint8_t* framesPerSecond,
                                               char* reelName, uint32_t reelNameLength) override;
    uint32_t GetTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* chunkSize, uint64_t* offsetInChunk,
                                             uint32_t* sampleSize) override;
    uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                              uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                              uint32_t* sampleSize) override;
    uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                              uint32_t* sampleSize) override;
    uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                                       uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                       uint32_t* sampleSize) override;
    uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                                       uint32_t* sampleSize) override;
    bool HasSampleTableAtom() override;
    // Gives code that holds only a root pointer the same access to the table as for video and
    // sound. The atom keeps ownership.
    const SampleTableAtom* SampleTable() const override { return sampleTable.get(); }
    uint32_t GetTimeCodeTimeScale(uint32_t* scale) override;
    uint32_t GetTimeCodeFrameDuration(uint32_t* duration) override;
    uint32_t GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames) override;
    uint32_t GetTimeCodeFlags(uint32_t* flags) override;

    uint32_t PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond);
    // Takes no name, although the media atom's operation that prepares a telemetry track does; the
    // name is not handed down to this atom.
    uint32_t PrepareForKavroMetadata();

    BaseMediaInformationHeaderAtom baseMediaInformationHeader;
    // A pointer that may be null here, whereas video and sound hold their handler reference by
    // value. Code moved between the kinds has to add or drop the null check.
    std::unique_ptr<HandlerReferenceAtom> handlerReference;
    std::unique_ptr<DataInformationAtom> dataInformation;
    std::unique_ptr<SampleTableAtom> sampleTable;

private:
    // Overrides the root's Dump, so this kind's children appear in both Print and Cat; forCat
    // tells which of the two is running.
    void Dump(std::string& out, uint32_t level, bool forCat) const override;
    void DropNewChildren();
};

}  // namespace SorvexQuickTime64Atom
