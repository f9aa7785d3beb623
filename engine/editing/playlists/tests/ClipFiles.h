// ffmpeg's clips for the sources' tests: testsrc2 at 29.97 frames per
// second with AAC sound, one file per length, made once per test program,
// and the video and clip-audio entries read from them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "StoryboardFixtures.h"
#include "kavro/testing/Support.h"

namespace storyboard_test {

// ffmpeg's clips (testsrc2 at 29.97 frames per second with AAC sound), one
// file per length, made once for the whole test program.
inline std::string ClipFile(unsigned int frames) {
    static kavro::testing::TempDir dir;
    static std::map<unsigned int, std::string> made;
    auto found = made.find(frames);
    if (found != made.end())
        return found->second;
    const std::string path = dir.file("clip" + std::to_string(frames) + ".mp4");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", frames * 1001.0 / 30000.0);
    EXPECT_TRUE(
        kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000", "-frames:v", std::to_string(frames), "-t",
                                seconds, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
    return made[frames] = path;
}

inline VisualPtr FileVideo(unsigned int frames, double in = 0.0, double out = 1.0) {
    VisualPtr v(SXMediaPlayerPlayListEntryVisualVideo::Create(ClipFile(frames)));
    EXPECT_TRUE(v);
    if (v) {
        EXPECT_EQ(v->SetNormalizedPointOut(out), 0u);
        EXPECT_EQ(v->SetNormalizedPointIn(in), 0u);
    }
    return v;
}

inline AudiblePtr FileSound(unsigned int frames, double in = 0.0, double out = 1.0) {
    AudiblePtr a(SXMediaPlayerPlayListEntryAudibleClipAudio::Create(ClipFile(frames), 0));
    EXPECT_TRUE(a);
    if (a) {
        EXPECT_EQ(a->SetNormalizedPointOut(out), 0u);
        EXPECT_EQ(a->SetNormalizedPointIn(in), 0u);
    }
    return a;
}

}  // namespace storyboard_test
