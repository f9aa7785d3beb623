#include "ClipTelemetry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kavro/quicktime/QuickTime64MovieWriting.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/quicktime/QuickTimeReader.h"

namespace kavro::exporter {

namespace {

typedef QuickTimeReader<SyncFileReader> MovieReader;
typedef CGIBinWriter<StdOutFileWriter> MovieWriter;

// The source's telemetry track and the run of its samples a stretch
// covers, in the track's time units.
struct Cut {
    uint32_t track = 0;
    uint32_t sampleDuration = 0, timeScale = 0;
    uint32_t first = 0, end = 0;  // samples [first, end)
    uint32_t lead = 0;            // the stretch's start, into sample `first`
};

// The hidden name beside `path` that temporaries start with: its folder,
// a dot and its name.
std::string hiddenBeside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// A hidden file of its own beside `path`, ending in `suffix`. Returns: its
// path, or "" when it could not be made.
std::string temporaryBeside(const std::string& path, const std::string& suffix) {
    std::string made = hiddenBeside(path) + ".XXXXXX" + suffix;
    const int fd = mkstemps(&made[0], static_cast<int>(suffix.size()));
    if (fd < 0) {
        return std::string();
    }
    close(fd);
    return made;
}

// Finds the telemetry track of the open source and the samples from
// `start` for `seconds`. A sample's time is its index times the sample
// duration, less the track's edit start. Returns: joined (found), none or
// unreadable.
ClipTelemetryResult cutOf(MovieReader& reader, double start, double seconds, Cut* cut) {
    SorvexQuickTime64Atom::MovieAtom& movie = reader.movieAtom;
    std::vector<uint32_t> tracks;
    if (movie.GetKavroMetadataTrackIndices(QuickTimeFile::KavroMetadataTelemetryComponentName, &tracks) != 0 ||
        tracks.empty()) {
        return kClipTelemetryNone;
    }
    cut->track = tracks.front();
    uint32_t mediaStart = 0, samples = 0;
    if (movie.GetKavroMetadataFrameRate(cut->track, &cut->sampleDuration, &cut->timeScale) != 0 ||
        movie.GetKavroMetadataMediaStart(cut->track, &mediaStart) != 0 ||
        movie.GetKavroMetadataNumberOfSamples(cut->track, &samples) != 0 || cut->sampleDuration == 0 ||
        cut->timeScale == 0) {
        return kClipTelemetryUnreadable;
    }
    // A stretch that is not a number, or lies further out than the track's
    // time units reach (samples times sample duration, 64 bits), has none.
    if (!(start >= 0) || !(seconds > 0) || !((start + seconds) * cut->timeScale < 1e18)) {
        return kClipTelemetryNone;
    }
    const uint64_t d = cut->sampleDuration;
    const uint64_t from = static_cast<uint64_t>(std::llround(start * cut->timeScale)) + mediaStart;
    const uint64_t to = static_cast<uint64_t>(std::llround((start + seconds) * cut->timeScale)) + mediaStart;
    if (from / d >= samples) {
        return kClipTelemetryNone;
    }
    cut->first = static_cast<uint32_t>(from / d);
    cut->lead = static_cast<uint32_t>(from % d);
    cut->end = static_cast<uint32_t>(std::min<uint64_t>(samples, (to + d - 1) / d));
    return cut->end > cut->first ? kClipTelemetryJoined : kClipTelemetryNone;
}

// Lays out a telemetry-only movie of the cut's samples after a head of
// `head` bytes: records every sample and finalises the movie atom.
// Returns: whether that worked; the movie atom's size in *needed.
bool layOut(MovieWriter& writer, MovieReader& reader, const Cut& cut, uint64_t head, uint64_t* needed) {
    if (writer.Create(nullptr) != 0 ||
        writer.PrepareWriterForKavroMetadataTelemetry(cut.sampleDuration, cut.timeScale, 0, cut.sampleDuration) != 0) {
        return false;
    }
    uint64_t at = head;
    for (uint32_t i = cut.first; i < cut.end; ++i) {
        uint64_t offset = 0;
        uint32_t size = 0;
        if (reader.movieAtom.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(cut.track, i, &offset,
                                                                                        &size) != 0 ||
            writer.SetKavroMetadataTelemetrySampleRetrievalInformation(at, size, 0) != 0) {
            return false;
        }
        at += size;
    }
    // The edit starts `lead` units into the first sample (half a unit
    // more, as the seconds are cut down to whole units).
    const double lead = (cut.lead + 0.5) / cut.timeScale;
    return writer.FinalizeMoovAtom(0, 0, cut.lead ? lead : 0) == 0 && writer.GetTotalAtomStructureSize(needed) == 0;
}

// Writes the telemetry movie of the cut to `path`. Returns: whether it
// was written whole.
bool writeTelemetryMovie(MovieReader& reader, const Cut& cut, const std::string& path) {
    uint64_t needed = 0;
    {
        MovieWriter probe(nullptr, nullptr);
        if (!layOut(probe, reader, cut, 0, &needed)) {
            return false;
        }
    }
    // A head past 4 GB would need wider offsets: never for telemetry.
    const uint64_t head = needed + 1024;
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        return false;
    }
    bool ok = true;
    {
        MovieWriter writer(nullptr, stream);
        uint64_t size = 0;
        ok = layOut(writer, reader, cut, head, &size) && head > size + 8;
        uint64_t payload = 0;
        for (uint32_t i = cut.first; ok && i < cut.end; ++i) {
            uint64_t offset = 0;
            uint32_t bytes = 0;
            ok = reader.movieAtom.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(cut.track, i, &offset,
                                                                                             &bytes) == 0;
            payload += bytes;
        }
        ok = ok && writer.WriteFtypToMdatPrefix(payload, head, 0, nullptr) == 0;
        QuickTimeMediaSampleBuffer buffer;
        for (uint32_t i = cut.first; ok && i < cut.end; ++i) {
            ok = reader.ReadKavroMetadataSampleAtSampleIndex(cut.track, i, buffer) == 0 &&
                 writer.WriteKavroMetadataTelemetrySample(buffer, 0) == 0;
        }
        ok = writer.Close() == 0 && ok;
    }
    return std::fclose(stream) == 0 && ok;
}

// Whether the movie at `path` has a sound track.
bool hasSound(const std::string& path) {
    MovieReader reader;
    uint32_t tracks = 0;
    const bool sound = reader.Open(path.c_str()) == 0 && reader.movieAtom.GetNumAudioTracks(&tracks) == 0 && tracks > 0;
    reader.Close();
    return sound;
}

}  // namespace

std::string MakeClipFolder(const std::string& path) {
    std::string made = hiddenBeside(path) + ".XXXXXX";
    return mkdtemp(&made[0]) != nullptr ? made : std::string();
}

int PublishClip(const std::string& written, const std::string& path) {
    if (renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return 2;
    }
    // A file system without the exclusive rename: a new link never
    // replaces a file either.
    if (link(written.c_str(), path.c_str()) == 0) {
        unlink(written.c_str());
        return 0;
    }
    if (errno == EEXIST) {
        return 2;
    }
    // Nor links (a memory card's): the name is checked just before.
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        return 2;
    }
    return rename(written.c_str(), path.c_str()) == 0 ? 0 : 1;
}

void RemoveClipFolder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                unlink((folder + "/" + name).c_str());
            }
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

const char* ClipTelemetryResultText(ClipTelemetryResult result) {
    switch (result) {
        case kClipTelemetryJoined:
            return "the telemetry was joined";
        case kClipTelemetryNone:
            return "the source has no telemetry for the stretch";
        case kClipTelemetryUnreadable:
            return "the source's telemetry cannot be read";
        case kClipTelemetryNotWritten:
            return "the clip's telemetry cannot be written";
        case kClipTelemetryNotJoined:
            return "the telemetry cannot be joined to the clip";
        case kClipTelemetrySilent:
            return "the clip has no sound to join the telemetry to";
    }
    return "unknown result";
}

ClipTelemetryResult JoinClipTelemetry(const std::string& source, double start, double seconds, const std::string& clip,
                                      unsigned* detail) {
    if (detail != nullptr) {
        *detail = 0;
    }
    MovieReader reader;
    // A source the movie library does not read carries no track of ours.
    if (reader.Open(source.c_str()) != 0) {
        return kClipTelemetryNone;
    }
    Cut cut;
    ClipTelemetryResult result = cutOf(reader, start, seconds, &cut);
    if (result != kClipTelemetryJoined) {
        reader.Close();
        return result;
    }
    if (!hasSound(clip)) {
        reader.Close();
        return kClipTelemetrySilent;
    }
    const std::string telemetry = temporaryBeside(clip, ".telemetry.mov");
    const std::string joined = temporaryBeside(clip, ".part");
    struct stat written {};
    if (telemetry.empty() || joined.empty() || stat(clip.c_str(), &written) != 0 ||
        !writeTelemetryMovie(reader, cut, telemetry)) {
        result = kClipTelemetryNotWritten;
    }
    reader.Close();
    if (result == kClipTelemetryJoined) {
        const uint32_t merged = QuickTime64FileUtilities::MergeFiles(
            clip, telemetry, joined, {QuickTime64FileUtilities::MetadataDonationTelemetry},
            QuickTime64FileUtilities::MergeFilesFullFileFileOffset,
            QuickTime64FileUtilities::MergeFilesFullFileFileDuration, nullptr);
        if (merged != 0) {
            result = kClipTelemetryNotJoined;
            if (detail != nullptr) {
                *detail = merged;
            }
        } else if (chmod(joined.c_str(), written.st_mode & 07777) != 0 || rename(joined.c_str(), clip.c_str()) != 0) {
            result = kClipTelemetryNotWritten;
        }
    }
    for (const std::string& file : {telemetry, joined}) {
        if (!file.empty()) {
            unlink(file.c_str());
        }
    }
    return result;
}

}  // namespace kavro::exporter
