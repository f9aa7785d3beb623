// Writing movie files: three file writers behind one interface, a movie
// writer that builds the movie atom while samples are written through it,
// and the movie-atom-first writer that writes the file head in one piece
// before streaming the samples in the order their places were recorded.
//
// Results: 0 success; 0x20000 wrong state (not active, not prepared,
// prepared twice, or a zero duration without a fixed one); n | 0x20000 a
// track or a write failed with n; n | 0x10000 recording in the movie atom
// failed with n; 3 finalised twice, not yet finalised, or not exactly one
// telemetry track; 4 a null pointer, a length beyond the buffer or a failed
// write; 2 a file that is not open for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kavro/quicktime/QuickTimeFile.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

class FileWriter {
public:
    virtual ~FileWriter() {}
    virtual int32_t Create(const char* path) = 0;
    // Writes length bytes from the buffer's first requested byte at the
    // current position.
    virtual uint32_t Write(FileBuffer& buffer, size_t length) = 0;
    virtual uint32_t Wait(FileBuffer& buffer) = 0;
    virtual uint32_t Close() = 0;
    virtual int64_t GetFilePos() = 0;
};

// Writes at once through a FileIO.
class SyncFileWriter : public FileWriter {
public:
    explicit SyncFileWriter(const char* path = nullptr);
    ~SyncFileWriter() override;

    // Creates or truncates the file: 0, or 1.
    int32_t Create(const char* path) override;
    uint32_t Write(FileBuffer& buffer, size_t length) override;
    uint32_t Write(FileBuffer& buffer, int64_t position, size_t length);
    uint32_t Wait(FileBuffer& buffer) override;
    uint32_t Close() override;
    int64_t GetFilePos() override;

    FileIO io;
};

// Stages bytes in one block and writes only whole blocks of the file
// system's block size, except for the rest written when it closes.
class SyncBlockIOFileWriter : public FileWriter {
public:
    explicit SyncBlockIOFileWriter(const char* path = nullptr, QuickTime64IAllocator* allocator = nullptr);
    ~SyncBlockIOFileWriter() override;

    // 0, 1 when the file cannot be opened, 6 when the stage cannot be had.
    int32_t Create(const char* path) override;
    uint32_t Write(FileBuffer& buffer, size_t length) override;
    // Writes out what is staged first, then seeks (failure 4) and writes.
    uint32_t Write(FileBuffer& buffer, int64_t position, size_t length);
    uint32_t Wait(FileBuffer& buffer) override;
    uint32_t Close() override;
    int64_t GetFilePos() override;

    FileBuffer stage;
    BlockFileIO io;
    uint64_t blockSize;

private:
    uint32_t WriteStage();
};

// Writes to a C stream (standard output unless one is given), which it
// never closes.
class StdOutFileWriter : public FileWriter {
public:
    StdOutFileWriter();

    void SetExplicitFilePointer(FILE* stream) { explicitFilePointer = stream; }
    int32_t Create(const char* path) override;
    uint32_t Write(FileBuffer& buffer, size_t length) override;
    // A stream is only appended to: always 4, nothing written.
    uint32_t Write(FileBuffer& buffer, int64_t position, size_t length);
    uint32_t Wait(FileBuffer& buffer) override;
    uint32_t Close() override;
    int64_t GetFilePos() override;

    FILE* explicitFilePointer;
    uint64_t filePos;
};

// Builds the movie atom of a new file (video, audio, time code, camera
// telemetry) while the caller writes samples through it.
template <class W>
class QuickTimeFilePropertyWriter : public QuickTimeFile {
public:
    explicit QuickTimeFilePropertyWriter(QuickTime64IAllocator* allocator = nullptr);
    virtual ~QuickTimeFilePropertyWriter();
    QuickTimeFilePropertyWriter(const QuickTimeFilePropertyWriter&) = delete;
    QuickTimeFilePropertyWriter& operator=(const QuickTimeFilePropertyWriter&) = delete;

    virtual uint32_t WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration);
    virtual uint32_t WriteVideoSampleAsync(QuickTimeMediaSampleBuffer& sample, uint32_t duration);
    virtual uint32_t WriteAudioFrames(QuickTimeMediaSampleBuffer& sample, int audioTrack, uint32_t frameCount);
    virtual uint32_t WriteAudioFramesAsync(QuickTimeMediaSampleBuffer& sample, int audioTrack, uint32_t frameCount);
    virtual uint32_t WriteCompressedAudioFrames(QuickTimeMediaSampleBuffer& sample, int audioTrack, uint32_t duration);
    virtual uint32_t WriteCompressedAudioFramesAsync(QuickTimeMediaSampleBuffer& sample, int audioTrack,
                                                     uint32_t duration);
    virtual uint32_t WriteVideoTimeCode(SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* record);
    virtual uint32_t WriteKavroMetadataTelemetrySample(QuickTimeMediaSampleBuffer& sample, uint32_t duration);
    virtual uint32_t WriteKavroMetadataTelemetrySampleAsync(QuickTimeMediaSampleBuffer& sample, uint32_t duration);

    // Activates the writer and creates its file (W's Create).
    uint32_t Create(const char* path);
    uint32_t PrepareWriterForVideo(uint32_t width, uint32_t height, uint32_t frameDuration, uint32_t timeScale,
                                   uint32_t pixelAspectH, uint32_t pixelAspectV, uint16_t bitDepth, uint32_t codecType,
                                   uint32_t codecVendor, uint16_t codecVersion, const char* codecName,
                                   const char* handlerName);
    // Adds `trackCount` sound tracks. Returns 0, or a failure with 0x20000
    // set (0x20001 for a rate of 65,536 Hz or more, see
    // SoundSampleDescription::PrepareForAudio).
    uint32_t PrepareWriterForAudio(uint32_t trackCount, uint32_t channels, uint32_t bytesPerSample,
                                   uint16_t bitsPerSample, uint32_t sampleRate,
                                   SorvexQuickTime64Atom::SoundSampleDescription::SupportedCodecFormats format,
                                   SorvexQuickTime64Atom::SoundSampleDescription::Endian endian);
    uint32_t SetColorParameterType(SorvexQuickTime64Atom::VideoSampleDescription::ColorAtom::ColorParameterType type);
    // The video's colour primaries, transfer function and matrix (the colour
    // atom's codes). Returns 0, or a failure as SetColorParameterType.
    uint32_t SetColorMatrix(uint16_t primaries, uint16_t transfer, uint16_t matrix);
    uint32_t PrepareWriterForVideoTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond,
                                           float width, float height, float verticalOffset);
    // The third argument is not used.
    uint32_t PrepareWriterForKavroMetadataTelemetry(uint32_t sampleDuration, uint32_t timeScale, uint32_t unused,
                                                    uint32_t fixedSampleDuration);

    W writer;
    uint32_t videoFrameDuration;
    uint32_t videoTimeScale;
    uint32_t fixedVideoSampleDuration;
    uint32_t telemetrySampleDuration;
    uint32_t telemetryTimeScale;
    uint32_t fixedTelemetrySampleDuration;
    bool active;
    bool moovFinalized;
    bool videoPrepared;
    bool audioPrepared;
    bool timeCodePrepared;
    bool telemetryPrepared;
    bool timeCodeSet;
    bool timeCodeWritten;
    QuickTime64IAllocator* allocator;

protected:
    // The duration a video or telemetry sample gets: the fixed one when
    // set, else the given one; 0 means none.
    uint32_t VideoDuration(uint32_t duration) const {
        return fixedVideoSampleDuration ? fixedVideoSampleDuration : duration;
    }
    uint32_t TelemetryDuration(uint32_t duration) const {
        return fixedTelemetrySampleDuration ? fixedTelemetrySampleDuration : duration;
    }
    // Writes the sample's remaining bytes: 0 or n | 0x20000.
    uint32_t WriteSampleBytes(QuickTimeMediaSampleBuffer& sample);
    uint32_t WaitFor(QuickTimeMediaSampleBuffer& sample, uint32_t result);
    // Writes and waits when the writer is ready for the kind, else 0x20000.
    uint32_t WriteOnly(bool ready, QuickTimeMediaSampleBuffer& sample);
    // The one telemetry track's index: 0, or 3 when there is not exactly one.
    uint32_t OnlyTelemetryTrack(uint32_t* telemetryIndex);
    // The frame count of a time code at the time-code track's rate:
    // 0 or n | 0x20000.
    uint32_t TimeCodeTicks(SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* record, uint32_t* ticks);
    // Writes a 4-byte big-endian value: 0 or n | 0x20000.
    uint32_t WriteCounter(uint32_t value);
    // Reel name and drop-frame flag of the time-code track from a record.
    uint32_t ApplyTimeCodeRecord(SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* record);
};

// Writes a movie-atom-first file to a C stream: the caller records where
// every sample will lie, finalises the movie atom, writes the file head in
// one piece, then writes the samples in exactly the recorded order.
template <class W>
class CGIBinWriter : public QuickTimeFilePropertyWriter<W> {
public:
    CGIBinWriter(QuickTime64IAllocator* allocator, FILE* stream);
    ~CGIBinWriter() override;

    uint32_t WriteVideoSample(QuickTimeMediaSampleBuffer& sample, uint32_t duration) override;
    uint32_t WriteVideoTimeCode(SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* record) override;
    uint32_t WriteKavroMetadataTelemetrySample(QuickTimeMediaSampleBuffer& sample, uint32_t duration) override;

    virtual uint32_t SetVideoSampleRetrievalInformation(int64_t offset, uint32_t size, uint32_t duration);
    virtual uint32_t SetCompressedAudioChunkRetrievalInformation(int audioTrack, uint64_t offset, uint32_t size,
                                                                 uint32_t duration);
    virtual uint32_t SetCompressedAudioChunkRetrievalInformation(int audioTrack, uint64_t offset, uint32_t duration,
                                                                 const std::vector<uint64_t>& sizes);
    using QuickTimeFilePropertyWriter<W>::WriteCompressedAudioFrames;
    virtual uint32_t WriteCompressedAudioFrames(QuickTimeMediaSampleBuffer& sample);
    virtual uint32_t SetVideoTimeCode(uint64_t offset, SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* record);
    virtual uint32_t SetKavroMetadataTelemetrySampleRetrievalInformation(uint64_t offset, uint32_t size,
                                                                         uint32_t duration);
    // Finishes every prepared track; each argument is the time in seconds
    // at which the track's single edit starts in its media.
    virtual uint32_t FinalizeMoovAtom(double videoStart, double audioStart, double telemetryStart);
    // 32 + the movie atom + an 8-byte allowance + an 8-byte media-data
    // header.
    virtual uint32_t GetTotalAtomStructureSize(uint64_t* size);
    // Writes ftyp, the movie atom, a free atom up to headSize and the
    // media-data header of payloadSize bytes; brand 0 is the QuickTime
    // brand. The record is not used.
    virtual uint32_t WriteFtypToMdatPrefix(uint64_t payloadSize, uint64_t headSize, uint32_t brand,
                                           SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* unused);
    virtual uint32_t Close();
};

extern template class QuickTimeFilePropertyWriter<StdOutFileWriter>;
extern template class CGIBinWriter<StdOutFileWriter>;
