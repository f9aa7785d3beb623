// Frames the player renders, against ffmpeg's own decoding of the same
// clips: colour measured over a flat clip.
#include "PlayerObjectTestSupport.h"

using namespace playerobjecttest;

TEST(PlayerColour, NormalizedRGBOfAFlatClipIsFfmpegsPixelOver255) {
    constexpr int kW = 320, kH = 240;
    const std::string clip = MakeClip("flat.mp4", {"-f", "lavfi", "-i", "color=c=0x4080C0:size=320x240:rate=30000/1001",
                                                   "-frames:v", "10", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    auto list = ClipPlayList(clip);
    if (!list)
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const auto frames = Decoded(clip, kW, kH);
    ASSERT_FALSE(frames.empty());
    const uint8_t* centre = &frames[0][(size_t(kH / 2) * kW + kW / 2) * 4];
    // Past the end the last frame is measured.
    ASSERT_EQ(list->SetFrameIndexPlayHeadLocation(25, false), 0u);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    // Size 1 is the centre pixel alone; 400 covers the whole image.
    for (unsigned int size : {1u, 9u, 400u}) {
        SCOPED_TRACE(size);
        double r = 0, g = 0, b = 0;
        ASSERT_EQ(
            player.GetNormalizedRGB(0.5, 0.5, size, SXMediaPlayerEnums::RENDERREQUIREMENTS_FIRST, &r, &g, &b, false),
            0u);
        EXPECT_NEAR(r, centre[2] / 255.0, 2.5 / 255);
        EXPECT_NEAR(g, centre[1] / 255.0, 2.5 / 255);
        EXPECT_NEAR(b, centre[0] / 255.0, 2.5 / 255);
    }
}
