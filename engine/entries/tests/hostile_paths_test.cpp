// Entries made from paths a user's disk can hold: a FIFO named like a clip
// (and a link to one), which no factory may open, and real media in folders
// whose names end like another file type. Media are made by ffmpeg and
// compared with ffprobe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Still = SXMediaPlayerPlayListEntryVisualStillImageSet;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
namespace kt = kavro::testing;

TEST(HostilePaths, FifosAndLinksToThemAreMissingMedia) {
    kt::TempDir dir;
    const std::string fifo = dir.file("clip.mov");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string still = dir.file("shot.png"), link = dir.file("link.mp4");
    ASSERT_EQ(::symlink(fifo.c_str(), still.c_str()), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    for (const std::string& path : {fifo, link, still}) {
        SCOPED_TRACE(path);
        const size_t descriptors = kt::openDescriptors();
        bool made = true;
        // Every factory that reads a file: none waits for a writer, none
        // makes an entry, none leaves a descriptor behind.
        EXPECT_TRUE(kt::returnsWithoutFifoWriter(fifo, [&] {
            made = std::unique_ptr<Video>(Video::Create(path)) != nullptr ||
                   std::unique_ptr<ClipAudio>(ClipAudio::Create(path, 0)) != nullptr ||
                   !ClipAudio::Create(path).empty() || !Standalone::Create(path).empty() ||
                   std::unique_ptr<Still>(Still::Create({path}, 1001, 30000)) != nullptr;
        }));
        EXPECT_FALSE(made);
        EXPECT_EQ(kt::openDescriptors(), descriptors);
    }
}

TEST(HostilePaths, FolderNamesDoNotDecideTheFileType) {
    kt::TempDir dir;
    const std::string movieFolder = dir.file("trip.avi"), stillFolder = dir.file("take.mov.d");
    ASSERT_EQ(::mkdir(movieFolder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(stillFolder.c_str(), 0700), 0);
    const std::string clip = movieFolder + "/clip.mp4";
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30000/1001", "-frames:v", "12", "-c:v",
                            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip}));
    std::vector<std::string> stills;
    for (int i = 0; i < 2; ++i) {
        stills.push_back(stillFolder + "/shot" + std::to_string(i) + ".png");
        ASSERT_TRUE(
            kt::ffmpeg({"-f", "lavfi", "-i", "color=red:s=96x54", "-frames:v", "1", "-update", "1", stills[i]}));
    }

    // The MP4 is read by the movie reader: ffprobe's size and frame count.
    std::unique_ptr<Video> video(Video::Create(clip));
    ASSERT_TRUE(video);
    auto probed = kt::probeStream(clip, "v:0");
    unsigned int width = 0, height = 0, frames = 0;
    video->GetFrameDimensions(&width, &height);
    video->GetOriginalNumFrames(&frames);
    EXPECT_EQ(std::to_string(width), probed["width"]);
    EXPECT_EQ(std::to_string(height), probed["height"]);
    EXPECT_EQ(std::to_string(frames), probed["nb_frames"]);

    // The PNGs are stills, of ffprobe's size, named as PNG frames.
    std::unique_ptr<Still> set(Still::Create(stills, 1001, 30000));
    ASSERT_TRUE(set);
    probed = kt::probeStream(stills[0], "v:0");
    set->GetFrameDimensions(&width, &height);
    EXPECT_EQ(std::to_string(width), probed["width"]);
    EXPECT_EQ(std::to_string(height), probed["height"]);
    std::string path;
    unsigned int format = 0;
    EXPECT_EQ(set->GetFileNameUsingSourceFrameIndex(1, &path, &format), ERROR_OKAY);
    EXPECT_EQ(path, stills[1]);
    EXPECT_EQ(format, Still::kFormatPNG);
}

}  // namespace
