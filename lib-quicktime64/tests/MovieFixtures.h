// Movie files made with ffmpeg at test time, once per test program, and
// byte helpers for patching them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/quicktime/ByteOrder.h"
#include "kavro/testing/Support.h"

namespace movie_fixtures {

using kavro::testing::TempDir;

inline TempDir& Folder() {
    static TempDir dir;
    return dir;
}

// The ffmpeg arguments (inputs and options) of each fixture; the output
// path is appended.
inline const std::map<std::string, std::vector<std::string>>& Recipes() {
    static const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30"};
    static const std::vector<std::string> sine = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    static const std::vector<std::string> h264 = {"-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    static const std::map<std::string, std::vector<std::string>> recipes = {
        // H.264 with B-frames (composition offsets, edit list) and AAC,
        // movie atom last.
        {"bframes.mov", join({video, sine, {"-t", "2"}, h264, {"-bf", "2", "-c:a", "aac", "-ac", "1"}})},
        // The same in MP4 with the movie atom first.
        {"faststart.mp4",
         join({video, sine, {"-t", "2"}, h264, {"-bf", "2", "-c:a", "aac", "-ac", "1", "-movflags", "+faststart"}})},
        // Three audio tracks: 16-bit mono, 24-bit stereo at 44.1 kHz, AAC.
        {"pcm.mov", join({video,
                          sine,
                          {"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100", "-t", "2", "-map", "0:v",
                           "-map", "1:a", "-map", "2:a", "-map", "1:a"},
                          h264,
                          {"-c:a:0", "pcm_s16le", "-ac:a:0", "1", "-c:a:1", "pcm_s24le", "-ac:a:1", "2", "-c:a:2",
                           "aac", "-ac:a:2", "1"}})},
        {"timecode.mov", join({video, {"-t", "2"}, h264, {"-timecode", "01:00:00:00"}})},
        {"timecode_df.mov", join({{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-t", "2"},
                                  h264,
                                  {"-timecode", "01:00:00;02"}})},
        {"plain.mov", join({video, sine, {"-t", "1"}, h264, {"-c:a", "aac", "-ac", "1"}})},
        {"audio.mov", join({sine, {"-t", "1", "-c:a", "aac", "-ac", "1"}})},
        // Video alone, movie atom last: its tables can be rewritten in place.
        {"qvga.mov", join({{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-t", "10"}, h264})},
        // A media time scale so fine that the media header needs 64 bits.
        {"mdhd64.mov", join({video, {"-t", "3"}, h264, {"-video_track_timescale", "1000000000"}})},
    };
    return recipes;
}

// The path of a fixture, made on first use; empty when ffmpeg failed.
inline std::string Path(const std::string& name) {
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    std::string path = Folder().file(name);
    bool ok = false;
    auto recipe = Recipes().find(name);
    if (recipe != Recipes().end()) {
        std::vector<std::string> args = recipe->second;
        args.push_back(path);
        ok = kavro::testing::ffmpeg(args);
    } else if (name == "rotated.mov") {
        // A stream copy carries the display rotation into the track matrix:
        // 270 degrees counter-clockwise, the 90-degree clockwise matrix.
        const std::string source = Path("plain.mov");
        ok = !source.empty() &&
             kavro::testing::ffmpeg({"-i", source, "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=270",
                                     "-metadata", "creation_time=2020-01-02T03:04:05Z", path});
    } else if (name == "subtitles.mov" || name == "chapters.mov" || name == "telemetry2.mov") {
        const std::string srt = Folder().file("cues.srt");
        const std::string meta = Folder().file("chapters.txt");
        kavro::testing::writeFile(srt,
                                  "1\n00:00:00,000 --> 00:00:01,000\nAAAA\n\n"
                                  "2\n00:00:01,000 --> 00:00:02,000\nBBBBBB\n\n");
        kavro::testing::writeFile(meta,
                                  ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Second\n");
        if (name == "subtitles.mov")
            ok = kavro::testing::ffmpeg({"-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=160x120:rate=30",
                                         "-i",
                                         srt,
                                         "-t",
                                         "2",
                                         "-map",
                                         "0",
                                         "-map",
                                         "1",
                                         "-c:v",
                                         "libx264",
                                         "-g",
                                         "12",
                                         "-c:s",
                                         "mov_text",
                                         "-metadata:s:s:0",
                                         "handler_name=Kavro MET",
                                         path});
        else if (name == "telemetry2.mov")
            ok = kavro::testing::ffmpeg({"-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=160x120:rate=30",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:sample_rate=48000",
                                         "-i",
                                         srt,
                                         "-t",
                                         "2",
                                         "-map",
                                         "0",
                                         "-map",
                                         "1",
                                         "-map",
                                         "2",
                                         "-map",
                                         "2",
                                         "-c:v",
                                         "libx264",
                                         "-g",
                                         "12",
                                         "-c:a",
                                         "aac",
                                         "-c:s",
                                         "mov_text",
                                         "-metadata:s:s:0",
                                         "handler_name=Kavro MET",
                                         "-metadata:s:s:1",
                                         "handler_name=other",
                                         path});
        else
            ok = kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30", "-i", meta, "-map", "0:v",
                                         "-map_metadata", "1", "-map_chapters", "1", "-t", "2", "-c:v", "libx264", "-g",
                                         "12", path});
    }
    made[name] = ok ? path : std::string();
    return made[name];
}

// A copy of a fixture under a new name in the same folder.
inline std::string Copy(const std::string& name, const std::string& copyName) {
    const std::string from = Path(name);
    const std::string to = Folder().file(copyName);
    if (from.empty() || !kavro::testing::writeFile(to, kavro::testing::readFile(from)))
        return std::string();
    return to;
}

inline uint32_t BigEndian32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(QuickTimeByteOrder::GetBigEndian(bytes, at, 4));
}

inline void PutBigEndian32(std::string& bytes, size_t at, uint32_t value) {
    QuickTimeByteOrder::PutBigEndian(bytes, at, value, 4);
}

// Every offset at which a four-character code occurs.
inline std::vector<size_t> FindAll(const std::string& bytes, const std::string& code) {
    std::vector<size_t> at;
    for (size_t p = bytes.find(code); p != std::string::npos; p = bytes.find(code, p + 1))
        at.push_back(p);
    return at;
}

// Removes `count` bytes at `at` and makes every atom around them that many
// bytes shorter (32-bit sizes, containers of the movie atom only). Chunk
// offsets are left alone: cut only inside a movie atom that follows the
// media data.
inline bool CutInsideAtoms(std::string& bytes, size_t at, size_t count) {
    static const std::vector<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "gmhd", "dinf"};
    size_t begin = 0, end = bytes.size();
    bool inside = false;
    while (begin + 8 <= end) {
        const size_t size = BigEndian32(bytes, begin);
        if (size < 8 || begin + size > end)
            return false;
        if (at >= begin && at + count <= begin + size) {
            PutBigEndian32(bytes, begin, static_cast<uint32_t>(size - count));
            inside = true;
            const std::string code = bytes.substr(begin + 4, 4);
            if (std::find(containers.begin(), containers.end(), code) == containers.end())
                break;
            end = begin + size;
            begin += 8;
            continue;
        }
        begin += size;
    }
    if (inside)
        bytes.erase(at, count);
    return inside;
}

}  // namespace movie_fixtures

// The path of a fixture; the test fails when ffmpeg could not make it.
#define REQUIRE_FIXTURE(var, name)                      \
    const std::string var = movie_fixtures::Path(name); \
    ASSERT_FALSE(var.empty()) << "ffmpeg could not make " << name
