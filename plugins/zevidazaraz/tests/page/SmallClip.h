// A short clip for the storyteller page's tests that put a moment of their
// own on the preview or moment-editor model: 30 frames of testsrc2 at
// 320x240 and 30000/1001, x264, made by ffmpeg.
#pragma once

#include <string>

#include "kavro/testing/Support.h"

namespace storypage {

// Returns: the clip's path in the folder, empty when ffmpeg fails.
inline std::string MakeSmallClip(const kavro::testing::TempDir& dir) {
    const std::string clip = dir.file("clip.mp4");
    const bool made = kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001", "-frames:v",
                                              "30", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip});
    return made ? clip : std::string();
}

}  // namespace storypage
