// Clips of the intermediate codec for the fetcher and importer tests: every
// frame made by ffmpeg, encoded by the codec's encoder, written into a MOV
// by the project's movie writer and copied into an AVI by ffmpeg. A mono
// clip (testsrc2), a stereo clip (testsrc2 left, testsrc right) and an AVI
// whose index entry of frame 5 is patched to length 0.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "SXHDTestFrames.h"
#include "SXHDTestMovie.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"

namespace sxhdclips {

constexpr uint32_t kW = 192;
constexpr uint32_t kH = 112;
constexpr int kFrames = 8;
constexpr int kDroppedFrame = 5;

struct Clips {
    kavro::testing::TempDir dir;
    std::vector<std::vector<uint8_t>> left, right;  // BGRA source frames of each eye
    std::string mono, monoAvi, holes, stereo, stereoAvi;
    bool ok = false;
};

inline std::vector<std::vector<uint8_t>> BgraFrames(const std::string& source) {
    const auto all = kavro::sxhd::testing::FfmpegFrames(source, "bgra", kFrames);
    std::vector<std::vector<uint8_t>> frames;
    const size_t bytes = size_t(kW) * kH * 4;
    for (size_t at = 0; at + bytes <= all.size(); at += bytes)
        frames.emplace_back(all.begin() + at, all.begin() + at + bytes);
    return frames;
}

// RGBA rows of a BGRA frame, as the encoder takes them.
inline std::vector<uint8_t> Rgba(std::vector<uint8_t> bgra) {
    for (size_t i = 0; i + 3 < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

inline bool Encode(const std::string& path, const Clips& c, bool stereo) {
    kavro::sxhd::EncoderSettings s;
    s.width = kW, s.height = kH, s.streams = stereo ? 2 : 1;
    auto encoder = kavro::sxhd::SampleEncoder::Create(s);
    if (!encoder)
        return false;
    std::vector<std::vector<uint8_t>> samples(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const auto l = Rgba(c.left[i]), r = Rgba(c.right[i]);
        const uint8_t* eyes[2] = {l.data(), r.data()};
        if (encoder->Encode(eyes, kW * 4, nullptr, nullptr, &samples[i]) != 0)
            return false;
    }
    kavro::sxhd::testing::MovieSettings m;
    m.width = kW, m.height = kH;
    return kavro::sxhd::testing::WriteMovie(path, m, samples);
}

// Sets the length of the AVI index entry of video frame `frame` to 0, as a
// camera does for a frame it dropped.
inline bool DropAviFrame(const std::string& path, int frame) {
    std::string bytes = kavro::testing::readFile(path);
    const size_t idx = bytes.rfind("idx1");
    if (idx == std::string::npos)
        return false;
    int seen = 0;
    for (size_t at = idx + 8; at + 16 <= bytes.size(); at += 16) {
        if (bytes.compare(at + 2, 2, "dc") != 0 && bytes.compare(at + 2, 2, "db") != 0)
            continue;
        if (seen++ == frame) {
            std::memset(&bytes[at + 12], 0, 4);
            return kavro::testing::writeFile(path, bytes);
        }
    }
    return false;
}

inline const Clips& Get() {
    static Clips c;
    static const bool made = [] {
        c.left = BgraFrames("testsrc2=size=192x112");
        c.right = BgraFrames("testsrc=size=192x112");
        if (c.left.size() != size_t(kFrames) || c.right.size() != size_t(kFrames))
            return false;
        c.mono = c.dir.file("mono.mov");
        c.stereo = c.dir.file("stereo.mov");
        c.monoAvi = c.dir.file("mono.avi");
        c.stereoAvi = c.dir.file("stereo.avi");
        c.holes = c.dir.file("holes.avi");
        const kavro::sxhd::testing::MovieSettings m;
        return Encode(c.mono, c, false) && Encode(c.stereo, c, true) &&
               kavro::sxhd::testing::CopyToAvi(c.mono, c.monoAvi, m) &&
               kavro::sxhd::testing::CopyToAvi(c.stereo, c.stereoAvi, m) &&
               kavro::testing::writeFile(c.holes, kavro::testing::readFile(c.monoAvi)) &&
               DropAviFrame(c.holes, kDroppedFrame);
    }();
    c.ok = made;
    return c;
}

inline std::vector<uint8_t> Pixels(const SXMediaPlayerImage& image) {
    return std::vector<uint8_t>(image.Buffer(), image.Buffer() + image.BufferSize());
}

}  // namespace sxhdclips
