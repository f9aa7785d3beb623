/*
 * Identifies media files, reads what they contain, and forwards codec-wide setup to the importers.
 * A path is first mapped to a file type; stills stop there, while movies get a matching reader
 * that is opened, queried and closed. The extended query runs the basic one first, then reads a
 * still's header, or opens the movie a second time for uneven frame times and the starting time
 * code. The file queries keep nothing between calls: their results go into the caller's structure.
 */
#include "kavro/importers/SXMediaPlayerImporterManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "StillImageInfo.h"
#include "kavro/importers/MediaKinds.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/quicktime/QuickTimeReader.h"

using namespace SXMediaPlayerError;
using SXMediaPlayerEnums::FileType;

namespace {

using MovieReader = QuickTimeReader<SyncFileReader>;

// The table's kinds carry the engine's file types.
using kavro::media_kinds::Kind;
// GetFileType casts a Kind straight to a FileType, so these numbers must agree. Renumbering either
// enum stops the build here instead of mistyping files at run time.
static_assert(static_cast<int>(Kind::Mov) == SXMediaPlayerEnums::FILETYPE_MOV &&
              static_cast<int>(Kind::Avi) == SXMediaPlayerEnums::FILETYPE_AVI &&
              static_cast<int>(Kind::Mp4) == SXMediaPlayerEnums::FILETYPE_MP4 &&
              static_cast<int>(Kind::Jpeg) == SXMediaPlayerEnums::FILETYPE_JPEG &&
              static_cast<int>(Kind::Png) == SXMediaPlayerEnums::FILETYPE_PNG);

// The display times of the movie's first `frames` video frames (seconds
// from the first shown), from its time-to-sample and composition tables,
// when they stray from the mean rate of `rate` time units per frame at
// `scale` units per second; empty when they do not or the tables cannot
// be read.
std::vector<double> UnevenFrameTimes(MovieReader& reader, unsigned int frames, unsigned int rate, unsigned int scale) {
    using Durations = std::vector<SorvexQuickTime64Atom::TimeToSampleAtom::TimeToSampleTableEntry>;
    using Offsets = std::vector<SorvexQuickTime64Atom::CompositionOffsetsAtom::CompositionOffsetsTableEntry>;
    // A clip of more frames (a day at 48 fps) keeps the mean rate, whatever
    // count its header claims.
    constexpr unsigned int kMostFrames = 1u << 22;
    Durations durations;
    Offsets offsets;
    if (frames < 2 || frames > kMostFrames || rate == 0 || scale == 0 ||
        reader.movieAtom.GetContentsOfTimeToSampleTable(&durations) != 0)
        return {};
    // The composition table is optional: without it each offset counts as 0 and frames are shown
    // in decode order.
    if (reader.movieAtom.GetContentsOfCompositionOffsetTable(&offsets) != 0)
        offsets.clear();
    std::vector<long long> times;
    times.reserve(frames);
    long long decode = 0;
    size_t run = 0, offsetRun = 0;
    uint32_t usedInRun = 0, usedInOffsetRun = 0;
    for (unsigned int i = 0; i < frames; ++i) {
        // Both tables are run-length coded. A loop rather than a single step also passes over runs
        // whose sampleCount is 0.
        while (run < durations.size() && usedInRun >= durations[run].sampleCount) {
            ++run;
            usedInRun = 0;
        }
        if (run == durations.size())
            return {};  // fewer durations than frames
        while (offsetRun < offsets.size() && usedInOffsetRun >= offsets[offsetRun].sampleCount) {
            ++offsetRun;
            usedInOffsetRun = 0;
        }
        // Frames past the end of the offset table get offset 0, whereas running out of durations
        // gives up the whole result.
        const long long offset = offsetRun < offsets.size() ? offsets[offsetRun].sampleOffset : 0;
        if (offsetRun < offsets.size())
            ++usedInOffsetRun;
        times.push_back(decode + offset);
        decode += durations[run].sampleDuration;
        ++usedInRun;
    }
    // Decode order can differ from display order. With durations of 1001 and offsets 1001, 2002, 0
    // the times come out as 1001, 3003, 2002; sorted and taken from the first they are 0, 1001,
    // 2002, which is even.
    std::sort(times.begin(), times.end());
    bool uneven = false;
    // A frame counts as uneven once it is a quarter of a frame or more from its place at the mean
    // rate. At 1001 units per frame a drift of 250 passes (1000 < 1001) and 251 does not (1004).
    // One such frame is enough.
    for (unsigned int i = 0; i < frames && !uneven; ++i)
        uneven = std::llabs(times[i] - times[0] - static_cast<long long>(i) * rate) * 4 >= rate;
    if (!uneven)
        return {};
    std::vector<double> seconds;
    seconds.reserve(frames);
    for (long long t : times)
        seconds.push_back(static_cast<double>(t - times[0]) / scale);
    return seconds;
}

}  // namespace

// Writes *type even when it fails: an unrecognised path leaves FILETYPE_NONE there along with
// ERROR_INVALID_ARG.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetFileType(const std::string& path, FileType* type) {
    if (!type)
        return ERROR_INVALID_ARG;
    *type = static_cast<FileType>(kavro::media_kinds::KindOfFile(path));
    return *type == SXMediaPlayerEnums::FILETYPE_NONE ? ERROR_INVALID_ARG : ERROR_OKAY;
}

// Returns an unopened reader owned by the caller, or null for stills and unknown types. The status
// of GetFileType can be ignored because a failure leaves the type at NONE, which matches neither
// branch.
std::unique_ptr<SXMediaPlayerFileReader> SXMediaPlayerImporterManager::MakeVideoFileReader(const std::string& path) {
    FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
    GetFileType(path, &type);
    if (type == SXMediaPlayerEnums::FILETYPE_MOV || type == SXMediaPlayerEnums::FILETYPE_MP4)
        return std::make_unique<SXMediaPlayerMOVFileReader>();
    if (type == SXMediaPlayerEnums::FILETYPE_AVI)
        return std::make_unique<SXMediaPlayerAVIFileReader>();
    return nullptr;
}

// For stills only codecFourCC is written and the other fields keep the caller's values. For movies
// all fields are filled together, or none when a step fails.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetFileInfo(const std::string& path,
                                                                   SXMediaPlayerFileInfoVideo* info) {
    if (!info)
        return ERROR_INVALID_ARG;
    FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
    if (SXMediaPlayerError::Type status = GetFileType(path, &type); status != ERROR_OKAY)
        return status;
    if (type == SXMediaPlayerEnums::FILETYPE_JPEG || type == SXMediaPlayerEnums::FILETYPE_PNG) {
        info->codecFourCC = type == SXMediaPlayerEnums::FILETYPE_JPEG ? kFourCCJPEG : kFourCCPNG;
        return ERROR_OKAY;
    }
    std::unique_ptr<SXMediaPlayerFileReader> reader = MakeVideoFileReader(path);
    if (!reader)
        return ERROR_INVALID_ARG;
    SXMediaPlayerError::Type status = reader->Open(path);
    if (status != ERROR_OKAY)
        return status;
    // Collected in a local first, so that a query failing halfway leaves the caller's structure as
    // it was.
    SXMediaPlayerFileInfoVideo read;
    status = reader->GetVideoCodecType(&read.codecFourCC);
    if (status == ERROR_OKAY)
        status = reader->GetVideoNumberOfFrames(&read.numFrames);
    if (status == ERROR_OKAY)
        status = reader->GetVideoFrameDimensions(&read.frameWidth, &read.frameHeight);
    if (status == ERROR_OKAY)
        status = reader->GetVideoFrameRateAndScale(&read.frameRate, &read.frameScale);
    // Reached after a failed query as well, so an opened reader is closed before the status is
    // returned.
    reader->Close();
    if (status != ERROR_OKAY)
        return status;
    *info = read;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetFileInfoEx(const std::string& path,
                                                                     SXMediaPlayerFileInfoVideoEx* info) {
    if (!info)
        return ERROR_INVALID_ARG;
    // Fills the basic fields through the base structure; the codec found there decides which
    // branch below runs.
    if (SXMediaPlayerError::Type status = GetFileInfo(path, info); status != ERROR_OKAY)
        return status;
    // GetFileInfo types stills by name alone: their headers are read below,
    // from regular files only.
    if (!SXMediaPlayerOSUtilities::IsRegularFile(path))
        return ERROR_FILE_IO;
    if (info->codecFourCC == kFourCCJPEG)
        return SXMediaPlayerImporterJPEGTurboJPEG::GetFileInfoEx(path, info);
    if (info->codecFourCC == kFourCCPNG) {
        unsigned int width = 0, height = 0;
        if (const SXMediaPlayerError::Type status = StillImageInfo::ReadPNGSize(path, &width, &height);
            status != ERROR_OKAY)
            return status;
        // A PNG is reported as one frame with no rate and no screennail. These are set explicitly
        // because GetFileInfo leaves them alone for stills.
        info->numFrames = 1;
        info->frameRate = 0;
        info->frameScale = 0;
        info->frameWidth = width;
        info->frameHeight = height;
        info->numStreams = 1;
        info->numStreamsFound = true;
        info->screennailWidth = 0;
        info->screennailHeight = 0;
        return ERROR_OKAY;
    }
    if (SXMediaPlayerImporterH264MacVTB::SupportsFourcc(info->codecFourCC))
        SXMediaPlayerImporterH264MacVTB::GetFileInfoEx(path, info);
    // Set after the H.264 query, so these values replace any stream count it stored.
    info->numStreams = 1;
    info->numStreamsFound = true;
    // The starting time code of a time-code track, when the file has one.
    MovieReader reader;
    // The basic information is already in place, so a file this reader cannot open still succeeds,
    // just without frame times or a time code.
    if (reader.Open(path.c_str()) != 0)
        return ERROR_OKAY;
    info->frameTimes = UnevenFrameTimes(reader, info->numFrames, info->frameRate, info->frameScale);
    SorvexQuickTime64Atom::QuickTime64TimeCodeRecord record;
    uint32_t scale = 0, duration = 0;
    // The test for a zero duration protects the division below. If any part is missing, none of
    // the time code fields are set.
    if (reader.GetVideoTimeCode(&record, true) == 0 && reader.movieAtom.GetTimeCodeTimeScale(&scale) == 0 &&
        reader.movieAtom.GetTimeCodeFrameDuration(&duration) == 0 && duration != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", record.hours, record.minutes, record.seconds,
                      record.frames);
        info->startingTimeCode = text;
        info->startingTimeCodeFound = true;
        // Rounds to the nearest whole frame rate: 30000 / 1001 gives (30000 + 500) / 1001 = 30,
        // where plain division would give 29.
        const unsigned int base = (scale + duration / 2) / duration;
        // The field is a single byte, so larger bases are capped at 255 instead of wrapping round.
        info->timeCodeBase = static_cast<unsigned char>(std::min(base, 255u));
        info->timeCodeBaseFound = true;
        info->dropFrame = record.DropFrame() ? 1 : 0;
        info->dropFrameFound = true;
    }
    reader.Close();
    return ERROR_OKAY;
}

bool SXMediaPlayerImporterManager::SupportsFourcc(unsigned int code) {
    return SXMediaPlayerImporterSXHD::SupportsFourcc(code) || code == kFourCCAVC1;
}

// The H.264 statics are acquired only after the SXHD ones succeed; the first failure is what the
// caller sees.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::AcquireStatics() {
    if (const SXMediaPlayerError::Type status = SXMediaPlayerImporterSXHD::AcquireStatics(); status != ERROR_OKAY)
        return status;
    return SXMediaPlayerImporterH264MacVTB::AcquireStatics();
}

SXMediaPlayerError::Type SXMediaPlayerImporterManager::ReleaseStatics() {
    SXMediaPlayerImporterSXHD::ReleaseStatics();
    SXMediaPlayerImporterH264MacVTB::ReleaseStatics();
    return ERROR_OKAY;
}

// The manager keeps no copy: the setting lives with the H.264 importer, and the getter below reads
// it from there.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::SetPipelineAffinity(
    SXMediaPlayerEnums::PipelineAffinity affinity) {
    return SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(affinity);
}

SXMediaPlayerEnums::PipelineAffinity SXMediaPlayerImporterManager::GetPipelineAffinity() {
    return SXMediaPlayerImporterH264MacVTB::GetPipelineAffinity();
}

bool SXMediaPlayerImporterManager::SupportsFourccForThumbnailImport(unsigned int code) {
    return SupportsFourcc(code);
}
