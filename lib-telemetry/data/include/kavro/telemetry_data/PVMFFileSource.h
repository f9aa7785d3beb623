// The telemetry source that reads a movie file (or a raw camera telemetry
// stream file) itself: one pass over the atom headers finds the telemetry
// track's samples (TestMP4Index), and each sample is then read with one
// seek and one read into a fixed 64 KiB buffer. Every sample lasts one
// second; the first starts at 0, or as far before it as the track's edit
// starts into its media.
//
// The source owns its file: opened by Open, closed by Close or when the
// source is destroyed. Used by one thread; failures are KTExceptions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/SampledFileSource.h"

namespace Kinetra {

class PVMFFileSource : public SampledFileSource {
public:
    // The largest sample that can be read.
    static constexpr uint32_t SAMPLE_BUFFER_SIZE = 65536;

    explicit PVMFFileSource(const std::string& fileName);
    ~PVMFFileSource() override;
    PVMFFileSource(const PVMFFileSource&) = delete;
    PVMFFileSource& operator=(const PVMFFileSource&) = delete;

    std::string GetName() override { return fileName_; }
    // Opens the file and builds the sample index afresh: throws "Error
    // opening file '<name>'." or "No metadata in '<name>'" (the file is
    // closed again first).
    void Open() override;
    void Close() override;
    // Returns: the number of samples the index found.
    int GetSampleCount() override { return static_cast<int>(sampleCount_); }

    // The index: file offset and byte size of each sample, in order.
    const std::vector<uint64_t>& getSampleOffsets() const { return offsets_; }
    const std::vector<uint32_t>& getSampleSizes() const { return sizes_; }

private:
    // Fills the offsets and sizes tables: the records between RMRK records
    // of a raw stream file (one starting "DEVC" or "RMRK"), else the
    // samples of the last telemetry track of a movie file.
    void TestMP4Index();
    void IndexRawStream(uint64_t fileSize);
    void IndexMovie(uint64_t fileSize);
    // Throws "Sample [<i>] size too big [<n>] in file '<name>'" for a
    // sample larger than the buffer.
    void LoadSample(uint32_t index, const uint8_t** bytes, size_t* size) override;

    std::string fileName_;
    FILE* file_ = nullptr;  // null while closed
    std::unique_ptr<uint8_t[]> buffer_;
    std::vector<uint64_t> offsets_;
    std::vector<uint32_t> sizes_;
};

}  // namespace Kinetra
