// Exports of a storyboard over one ffmpeg-made x264 clip with the
// single-JPEG writer: the clip, its playlist, a finished-request recorder
// and a writer that remembers how the export ended it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/export/SXMediaPlayerExporter.h"
#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace exporttest {

namespace T = kavro::testing;
using Story = SXMediaPlayerPlayListStoryboard;

constexpr unsigned int kWidth = 320, kHeight = 240, kFrames = 60;

// An x264 clip of testsrc2 at 29.97 frames per second with AAC sound,
// softened and desaturated: the stills are 4:2:0 (the compressor's
// default), and on testsrc2's saturated edges that subsampling alone costs
// ffmpeg's own frame 7 dB against itself (cjpeg -quality 100 gives 34 dB).
// Neighbouring frames still differ by about 28 dB.
inline bool MakeClip(const std::string& path, unsigned int frames = kFrames) {
    return T::ffmpeg({"-f",        "lavfi",
                      "-i",        "testsrc2=size=320x240:rate=30000/1001",
                      "-f",        "lavfi",
                      "-i",        "sine=frequency=440:sample_rate=48000",
                      "-frames:v", std::to_string(frames),
                      "-vf",       "gblur=sigma=1,hue=s=0.25",
                      "-c:v",      "libx264",
                      "-pix_fmt",  "yuv420p",
                      "-c:a",      "aac",
                      "-shortest", path});
}

// ffmpeg's RGB of frame k of the clip (select=eq(n\,k)).
inline std::string FfmpegFrame(const T::TempDir& dir, const std::string& clip, unsigned int k) {
    const std::string out = dir.file("reference" + std::to_string(k) + ".rgb");
    if (!T::ffmpeg({"-i", clip, "-vf", "select=eq(n\\," + std::to_string(k) + ")", "-vsync", "0", "-frames:v", "1",
                    "-f", "rawvideo", "-pix_fmt", "rgb24", out}))
        return {};
    return T::readFile(out);
}

// A one-clip storyboard of the clip at the given audio rate.
inline std::unique_ptr<Story> ClipStory(const std::string& clip, unsigned int sampleRate = 48000) {
    std::unique_ptr<Story> story(Story::Create(kWidth, kHeight, 1001, 30000, sampleRate, 1.0));
    if (!story)
        return story;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> video(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> sound(
        SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clip, 0));
    SXMediaPlayerPlayListEntryVisual* placed = nullptr;
    if (!video || !sound ||
        story->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, 0, 0, &placed, nullptr) != 0)
        story.reset();
    return story;
}

// The codes the export-finished requests are told, shared by a request and
// its duplicates.
struct Told {
    std::mutex lock;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> Codes() {
        std::lock_guard<std::mutex> guard(lock);
        return codes;
    }
};

class Finished : public GlobalCallerCallType_uint32_t_Procedure {
public:
    explicit Finished(std::shared_ptr<Told> told, int id = 0) : told_(std::move(told)), id_(id) {}
    void Call() override {
        std::lock_guard<std::mutex> guard(told_->lock);
        told_->codes.push_back(arg0_);
    }
    bool Equivalent(GlobalCallerCallTypeBase* other) override {
        auto* f = dynamic_cast<Finished*>(other);
        return f != nullptr && f->told_ == told_ && f->id_ == id_;
    }
    GlobalCallerCallType_uint32_t_Procedure* Duplicate() override { return new Finished(told_, id_); }

private:
    std::shared_ptr<Told> told_;
    int id_;
};

// The single-JPEG writer, remembering how the export ended it.
class EndRecordingWriter : public SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG {
public:
    Type Stop() override {
        ++stops;
        return SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG::Stop();
    }
    Type Cancel() override {
        ++cancels;
        return SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG::Cancel();
    }
    Type ErrorOut(Type code) override {
        errorCode = code;
        return SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG::ErrorOut(code);
    }
    std::atomic<int> stops{0}, cancels{0};
    std::atomic<unsigned int> errorCode{0};
};

// Filters run on the CPU from before the first renderer is made (a
// renderer otherwise probes the run mode when it is made).
struct CpuRunMode {
    CpuRunMode() { kil_force_runmode(1); }
};

// The exporter, a writer linked to it and a finished recorder over a clip
// and its storyboard.
class ExportTest : public testing::Test {
protected:
    void SetUp() override {
        if (!MakeClip(clip))
            GTEST_SKIP() << "ffmpeg cannot make the clip";
        story = ClipStory(clip);
        ASSERT_TRUE(story);
        ASSERT_TRUE(exporter.IsValid());
        ASSERT_EQ(exporter.SetPlayList(story.get()), 0u);
        ASSERT_EQ(exporter.SetEncoderFileWriter(&writer), 0u);
        Finished request(told);
        ASSERT_EQ(exporter.AddExportFinishedNotificationRequest(&request), 0u);
    }

    // Waits for the export to end. Returns: the codes told so far.
    std::vector<uint32_t> WaitForEnd() {
        EXPECT_TRUE(T::eventually([&] { return !exporter.IsExporting(); }, 60000));
        return told->Codes();
    }

    // Nodes at the frames, "still<k>.jpg" in the folder.
    SXMediaPlayerExporterEncoderFileWriter::DiscontiguousCadenceExportNodes Nodes(
        const std::vector<unsigned int>& frames) {
        SXMediaPlayerExporterEncoderFileWriter::DiscontiguousCadenceExportNodes nodes;
        for (unsigned int k : frames)
            nodes.AddPathAndFrameIndex(dir.file("still" + std::to_string(k) + ".jpg"), k);
        return nodes;
    }

    CpuRunMode cpu;
    T::TempHome home;
    T::TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    std::unique_ptr<Story> story;
    std::shared_ptr<Told> told = std::make_shared<Told>();
    EndRecordingWriter writer;
    SXMediaPlayerExporter exporter;  // after the writer: it ends before the writer goes
};

}  // namespace exporttest
