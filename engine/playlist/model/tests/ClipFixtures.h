// Movie files that ffmpeg writes at test time, for the tests that read real
// clips into video entries.
#pragma once

#include <string>

#include "kavro/testing/Support.h"

namespace playlist_test {

inline bool HaveFfmpeg() {
    return kavro::testing::haveProgram("ffmpeg");
}

// An H.264 clip of `frames` frames of an ffmpeg source ("testsrc", or
// "color=c=blue" for a cheap large one) at `rate` frames per second ("30",
// "30000/1001") and `size` ("96x54"); the path, or an empty text when
// ffmpeg failed.
inline std::string MakeClip(const kavro::testing::TempDir& dir, const std::string& name, const std::string& size,
                            unsigned int frames, const std::string& rate = "30",
                            const std::string& source = "testsrc") {
    const std::string path = dir.file(name);
    const std::string separator = source.find('=') == std::string::npos ? "=" : ":";
    return kavro::testing::ffmpeg({"-f", "lavfi", "-i", source + separator + "size=" + size + ":rate=" + rate,
                                   "-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast",
                                   "-pix_fmt", "yuv420p", path})
               ? path
               : "";
}

}  // namespace playlist_test
