// Test helper: writes samples of the intermediate codec into a MOV file with
// the project's movie writer (video format "SXHD"), and makes the AVI twin
// with ffmpeg's stream copy. Header-only; links quicktime64.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/quicktime/FourCC.h"
#include "kavro/quicktime/QuickTimeFileWriter.h"
#include "kavro/testing/Support.h"

namespace kavro::sxhd::testing {

struct MovieSettings {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameDuration = 1001;  // time units per frame
    uint32_t timeScale = 30000;     // time units per second
    uint32_t pixelAspectH = 1;
    uint32_t pixelAspectV = 1;
};

// Writes the samples (one per frame) as a movie-atom-first MOV; false on
// any failure.
inline bool WriteMovie(const std::string& path, const MovieSettings& m,
                       const std::vector<std::vector<uint8_t>>& samples) {
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream)
        return false;
    bool ok = true;
    {
        CGIBinWriter<StdOutFileWriter> writer(nullptr, stream);
        ok = writer.Create(nullptr) == 0 &&
             writer.PrepareWriterForVideo(m.width, m.height, m.frameDuration, m.timeScale, m.pixelAspectH,
                                          m.pixelAspectV, 32, SorvexQuickTime64Atom::FourCC("SXHD"), 0, 0, "SXHD",
                                          "Video") == 0;
        const uint64_t head = 8192 + 32 * samples.size();
        uint64_t at = head;
        for (size_t i = 0; ok && i < samples.size(); ++i) {
            ok = writer.SetVideoSampleRetrievalInformation(
                     static_cast<int64_t>(at), static_cast<uint32_t>(samples[i].size()), m.frameDuration) == 0;
            at += samples[i].size();
        }
        ok = ok && writer.FinalizeMoovAtom(0, 0, 0) == 0 &&
             writer.WriteFtypToMdatPrefix(at - head, head, 0, nullptr) == 0;
        QuickTimeMediaSampleBuffer buffer;
        for (size_t i = 0; ok && i < samples.size(); ++i)
            ok = buffer.Alloc(samples[i].size(), 0, 1) == 0 &&
                 buffer.WriteBytes(samples[i].data(), samples[i].size()) == 0 && buffer.Seek(0, 0) == 0 &&
                 writer.WriteVideoSample(buffer, m.frameDuration) == 0;
        ok = writer.Close() == 0 && ok;
    }
    return std::fclose(stream) == 0 && ok;
}

// The AVI twin of a MOV: ffmpeg copies the stream and keeps its tag, at the
// movie's frame rate (left to itself it may pick a multiple and index empty
// frames in between).
inline bool CopyToAvi(const std::string& mov, const std::string& avi, const MovieSettings& m) {
    const std::string rate = std::to_string(m.timeScale) + "/" + std::to_string(m.frameDuration);
    return kavro::testing::ffmpeg({"-i", mov, "-c", "copy", "-tag:v", "SXHD", "-r", rate, avi});
}

}  // namespace kavro::sxhd::testing
