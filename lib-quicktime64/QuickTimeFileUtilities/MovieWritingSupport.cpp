/*
 * Rebuilds a movie file from source movies, with the movie atom ahead of the media data. The
 * Gather functions collect formats, tables, telemetry and time code from a reader into structs;
 * PrepareOutput, SetDescriptionAtoms and SetVideoTables put them into a writer. Because the head
 * comes first, its size must be known before the payload offsets are. MeasureProbes therefore
 * sizes four small dummy movies, and BuildAndWriteHead tries a predicted size and corrects it.
 * CopySession then moves the samples themselves.
 */
#include "QuickTimeFileUtilities/MovieWritingSupport.h"

#include <cstdio>
#include <cstring>

namespace QuickTime64FileUtilities {

const double MergeFilesFullFileFileOffset = 0.0;
// The largest finite double, so no real duration exceeds it and a comparison needs no special case
// for the whole file.
const double MergeFilesFullFileFileDuration = 1.7976931348623157e308;

namespace MovieWriting {

using SorvexQuickTime64Atom::AVCCAtom;
using SorvexQuickTime64Atom::GenericSoundCompressionAtom;
using SorvexQuickTime64Atom::kAvc1;
using SorvexQuickTime64Atom::kAvcC;
using SorvexQuickTime64Atom::kEsds;
using SorvexQuickTime64Atom::QuickTime64TimeCodeRecord;
using SorvexQuickTime64Atom::SoundSampleDescription;

namespace {

// The bytes of one sample-description extension: 0, n | 0x10000, or 5.
uint32_t ExtensionBytes(const std::function<uint32_t(uint8_t*, uint64_t, uint64_t*)>& query,
                        std::vector<uint8_t>* bytes) {
    // The query runs twice: without a buffer to learn the length, then with one of that size. A
    // failure of either call gets the reader bit; running out of memory is returned without it.
    uint64_t length = 0;
    uint32_t r = query(nullptr, 0, &length);
    if (r != 0)
        return r | kQuickTimeReaderFailure;
    // The length comes from the source file, so a huge value can make assign throw; the exception
    // is turned into a code here.
    try {
        bytes->assign(length, 0);
    } catch (...) {
        return kQuickTimeUtilityOutOfMemory;
    }
    // An empty extension is a success with no bytes, and the second query is skipped because there
    // is nothing to fill.
    if (length == 0)
        return kQuickTimeUtilityNoError;
    r = query(bytes->data(), length, &length);
    return r != 0 ? r | kQuickTimeReaderFailure : 0;
}

// The dummy entries of one probe movie.
struct ProbeLayout {
    // The pairs are an offset and a size; for audio, a chunk offset and the sizes of the packets
    // in the chunk.
    std::vector<std::pair<uint64_t, uint32_t>> video;
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> audio;
    std::vector<std::pair<uint64_t, uint32_t>> telemetry;
    // The time code sample comes after the other payload: at the end of the last telemetry sample,
    // or, without telemetry, where the first one would have been. In the first probe these are
    // 4073 + 1560 = 5633 and 3049.
    uint64_t timeCode;  // with telemetry
    uint64_t timeCodeWithoutTelemetry;
};

// The first probe is the base. The second has one more video sample, the third one more audio
// chunk, the fourth one more telemetry sample, so comparing sizes shows what such an entry adds to
// the movie atom. MeasureProbes relies on this order.
const ProbeLayout kProbes[4] = {
    {{{0, 1000}, {1000, 1024}}, {{2024, {300}}, {2674, {350, 375}}}, {{3049, 1024}, {4073, 1560}}, 5633, 3049},
    {{{0, 1000}, {1000, 1024}, {2024, 1056}},
     {{3080, {300}}, {3730, {350, 375}}},
     {{4105, 1024}, {5129, 1560}},
     6689,
     4105},
    {{{0, 1000}, {1000, 1024}},
     {{2024, {300}}, {2674, {350, 375}}, {3774, {350, 375, 400}}},
     {{4174, 1024}, {5198, 1560}},
     6758,
     4174},
    {{{0, 1000}, {1000, 1024}},
     {{2024, {300}}, {2624, {300, 350}}},
     {{2974, 1024}, {3998, 1560}, {5558, 3002}},
     8560,
     2974},
};

// Telemetry offsets of a probe without audio and video.
const uint64_t kTelemetryOnlyOffsets[3] = {0, 1024, 2584};

// Builds one dummy movie in memory and reports the size of its atoms. The steps keep the order of
// a real movie: preparation, sample entries, copied tables, time code, finalising. The size is
// asked for last, when nothing more can be added. The first failure ends the probe with its code.
uint32_t MeasureProbe(const ProbeLayout& layout, const std::function<uint32_t(MovieWriter&)>& prepare,
                      const std::function<uint32_t(MovieWriter&)>& tables,
                      const std::function<uint32_t(MovieWriter&, uint64_t)>& timeCode, bool withAudioVideo,
                      bool withTelemetry, bool withTimeCode, uint64_t* size) {
    // The second argument is the output stream; it is null because a probe only records where
    // samples would lie and has no payload to write.
    MovieWriter probe(nullptr, nullptr);
    uint32_t r = prepare(probe);
    if (r != 0)
        return r;
    if (withAudioVideo) {
        for (const auto& v : layout.video)
            if ((r = probe.SetVideoSampleRetrievalInformation(static_cast<int64_t>(v.first), v.second, 0)) != 0)
                return r;
        for (const auto& a : layout.audio)
            if ((r = probe.SetCompressedAudioChunkRetrievalInformation(0, a.first, 1024, a.second)) != 0)
                return r;
    }
    if (withTelemetry) {
        for (size_t i = 0; i < layout.telemetry.size(); ++i) {
            // Without audio and video the telemetry starts the payload, so its offsets count from
            // 0: 1024, then 1024 + 1560 = 2584. That array has three entries, as many as the
            // longest telemetry list among the probes, and has to grow with it.
            const uint64_t at = withAudioVideo ? layout.telemetry[i].first : kTelemetryOnlyOffsets[i];
            if ((r = probe.SetKavroMetadataTelemetrySampleRetrievalInformation(at, layout.telemetry[i].second, 0)) != 0)
                return r;
        }
    }
    if ((r = tables(probe)) != 0)
        return r;
    if (withTimeCode && (r = timeCode(probe, withTelemetry ? layout.timeCode : layout.timeCodeWithoutTelemetry)) != 0)
        return r;
    if ((r = probe.FinalizeMoovAtom(1, 1, 1)) != 0)
        return r;
    return probe.GetTotalAtomStructureSize(size);
}

// The duration of the first sound track's packets: the one duration of
// its time-to-sample table, or, when the encoder cut the last packet short
// (as ffmpeg's AAC does for a sound that is not whole packets long), the
// duration of the packets before it. Returns: whether there was one.
bool SoundPacketDuration(SorvexQuickTime64Atom::MovieAtom& movie, uint32_t* duration) {
    if (movie.GetAudioSampleDuration(0, duration) == 0)
        return true;
    // The single-duration query failed, so the table itself is examined. Its track must first be
    // found, because audio track 0 need not be track 0 of the movie.
    uint32_t index = 0;
    if (movie.MapAudioTrackIndexToGlobalTrackIndex(0, &index) != 0 || index >= movie.tracks.size())
        return false;
    // The cast gives null when the track's media information is not of the sound kind, which the
    // next test catches along with missing tables.
    const auto* sound =
        dynamic_cast<const SorvexQuickTime64Atom::SoundMediaInformationAtom*>(movie.tracks[index].Information());
    if (!sound || !sound->sampleTable || !sound->sampleTable->timeToSample)
        return false;
    const auto& table = sound->sampleTable->timeToSample->timeToSampleTable;
    // Accepts just one shape: a run of equal packets followed by a single shorter one. Rows of 200
    // packets of 1024 and 1 packet of 600 give 1024. A third row, a last row of several packets,
    // or a longer last packet means that no one duration fits the sound.
    if (table.size() != 2 || table[1].sampleCount != 1 || table[1].sampleDuration >= table[0].sampleDuration)
        return false;
    *duration = table[0].sampleDuration;
    return true;
}

}  // namespace

// Fills the source description from the first video and sound track. Both are required, as a
// failed query in the chain ends the call with one common code. Fields after the failing query are
// then not filled, so the struct may be used only after a result of 0.
uint32_t GatherAudioVideo(MovieReader& reader, AudioVideoSource* s) {
    SorvexQuickTime64Atom::MovieAtom& movie = reader.movieAtom;
    double rate = 0.0;
    const bool ok =
        movie.GetFrameDimensions(&s->width, &s->height) == 0 &&
        movie.GetVideoFrameRate(&s->frameDuration, &s->timeScale) == 0 &&
        movie.GetPixelAspectRatio(&s->aspectH, &s->aspectV) == 0 && movie.GetVideoBitDepth(&s->depth) == 0 &&
        movie.GetVideoCodecType(&s->codecType) == 0 && movie.GetVideoCodecVendorType(&s->vendor) == 0 &&
        movie.GetVideoCodecVersion(&s->codecVersion) == 0 && movie.GetVideoCodecName(s->codecName) == 0 &&
        reader.GetVideoHandlerReferenceComponentName(&s->handlerName) == 0 &&
        movie.GetNumberOfFrames(&s->frames) == 0 && reader.IsSupportedKavroSourceFile(&s->supportedSource) == 0 &&
        movie.GetAudioSampleRate(0, &rate) == 0 && SoundPacketDuration(movie, &s->sampleDuration) &&
        movie.GetNumAudioTracks(&s->audioTracks) == 0 && movie.GetNumAudioChannels(0, &s->channels) == 0 &&
        movie.GetAudioBytesPerSample(0, &s->bytesPerSample) == 0 &&
        movie.GetAudioBitsPerSample(0, &s->bitsPerSample) == 0 &&
        reader.GetAudioFormat(0, &s->format, &s->bigEndian) == 0 && movie.GetAudioDuration(0, &s->audioDuration) == 0;
    if (!ok)
        return kQuickTimeUtilityBadValue;
    // Rates, scales and durations of 0 would divide the plan by zero.
    s->sampleRate = rate >= 1.0 && rate < 4294967296.0 ? static_cast<uint32_t>(rate) : 0;
    if (s->sampleRate == 0 || s->timeScale == 0 || s->frameDuration == 0 || s->sampleDuration == 0)
        return kQuickTimeUtilityBadValue;
    // Colour is optional: a source without it only clears the flag, and PrepareOutput then leaves
    // the colour settings out.
    s->haveColor = movie.GetColorParameterType(&s->color) == 0 &&
                   movie.GetColorMatrix(&s->primaries, &s->transfer, &s->matrix) == 0;
    // For a supported source the names read above are replaced by fixed ones, so this has to
    // follow the chain of queries. Clearing the array and copying at most one byte less than its
    // size keeps the name terminated.
    if (s->supportedSource) {
        memset(s->codecName, 0, sizeof s->codecName);
        strncpy(s->codecName, "Kavro AVC encoder", sizeof s->codecName - 1);
        s->handlerName = "Kavro AVC";
    }

    std::vector<uint8_t> bytes;
    // The extension's bytes are carried over as they are, so the copied samples keep the decoder
    // settings they were encoded with.
    uint32_t r = ExtensionBytes(
        [&](uint8_t* d, uint64_t c, uint64_t* l) { return movie.GetImageDescriptionExtension(kAvcC, d, c, l); },
        &bytes);
    if (r != 0)
        return r;
    s->avcc.reset(new AVCCAtom(bytes.data(), bytes.size()));
    r = ExtensionBytes(
        [&](uint8_t* d, uint64_t c, uint64_t* l) { return movie.GetSoundDescriptionExtension(kEsds, d, c, l); },
        &bytes);
    if (r != 0)
        return r;
    s->esds.reset(new GenericSoundCompressionAtom(bytes.data(), bytes.size()));
    return kQuickTimeUtilityNoError;
}

// The results are not checked because these tables are optional in a movie; SetVideoTables skips
// those that are empty.
void GatherVideoTables(MovieReader& reader, VideoTables* tables) {
    reader.movieAtom.GetContentsOfSyncSampleTable(&tables->sync);
    reader.movieAtom.GetContentsOfCompositionOffsetTable(&tables->composition);
    reader.movieAtom.GetContentsOfSampleDependenciesTable(&tables->dependencies);
    reader.movieAtom.GetContentsOfTimeToSampleTable(&tables->timeToSample);
}

void GatherTelemetry(MovieReader& reader, TelemetrySource* t) {
    // The flag is set only on the last line, so an early return means no telemetry rather than an
    // error.
    t->used = false;
    std::vector<uint32_t> indices;
    SorvexQuickTime64Atom::MovieAtom& movie = reader.movieAtom;
    // Exactly one telemetry track is accepted; with two there would be no telling which to copy,
    // so the source counts as having none.
    if (movie.GetKavroMetadataTrackIndices(QuickTimeFile::KavroMetadataTelemetryComponentName, &indices) != 0 ||
        indices.size() != 1)
        return;
    t->index = indices[0];
    if (movie.GetKavroMetadataFrameRate(t->index, &t->sampleDuration, &t->timeScale) != 0 ||
        movie.GetKavroMetadataMediaStart(t->index, &t->mediaStart) != 0 ||
        movie.GetKavroMetadataNumberOfSamples(t->index, &t->samples) != 0)
        return;
    // Sessions are counted in seconds: a time scale of 0 gives none.
    if (t->sampleDuration == 0 || t->timeScale == 0)
        return;
    // The start in seconds. The cast keeps the fraction: a media start of 1500 at a time scale of
    // 1000 gives 1.5, where integer division would give 1.
    t->start = static_cast<double>(t->mediaStart) / t->timeScale;
    t->used = true;
}

void GatherTimeCode(MovieReader& reader, TimeCodeSource* tc) {
    SorvexQuickTime64Atom::MovieAtom& movie = reader.movieAtom;
    // The time code counts as present only if all four queries succeed. After a failure some
    // fields may already be filled, so the flag must be looked at first.
    tc->used = reader.GetVideoTimeCode(&tc->record, true) == 0 &&
               movie.GetTimeCodeFrameDuration(&tc->frameDuration) == 0 &&
               movie.GetTimeCodeTimeScale(&tc->timeScale) == 0 &&
               movie.GetTimeCodeNumberOfRealFramesPerSecond(&tc->framesPerSecond) == 0;
}

// Sets up the tracks of an output movie, which is either a probe or the real one. A null av means
// a movie of telemetry alone; the time code is then left out even if the source has one, since it
// is prepared from the picture's size. Codes from the writer are passed on unchanged.
uint32_t PrepareOutput(MovieWriter& writer, const AudioVideoSource* av, const TimeCodeSource& timeCode,
                       const TelemetrySource& telemetry) {
    uint32_t r = writer.Create(nullptr);
    if (r != 0)
        return r;
    if (av) {
        r = writer.PrepareWriterForVideo(av->width, av->height, av->frameDuration, av->timeScale, av->aspectH,
                                         av->aspectV, av->depth, av->codecType, av->vendor, av->codecVersion,
                                         av->codecName, av->handlerName.c_str());
        if (r != 0)
            return r;
        writer.fixedVideoSampleDuration = av->frameDuration;
        r = writer.PrepareWriterForAudio(
            av->audioTracks, av->channels, av->bytesPerSample, av->bitsPerSample, av->sampleRate,
            (SoundSampleDescription::SupportedCodecFormats)av->format,
            av->bigEndian ? SoundSampleDescription::BigEndian : SoundSampleDescription::LittleEndian);
        if (r != 0)
            return r;
        if (av->haveColor && ((r = writer.SetColorParameterType(av->color)) != 0 ||
                              (r = writer.SetColorMatrix(av->primaries, av->transfer, av->matrix)) != 0))
            return r;
        if (timeCode.used) {
            // The last three values are derived from the picture: for 1920 by 1080 they are 1920,
            // 16 and 1064.
            r = writer.PrepareWriterForVideoTimeCode(timeCode.timeScale, timeCode.frameDuration,
                                                     timeCode.framesPerSecond, static_cast<float>(av->width), 16.0f,
                                                     static_cast<float>(av->height) - 16.0f);
            if (r != 0)
                return r;
        }
    }
    // The media start of the source is handed on, so the new track keeps it.
    if (telemetry.used)
        return writer.PrepareWriterForKavroMetadataTelemetry(telemetry.sampleDuration, telemetry.timeScale,
                                                             telemetry.mediaStart, telemetry.sampleDuration);
    return kQuickTimeUtilityNoError;
}

uint32_t SetDescriptionAtoms(MovieWriter& writer, const AudioVideoSource& av) {
    // An atom that was not gathered is skipped. Failures get the writer bit here, while
    // SetVideoTables marks its own with the reader bit, so the code tells which of the two steps
    // failed.
    uint32_t r = av.avcc ? writer.movieAtom.SetAVCCAtom(*av.avcc) : 0;
    if (r == 0 && av.esds)
        r = writer.movieAtom.SetGenericSoundCompressionAtom(*av.esds);
    return r != 0 ? r | kQuickTimeWriterFailure : 0;
}

// Copies the gathered tables into the writer's movie atom, replacing what is there, or adding to
// it when append is set, as for a further source. The first failure skips the remaining tables, so
// the movie atom may then be only partly filled.
uint32_t SetVideoTables(MovieWriter& writer, VideoTables& t, bool append) {
    SorvexQuickTime64Atom::MovieAtom& movie = writer.movieAtom;
    // Without a sync-sample table every sample is a key frame; an empty
    // table would say that none is.
    uint32_t r = 0;
    if (!t.sync.empty())
        r = append ? movie.AppendContentsOfSyncSampleTable(&t.sync) : movie.SetContentsOfSyncSampleTable(&t.sync);
    if (r == 0 && !t.composition.empty())
        r = append ? movie.AppendContentsOfCompositionOffsetTable(&t.composition)
                   : movie.SetContentsOfCompositionOffsetTable(&t.composition);
    if (r == 0 && !t.dependencies.empty())
        r = append ? movie.AppendContentsOfSampleDependenciesTable(&t.dependencies)
                   : movie.SetContentsOfSampleDependenciesTable(&t.dependencies);
    if (r == 0 && !t.timeToSample.empty())
        r = append ? movie.AppendContentsOfTimeToSampleTable(&t.timeToSample)
                   : movie.SetContentsOfTimeToSampleTable(&t.timeToSample);
    return r != 0 ? r | kQuickTimeReaderFailure : 0;
}

uint32_t MeasureProbes(const std::function<uint32_t(MovieWriter&)>& prepare,
                       const std::function<uint32_t(MovieWriter&)>& tables,
                       const std::function<uint32_t(MovieWriter&, uint64_t)>& timeCode, bool withAudioVideo,
                       bool withTelemetry, bool withTimeCode, ProbeSizes* sizes) {
    // The order must match kProbes, because the probe's index chooses the field that receives its
    // size.
    uint64_t* out[4] = {&sizes->base, &sizes->video, &sizes->audio, &sizes->telemetry};
    for (int i = 0; i < 4; ++i) {
        const uint32_t r =
            MeasureProbe(kProbes[i], prepare, tables, timeCode, withAudioVideo, withTelemetry, withTimeCode, out[i]);
        if (r != 0)
            return r;
    }
    // The growth over the base is what makes these sizes useful. With none, nothing can be
    // predicted from them, and a smaller size would wrap in an unsigned subtraction. Tracks left
    // out of the probes are not tested, as their sizes need not differ.
    if (withAudioVideo && (sizes->video <= sizes->base || sizes->audio <= sizes->base))
        return kQuickTimeFileNotWritten;
    if (withTelemetry && sizes->telemetry <= sizes->base)
        return kQuickTimeFileNotWritten;
    return kQuickTimeUtilityNoError;
}

// Expresses the source's start time code at the given frame duration and time scale by asking for
// the text of frame 0 and reading it back. The reel name and flags are kept from the source. On
// failure the record is left untouched.
bool StartTimeCode(const TimeCodeSource& tc, uint32_t frameDuration, uint32_t timeScale,
                   QuickTime64TimeCodeRecord* record) {
    const QuickTime64TimeCodeRecord& start = tc.record;
    const std::string text = QuickTime64TimeCodeUtilities::GetTimeCode(
        frameDuration, timeScale, 0, start.DropFrame(), start.hours, start.minutes, start.seconds, start.frames, ':');
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    // The pattern matches colons only, which is why the call above asks for a colon as separator.
    // The text 01:00:00:00 gives 1, 0, 0, 0; fewer than four numbers count as failure.
    if (sscanf(text.c_str(), "%d:%d:%d:%d", &hours, &minutes, &seconds, &frames) != 4)
        return false;
    record->Set(static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes), static_cast<uint8_t>(seconds),
                static_cast<uint8_t>(frames), start.reelName, start.flags);
    return true;
}

// Finds a head size that holds the movie atom, then writes the head. The offsets in the atom
// depend on the head, and the atom's size can depend on the offsets, so the movie is built again
// for each try. The build function can run up to three times and must start from the same state
// each time. On success the caller keeps the writer of the pass that fitted.
uint32_t BuildAndWriteHead(FILE* stream, uint64_t predictedHead, const MovieBuilder& build,
                           std::unique_ptr<MovieWriter>* writer, uint64_t* headSize) {
    uint64_t head = predictedHead;
    // A second pass is needed only when the movie atom outgrew the
    // prediction (offsets beyond 32 bits, chunks of many samples); its
    // real size then gives the head, so the third pass always fits.
    for (int pass = 0; pass < 3; ++pass) {
        // A fresh writer discards the offsets recorded for the previous head, which would
        // otherwise point to the wrong places.
        writer->reset(new MovieWriter(nullptr, stream));
        uint64_t payloadEnd = 0;
        uint32_t r = build(**writer, head, &payloadEnd);
        if (r != 0)
            return r;
        uint64_t total = 0;
        if ((r = (*writer)->GetTotalAtomStructureSize(&total)) != 0)
            return r;
        // The free atom needs more than 8 bytes; a 64-bit media-data
        // header takes 8 more than the allowance.
        if (head > total + 8) {
            *headSize = head;
            // The build reports where the payload ends in the file, so subtracting the head gives
            // the length of the media data.
            return (*writer)->WriteFtypToMdatPrefix(payloadEnd - head, head, kAvc1, nullptr);
        }
        head = total + 1024;
    }
    return kQuickTimeFileNotWritten;
}

// Copies one session in the order video, audio, telemetry. The head is written before the payload,
// so offsets recorded for it have to assume this same order. One buffer serves the three loops,
// and its content is written out before the next read replaces it. The first failure ends the copy
// with the code of the read or write, leaving a partly written session.
uint32_t CopySession(MovieWriter& writer, const WriteSessionValues& session, MovieReader& audioVideo, AudioValues audio,
                     MovieReader& telemetry, uint32_t telemetryIndex, QuickTimeMediaSampleBuffer& buffer) {
    for (WriteSessionValue i : session.video) {
        uint32_t r = audioVideo.ReadVideoSampleAtSampleIndex(i, buffer);
        if (r != 0 || (r = writer.WriteVideoSample(buffer, 0)) != 0)
            return r;
    }
    for (WriteSessionValue i : session.audio) {
        // The session's audio values are either chunk or sample indices, and the caller says
        // which; mixing them up would copy the wrong sound without an error as long as the index
        // exists. Sound is taken from audio track 0, and both kinds go through the same write
        // call.
        uint32_t r = audio == AudioValues::kChunks
                         ? audioVideo.ReadAudioChunkAtChunkIndex(0, static_cast<int64_t>(i), buffer)
                         : audioVideo.ReadAudioSampleAtSampleIndex(0, static_cast<int64_t>(i), buffer);
        if (r != 0 || (r = writer.WriteCompressedAudioFrames(buffer)) != 0)
            return r;
    }
    // Telemetry has a reader of its own, so it can come from another file than the picture and
    // sound. The track index matters only if the session lists telemetry samples.
    for (WriteSessionValue i : session.telemetry) {
        uint32_t r = telemetry.ReadKavroMetadataSampleAtSampleIndex(telemetryIndex, i, buffer);
        if (r != 0 || (r = writer.WriteKavroMetadataTelemetrySample(buffer, 0)) != 0)
            return r;
    }
    return kQuickTimeUtilityNoError;
}

}  // namespace MovieWriting
}  // namespace QuickTime64FileUtilities
