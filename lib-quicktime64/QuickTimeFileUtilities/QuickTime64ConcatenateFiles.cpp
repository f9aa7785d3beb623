// The chapter files of one recording joined into one movie file: one video,
// one audio and the telemetry track with the time code of the first
// chapter, sync samples and Spotmark tags shifted into the joined timeline.
#include <cmath>
#include <cstdio>

#include "QuickTimeFileUtilities/MovieWritingSupport.h"
#include "kavro/quicktime/QuickTime64FileUtilities.h"

namespace QuickTime64FileUtilities {

using namespace MovieWriting;
using SorvexQuickTime64Atom::QuickTime64TimeCodeRecord;
using SorvexQuickTime64Atom::UserDataAtom;

namespace {

// One source file and what is planned for it. PlanChapter fills sessions with sample indices, and
// WriteSamples replays them against the same reader, so the reader has to stay open until the last
// sample is copied.
struct Chapter {
    std::unique_ptr<MovieReader> reader;
    uint32_t frames = 0;
    uint32_t audioChunks = 0;
    uint32_t telemetrySamples = 0;
    VideoTables tables;
    std::vector<WriteSessionValues> sessions;
};

// Lays out the joined movie and then writes its samples. The public fields must be filled before
// the first PrepareWithAtoms or Build, and WriteSamples relies on the sessions left by the last
// Build. The chapters and the output path are held by reference, so both must outlive this object.
class Join {
public:
    Join(std::vector<Chapter>& chapters, const std::string& outputPath, WriteProgressCallback progress)
        : chapters_(chapters), outputPath_(outputPath), progress_(progress) {}

    uint32_t Build(MovieWriter& writer, uint64_t headSize, uint64_t* payloadEnd);
    uint32_t PrepareWithAtoms(MovieWriter& writer);
    // Every chapter's video tables, once the samples are recorded.
    uint32_t SetTables(MovieWriter& writer);
    uint32_t WriteSamples(MovieWriter& writer);

    AudioVideoSource av;
    TelemetrySource telemetry;
    TimeCodeSource timeCode;
    QuickTime64TimeCodeRecord startTimeCode;
    std::unique_ptr<UserDataAtom> userData;
    // In milliseconds of the joined timeline; tags of later chapters are already shifted when they
    // are put in here.
    std::set<uint32_t> mergedTags;

private:
    uint32_t PlanChapter(MovieWriter& writer, Chapter& chapter, uint64_t* offset);

    std::vector<Chapter>& chapters_;
    const std::string& outputPath_;
    WriteProgressCallback progress_;
    // Seconds on the joined timeline: the nominal end of the planned sessions and the time covered
    // by telemetry. Both run on across chapters, and Build sets them back to 0.
    double sessionEnd_ = 0, telemetryTime_ = 0;
};

// Used for the probes as well as for the real output, so that the measured sizes include the same
// tracks, user data and description atoms.
uint32_t Join::PrepareWithAtoms(MovieWriter& writer) {
    uint32_t r = PrepareOutput(writer, &av, timeCode, telemetry);
    if (r != 0)
        return r;
    if (userData)
        writer.movieAtom.SetUserDataAtom(*userData);
    return SetDescriptionAtoms(writer, av);
}

uint32_t Join::SetTables(MovieWriter& writer) {
    uint32_t r = 0;
    // The first chapter's tables replace what recording the samples left in the writer; each later
    // chapter's are appended, so chapter order is sample order.
    for (size_t k = 0; k < chapters_.size() && r == 0; ++k)
        r = SetVideoTables(writer, chapters_[k].tables, k != 0);
    return r;
}

// Splits a chapter into sessions of about half a second, each holding video, then audio, then
// telemetry. Every sample is recorded in the writer at the running *offset, which then grows by
// its size. The source offset `at` is not kept, since the sessions store indices only. CopySession
// must later write in exactly this order, or the recorded offsets would point at the wrong bytes.
uint32_t Join::PlanChapter(MovieWriter& writer, Chapter& chapter, uint64_t* offset) {
    SorvexQuickTime64Atom::MovieAtom& source = chapter.reader->movieAtom;
    // Seconds per frame. With 1001 / 30000 this is about 0.0334, so the video loop stops after 15
    // frames (0.5005 s); 14 frames give only 0.467 s.
    const double spf = static_cast<double>(av.frameDuration) / av.timeScale;
    // Seconds per counted audio packet, taken as 1024 sample times: about 0.0213 at 48000 Hz.
    const double spa = 1024.0 / av.sampleRate;
    const uint32_t telemetryCount = telemetry.used ? chapter.telemetrySamples : 0;
    uint64_t v = 0, a = 0, t = 0;
    chapter.sessions.clear();
    while (v < chapter.frames || a < chapter.audioChunks || t < telemetryCount) {
        std::vector<WriteSessionValue> video, audio, samples;
        const uint64_t before[3] = {v, a, t};
        for (uint32_t added = 0; v < chapter.frames;) {
            uint64_t at = 0;
            uint32_t size = 0;
            uint32_t r = source.GetVideoSampleRetrievalInformationFromSampleIndex(v, &at, &size);
            if (r != 0)
                return r | kQuickTimeReaderFailure;
            if ((r = writer.SetVideoSampleRetrievalInformation(static_cast<int64_t>(*offset), size, 0)) != 0)
                return r;
            video.push_back(v++);
            *offset += size;
            if (++added * spf >= 0.5)
                break;
        }
        for (uint64_t added = 0; a < chapter.audioChunks;) {
            uint64_t at = 0;
            uint32_t size = 0, count = 0;
            std::vector<unsigned long> sizes;
            uint32_t r = source.GetAudioFrameRetrievalInformationFromChunkIndex(0, a, &at, &size, &count, &sizes);
            if (r != 0)
                return r | kQuickTimeReaderFailure;
            // The reader delivers unsigned long, whose width depends on the platform, while the
            // writer takes 64-bit sizes.
            const std::vector<uint64_t> packetSizes(sizes.begin(), sizes.end());
            if ((r = writer.SetCompressedAudioChunkRetrievalInformation(0, *offset, av.sampleDuration, packetSizes)) !=
                0)
                return r;
            audio.push_back(a++);
            *offset += size;
            added += count;
            // Chunks are never split, so a session may run past half a second: at 48000 Hz, chunks
            // of 20 packets last 0.427 s each, and two of them (0.853 s) are taken.
            if (!(added * spa < 0.5))
                break;
        }
        if (telemetry.used) {
            // Counts a nominal 0.5 s per session, whatever the real length of its video and audio.
            sessionEnd_ += 0.5;
            uint64_t n = 0;
            // Once video and audio are used up, all remaining telemetry goes into this session.
            // Before that, telemetry waits until a full second is due: with a time scale and
            // sample duration of 1000, the first session takes none (0.5 < 1.0) and the second
            // takes floor(1000 * 1.0 / 1000) = 1.
            if (v >= chapter.frames && a >= chapter.audioChunks)
                n = telemetryCount - t;
            else if (sessionEnd_ >= telemetryTime_ + 1.0)
                n = static_cast<uint64_t>(
                    std::floor(telemetry.timeScale * (sessionEnd_ - telemetryTime_) / telemetry.sampleDuration));
            for (uint64_t i = 0; i < n && t < telemetryCount; ++i) {
                uint64_t at = 0;
                uint32_t size = 0;
                uint32_t r =
                    source.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(telemetry.index, t, &at, &size);
                if (r != 0)
                    return r | kQuickTimeReaderFailure;
                if ((r = writer.SetKavroMetadataTelemetrySampleRetrievalInformation(*offset, size, 0)) != 0)
                    return r;
                samples.push_back(t++);
                *offset += size;
            }
            // Advances by the samples due, even when the chapter had fewer left. Otherwise the gap
            // to sessionEnd_ would keep growing and the next chapter would get a burst of
            // telemetry in one session.
            telemetryTime_ += static_cast<double>(n) * telemetry.sampleDuration / telemetry.timeScale;
        }
        // A pass that consumes nothing would leave the loop condition true forever, so it ends the
        // plan with an error.
        if (v == before[0] && a == before[1] && t == before[2])
            return kQuickTimeUtilityBadValue;
        chapter.sessions.push_back(WriteSessionValues(video, audio, samples));
    }
    return kQuickTimeUtilityNoError;
}

// May run twice, with a fresh head size the second time, so it must start from the same state on
// each call. Samples are recorded first, then the tables and the time code are set, and finalising
// comes last.
uint32_t Join::Build(MovieWriter& writer, uint64_t headSize, uint64_t* payloadEnd) {
    uint32_t r = PrepareWithAtoms(writer);
    if (r != 0)
        return r;
    // The tags are stored in the Spotmark atom that came with the first chapter's user data;
    // merged tags without such an atom fail the join.
    if (!mergedTags.empty()) {
        SorvexQuickTime64Atom::UserDataAtom* data = writer.movieAtom.userData.get();
        if (!data || !data->spotmarkTagAtom)
            return kQuickTimeReaderFailure | SorvexQuickTime64Atom::kQTAtomNotFound;
        if ((r = data->spotmarkTagAtom->SetTags(mergedTags)) != 0)
            return r | kQuickTimeReaderFailure;
    }
    sessionEnd_ = telemetryTime_ = 0;
    // The time code sample takes the 4 bytes straight after the head, so the first media sample
    // starts behind it.
    uint64_t offset = headSize + (timeCode.used ? 4 : 0);
    for (Chapter& chapter : chapters_)
        if ((r = PlanChapter(writer, chapter, &offset)) != 0)
            return r;
    *payloadEnd = offset;
    if ((r = SetTables(writer)) != 0)
        return r;
    if (timeCode.used && (r = writer.SetVideoTimeCode(headSize, &startTimeCode)) != 0)
        return r;
    return writer.FinalizeMoovAtom(0, 0, telemetry.used ? telemetry.start : 0.0);
}

// Walks chapters and sessions in the order they were planned. Progress counts samples, an audio
// chunk counting as one, and is reported after each session.
uint32_t Join::WriteSamples(MovieWriter& writer) {
    double total = 0, done = 0;
    for (const Chapter& chapter : chapters_)
        for (const WriteSessionValues& s : chapter.sessions)
            total += SessionSamples(s);
    QuickTimeMediaSampleBuffer buffer;
    for (Chapter& chapter : chapters_) {
        MovieReader& reader = *chapter.reader;
        for (const WriteSessionValues& s : chapter.sessions) {
            // Audio indices were planned per chunk, hence kChunks. Telemetry comes from the same
            // chapter file, so one reader serves both roles.
            const uint32_t r = CopySession(writer, s, reader, AudioValues::kChunks, reader, telemetry.index, buffer);
            if (r != 0)
                return r;
            done += SessionSamples(s);
            if (progress_)
                progress_(outputPath_, done, total);
        }
    }
    return kQuickTimeUtilityNoError;
}

// Shifts a later chapter's sync samples by the frames before it: 0, or 6
// when shifted numbers collided (or ran past 32 bits).
uint32_t ShiftSyncSamples(std::set<uint32_t>* sync, uint64_t framesBefore) {
    std::set<uint32_t> shifted;
    // The sum is formed in 64 bits, so a number that no longer fits is left out instead of
    // wrapping round. The smaller set then reveals the loss below, and *sync stays as it was.
    for (uint32_t number : *sync)
        if (static_cast<uint64_t>(number) + framesBefore <= 0xFFFFFFFFull)
            shifted.insert(static_cast<uint32_t>(number + framesBefore));
    if (shifted.size() < sync->size())
        return kQuickTimeUtilityBadValue;
    sync->swap(shifted);
    return kQuickTimeUtilityNoError;
}

// Makes the chapters' sync-sample, composition-offset and sample-dependency
// tables agree: when any chapter has one of them, a chapter without it gets
// the table its absence means (every sample a key frame, offsets 0,
// dependencies unknown), so that the joined tables cover every sample.
// Sync numbers continue after the frames of the chapters before, as the
// shifted tables of later chapters do.
void FillMissingChapterTables(std::vector<Chapter>& chapters) {
    bool anySync = false, anyComposition = false, anyDependencies = false;
    for (const Chapter& chapter : chapters) {
        anySync = anySync || !chapter.tables.sync.empty();
        anyComposition = anyComposition || !chapter.tables.composition.empty();
        anyDependencies = anyDependencies || !chapter.tables.dependencies.empty();
    }
    uint64_t framesBefore = 0;
    for (Chapter& chapter : chapters) {
        VideoTables& t = chapter.tables;
        // A chapter without frames needs no entries.
        if (chapter.frames != 0) {
            // With 300 frames before and 3 in this chapter, the numbers are 301, 302 and 303. They
            // ascend, so the end() hint makes each insertion cheap.
            if (anySync && t.sync.empty())
                for (uint64_t n = framesBefore + 1; n <= framesBefore + chapter.frames && n <= 0xFFFFFFFFull; ++n)
                    t.sync.insert(t.sync.end(), static_cast<uint32_t>(n));
            // One run covers all frames of the chapter, whereas the dependencies below need a byte
            // per frame.
            if (anyComposition && t.composition.empty())
                t.composition.push_back(CompositionEntry(chapter.frames, 0));
            if (anyDependencies && t.dependencies.empty())
                t.dependencies.assign(chapter.frames, 0);
        }
        framesBefore += chapter.frames;
    }
}

}  // namespace

// Opens and checks all chapters, gathers parameters and tables, predicts the head size, builds and
// writes the head, then copies the samples. The output is opened before the chapters are compared,
// so a refused join still leaves a file at that path.
uint32_t ConcatenateChapteredFiles(const std::vector<std::string>& paths, const std::string& outputPath,
                                   WriteProgressCallback progress) {
    if (paths.size() < 2 || outputPath.empty())
        return kQuickTimeUtilityBadArgument;
    FILE* stream = fopen(outputPath.c_str(), "wb");
    if (!stream)
        return kQuickTimeUtilityBadArgument;
    std::vector<Chapter> chapters(paths.size());
    Join join(chapters, outputPath, progress);
    // Declared outside the lambda because it is closed after the lambda returns, on success and on
    // failure.
    std::unique_ptr<MovieWriter> writer;
    // Everything below ends here, so that the stream is closed once.
    const uint32_t r = [&]() -> uint32_t {
        for (size_t k = 1; k < paths.size(); ++k)
            if (!FilesAreSimilar(paths[0], paths[k], kFileSimilarityJoinable))
                return kQuickTimeUtilityBadArgument;
        for (size_t k = 0; k < paths.size(); ++k) {
            chapters[k].reader.reset(new MovieReader());
            if (chapters[k].reader->Open(paths[k].c_str()) != 0)
                return kQuickTimeUtilityBadArgument;
        }
        MovieReader& first = *chapters[0].reader;
        uint32_t result = GatherAudioVideo(first, &join.av);
        if (result != 0)
            return result;
        GatherTelemetry(first, &join.telemetry);
        GatherTimeCode(first, &join.timeCode);
        // A start time code that cannot be parsed switches the track off altogether, which also
        // removes its 4 bytes from the layout.
        if (join.timeCode.used)
            join.timeCode.used =
                StartTimeCode(join.timeCode, join.av.frameDuration, join.av.timeScale, &join.startTimeCode);
        if (first.movieAtom.userData)
            join.userData.reset(new UserDataAtom(*first.movieAtom.userData));

        uint64_t framesBefore = 0, totalChunks = 0, totalTelemetry = 0;
        for (size_t k = 0; k < chapters.size(); ++k) {
            Chapter& chapter = chapters[k];
            SorvexQuickTime64Atom::MovieAtom& movie = chapter.reader->movieAtom;
            if ((result = movie.GetNumberOfFrames(&chapter.frames)) != 0 ||
                (result = movie.GetNumberOfAudioChunks(0, &chapter.audioChunks)) != 0)
                return result | kQuickTimeReaderFailure;
            std::set<uint32_t> tags;
            chapter.reader->GetSpotmarkTags(&tags);
            if (join.telemetry.used) {
                std::vector<uint32_t> indices;
                if ((result = movie.GetKavroMetadataTrackIndices(QuickTimeFile::KavroMetadataTelemetryComponentName,
                                                                 &indices)) != 0)
                    return result | kQuickTimeReaderFailure;
                // The telemetry index found in the first chapter is used for every chapter, so
                // each must have exactly one such track.
                if (indices.size() != 1)
                    return kQuickTimeUtilityBadValue;
                if ((result = movie.GetKavroMetadataNumberOfSamples(join.telemetry.index, &chapter.telemetrySamples)) !=
                    0)
                    return result | kQuickTimeReaderFailure;
            }
            GatherVideoTables(*chapter.reader, &chapter.tables);
            if (k != 0) {
                if ((result = ShiftSyncSamples(&chapter.tables.sync, framesBefore)) != 0)
                    return result;
                // Milliseconds before this chapter: 9000 frames of 1001 / 30000 give 300300.
                // Multiplying first and starting from the total frame count keeps rounding from
                // adding up over the chapters.
                const uint64_t shift = framesBefore * join.av.frameDuration * 1000 / join.av.timeScale;
                for (uint32_t tag : tags)
                    join.mergedTags.insert(static_cast<uint32_t>(tag + shift));
            } else {
                join.mergedTags = tags;
            }
            // Raised only after the shifts above, which need the frames of the earlier chapters
            // alone.
            framesBefore += chapter.frames;
            totalChunks += chapter.audioChunks;
            totalTelemetry += chapter.telemetrySamples;
        }
        // Needs the tables of all chapters, and must come before the probes, which measure the
        // completed tables.
        FillMissingChapterTables(chapters);
        // Probes carry the user data without the merged tags.
        ProbeSizes probes;
        result = MeasureProbes(
            [&](MovieWriter& probe) { return join.PrepareWithAtoms(probe); },
            [&](MovieWriter& probe) { return join.SetTables(probe); },
            [&](MovieWriter& probe, uint64_t at) { return probe.SetVideoTimeCode(at, &join.startTimeCode); }, true,
            join.telemetry.used, join.timeCode.used, &probes);
        if (result != 0)
            return result;
        // Each probe's growth over the base is the cost of one more sample: 4 bytes more per frame
        // would add 72000 bytes for 18000 frames. The extra 1024 bytes leave room for what the
        // probes lack, such as the merged tags; if that is too little, the movie is built a second
        // time.
        uint64_t head = probes.base + framesBefore * (probes.video - probes.base) +
                        totalChunks * (probes.audio - probes.base) + 1024;
        if (join.telemetry.used)
            head += totalTelemetry * (probes.telemetry - probes.base);

        uint64_t headSize = 0;
        result = BuildAndWriteHead(
            stream, head, [&](MovieWriter& w, uint64_t h, uint64_t* end) { return join.Build(w, h, end); }, &writer,
            &headSize);
        // Has to be written before any media sample, because Build placed it directly behind the
        // head.
        if (result == 0 && join.timeCode.used)
            result = writer->WriteVideoTimeCode(&join.startTimeCode);
        return result != 0 ? result : join.WriteSamples(*writer);
    }();
    // The writer exists only if the join got as far as building one. Its closing error is returned
    // only when nothing failed earlier.
    uint32_t closed = 0;
    if (writer)
        closed = writer->Close();
    // Chapters that were not reached have no reader.
    for (Chapter& chapter : chapters)
        if (chapter.reader)
            chapter.reader->Close();
    fclose(stream);
    return r != 0 ? r : closed;
}

}  // namespace QuickTime64FileUtilities
