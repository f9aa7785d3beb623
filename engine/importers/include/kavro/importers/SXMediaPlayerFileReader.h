// The engine's readers of media files: one interface over movie files
// (MOV and MP4, through the movie-file library) and AVI files (through the
// AVI reader). They answer what the importers ask of a file (codec, size,
// rate, frames, streams, Spotmark tags, audio format) and copy one
// compressed video sample into a sample buffer or a run of audio frames
// into an audio chunk.
//
// The "WithCounter" forms add a use counter, with which the sample fetcher
// keeps one open reader per clip.
//
// Results are SXMediaPlayerError codes: failures of the underlying library
// come back as 7 (ERROR_FILE_IO), argument faults as 2, questions an AVI
// file cannot answer as 21. Ownership: a reader owns its open file.
// Threading: none; one thread uses a reader at a time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kavro/avireader/AVIReader.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/quicktime/QuickTimeReader.h"

class SXMediaPlayerAudioChunk;
class SXMediaPlayerSampleBuffer;

class SXMediaPlayerFilePropertyAccesserVisual {
public:
    virtual ~SXMediaPlayerFilePropertyAccesserVisual() = default;
    virtual bool HasVideo() = 0;
    virtual bool IsProgressive() = 0;
    virtual SXMediaPlayerError::Type GetVideoCodecType(unsigned int* codec) = 0;
    virtual SXMediaPlayerError::Type GetVideoFrameDimensions(unsigned int* width, unsigned int* height) = 0;
    // rate: time units per frame; scale: time units per second.
    virtual SXMediaPlayerError::Type GetVideoFrameRateAndScale(unsigned int* rate, unsigned int* scale) = 0;
    virtual SXMediaPlayerError::Type GetVideoNumberOfFrames(unsigned int* frames) = 0;
    virtual SXMediaPlayerError::Type GetVideoPixelAspectRatio(unsigned int* horizontal, unsigned int* vertical) = 0;
    virtual SXMediaPlayerError::Type GetVideoNumberOfStreams(unsigned int* streams) = 0;
    virtual SXMediaPlayerError::Type GetVideoEncodeFormat(SXMediaPlayerEnums::VideoEncodeFormat* format) = 0;
    virtual SXMediaPlayerError::Type GetVideoSyncFrameIndices(std::set<unsigned int>* indices) = 0;
};

class SXMediaPlayerFilePropertyAccesserAudible {
public:
    enum AudioEndian : unsigned int { AUDIOENDIAN_LITTLE = 1, AUDIOENDIAN_BIG = 2 };

    virtual ~SXMediaPlayerFilePropertyAccesserAudible() = default;
    virtual bool HasAudio() = 0;
    virtual SXMediaPlayerError::Type GetAudioSampleSize(unsigned int track, unsigned int* bytes) = 0;
    virtual SXMediaPlayerError::Type GetAudioBitsPerSample(unsigned int track, uint16_t* bits) = 0;
    virtual SXMediaPlayerError::Type GetAudioFrameSize(unsigned int track, unsigned int* bytes) = 0;
    virtual SXMediaPlayerError::Type GetAudioNumberOfChannels(unsigned int track, unsigned int* channels) = 0;
    virtual SXMediaPlayerError::Type GetAudioNumberOfTracks(unsigned int* tracks) = 0;
    virtual SXMediaPlayerError::Type GetAudioSampleRate(unsigned int track, unsigned int* rate) = 0;
    virtual SXMediaPlayerError::Type GetAudioDataFormat(unsigned int track, unsigned int* format) = 0;
    virtual SXMediaPlayerError::Type GetAudioDuration(unsigned int track, unsigned int* duration) = 0;
    virtual SXMediaPlayerError::Type GetAudioEndian(unsigned int track, AudioEndian* endian) = 0;
};

class SXMediaPlayerFilePropertyAccesserKavroMetadata {
public:
    virtual ~SXMediaPlayerFilePropertyAccesserKavroMetadata() = default;
    virtual SXMediaPlayerError::Type GetSpotmarkTagCount(unsigned int* count) = 0;
    virtual SXMediaPlayerError::Type GetSpotmarkTagAtIndex(unsigned int index, unsigned int* tag) = 0;
    virtual bool HasKavroMetadata() = 0;
};

class SXMediaPlayerFilePropertyAccesser : public SXMediaPlayerFilePropertyAccesserVisual,
                                          public SXMediaPlayerFilePropertyAccesserAudible,
                                          public SXMediaPlayerFilePropertyAccesserKavroMetadata {};

class SXMediaPlayerFileReader : public SXMediaPlayerFilePropertyAccesser {
public:
    SXMediaPlayerFileReader() = default;
    SXMediaPlayerFileReader(const SXMediaPlayerFileReader&) = delete;
    SXMediaPlayerFileReader& operator=(const SXMediaPlayerFileReader&) = delete;
    ~SXMediaPlayerFileReader() override = default;

    // Always true: the engine reads no interlaced media.
    bool IsProgressive() override { return true; }
    // The number of streams (1 mono, 2 stereo) and the encode format of the
    // opened file, as the importer manager's extended file information
    // finds them. Returns 0; 2 for null; that query's failure; 5 when the
    // file information does not hold the field.
    SXMediaPlayerError::Type GetVideoNumberOfStreams(unsigned int* streams) override;
    SXMediaPlayerError::Type GetVideoEncodeFormat(SXMediaPlayerEnums::VideoEncodeFormat* format) override;

    // Stores the name; the readers open the file first. Returns 0.
    virtual SXMediaPlayerError::Type Open(const std::string& name);
    virtual SXMediaPlayerError::Type Close() = 0;
    // The name of the opened file (empty before Open).
    virtual std::string OpenedFile() const { return fileName_; }
    virtual bool IsOpenedFile(const std::string& name) const { return fileName_ == name; }

    // Copies the compressed sample at the index into the buffer.
    virtual SXMediaPlayerError::Type ReadVideoSampleAtSampleIndex(uint64_t index,
                                                                  SXMediaPlayerSampleBuffer& buffer) = 0;
    // Reads up to count frames of 44.1 or 48 kHz two-channel PCM from the
    // frame index into the chunk, which is allocated for count frames and
    // shortened to what was read. Returns 0; 4 for another rate or bit
    // depth, an unknown byte order, or a file frame laid out otherwise than
    // the chunk's (packed 24-bit, 10 or 12 bits); 7 when the chunk cannot
    // be allocated for the file's format (anything but two channels) or a
    // read fails; a property query's failure.
    virtual SXMediaPlayerError::Type ReadAudioFramesAtFrameIndex(unsigned int track, int64_t frameIndex,
                                                                 unsigned int count, SXMediaPlayerAudioChunk& chunk);
    // Whether the file comes from the maker's cameras.
    virtual bool IsSupportedKavroSourceFile() = 0;

protected:
    // The reader's own read of up to count frames into the chunk's memory
    // at the byte offset, room for room bytes: frames read through *read.
    virtual SXMediaPlayerError::Type ReadAudioFrames(unsigned int track, int64_t frameIndex, unsigned int count,
                                                     unsigned int frameSize, uint8_t* destination, uint64_t room,
                                                     unsigned int* read) = 0;

    std::string fileName_;
};

class SXMediaPlayerMOVFileReader : public SXMediaPlayerFileReader {
public:
    SXMediaPlayerMOVFileReader() = default;
    ~SXMediaPlayerMOVFileReader() override;

    // Opens and parses the movie, only when the name is a regular file.
    // Returns 0; 7 when that fails or the name is anything else.
    SXMediaPlayerError::Type Open(const std::string& name) override;
    // Returns 0; 7 when closing fails.
    SXMediaPlayerError::Type Close() override;

    bool HasVideo() override;
    // Writes 0, then the first video track's sample-description format.
    SXMediaPlayerError::Type GetVideoCodecType(unsigned int* codec) override;
    SXMediaPlayerError::Type GetVideoFrameDimensions(unsigned int* width, unsigned int* height) override;
    // rate = the video media's duration ÷ its number of samples, scale =
    // its time scale.
    SXMediaPlayerError::Type GetVideoFrameRateAndScale(unsigned int* rate, unsigned int* scale) override;
    SXMediaPlayerError::Type GetVideoNumberOfFrames(unsigned int* frames) override;
    SXMediaPlayerError::Type GetVideoPixelAspectRatio(unsigned int* horizontal, unsigned int* vertical) override;
    // The zero-based sync samples; every frame when the file has no
    // sync-sample table. Returns 0; 2 for null; 7 when no file is open or
    // the table or the frame count cannot be read.
    SXMediaPlayerError::Type GetVideoSyncFrameIndices(std::set<unsigned int>* indices) override;

    // Reads the sample through the movie library and copies it into the
    // buffer (512-byte aligned). Samples read in order come from a window
    // read ahead of them, so that a clip costs a few reads per second, not
    // one per frame. Returns 0; 7 when the sample cannot be located or read
    // or lies past the end of the file; the buffer's allocation failure.
    SXMediaPlayerError::Type ReadVideoSampleAtSampleIndex(uint64_t index, SXMediaPlayerSampleBuffer& buffer) override;
    bool IsSupportedKavroSourceFile() override;

    bool HasAudio() override;
    SXMediaPlayerError::Type GetAudioSampleSize(unsigned int track, unsigned int* bytes) override;
    SXMediaPlayerError::Type GetAudioBitsPerSample(unsigned int track, uint16_t* bits) override;
    SXMediaPlayerError::Type GetAudioFrameSize(unsigned int track, unsigned int* bytes) override;
    SXMediaPlayerError::Type GetAudioNumberOfChannels(unsigned int track, unsigned int* channels) override;
    SXMediaPlayerError::Type GetAudioNumberOfTracks(unsigned int* tracks) override;
    // The track's rate truncated to whole hertz.
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int track, unsigned int* rate) override;
    // Returns 0 and does nothing for a null output.
    SXMediaPlayerError::Type GetAudioDataFormat(unsigned int track, unsigned int* format) override;
    SXMediaPlayerError::Type GetAudioDuration(unsigned int track, unsigned int* duration) override;
    SXMediaPlayerError::Type GetAudioEndian(unsigned int track, AudioEndian* endian) override;

    // Writes 0, then the number of Spotmark tags. Returns 0; 7 without user
    // data or a Spotmark list.
    SXMediaPlayerError::Type GetSpotmarkTagCount(unsigned int* count) override;
    // Writes 0, then the tag at the index's low 8 bits. Returns 0; 7 when
    // that position is not below the count or there is no list.
    SXMediaPlayerError::Type GetSpotmarkTagAtIndex(unsigned int index, unsigned int* tag) override;
    bool HasKavroMetadata() override;

    // The video track's tables, for the hardware decoder's frame order.
    // Each returns 0; 2 when the movie library fails.
    SXMediaPlayerError::Type GetTimeToSampleTable(
        std::vector<SorvexQuickTime64Atom::TimeToSampleAtom::TimeToSampleTableEntry>* entries);
    SXMediaPlayerError::Type GetContentOfCompositionOffSetTable(
        std::vector<SorvexQuickTime64Atom::CompositionOffsetsAtom::CompositionOffsetsTableEntry>* entries);
    SXMediaPlayerError::Type GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);
    // Copies the extension atom of the four-character type (big-endian,
    // e.g. "avcC") from the video sample description into the buffer.
    // Returns 0; 12 when there is none; 6 when the buffer cannot be had; 7
    // when the copy fails.
    SXMediaPlayerError::Type GetImageDescriptionExtension(unsigned int type, SXMediaPlayerSampleBuffer& buffer);

protected:
    SXMediaPlayerError::Type ReadAudioFrames(unsigned int track, int64_t frameIndex, unsigned int count,
                                             unsigned int frameSize, uint8_t* destination, uint64_t room,
                                             unsigned int* read) override;

private:
    // Makes the window hold the bytes [offset, offset + size) of the file,
    // reading ahead when the samples come in order. Returns 0 or 7.
    SXMediaPlayerError::Type FillWindow(uint64_t offset, uint32_t size, bool sequential);

    QuickTimeReader<SyncFileReader> reader_;
    QuickTimeMediaSampleBuffer videoSamples_;  // the read-ahead window of video samples
    QuickTimeMediaSampleBuffer audioFrames_;
    bool opened_ = false;
    int64_t fileSize_ = 0;
    uint64_t windowStart_ = 0;   // file offset of the window's first byte
    uint64_t windowLength_ = 0;  // 0: the window holds nothing
    uint64_t lastIndex_ = UINT64_MAX;
};

class SXMediaPlayerAVIFileReader : public SXMediaPlayerFileReader {
public:
    SXMediaPlayerAVIFileReader() = default;
    ~SXMediaPlayerAVIFileReader() override;

    // Opens the file and rewinds its audio stream, if any, only when the
    // name is a regular file. Returns 0; 7 (anything else included).
    SXMediaPlayerError::Type Open(const std::string& name) override;
    SXMediaPlayerError::Type Close() override;

    bool HasVideo() override;
    // The video stream's format code. Returns 0; 2 for null.
    SXMediaPlayerError::Type GetVideoCodecType(unsigned int* codec) override;
    // Null outputs are skipped. Returns 0; 7 when the stream gives no size.
    SXMediaPlayerError::Type GetVideoFrameDimensions(unsigned int* width, unsigned int* height) override;
    // rate = the stream's time units per frame (its scale field), scale =
    // its units per second (its rate field). Returns 0; 7 when either is 0
    // (callers divide by both) or unreadable.
    SXMediaPlayerError::Type GetVideoFrameRateAndScale(unsigned int* rate, unsigned int* scale) override;
    // Returns 0; 2 for null.
    SXMediaPlayerError::Type GetVideoNumberOfFrames(unsigned int* frames) override;
    SXMediaPlayerError::Type GetVideoPixelAspectRatio(unsigned int* horizontal, unsigned int* vertical) override;
    // Returns 21: the engine does not ask AVI files.
    SXMediaPlayerError::Type GetVideoSyncFrameIndices(std::set<unsigned int>* indices) override;

    // Reads the sample's sectors into the buffer (a file buffer positioned
    // like the file). Returns 0; 27 for an index entry of length 0 (a
    // dropped frame); 7 when the parameters, the allocation or the read
    // fail.
    SXMediaPlayerError::Type ReadVideoSampleAtSampleIndex(uint64_t index, SXMediaPlayerSampleBuffer& buffer) override;
    bool IsSupportedKavroSourceFile() override { return false; }

    // The audio getters answer for the first audio stream, whatever the
    // track; null outputs are skipped.
    bool HasAudio() override;
    // Bytes of one channel's sample: the stream's block size ÷ channels.
    SXMediaPlayerError::Type GetAudioSampleSize(unsigned int track, unsigned int* bytes) override;
    SXMediaPlayerError::Type GetAudioBitsPerSample(unsigned int track, uint16_t* bits) override;
    // Channels × sample size.
    SXMediaPlayerError::Type GetAudioFrameSize(unsigned int track, unsigned int* bytes) override;
    SXMediaPlayerError::Type GetAudioNumberOfChannels(unsigned int track, unsigned int* channels) override;
    SXMediaPlayerError::Type GetAudioNumberOfTracks(unsigned int* tracks) override;
    SXMediaPlayerError::Type GetAudioSampleRate(unsigned int track, unsigned int* rate) override;
    SXMediaPlayerError::Type GetAudioDataFormat(unsigned int track, unsigned int* format) override;
    SXMediaPlayerError::Type GetAudioDuration(unsigned int track, unsigned int* duration) override;
    SXMediaPlayerError::Type GetAudioEndian(unsigned int track, AudioEndian* endian) override;

    // 21: AVI files carry no Spotmark tags.
    SXMediaPlayerError::Type GetSpotmarkTagCount(unsigned int* count) override;
    SXMediaPlayerError::Type GetSpotmarkTagAtIndex(unsigned int index, unsigned int* tag) override;
    bool HasKavroMetadata() override { return false; }

protected:
    SXMediaPlayerError::Type ReadAudioFrames(unsigned int track, int64_t frameIndex, unsigned int count,
                                             unsigned int frameSize, uint8_t* destination, uint64_t room,
                                             unsigned int* read) override;

private:
    AVIFileReader reader_;
    unsigned int sectorSize_ = 512;
    bool opened_ = false;
};

// A use counter for readers kept open per clip.
class SXMediaPlayerFileReaderCounterExtender {
public:
    uint32_t GetUseCounter() const { return useCounter_; }
    void SetUseCounter(uint32_t count) { useCounter_ = count; }
    uint32_t IncrementUseCounter() { return ++useCounter_; }

private:
    uint32_t useCounter_ = 0;
};

class SXMediaPlayerMOVFileReaderWithCounter : public SXMediaPlayerMOVFileReader,
                                              public SXMediaPlayerFileReaderCounterExtender {};

class SXMediaPlayerAVIFileReaderWithCounter : public SXMediaPlayerAVIFileReader,
                                              public SXMediaPlayerFileReaderCounterExtender {};
