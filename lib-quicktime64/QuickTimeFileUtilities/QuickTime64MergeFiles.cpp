// A movie's video and audio merged with the camera metadata (telemetry
// track, user data, time code) of another file into a new movie file.
#include <cmath>
#include <cstdio>
#include <limits>

#include "QuickTimeFileUtilities/MovieWritingSupport.h"

namespace QuickTime64FileUtilities {

using namespace MovieWriting;
using SorvexQuickTime64Atom::QuickTime64TimeCodeRecord;
using SorvexQuickTime64Atom::UserDataAtom;

namespace {

// Everything one merge gathers before it writes.
struct MergeInputs {
    MovieReader audioVideo;
    MovieReader metadata;
    // While false, av, tables and audioCount keep their initial state and the planning uses zero
    // frames and packets.
    bool haveAudioVideo = false;
    AudioVideoSource av;
    VideoTables tables;
    TelemetrySource telemetry;
    TimeCodeSource timeCode;
    // A copy owned by the merge; null when user data was not donated or the metadata file has
    // none.
    std::unique_ptr<UserDataAtom> userData;
    // The audio duration divided by the packet duration, rounded up: 48000 units in packets of
    // 1024 give 47.
    uint32_t audioCount = 0;
};

// Closes the output stream on every return once it is open.
struct StreamCloser {
    // May be null when the open failed; the destructor then does nothing.
    FILE* stream;
    ~StreamCloser() {
        if (stream)
            fclose(stream);
    }
};

// Plans the sample layout, builds the head that describes it and then copies the samples by that
// same plan. It keeps references to the inputs and the output path, so both must outlive it.
class Merge {
public:
    Merge(MergeInputs& in, const std::string& outputPath, WriteProgressCallback progress)
        : in_(in), outputPath_(outputPath), progress_(progress) {}

    // The movie for a head size: the sessions, the atoms, the time code.
    uint32_t Build(MovieWriter& writer, uint64_t headSize, uint64_t* payloadEnd);
    // Copies the planned samples after the head.
    uint32_t WriteSamples(MovieWriter& writer);
    void FinalProgress();
    // Prepares the output (or a probe) and gives it the atoms.
    uint32_t PrepareWithAtoms(MovieWriter& writer);
    // The source's video tables, once the samples are recorded.
    uint32_t SetTables(MovieWriter& writer);

    // Filled in before the probes are measured; meaningful only while timeCodeUsed is true.
    QuickTime64TimeCodeRecord startTimeCode;
    bool timeCodeUsed = false;

private:
    uint32_t Plan(MovieWriter& writer, uint64_t offset, uint64_t* payloadEnd);

    MergeInputs& in_;
    const std::string& outputPath_;
    WriteProgressCallback progress_;
    // The plan of the latest Build, which WriteSamples follows.
    std::vector<WriteSessionValues> sessions_;
    double done_ = 0, total_ = 0;
};

uint32_t Merge::PrepareWithAtoms(MovieWriter& writer) {
    // Probes and the real output both pass through here, so what is measured on a probe also holds
    // for the output. A null source stands for a merge without video and audio.
    uint32_t r = PrepareOutput(writer, in_.haveAudioVideo ? &in_.av : nullptr, in_.timeCode, in_.telemetry);
    if (r != 0)
        return r;
    if (in_.userData)
        writer.movieAtom.SetUserDataAtom(*in_.userData);
    if (in_.haveAudioVideo && (r = SetDescriptionAtoms(writer, in_.av)) != 0)
        return r;
    return kQuickTimeUtilityNoError;
}

uint32_t Merge::SetTables(MovieWriter& writer) {
    return in_.haveAudioVideo ? SetVideoTables(writer, in_.tables, false) : 0;
}

uint32_t Merge::Plan(MovieWriter& writer, uint64_t offset, uint64_t* payloadEnd) {
    // Starting afresh lets Build run again with another head size without keeping the earlier
    // sessions.
    sessions_.clear();
    const AudioVideoSource& av = in_.av;
    const TelemetrySource& tm = in_.telemetry;
    const uint32_t frames = in_.haveAudioVideo ? av.frames : 0;
    const uint32_t audioCount = in_.haveAudioVideo ? in_.audioCount : 0;
    const uint32_t telemetryCount = tm.used ? tm.samples : 0;
    // Seconds per video frame and per audio packet of 1024 samples. A frame of 1001 at time scale
    // 30000 lasts about 0.0334 s, a packet at 48000 Hz about 0.0213 s.
    const double spf = in_.haveAudioVideo ? static_cast<double>(av.frameDuration) / av.timeScale : 0.0;
    const double spa = in_.haveAudioVideo ? 1024.0 / av.sampleRate : 0.0;
    uint64_t v = 0, a = 0, t = 0;
    double sessionEnd = 0.0, telemetryTime = 0.0;
    SorvexQuickTime64Atom::MovieAtom& source = in_.audioVideo.movieAtom;

    while (v < frames || a < audioCount || t < telemetryCount) {
        std::vector<WriteSessionValue> video, audio, telemetry;
        const uint64_t before[3] = {v, a, t};
        for (uint32_t added = 0; v < frames;) {
            uint64_t at = 0;
            uint32_t size = 0;
            // Only the size matters here: the new offset is the running total, and the copying
            // later finds the sample by its index.
            const uint32_t r = source.GetVideoSampleRetrievalInformationFromSampleIndex(v, &at, &size);
            if (r == 0) {
                const uint32_t recorded =
                    writer.SetVideoSampleRetrievalInformation(static_cast<int64_t>(offset), size, 0);
                if (recorded != 0)
                    return recorded;
                video.push_back(v);
                offset += size;
            } else if (v + 1 < frames) {
                return r | kQuickTimeReaderFailure;
            }
            ++v;
            // A session takes about half a second of video. With frames of 1001/30000 s, 14 give
            // 0.467 and 15 give 0.5005, so it ends after 15.
            if (++added * spf >= 0.5)
                break;
        }
        // Measured from the start of the movie, not of the session, so audio cannot drift away
        // from the video over many sessions.
        const double videoEnd = v * spf;
        const bool videoLeft = v < frames;
        for (uint32_t added = 0; a < audioCount;) {
            // While video remains, packets starting before its end are taken: for an end of 0.5005
            // s at 48000 Hz, those are packets 0 to 23. Once it has run out, each session is
            // limited to half a second of audio instead.
            if (videoLeft ? !(a * spa < videoEnd) : !(added * spa < 0.5))
                break;
            uint64_t at = 0;
            uint32_t size = 0;
            uint32_t r = source.GetAudioSampleRetrievalInformationFromSampleIndex(0, a, &at, &size);
            if (r == 0) {
                r = writer.SetCompressedAudioChunkRetrievalInformation(0, offset, size, av.sampleDuration);
                if (r != 0)
                    return r;
                audio.push_back(a);
                offset += size;
            } else if (a + 1 < audioCount) {
                return r | kQuickTimeReaderFailure;
            }
            ++a;
            ++added;
        }
        if (tm.used) {
            sessionEnd += 0.5;
            uint64_t n = 0;
            // The last session takes all remaining telemetry. Before that, samples wait until at
            // least a second is due and only whole ones are taken. With time scale 1000 and
            // duration 1001, session two (1.0 s) yields 0 and session three (1.5 s) yields 1.
            if (v >= frames && a >= audioCount)
                n = telemetryCount - t;
            else if (sessionEnd >= telemetryTime + 1.0)
                n = static_cast<uint64_t>(std::floor(tm.timeScale * (sessionEnd - telemetryTime) / tm.sampleDuration));
            for (uint64_t i = 0; i < n && t < telemetryCount; ++i, ++t) {
                uint64_t at = 0;
                uint32_t size = 0;
                uint32_t r = in_.metadata.movieAtom.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(
                    tm.index, t, &at, &size);
                if (r == 0) {
                    if ((r = writer.SetKavroMetadataTelemetrySampleRetrievalInformation(offset, size, 0)) != 0)
                        return r;
                    telemetry.push_back(t);
                    offset += size;
                } else if (t + 1 < telemetryCount) {
                    return r | kQuickTimeReaderFailure;
                }
            }
            // Advances by whole samples only, so the remainder that floor dropped is counted again
            // in the next session.
            telemetryTime += static_cast<double>(n) * tm.sampleDuration / tm.timeScale;
        }
        // Every session moves at least one index on; one that does not
        // would repeat forever.
        if (v == before[0] && a == before[1] && t == before[2])
            return kQuickTimeUtilityBadValue;
        sessions_.push_back(WriteSessionValues(video, audio, telemetry));
    }
    *payloadEnd = offset;
    return kQuickTimeUtilityNoError;
}

// The order matters: atoms first, then the samples, then the tables that need the recorded
// samples, and the finalized movie atom last.
uint32_t Merge::Build(MovieWriter& writer, uint64_t headSize, uint64_t* payloadEnd) {
    uint32_t r = PrepareWithAtoms(writer);
    if (r != 0)
        return r;
    // The time code sample takes the first 4 bytes after the head. With a head of 4096 it lies at
    // 4096 and the first media sample at 4100.
    r = Plan(writer, headSize + (timeCodeUsed ? 4 : 0), payloadEnd);
    if (r != 0 || (r = SetTables(writer)) != 0)
        return r;
    if (timeCodeUsed && (r = writer.SetVideoTimeCode(headSize, &startTimeCode)) != 0)
        return r;
    return writer.FinalizeMoovAtom(0, 0, in_.telemetry.used ? in_.telemetry.start : 0.0);
}

uint32_t Merge::WriteSamples(MovieWriter& writer) {
    // Summed up before copying starts, so that progress calls have a fixed total.
    total_ = 0;
    for (const WriteSessionValues& s : sessions_)
        total_ += SessionSamples(s);
    QuickTimeMediaSampleBuffer buffer;
    for (const WriteSessionValues& s : sessions_) {
        // Copies in the order in which Plan assigned the offsets; changing one without the other
        // would make the head point to the wrong data.
        const uint32_t r =
            CopySession(writer, s, in_.audioVideo, AudioValues::kSamples, in_.metadata, in_.telemetry.index, buffer);
        if (r != 0)
            return r;
        done_ += SessionSamples(s);
        if (progress_)
            progress_(outputPath_, done_, total_);
    }
    return kQuickTimeUtilityNoError;
}

void Merge::FinalProgress() {
    if (!progress_)
        return;
    // Nothing was planned or copying never began, so 1 of 1 is reported to avoid a total of zero.
    if (total_ == 0)
        progress_(outputPath_, 1, 1);
    else if (done_ != total_)
        progress_(outputPath_, total_, total_);
}

}  // namespace

uint32_t MergeFiles(const std::string& audioVideoPath, const std::string& metadataPath, const std::string& outputPath,
                    const std::set<MetadataDonationType>& donations, double offset, double duration,
                    WriteProgressCallback progress) {
    if ((audioVideoPath.empty() && metadataPath.empty()) || outputPath.empty() || donations.empty())
        return kQuickTimeUtilityBadArgument;
    // Only the two full-file constants are accepted; a partial range is refused before the output
    // is touched.
    if (offset != MergeFilesFullFileFileOffset || duration != MergeFilesFullFileFileDuration)
        return kQuickTimeUtilityPartialMerge;
    // Creates or empties the output before the inputs are opened, so a later failure still leaves
    // a file at that path. If this open fails, no progress call is made.
    StreamCloser output{fopen(outputPath.c_str(), "wb")};
    if (!output.stream)
        return kQuickTimeUtilityBadArgument;

    std::unique_ptr<MergeInputs> inputs(new MergeInputs());
    MergeInputs& in = *inputs;
    Merge merge(in, outputPath, progress);
    std::unique_ptr<MovieWriter> writer;
    // Everything after the output was opened ends here, so that the last
    // progress call is made on every path.
    uint32_t r = [&]() -> uint32_t {
        in.haveAudioVideo = !audioVideoPath.empty();
        uint32_t result = in.haveAudioVideo ? in.audioVideo.Open(audioVideoPath.c_str()) : 0;
        if (result != 0) {
            printf("Failed to open the audio/video input file %s\n", audioVideoPath.c_str());
            return result;
        }
        if ((result = in.metadata.Open(metadataPath.c_str())) != 0) {
            printf("Failed to open the metadata input file %s\n", metadataPath.c_str());
            return result;
        }
        if (in.haveAudioVideo) {
            if ((result = GatherAudioVideo(in.audioVideo, &in.av)) != 0)
                return result;
            GatherVideoTables(in.audioVideo, &in.tables);
            // Every packet, a shorter last one included.
            in.audioCount = static_cast<uint32_t>(
                (static_cast<uint64_t>(in.av.audioDuration) + in.av.sampleDuration - 1) / in.av.sampleDuration);
        }
        if (donations.count(MetadataDonationTelemetry))
            GatherTelemetry(in.metadata, &in.telemetry);
        // Needs the video as well, because the start time code is worked out from its frame
        // duration and time scale.
        if (donations.count(MetadataDonationTimeCode) && in.haveAudioVideo)
            GatherTimeCode(in.metadata, &in.timeCode);
        if (donations.count(MetadataDonationUserData) && in.metadata.movieAtom.userData)
            in.userData.reset(new UserDataAtom(*in.metadata.movieAtom.userData));
        if (!in.haveAudioVideo && !in.telemetry.used && in.userData)
            return kQuickTimeUtilityBadValue;
        if (in.timeCode.used) {
            merge.timeCodeUsed = StartTimeCode(in.timeCode, in.av.frameDuration, in.av.timeScale, &merge.startTimeCode);
            // Copied back so that the preparation and the probes do not reserve a time code that
            // could not be formed.
            in.timeCode.used = merge.timeCodeUsed;
        }

        // The head is measured on probe movies prepared like the output.
        ProbeSizes probes;
        result = MeasureProbes(
            [&](MovieWriter& probe) { return merge.PrepareWithAtoms(probe); },
            [&](MovieWriter& probe) { return merge.SetTables(probe); },
            [&](MovieWriter& probe, uint64_t at) { return probe.SetVideoTimeCode(at, &merge.startTimeCode); },
            in.haveAudioVideo, in.telemetry.used, in.timeCode.used, &probes);
        if (result != 0)
            return result;
        // An estimate made before the real head exists, since sample offsets depend on its size.
        // Each kind adds its probe's growth once per sample plus one. With base 2000, video probe
        // 2040 and 100 frames, that is 2000 + 1024 + 101 * 40 = 7064.
        uint64_t head = probes.base + 1024;
        if (in.haveAudioVideo)
            head += (static_cast<uint64_t>(in.av.frames) + 1) * (probes.video - probes.base) +
                    (static_cast<uint64_t>(in.audioCount) + 1) * (probes.audio - probes.base);
        if (in.telemetry.used)
            head += (static_cast<uint64_t>(in.telemetry.samples) + 1) * (probes.telemetry - probes.base);

        uint64_t headSize = 0;
        result = BuildAndWriteHead(
            output.stream, head, [&](MovieWriter& w, uint64_t h, uint64_t* end) { return merge.Build(w, h, end); },
            &writer, &headSize);
        // Fills the 4 bytes that Plan kept free between the head and the first sample, hence
        // before the samples are copied.
        if (result == 0 && merge.timeCodeUsed)
            result = writer->WriteVideoTimeCode(&merge.startTimeCode);
        return result != 0 ? result : merge.WriteSamples(*writer);
    }();
    in.audioVideo.Close();
    in.metadata.Close();
    if (writer) {
        const uint32_t closed = writer->Close();
        // An earlier failure takes precedence; the close result counts only if everything before
        // it succeeded.
        if (r == 0)
            r = closed;
    }
    // Also made after a failure, so a completed progress does not mean success; only the return
    // value tells.
    merge.FinalProgress();
    return r;
}

}  // namespace QuickTime64FileUtilities
