/*
 * Answers questions about an H.264 movie by forwarding them to the reader's movie atom, turning
 * the library's zero-for-success codes into booleans. Open must succeed first; until then each
 * query returns false. The table queries empty the caller's container before anything else, so a
 * failure leaves no old entries in it.
 */
#include "H264MovieFile.h"

#include <cstring>

#include "kavro/importers/SXMediaPlayerSampleBuffer.h"

H264MovieFile::~H264MovieFile() {
    Close();
}

bool H264MovieFile::Open(const std::string& path) {
    Close();
    // A failed open closes the reader at once, because Close does so only while open_ is true.
    open_ = reader_.Open(path.c_str()) == 0;
    if (!open_)
        reader_.Close();
    return open_;
}

void H264MovieFile::Close() {
    if (open_)
        reader_.Close();
    open_ = false;
}

bool H264MovieFile::GetVideoNumberOfFrames(uint32_t* count) {
    return open_ && reader_.movieAtom.HasVideo() && reader_.movieAtom.GetNumberOfFrames(count) == 0;
}

bool H264MovieFile::GetTimeToSampleTable(std::vector<TimeToSampleEntry>* entries) {
    entries->clear();
    return open_ && reader_.movieAtom.GetContentsOfTimeToSampleTable(entries) == 0;
}

bool H264MovieFile::GetCompositionOffsetTable(std::vector<CompositionOffsetEntry>* entries) {
    entries->clear();
    return open_ && reader_.movieAtom.GetContentsOfCompositionOffsetTable(entries) == 0;
}

bool H264MovieFile::GetSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    bytes->clear();
    return open_ && reader_.movieAtom.GetContentsOfSampleDependenciesTable(bytes) == 0;
}

bool H264MovieFile::GetVideoSyncFrameIndices(std::set<uint32_t>* indexes) {
    indexes->clear();
    uint32_t frames = 0;
    if (!GetVideoNumberOfFrames(&frames))
        return false;
    std::set<uint32_t> numbers;
    // A failed table read is treated like an empty table, so every frame then counts as a sync
    // frame.
    if (reader_.movieAtom.GetContentsOfSyncSampleTable(&numbers) != 0 || numbers.empty()) {
        // No sync-sample table: every sample is a sync sample.
        for (uint32_t i = 0; i < frames; ++i)
            indexes->insert(i);
        return true;
    }
    // The table counts samples from 1 and callers count from 0. With 300 frames, entries 1, 31 and
    // 301 become 0 and 30; 301 is dropped.
    for (uint32_t number : numbers)
        if (number >= 1 && number <= frames)
            indexes->insert(number - 1);
    return true;
}

bool H264MovieFile::ReadVideoSampleAtSampleIndex(uint64_t index, SXMediaPlayerSampleBuffer& buffer) {
    if (!open_ || reader_.ReadVideoSampleAtSampleIndex(index, sample_) != 0 || sample_.length <= 0)
        return false;
    const int64_t length = sample_.length;
    // File offset 0 makes the payload offset 0, and the span is rounded up to 512-byte sectors:
    // 700 bytes take 1024.
    if (buffer.Alloc(length, 0, 512) != 0)
        return false;
    std::memcpy(buffer.Buffer(), sample_.Begin(), static_cast<size_t>(length));
    return true;
}
