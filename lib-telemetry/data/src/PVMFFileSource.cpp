#include "kavro/telemetry_data/PVMFFileSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "kavro/quicktime/ByteOrder.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/Importer.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

namespace {

using QuickTimeByteOrder::GetBigEndian;

// Containers nest at most this deep on the way to a sample table
// (moov/trak/mdia/minf/stbl); deeper nesting is not followed.
constexpr int kMaxAtomDepth = 8;

// Positioned reads of a file of known size.
class FileBytes {
public:
    FileBytes(FILE* file, uint64_t size) : file_(file), size_(size) {}

    uint64_t size() const { return size_; }

    // Returns: whether all n bytes at `at` were read.
    bool ReadAt(uint64_t at, void* destination, size_t n) {
        if (at > size_ || n > size_ - at || fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) {
            return false;
        }
        return fread(destination, 1, n, file_) == n;
    }

    // Returns: the big-endian 32-bit values of count entries of `width`
    // bytes starting at `at`, taking the field at `field` of each entry; an
    // empty list when they cannot be read.
    std::vector<uint32_t> ReadTable(uint64_t at, uint32_t count, unsigned width, unsigned field) {
        std::vector<uint8_t> bytes(static_cast<size_t>(count) * width);
        std::vector<uint32_t> values;
        if (!ReadAt(at, bytes.data(), bytes.size())) {
            return values;
        }
        values.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            values.push_back(static_cast<uint32_t>(GetBigEndian(&bytes[i * width + field], 4)));
        }
        return values;
    }

private:
    FILE* file_;
    uint64_t size_;
};

bool IsCode(const uint8_t* bytes, const char* code) {
    return std::memcmp(bytes, code, 4) == 0;
}

bool IsTelemetrySubtype(const uint8_t* code) {
    return IsCode(code, "meta") || IsCode(code, "pvmf") || IsCode(code, "text");
}

bool IsTelemetryName(const uint8_t* name) {
    return std::memcmp(name, "Kavro MET", 9) == 0 || std::memcmp(name, "Kavro TXT", 9) == 0;
}

// What one track's atoms say about its samples.
struct TrackTables {
    bool telemetry = false;
    std::vector<uint32_t> chunkOffsets;
    std::vector<uint32_t> chunkFirsts;   // "stsc": first chunk of each run (1-based)
    std::vector<uint32_t> chunkSamples;  // "stsc": samples per chunk of each run
    uint32_t commonSize = 0;             // "stsz": every sample's size when not 0
    uint32_t sampleCount = 0;            // "stsz": the number of samples
    std::vector<uint32_t> sampleSizes;   // "stsz": the table when there is no common size
    uint32_t timeScale = 0;              // "mdhd": media units per second
    int64_t editStart = 0;               // "elst": the first edit's media time, in media units
};

class MovieIndexer {
public:
    explicit MovieIndexer(FileBytes& file) : file_(file) {}

    // Walks the atoms in [begin, end). Returns: false when a malformed atom
    // ended the whole walk.
    bool Walk(uint64_t begin, uint64_t end, int depth, TrackTables* track) {
        uint64_t at = begin;
        while (end - at >= 8) {
            uint8_t header[8];
            if (!file_.ReadAt(at, header, 8)) {
                return false;
            }
            const uint64_t size = GetBigEndian(header, 4);
            // A size of 0 (to the end of the file) or 1 (64 bits) and
            // atoms that run past their parent end the walk.
            if (size < 8 || size > end - at) {
                return false;
            }
            const uint8_t* type = header + 4;
            const uint64_t body = at + 8;
            const uint64_t bodySize = size - 8;
            if (IsCode(type, "trak") && depth < kMaxAtomDepth) {
                TrackTables tables;
                const bool whole = Walk(body, at + size, depth + 1, &tables);
                if (tables.telemetry) {
                    Collect(tables);
                }
                if (!whole) {
                    return false;
                }
            } else if ((IsCode(type, "moov") || IsCode(type, "mdia") || IsCode(type, "minf") || IsCode(type, "stbl") ||
                        IsCode(type, "edts")) &&
                       depth < kMaxAtomDepth) {
                if (!Walk(body, at + size, depth + 1, track)) {
                    return false;
                }
            } else if (track && IsCode(type, "hdlr")) {
                ReadHandler(body, bodySize, *track);
            } else if (track && IsCode(type, "stco")) {
                ReadCounted(body, bodySize, 4, [&](uint64_t entries, uint32_t count) {
                    track->chunkOffsets = file_.ReadTable(entries, count, 4, 0);
                });
            } else if (track && IsCode(type, "stsc")) {
                ReadCounted(body, bodySize, 12, [&](uint64_t entries, uint32_t count) {
                    track->chunkFirsts = file_.ReadTable(entries, count, 12, 0);
                    track->chunkSamples = file_.ReadTable(entries, count, 12, 4);
                });
            } else if (track && IsCode(type, "stsz")) {
                ReadSampleSizes(body, bodySize, *track);
            } else if (track && IsCode(type, "mdhd")) {
                ReadMediaHeader(body, bodySize, *track);
            } else if (track && IsCode(type, "elst")) {
                ReadEditStart(body, bodySize, *track);
            }
            at += size;
        }
        return true;
    }

    std::vector<uint64_t> offsets;
    std::vector<uint32_t> sizes;
    // Seconds into its media at which the telemetry track's edit starts.
    double editStart = 0;

private:
    // The media handler names the track's kind; a data handler ("dhlr",
    // inside "minf") does not. A telemetry kind passes when its name, as a
    // counted string or a C string, is one of the camera's, or when a
    // counted name is shorter than 9 bytes.
    void ReadHandler(uint64_t body, uint64_t bodySize, TrackTables& track) {
        uint8_t bytes[24 + 10] = {};
        const size_t got = static_cast<size_t>(std::min<uint64_t>(bodySize, sizeof bytes));
        if (got < 12 || !file_.ReadAt(body, bytes, got) || IsCode(bytes + 4, "dhlr")) {
            return;
        }
        track.telemetry = false;
        if (!IsTelemetrySubtype(bytes + 8)) {
            return;
        }
        const uint8_t* name = bytes + 24;
        const size_t nameBytes = got > 24 ? got - 24 : 0;
        const bool counted = nameBytes >= 10 && name[0] >= 9 && IsTelemetryName(name + 1);
        const bool cString = nameBytes >= 9 && IsTelemetryName(name);
        const bool unnamed = nameBytes == 0 || name[0] < 9;
        track.telemetry = counted || cString || unnamed;
    }

    // A table atom: version and flags, an entry count, then the entries.
    // The count is bounded by what the atom can hold.
    template <class Entries>
    void ReadCounted(uint64_t body, uint64_t bodySize, unsigned width, Entries entries) {
        uint8_t head[8];
        if (bodySize < 8 || !file_.ReadAt(body, head, 8)) {
            return;
        }
        const uint64_t count = std::min<uint64_t>(GetBigEndian(head + 4, 4), (bodySize - 8) / width);
        entries(body + 8, static_cast<uint32_t>(count));
    }

    // "mdhd": version 1 has 64-bit times before the time scale.
    void ReadMediaHeader(uint64_t body, uint64_t bodySize, TrackTables& track) {
        uint8_t head[24];
        if (bodySize < 24 || !file_.ReadAt(body, head, 24)) {
            return;
        }
        track.timeScale = static_cast<uint32_t>(GetBigEndian(head + (head[0] == 1 ? 20 : 12), 4));
    }

    // "elst": the first entry's media time (32 bits in version 0, 64 in
    // version 1; -1, an empty edit, counts as 0).
    void ReadEditStart(uint64_t body, uint64_t bodySize, TrackTables& track) {
        uint8_t head[24];
        const bool wide = bodySize >= 1 && file_.ReadAt(body, head, 1) && head[0] == 1;
        const uint64_t need = wide ? 24 : 16;
        if (bodySize < need || !file_.ReadAt(body, head, static_cast<size_t>(need)) || GetBigEndian(head + 4, 4) == 0) {
            return;
        }
        const int64_t start = wide ? static_cast<int64_t>(GetBigEndian(head + 16, 8))
                                   : static_cast<int32_t>(static_cast<uint32_t>(GetBigEndian(head + 12, 4)));
        track.editStart = std::max<int64_t>(start, 0);
    }

    // "stsz": a common size means no table follows.
    void ReadSampleSizes(uint64_t body, uint64_t bodySize, TrackTables& track) {
        uint8_t head[12];
        if (bodySize < 12 || !file_.ReadAt(body, head, 12)) {
            return;
        }
        track.commonSize = static_cast<uint32_t>(GetBigEndian(head + 4, 4));
        const uint32_t count = static_cast<uint32_t>(GetBigEndian(head + 8, 4));
        track.sampleSizes.clear();
        if (track.commonSize != 0) {
            // Samples of one size lie side by side in the file: no more of
            // them than the file can hold.
            track.sampleCount = static_cast<uint32_t>(std::min<uint64_t>(count, file_.size() / track.commonSize));
            return;
        }
        track.sampleCount = static_cast<uint32_t>(std::min<uint64_t>(count, (bodySize - 12) / 4));
        track.sampleSizes = file_.ReadTable(body + 12, track.sampleCount, 4, 0);
        track.sampleCount = static_cast<uint32_t>(track.sampleSizes.size());
    }

    // Gives each sample its own offset: the samples of a chunk follow each
    // other from the chunk's offset. Without "stsc" every chunk holds one
    // sample. Only samples with both an offset and a size are kept.
    void Collect(const TrackTables& track) {
        offsets.clear();
        sizes.clear();
        editStart = track.timeScale != 0 ? static_cast<double>(track.editStart) / track.timeScale : 0;
        uint32_t sample = 0;
        size_t run = 0;
        for (size_t chunk = 0; chunk < track.chunkOffsets.size() && sample < track.sampleCount; ++chunk) {
            uint64_t samplesInChunk = 1;
            if (!track.chunkFirsts.empty()) {
                while (run + 1 < track.chunkFirsts.size() && track.chunkFirsts[run + 1] <= chunk + 1) {
                    ++run;
                }
                samplesInChunk = track.chunkFirsts[run] <= chunk + 1 ? track.chunkSamples[run] : 0;
            }
            uint64_t offset = track.chunkOffsets[chunk];
            for (uint64_t k = 0; k < samplesInChunk && sample < track.sampleCount; ++k, ++sample) {
                const uint32_t size = track.commonSize != 0 ? track.commonSize : track.sampleSizes[sample];
                offsets.push_back(offset);
                sizes.push_back(size);
                offset += size;
            }
        }
    }

    FileBytes& file_;
};

}  // namespace

PVMFFileSource::PVMFFileSource(const std::string& fileName)
    : SampledFileSource("PVMFFileSource"), fileName_(fileName), buffer_(new uint8_t[SAMPLE_BUFFER_SIZE]) {}

PVMFFileSource::~PVMFFileSource() {
    Close();
}

void PVMFFileSource::Open() {
    ResetSamples(1);
    Close();
    file_ = fopen(fileName_.c_str(), "rb");
    if (!file_) {
        throw KTException("Error opening file '" + fileName_ + "'.");
    }
    try {
        TestMP4Index();
        sampleCount_ = static_cast<uint32_t>(offsets_.size());
        if (sampleCount_ == 0) {
            throw KTException("No metadata in '" + fileName_ + "'");
        }
    } catch (...) {
        Close();
        throw;
    }
    if (Importer::getVerboseOutput()) {
        Debug::WriteLine("Kavro Metadata Track Rate (secs):" + ToStringC(sampleDuration_));
        Debug::WriteLine("Number of Kavro Metadata Samples:" + std::to_string(sampleCount_));
    }
}

void PVMFFileSource::Close() {
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
}

void PVMFFileSource::TestMP4Index() {
    offsets_.clear();
    sizes_.clear();
    struct stat info;
    if (fstat(fileno(file_), &info) != 0 || info.st_size < 4) {
        return;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    uint8_t first[4];
    if (fseeko(file_, 0, SEEK_SET) != 0 || fread(first, 1, 4, file_) != 4) {
        return;
    }
    if (IsCode(first, "DEVC") || IsCode(first, "RMRK")) {
        IndexRawStream(fileSize);
    } else {
        IndexMovie(fileSize);
    }
}

void PVMFFileSource::IndexRawStream(uint64_t fileSize) {
    // Top-level records: DEVC holds a sample's data, RMRK ends the sample.
    // The walk stops at any other code and at a record cut off by the end
    // of the file.
    FileBytes file(file_, fileSize);
    uint64_t at = 0;
    bool haveStart = false;
    uint64_t start = 0;
    uint8_t header[8];
    while (file.ReadAt(at, header, 8)) {
        const bool remark = IsCode(header, "RMRK");
        if (!remark && !IsCode(header, "DEVC")) {
            break;
        }
        uint64_t length = static_cast<uint64_t>(header[5]) * GetBigEndian(header + 6, 2);
        length = (length + 3) / 4 * 4;
        if (length > fileSize - at - 8) {
            break;
        }
        if (remark) {
            // A span without a DEVC record is an empty sample, so that every
            // RMRK still ends one second.
            offsets_.push_back(haveStart ? start : at);
            sizes_.push_back(haveStart ? static_cast<uint32_t>(std::min<uint64_t>(at - start, UINT32_MAX)) : 0);
            haveStart = false;
        } else if (!haveStart) {
            haveStart = true;
            start = at;
        }
        at += 8 + length;
    }
}

void PVMFFileSource::IndexMovie(uint64_t fileSize) {
    FileBytes file(file_, fileSize);
    MovieIndexer indexer(file);
    indexer.Walk(0, fileSize, 0, nullptr);
    offsets_ = std::move(indexer.offsets);
    sizes_ = std::move(indexer.sizes);
    firstSampleTime_ = -indexer.editStart;
}

void PVMFFileSource::LoadSample(uint32_t index, const uint8_t** bytes, size_t* size) {
    const uint32_t wanted = sizes_[index];
    if (wanted > SAMPLE_BUFFER_SIZE) {
        throw KTException("Sample [" + std::to_string(index) + "] size too big [" + std::to_string(wanted) +
                          "] in file '" + fileName_ + "'");
    }
    const uint64_t offset = offsets_[index];
    if (!file_ || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        throw KTException("Error reading from file '" + fileName_ + "'.");
    }
    // One positioned read per sample (as much as the file holds), where a
    // seek and a read took two system calls.
    const int descriptor = fileno(file_);
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = pread(descriptor, buffer_.get() + got, wanted - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    *bytes = buffer_.get();
    *size = got;
}

}  // namespace Kinetra
