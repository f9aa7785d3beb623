// Clips for the audio chain's tests, made by ffmpeg at test time (and, for
// PCM movies, by the project's movie writer), and what ffmpeg itself
// decodes of them: interleaved 16-bit PCM at a given rate and channel
// count.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/testing/Support.h"

namespace audio_test {

namespace T = kavro::testing;

// Two tones, 440 Hz left and 1000 Hz right (as inputs to ffmpeg, after
// `firstInput` other inputs), merged into the stream "[a]".
inline std::vector<std::string> StereoTones(int rate, double seconds, int firstInput = 0) {
    const std::string r = std::to_string(rate), d = std::to_string(seconds);
    return {"-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=" + r + ":duration=" + d,
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=1000:sample_rate=" + r + ":duration=" + d,
            "-filter_complex",
            "[" + std::to_string(firstInput) + "][" + std::to_string(firstInput + 1) + "]amerge=inputs=2[a]"};
}

// Runs ffmpeg and returns the path, or "" when it failed.
inline std::string Make(const T::TempDir& dir, const std::string& name, std::vector<std::string> args) {
    const std::string path = dir.file(name);
    args.push_back(path);
    return T::ffmpeg(args) ? path : "";
}

// What ffmpeg decodes of a file: interleaved s16le at the rate and
// channel count.
inline std::vector<int16_t> FfmpegPcm(const T::TempDir& dir, const std::string& file, int rate, int channels) {
    const std::string raw = dir.file("ref.raw");
    std::remove(raw.c_str());
    EXPECT_TRUE(
        T::ffmpeg({"-i", file, "-f", "s16le", "-ac", std::to_string(channels), "-ar", std::to_string(rate), raw}));
    const std::string bytes = T::readFile(raw);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// Signal-to-noise ratio in dB of `got` against `want` (infinite when equal).
inline double SnrDb(const int16_t* want, const int16_t* got, size_t n) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(want[i]) * want[i];
        const double d = double(want[i]) - got[i];
        noise += d * d;
    }
    if (noise == 0)
        return INFINITY;
    return 10 * std::log10(signal / noise);
}

// A movie of one 16-bit little-endian PCM sound track, written with the
// movie writer.
inline std::string WritePcmMovie(const T::TempDir& dir, const std::string& name, const std::vector<int16_t>& pcm,
                                 uint32_t channels, uint32_t rate) {
    using SorvexQuickTime64Atom::SoundSampleDescription;
    const std::string path = dir.file(name);
    FILE* stream = fopen(path.c_str(), "wb");
    if (!stream)
        return "";
    bool ok = true;
    {
        CGIBinWriter<StdOutFileWriter> writer(nullptr, stream);
        ok = writer.Create(nullptr) == 0 &&
             writer.PrepareWriterForAudio(1, channels, 2, 16, rate, SoundSampleDescription::sowt,
                                          SoundSampleDescription::LittleEndian) == 0;
        const uint64_t head = 8192, frameBytes = 2ull * channels, frames = pcm.size() / channels;
        for (uint64_t done = 0; ok && done < frames; done += 1000) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(1000, frames - done));
            ok = writer.movieAtom.SetAudioFramesChunkRetrievalInformation(0, head + done * frameBytes, n) == 0;
        }
        ok = ok && writer.FinalizeMoovAtom(0, 0, 0) == 0 &&
             writer.WriteFtypToMdatPrefix(frames * frameBytes, head, 0, nullptr) == 0 &&
             fwrite(pcm.data(), 1, frames * frameBytes, stream) == frames * frameBytes;
        writer.Close();
    }
    fclose(stream);
    return ok ? path : "";
}

}  // namespace audio_test
