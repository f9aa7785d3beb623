// The movie-file questions the H.264 ring buffers ask of a clip: frame
// count, the video track's sample tables and its compressed samples, over
// the movie-file library's reader.
//
// Threading: one thread uses an object at a time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeReader.h"

class SXMediaPlayerSampleBuffer;

class H264MovieFile {
public:
    using TimeToSampleEntry = SorvexQuickTime64Atom::MovieAtom::TimeToSampleTableEntry;
    using CompositionOffsetEntry = SorvexQuickTime64Atom::MovieAtom::CompositionOffsetsTableEntry;

    H264MovieFile() = default;
    ~H264MovieFile();
    H264MovieFile(const H264MovieFile&) = delete;
    H264MovieFile& operator=(const H264MovieFile&) = delete;

    // Opens and parses the movie. Returns: true when the movie atom was read.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return open_; }

    // Returns: true with the video track's sample count; false without a
    // video track.
    bool GetVideoNumberOfFrames(uint32_t* count);
    // Each copies one table of the video track (empty when the track has
    // none). Returns: false when the library fails.
    bool GetTimeToSampleTable(std::vector<TimeToSampleEntry>* entries);
    bool GetCompositionOffsetTable(std::vector<CompositionOffsetEntry>* entries);
    bool GetSampleDependenciesTable(std::vector<uint8_t>* bytes);
    // Zero-based indexes of the sync samples below the frame count; every
    // frame when the track has no sync-sample table.
    bool GetVideoSyncFrameIndices(std::set<uint32_t>* indexes);
    // Copies sample `index` into the engine buffer. Returns: false when the
    // read or the allocation fails.
    bool ReadVideoSampleAtSampleIndex(uint64_t index, SXMediaPlayerSampleBuffer& buffer);

private:
    QuickTimeReader<SyncFileReader> reader_;
    QuickTimeMediaSampleBuffer sample_;
    bool open_ = false;
};
