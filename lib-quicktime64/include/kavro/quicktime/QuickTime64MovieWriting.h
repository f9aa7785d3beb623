// New movie files made from existing ones: a movie merged with the camera
// metadata of another file, and the chapters of one recording joined into
// one file. Both write a movie-atom-first file whose samples are copied
// unchanged and interleaved in half-second sessions.
//
// Results: 0 success; 4 bad arguments or a file that cannot be opened or
// created (or chapters that are not alike); 7 a merge of less than the
// whole file; 6 a source parameter that cannot be read or is 0 (audio
// sample rate, time scale, sample duration), or a plan that cannot
// advance; 5 out of memory; n | 0x10000 a lookup or table failed with n;
// 0x10003 merged Spotmark tags without a tag atom to hold them; 0x20003 the
// file head cannot be sized; 0x20000 and n | 0x20000 writer failures.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace QuickTime64FileUtilities {

// What a merge takes from the metadata input.
enum MetadataDonationType : uint32_t {
    MetadataDonationTelemetry = 1,
    MetadataDonationUserData = 2,
    MetadataDonationTimeCode = 3,
};

// Only whole files are merged: the offset and duration to pass.
extern const double MergeFilesFullFileFileOffset;
extern const double MergeFilesFullFileFileDuration;

// One sample (or audio chunk) index of a write plan.
typedef uint64_t WriteSessionValue;

// The samples of one half-second session, by kind.
struct WriteSessionValues {
    WriteSessionValues(const std::vector<WriteSessionValue>& video, const std::vector<WriteSessionValue>& audio)
        : video(video), audio(audio) {}
    WriteSessionValues(const std::vector<WriteSessionValue>& video, const std::vector<WriteSessionValue>& audio,
                       const std::vector<WriteSessionValue>& telemetry)
        : video(video), audio(audio), telemetry(telemetry) {}

    std::vector<WriteSessionValue> video;
    std::vector<WriteSessionValue> audio;
    std::vector<WriteSessionValue> telemetry;
};

// Progress of a write: items written so far of the items planned.
typedef void (*WriteProgressCallback)(const std::string& outputPath, double done, double total);

// Writes outputPath with the video and audio of audioVideoPath (may be
// empty) and the donated metadata of metadataPath.
uint32_t MergeFiles(const std::string& audioVideoPath, const std::string& metadataPath, const std::string& outputPath,
                    const std::set<MetadataDonationType>& donations, double offset, double duration,
                    WriteProgressCallback progress);

// Joins the chapters of one recording, in playing order, into outputPath.
uint32_t ConcatenateChapteredFiles(const std::vector<std::string>& paths, const std::string& outputPath,
                                   WriteProgressCallback progress);

}  // namespace QuickTime64FileUtilities
