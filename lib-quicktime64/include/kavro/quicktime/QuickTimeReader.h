// Opens a QuickTime or MP4 movie file: walks the top-level atoms to the
// movie atom, reads it whole and parses it into `movieAtom`. Then answers a
// few file-level questions (camera file, video handler name, audio format,
// Spotmark tags, start time code) and reads single samples into a
// QuickTimeMediaSampleBuffer, located through the parsed tree.
//
// Failures that come from the file reader or the movie atom are returned
// with 0x10000 added.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "kavro/quicktime/MovieAtoms.h"
#include "kavro/quicktime/QuickTime64TimeCode.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

template <class Reader>
class QuickTimeReader {
public:
    QuickTimeReader();
    ~QuickTimeReader();
    QuickTimeReader(const QuickTimeReader&) = delete;
    QuickTimeReader& operator=(const QuickTimeReader&) = delete;

    // Opens and parses: 0, 1 (no movie atom located), or a failure with
    // 0x10000 (0x10001 when the file cannot be opened, 0x10004 when the
    // movie atom is malformed or a track of one uniform sample size counts
    // more samples than their bytes fit in the file). A refused movie atom
    // leaves `movieAtom` empty.
    uint32_t Open(const char* path);
    // Same over a borrowed, open handle (0x10001 for null).
    uint32_t Open(FileIO* handle);
    // Closes the file (the handle is freed when the reader opened it).
    uint32_t Close();

    // Locates the movie atom and parses it from the buffer.
    uint32_t Parse(FileBuffer& buffer);
    // Walks the top-level atoms to the movie atom. Either output may be null.
    uint32_t FindMoovAtom(int64_t* offset, uint64_t* size);
    // The header of the top-level atom at a file offset; every output may be
    // null and is zeroed first.
    uint32_t ReadAtomSizeAndType(int64_t offset, uint64_t* size, uint32_t* type, int64_t* nextOffset);

    // The video handler's name as text: a counted name (QuickTime) without
    // its leading length byte, a zero-terminated one (MP4) as it is.
    uint32_t GetVideoHandlerReferenceComponentName(std::string* name);
    // True for files recorded by the camera.
    uint32_t IsSupportedKavroSourceFile(bool* supported);
    uint32_t GetAudioFormat(uint32_t audioIndex, uint32_t* format, bool* bigEndian);
    uint32_t GetSpotmarkTags(std::set<uint32_t>* tags);
    // The time code of the time-code track's first sample; byteSwap reads
    // its counter most significant byte first, as stored.
    uint32_t GetVideoTimeCode(SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* record, bool byteSwap);

    // Sample reads. Each Async form locates the sample and starts the read;
    // the plain form also waits for it.
    uint32_t ReadVideoSampleAtSampleIndexAsync(uint64_t index, QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadVideoSampleAtSampleIndex(uint64_t index, QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadAudioSampleAtSampleIndexAsync(uint32_t audioIndex, int64_t index, QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadAudioSampleAtSampleIndex(uint32_t audioIndex, int64_t index, QuickTimeMediaSampleBuffer& buffer);
    // Reads up to frameCount uncompressed frames, never past the end of the
    // frame's chunk.
    uint32_t ReadAudioFramesAtFrameIndexAsync(uint32_t audioIndex, int64_t frameIndex, uint32_t frameCount,
                                              uint32_t* framesRead, QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadAudioFramesAtFrameIndex(uint32_t audioIndex, int64_t frameIndex, uint32_t frameCount,
                                         uint32_t* framesRead, QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadAudioChunkAtChunkIndexAsync(uint32_t audioIndex, int64_t chunkIndex,
                                             QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadAudioChunkAtChunkIndex(uint32_t audioIndex, int64_t chunkIndex, QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadKavroMetadataSampleAtSampleIndexAsync(uint32_t telemetryIndex, uint64_t index,
                                                       QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadKavroMetadataSampleAtSampleIndex(uint32_t telemetryIndex, uint64_t index,
                                                  QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadTextSampleAtSampleIndexAsync(uint32_t textIndex, uint64_t index, QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadTextSampleAtSampleIndex(uint32_t textIndex, uint64_t index, QuickTimeMediaSampleBuffer& buffer);
    // The first sample of the video's time-code track.
    uint32_t ReadVideoTimeCodeSampleAsync(QuickTimeMediaSampleBuffer& buffer);
    uint32_t ReadVideoTimeCodeSample(QuickTimeMediaSampleBuffer& buffer);

    // File offset of the movie atom's first byte; 0 until a parse succeeded.
    int64_t GetMovieAtomOffset() const { return movieAtomOffset_; }
    Reader& GetFileReader() { return reader_; }

    SorvexQuickTime64Atom::MovieAtom movieAtom;

private:
    // Parses a file the reader has just opened with the given result.
    uint32_t ParseOpened(uint32_t opened);
    // Reads count bytes at a file offset and waits for them: 0 or n | 0x10000.
    uint32_t ReadNow(FileBuffer& buffer, int64_t offset, uint64_t count);
    // Starts a read of count bytes at a file offset; a range that runs past
    // the end of the file gives 0x1000A without touching the buffer.
    uint32_t ReadRange(FileBuffer& buffer, uint64_t offset, uint64_t count);
    uint32_t WaitFor(FileBuffer& buffer);
    // Waits for the read that `started` reports begun: `started` when it
    // failed, else the wait's result (n | 0x10000 on failure).
    uint32_t WaitAfter(FileBuffer& buffer, uint32_t started);
    // Starts the read of what `locate(&offset, &size)` finds: the location
    // failure with 0x10000, or the result of ReadRange.
    template <class Locate>
    uint32_t LocateThenRead(FileBuffer& buffer, Locate locate);
    bool RangeInFile(uint64_t offset, uint64_t count);
    // Whether every track of one uniform sample size (sound aside) has no
    // more samples than their bytes fit in the file: the count is a bare
    // number, by which a small file could announce billions of frames.
    bool UniformSamplesFitInFile() const;
    bool ItemListNamesKavro(const uint8_t* payload, uint64_t length) const;

    Reader reader_;
    int64_t movieAtomOffset_;
    int64_t knownFileSize_;
};

extern template class QuickTimeReader<SyncFileReader>;
