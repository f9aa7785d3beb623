// What the merge and the join share: the parameters gathered from source
// movies, the preparation of the output writer, the measured file head and
// the copying of planned sessions. Internal to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTime64MovieWriting.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/quicktime/QuickTimeReader.h"

namespace QuickTime64FileUtilities {
namespace MovieWriting {

typedef QuickTimeReader<SyncFileReader> MovieReader;
typedef CGIBinWriter<StdOutFileWriter> MovieWriter;
typedef SorvexQuickTime64Atom::MovieAtom::CompositionOffsetsTableEntry CompositionEntry;
typedef SorvexQuickTime64Atom::MovieAtom::TimeToSampleTableEntry TimeToSampleEntry;

// The video and audio of a source, as the output is prepared from it.
struct AudioVideoSource {
    uint32_t width = 0, height = 0;
    uint32_t frameDuration = 0, timeScale = 0;
    uint32_t aspectH = 0, aspectV = 0;
    uint16_t depth = 0;
    uint32_t codecType = 0, vendor = 0;
    uint16_t codecVersion = 0;
    char codecName[32] = {};
    std::string handlerName;
    uint32_t frames = 0;
    bool supportedSource = false;
    uint32_t sampleRate = 0, sampleDuration = 0, audioTracks = 0, channels = 0, bytesPerSample = 0;
    uint16_t bitsPerSample = 0;
    uint32_t format = 0;
    bool bigEndian = false;
    uint32_t audioDuration = 0;
    bool haveColor = false;
    SorvexQuickTime64Atom::VideoSampleDescription::ColorAtom::ColorParameterType color{};
    // The source's colour codes, carried with its colour atom's type: a
    // source that says BT.601 stays BT.601.
    uint16_t primaries = 1, transfer = 1, matrix = 1;
    std::unique_ptr<SorvexQuickTime64Atom::AVCCAtom> avcc;
    std::unique_ptr<SorvexQuickTime64Atom::GenericSoundCompressionAtom> esds;
};

// The four video tables of a source.
struct VideoTables {
    std::set<uint32_t> sync;
    std::vector<CompositionEntry> composition;
    std::vector<uint8_t> dependencies;
    std::vector<TimeToSampleEntry> timeToSample;
};

struct TelemetrySource {
    bool used = false;
    uint32_t index = 0;
    uint32_t sampleDuration = 0, timeScale = 0, mediaStart = 0, samples = 0;
    double start = 0.0;
};

struct TimeCodeSource {
    bool used = false;
    SorvexQuickTime64Atom::QuickTime64TimeCodeRecord record;
    uint32_t frameDuration = 0, timeScale = 0;
    uint8_t framesPerSecond = 0;
};

// Gathers the video and audio parameters, the avcC and esds atoms: 0; 6
// when a parameter cannot be read or a rate, scale or duration is 0;
// n | 0x10000 when an extension cannot be read; 5 out of memory.
uint32_t GatherAudioVideo(MovieReader& reader, AudioVideoSource* source);
void GatherVideoTables(MovieReader& reader, VideoTables* tables);
void GatherTelemetry(MovieReader& reader, TelemetrySource* telemetry);
void GatherTimeCode(MovieReader& reader, TimeCodeSource* timeCode);

// Activates and prepares an output (or probe) writer for what is used.
uint32_t PrepareOutput(MovieWriter& writer, const AudioVideoSource* av, const TimeCodeSource& timeCode,
                       const TelemetrySource& telemetry);
// The avcC and esds atoms of a source: 0 or n | 0x20000.
uint32_t SetDescriptionAtoms(MovieWriter& writer, const AudioVideoSource& av);
// Copies (or appends) the four tables; the last three only when not empty.
// Call it after the samples are recorded: recording a sample adds its own
// time-to-sample entry, which the copied table replaces.
uint32_t SetVideoTables(MovieWriter& writer, VideoTables& tables, bool append);

// The sizes of the four probe movies (base, one more video sample, one
// more audio chunk, one more telemetry sample). `prepare` prepares a probe
// like the output and gives it its atoms; `tables` sets the video tables
// once the dummy samples are recorded (as on the output, where they replace
// what recording the samples put there); `timeCode` records the time code
// at an offset.
struct ProbeSizes {
    uint64_t base = 0, video = 0, audio = 0, telemetry = 0;
};
uint32_t MeasureProbes(const std::function<uint32_t(MovieWriter&)>& prepare,
                       const std::function<uint32_t(MovieWriter&)>& tables,
                       const std::function<uint32_t(MovieWriter&, uint64_t)>& timeCode, bool withAudioVideo,
                       bool withTelemetry, bool withTimeCode, ProbeSizes* sizes);

// The record written as the output's start time code, from the source's
// start time code formatted at the video rate. False when the text does
// not give four numbers.
bool StartTimeCode(const TimeCodeSource& timeCode, uint32_t frameDuration, uint32_t timeScale,
                   SorvexQuickTime64Atom::QuickTime64TimeCodeRecord* record);

// Builds the output's movie atom for a head size: records every sample,
// sets the atoms and finalises. Gives the payload's end offset.
typedef std::function<uint32_t(MovieWriter& writer, uint64_t headSize, uint64_t* payloadEnd)> MovieBuilder;

// Builds the movie with the predicted head size and, when the real movie
// atom turned out larger, once more with a head that fits it; then writes
// the file head. On success *writer holds the writer, ready for the
// samples.
uint32_t BuildAndWriteHead(FILE* stream, uint64_t predictedHead, const MovieBuilder& build,
                           std::unique_ptr<MovieWriter>* writer, uint64_t* headSize);

// How a session's audio values count: chunks, or samples.
enum class AudioValues { kChunks, kSamples };

// The number of samples a session copies.
inline double SessionSamples(const WriteSessionValues& session) {
    return static_cast<double>(session.video.size() + session.audio.size() + session.telemetry.size());
}

// Copies one planned session in its recorded order: the video samples and
// the audio of `audioVideo`, then the samples of telemetry track
// `telemetryIndex` of `telemetry`. 0 or the first failure.
uint32_t CopySession(MovieWriter& writer, const WriteSessionValues& session, MovieReader& audioVideo, AudioValues audio,
                     MovieReader& telemetry, uint32_t telemetryIndex, QuickTimeMediaSampleBuffer& buffer);

}  // namespace MovieWriting
}  // namespace QuickTime64FileUtilities
