// Test helpers for the intermediate codec: source frames made by ffmpeg as
// raw bytes, and a PSNR over byte or 16-bit samples. Header-only, for the
// tests of the codec and of the engine's decoder layer.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace kavro::sxhd::testing {

// The first `count` frames of a lavfi source ("testsrc2=size=320x192") as
// raw pixels, one after the other, optionally through a filter chain; empty
// on failure.
inline std::vector<uint8_t> FfmpegFrames(const std::string& source, const std::string& pixFmt, int count,
                                         const std::string& filter = "") {
    kavro::testing::TempDir dir;
    const std::string out = dir.file("frame.raw");
    std::vector<std::string> args = {"-f", "lavfi", "-i", source};
    if (!filter.empty()) {
        args.push_back("-vf");
        args.push_back(filter);
    }
    args.push_back("-frames:v");
    args.push_back(std::to_string(count));
    for (const char* a : {"-f", "rawvideo", "-pix_fmt"})
        args.push_back(a);
    args.push_back(pixFmt);
    args.push_back(out);
    if (!kavro::testing::ffmpeg(args))
        return {};
    const std::string bytes = kavro::testing::readFile(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The first frame only.
inline std::vector<uint8_t> FfmpegFrame(const std::string& source, const std::string& pixFmt,
                                        const std::string& filter = "") {
    return FfmpegFrames(source, pixFmt, 1, filter);
}

// PSNR in dB of two equally long sample runs (1 or 2 bytes per sample,
// little-endian); every `stride`-th sample from `offset` on when stride > 1
// (e.g. 4 and 3 skip an alpha channel: stride 4 with skip 3).
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int bytesPerSample = 1,
                   int channels = 1, int skipChannel = -1) {
    if (a.size() != b.size() || a.empty())
        return 0;
    const double peak = bytesPerSample == 1 ? 255.0 : 65535.0;
    double sum = 0;
    size_t n = 0;
    const size_t samples = a.size() / bytesPerSample;
    for (size_t i = 0; i < samples; ++i) {
        if (channels > 1 && static_cast<int>(i % channels) == skipChannel)
            continue;
        double va, vb;
        if (bytesPerSample == 1) {
            va = a[i], vb = b[i];
        } else {
            va = a[2 * i] | a[2 * i + 1] << 8;
            vb = b[2 * i] | b[2 * i + 1] << 8;
        }
        sum += (va - vb) * (va - vb);
        ++n;
    }
    if (sum == 0)
        return 200;
    return 10 * std::log10(peak * peak / (sum / n));
}

}  // namespace kavro::sxhd::testing
