// Files that carry camera telemetry, made at test time: movies written by
// ffmpeg (a subtitle track of one-second cues named "Kavro MET", its handler
// subtype turned into "meta" and each cue overwritten with the sample's
// bytes), a movie from the movie-file library's own writer, and raw stream
// files. Each comes with the samples and sample times that ffprobe (or the
// writer's own numbers) says it holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/quicktime/ByteOrder.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/testing/Support.h"

namespace Kinetra::testing {

namespace kt = kavro::testing;

enum class Producer { FfmpegMov, FfmpegMp4, SubtitleOnlyMov, Writer, WriterEqualSizes, RawStream };

inline const char* ProducerName(Producer producer) {
    switch (producer) {
        case Producer::FfmpegMov:
            return "ffmpeg MOV";
        case Producer::FfmpegMp4:
            return "ffmpeg MP4";
        case Producer::SubtitleOnlyMov:
            return "subtitle-only MOV";
        case Producer::Writer:
            return "movie writer";
        case Producer::WriterEqualSizes:
            return "movie writer, equal sizes";
        case Producer::RawStream:
            return "raw stream";
    }
    return "";
}

inline const std::vector<Producer>& AllProducers() {
    static const std::vector<Producer> all = {Producer::FfmpegMov,        Producer::FfmpegMp4,
                                              Producer::SubtitleOnlyMov,  Producer::Writer,
                                              Producer::WriterEqualSizes, Producer::RawStream};
    return all;
}

inline const std::vector<Producer>& MovieProducers() {
    static const std::vector<Producer> movies(AllProducers().begin(), AllProducers().end() - 1);
    return movies;
}

inline std::string BigEndian(uint64_t value, unsigned width) {
    std::string bytes(width, '\0');
    QuickTimeByteOrder::PutBigEndian(bytes, 0, value, width);
    return bytes;
}

// One record: code, type letter, structure size, repeat count, data and
// the padding to a multiple of 4.
inline std::string Record(const std::string& code, char type, uint8_t structSize, uint16_t repeat,
                          const std::string& data) {
    std::string bytes = code.substr(0, 4) + type + static_cast<char>(structSize) + BigEndian(repeat, 2) + data;
    bytes.append((4 - data.size() % 4) % 4, '\0');
    return bytes;
}

// A text record of type "c".
inline std::string TextRecord(const std::string& code, const std::string& text) {
    return Record(code, 'c', 1, static_cast<uint16_t>(text.size()), text);
}

// A device container around records, sized to hold them.
inline std::string Container(const std::string& code, const std::string& records) {
    return Record(code, '\0', 1, static_cast<uint16_t>(records.size()), records);
}

// A made telemetry file.
struct TelemetryFile {
    std::string path;
    // What the file's telemetry track holds, sample by sample.
    std::vector<std::string> samples;
    // The sample times the movie-file library's track timing gives (a
    // QuicktimeFileSource); empty for a raw stream file.
    std::vector<double> trackTimes;
    // ffmpeg's closing empty cue: one more 2-byte sample after the others.
    bool closingCue = false;
};

namespace detail {

inline bool Overwrite(std::string& file, int64_t at, const std::string& bytes) {
    if (at < 0 || static_cast<size_t>(at) + bytes.size() > file.size()) {
        return false;
    }
    file.replace(static_cast<size_t>(at), bytes.size(), bytes);
    return true;
}

// ffmpeg writes the cues; the test turns the subtitle handler into the
// camera's and writes the samples over the cues. The picture is the lavfi
// source `video` (a small test pattern unless given), x264.
inline bool MakeWithFfmpeg(Producer producer, const std::string& path, const std::vector<std::string>& samples,
                           TelemetryFile& made, const std::string& video = "testsrc=size=64x48:rate=5") {
    const std::string srt = path + ".srt";
    std::string cues;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].size() < 3) {
            return false;
        }
        char times[64];
        std::snprintf(times, sizeof times, "%02zu:%02zu:%02zu,000 --> %02zu:%02zu:%02zu,000\n", i / 3600, i / 60 % 60,
                      i % 60, (i + 1) / 3600, (i + 1) / 60 % 60, (i + 1) % 60);
        cues += std::to_string(i + 1) + "\n" + times + std::string(samples[i].size() - 2, 'x') + "\n\n";
    }
    if (!kt::writeFile(srt, cues)) {
        return false;
    }
    std::vector<std::string> args;
    const std::string seconds = std::to_string(samples.size());
    if (producer != Producer::SubtitleOnlyMov) {
        args = {"-f",   "lavfi", "-i",   video, "-i",   srt,       "-t", seconds,
                "-map", "0",     "-map", "1",   "-c:v", "libx264", "-g", "10"};
    } else {
        args = {"-i", srt};
    }
    const std::vector<std::string> subtitles = {"-c:s", "mov_text", "-metadata:s:s:0", "handler_name=Kavro MET", path};
    args.insert(args.end(), subtitles.begin(), subtitles.end());
    if (!kt::ffmpeg(args)) {
        return false;
    }
    const std::vector<kt::ProbedPacket> packets = kt::probePackets(path, "s:0");
    auto stream = kt::probeStream(path, "s:0");
    if (packets.size() != samples.size()) {
        return false;
    }
    std::string file = kt::readFile(path);
    for (size_t h = file.find("hdlr"); h != std::string::npos; h = file.find("hdlr", h + 1)) {
        const std::string subtype = file.substr(h + 12, 4);
        if (subtype == "text" || subtype == "sbtl") {
            file.replace(h + 12, 4, "meta");
        }
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        if (packets[i].size != static_cast<int64_t>(samples[i].size()) ||
            !Overwrite(file, packets[i].pos, samples[i])) {
            return false;
        }
    }
    // The track's timing: its media duration over its sample count (the
    // closing cue included) in media units per sample.
    const long long duration = std::stoll(stream["duration_ts"]);
    const long long frames = std::stoll(stream["nb_frames"]);
    const std::string base = stream["time_base"];
    const double unit = std::stod(base.substr(0, base.find('/'))) / std::stod(base.substr(base.find('/') + 1));
    for (size_t i = 0; i < samples.size(); ++i) {
        made.trackTimes.push_back(static_cast<double>(i) * static_cast<double>(duration / frames) * unit);
    }
    made.closingCue = true;
    return kt::writeFile(path, file);
}

// The movie-file library's movie-atom-first writer: a telemetry track with
// 1001 units of 1/1000 s per sample, its edit starting `editStart` seconds
// (whole units) into the media.
inline bool MakeWithWriter(const std::string& path, const std::vector<std::string>& samples, TelemetryFile& made,
                           double editStart = 0) {
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream) {
        return false;
    }
    bool ok = true;
    {
        CGIBinWriter<StdOutFileWriter> writer(nullptr, stream);
        ok = ok && writer.Create(nullptr) == 0;
        ok = ok && writer.PrepareWriterForKavroMetadataTelemetry(1001, 1000, 0, 1001) == 0;
        const uint64_t head = 8192;
        uint64_t at = head;
        for (const std::string& sample : samples) {
            ok = ok && writer.SetKavroMetadataTelemetrySampleRetrievalInformation(
                           at, static_cast<uint32_t>(sample.size()), 0) == 0;
            at += sample.size();
        }
        ok = ok && writer.FinalizeMoovAtom(0, 0, editStart) == 0;
        ok = ok && writer.WriteFtypToMdatPrefix(at - head, head, 0, nullptr) == 0;
        QuickTimeMediaSampleBuffer buffer;
        for (const std::string& sample : samples) {
            ok = ok && buffer.Alloc(sample.size(), 0, 1) == 0 && buffer.WriteBytes(sample.data(), sample.size()) == 0 &&
                 buffer.Seek(0, 0) == 0 && writer.WriteKavroMetadataTelemetrySample(buffer, 0) == 0;
        }
        ok = ok && writer.Close() == 0;
    }
    std::fclose(stream);
    for (size_t i = 0; i < samples.size(); ++i) {
        made.trackTimes.push_back(static_cast<double>(i) * 1.001 - editStart);
    }
    return ok;
}

}  // namespace detail

// Raw stream file: each sample's records followed by a remark record.
inline std::string RawStream(const std::vector<std::string>& samples) {
    std::string bytes;
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes += samples[i] + TextRecord("RMRK", "sample " + std::to_string(i));
    }
    return bytes;
}

// Makes the file; every sample must be at least 3 bytes (a cue needs text)
// and, for a raw stream, start with a DEVC record. The writer producers take
// the samples as given; WriterEqualSizes needs samples of one size. Fails
// the test (and returns an empty path) when a tool failed.
inline TelemetryFile MakeTelemetryFile(Producer producer, const std::string& path,
                                       const std::vector<std::string>& samples) {
    TelemetryFile made;
    made.samples = samples;
    bool ok = false;
    switch (producer) {
        case Producer::FfmpegMov:
        case Producer::FfmpegMp4:
        case Producer::SubtitleOnlyMov:
            ok = detail::MakeWithFfmpeg(producer, path, samples, made);
            break;
        case Producer::Writer:
        case Producer::WriterEqualSizes:
            ok = detail::MakeWithWriter(path, samples, made);
            break;
        case Producer::RawStream:
            ok = kt::writeFile(path, RawStream(samples));
            break;
    }
    EXPECT_TRUE(ok) << "could not make the " << ProducerName(producer) << " file " << path;
    if (ok) {
        made.path = path;
    }
    return made;
}

// The file name for a producer's file in a folder.
inline std::string FileName(const kt::TempDir& dir, Producer producer, const std::string& stem) {
    switch (producer) {
        case Producer::FfmpegMp4:
            return dir.file(stem + ".mp4");
        case Producer::RawStream:
            return dir.file(stem + ".pvmf");
        default:
            return dir.file(stem + ".mov");
    }
}

}  // namespace Kinetra::testing
