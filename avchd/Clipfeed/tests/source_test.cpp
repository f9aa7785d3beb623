// The MTS source run end to end on MTS files that ffmpeg made: frames and
// audio against ffmpeg's decode of the same files, completion, timecode,
// thumbnails and the tag sequence, with spanned and 3D recordings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kavro/Clipfeed/Clipfeed.h"
#include "kavro/Decobridge/DecobridgeLog.h"
#include "kavro/compat/mcsdk/FrameHeaders.h"
#include "kavro/testing/AvchdBuilder.h"
#include "kavro/testing/Support.h"

namespace cf = kavro::clipfeed;
namespace sx = kavro::sxmediasource;
namespace kt = kavro::testing;
namespace ab = kavro::testing::avchd;

namespace {

// Through the support library's reader: a byte-by-byte stream iterator here
// took most of the test's time in the unoptimised sanitizer build.
std::vector<uint8_t> Load(const std::string& path) {
    const std::string bytes = kt::readFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

const std::vector<std::string> kM2ts = {"-f", "mpegts", "-mpegts_m2ts_mode", "1"};

// An MTS file of `seconds` of 640 × 360 H.264 (with delimiters) at 25
// frames per second and the audio codec given ("" for none).
// ffmpeg writes MPEG audio as private data in its 192-byte form, so MP2
// files use 188-byte packets.
bool MakeMts(const std::string& path, double seconds, const std::string& audio,
             const std::vector<std::string>& extra = {}) {
    const std::string d = std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + d};
    if (!audio.empty()) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d, "-ac", "2",
                                 "-c:a", audio});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-x264-params", "aud=1"});
    args.insert(args.end(), extra.begin(), extra.end());
    if (audio == "mp2") {
        args.insert(args.end(), {"-f", "mpegts"});
    } else {
        args.insert(args.end(), kM2ts.begin(), kM2ts.end());
    }
    args.push_back(path);
    return kt::ffmpeg(args);
}

struct Outputs {
    std::vector<sx::Message> video;
    std::vector<sx::Message> audio;
    std::vector<int32_t> videoTags() const { return Tags(video); }
    std::vector<int32_t> audioTags() const { return Tags(audio); }
    static std::vector<int32_t> Tags(const std::vector<sx::Message>& list) {
        std::vector<int32_t> tags;
        for (const auto& m : list) {
            tags.push_back(m->messageTag());
        }
        return tags;
    }
    std::vector<std::shared_ptr<sx::videoFrame>> frames() const {
        std::vector<std::shared_ptr<sx::videoFrame>> out;
        for (const auto& m : video) {
            if (m->messageTag() == cf::kTagFrame) {
                out.push_back(std::any_cast<std::shared_ptr<sx::videoFrame>>(m->payload()));
            }
        }
        return out;
    }
    std::vector<std::shared_ptr<sx::audioFrame>> blocks() const {
        std::vector<std::shared_ptr<sx::audioFrame>> out;
        for (const auto& m : audio) {
            if (m->messageTag() == cf::kTagFrame) {
                out.push_back(std::any_cast<std::shared_ptr<sx::audioFrame>>(m->payload()));
            }
        }
        return out;
    }
};

// Collects a pipe's messages until the tag-2 message; `late` is called
// once when none came within two minutes.
std::vector<sx::Message> Drain(sx::Ductora& pipe, const std::function<void(const sx::Message&)>& seen,
                               const std::function<void()>& late = {}) {
    std::vector<sx::Message> out;
    bool wasLate = false;
    for (;;) {
        sx::Message m = pipe.read(nullptr, 120000);
        if (!m) {
            ADD_FAILURE() << "no message within two minutes";
            if (wasLate || !late) {
                return out;
            }
            wasLate = true;
            late();
            continue;
        }
        out.push_back(m);
        seen(m);
        if (m->messageTag() == cf::kTagEnded) {
            return out;
        }
    }
}

// Runs a source with the files and parameters given: sends the
// parameters and the start message, sends stop once the video output
// reports its end (or at once with `stopEarly`), and collects both outputs.
Outputs RunSource(cf::Clipfeed& source, const std::vector<std::string>& files, sx::ParamMap params = {},
                  bool stopAfterFirstFrame = false) {
    params["SourceFilePath"] = files;
    source.running = true;
    std::thread runner([&] { source.Run(); });
    source.inputPipe->write(std::make_shared<sx::PipeMessage>(params, cf::kTagParameters), nullptr);
    source.inputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), cf::kTagStart), nullptr);
    bool stopped = false;
    auto stop = [&] {
        if (!stopped) {
            stopped = true;
            source.inputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), cf::kTagStop), nullptr);
        }
    };
    Outputs out;
    out.video = Drain(
        *source.videoOutputPipe,
        [&](const sx::Message& m) {
            if (m->messageTag() == cf::kTagNoMoreVideo || (stopAfterFirstFrame && m->messageTag() == cf::kTagFrame)) {
                stop();
            }
        },
        stop);
    out.audio = Drain(*source.audioOutputPipe, [](const sx::Message&) {});
    runner.join();
    return out;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// Every frame against ffmpeg's decode of the file to UYVY.
// Every frame against ffmpeg's decode of the file to UYVY (or against a
// decode already made, without `map`).
void ExpectFramesMatch(const std::vector<std::shared_ptr<sx::videoFrame>>& frames, const std::string& file,
                       const std::string& map, int width, int height) {
    kt::TempDir dir;
    std::string decoded = file;
    if (!map.empty()) {
        decoded = dir.file("ref");
        ASSERT_TRUE(kt::ffmpeg({"-i", file, "-map", map, "-f", "rawvideo", "-pix_fmt", "uyvy422", decoded}));
    }
    const std::vector<uint8_t> ref = Load(decoded);
    const size_t bytes = size_t(width) * height * 2;
    ASSERT_EQ(frames.size(), ref.size() / bytes);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i]->fields().size(), 1u);
        const sx::ByteBuffer& picture = *frames[i]->fields()[0];
        ASSERT_EQ(picture.size(), bytes);  // widths here are multiples of 16
        EXPECT_GE(Psnr(picture.data(), ref.data() + i * bytes, bytes), 40.0);
    }
}

TEST(Source, H264AndAc3) {
    kt::TempDir dir;
    const std::string mts = dir.file("clip.MTS");
    ASSERT_TRUE(MakeMts(mts, 1.0, "ac3"));
    cf::Clipfeed source;
    std::vector<std::string> log;
    kavro::decobridge::SetLogHook([&](const std::string& line) { log.push_back(line); });
    const Outputs out = RunSource(source, {mts}, {{"convertWithAudio", 1.0}, {"audioTrackBase", 3.0}});
    kavro::decobridge::SetLogHook(nullptr);

    // Parameters first on both outputs, then frames, the ends, tag 2.
    const std::vector<int32_t> vt = out.videoTags();
    ASSERT_GE(vt.size(), 4u);
    EXPECT_EQ(vt.front(), cf::kTagParameters);
    EXPECT_EQ(vt[vt.size() - 2], cf::kTagNoMoreVideo);
    EXPECT_EQ(vt.back(), cf::kTagEnded);
    const std::vector<int32_t> at = out.audioTags();
    EXPECT_EQ(at.front(), cf::kTagParameters);
    EXPECT_EQ(at[at.size() - 2], cf::kTagNoMoreAudio);
    EXPECT_EQ(at.back(), cf::kTagEnded);
    EXPECT_EQ(log.back(), "Exit Clipfeed");
    EXPECT_EQ(log.front().rfind("Run open (", 0), 0u);

    const auto frames = out.frames();
    ExpectFramesMatch(frames, mts, "0:v:0", 640, 360);
    ASSERT_FALSE(frames.empty());
    const sx::tVFInfo& info = frames[0]->info();
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 360u);
    EXPECT_EQ(info.timeScale, 50u);  // the stream's 50 / 2
    EXPECT_EQ(info.timeUnits, 2u);
    EXPECT_EQ(info.hSpacing, 1u);
    EXPECT_EQ(frames[0]->fourCC(), cf::kFourCC2vuy);
    EXPECT_FALSE(frames[0]->mvcSecondStream());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->info().frameCount, i);
        EXPECT_LE(frames[i]->completion(), 1052);
        if (i > 0) {
            EXPECT_GE(frames[i]->completion(), frames[i - 1]->completion());
        }
    }
    EXPECT_GT(frames.back()->completion(), 900);
    // No clip information: no timecode in the metadata.
    ASSERT_TRUE(info.metadata);
    EXPECT_EQ(info.metadata->count("ClipMetadata"), 0u);

    // Audio: 16-bit stereo pairs against ffmpeg's float decode.
    ASSERT_TRUE(kt::ffmpeg({"-i", mts, "-map", "0:a:0", "-f", "f32le", "-ac", "2", dir.file("ref.f32")}));
    const std::vector<uint8_t> refBytes = Load(dir.file("ref.f32"));
    std::vector<float> ref(refBytes.size() / 4);
    std::memcpy(ref.data(), refBytes.data(), ref.size() * 4);
    std::vector<uint8_t> samples;
    int32_t frameNumber = -1;
    for (const auto& block : out.blocks()) {
        EXPECT_EQ(block->format(), cf::kFormatLPCM);
        EXPECT_EQ(block->flags(), 4u);
        EXPECT_EQ(block->depth(), 16u);
        EXPECT_EQ(block->channels(), 2u);
        EXPECT_EQ(block->sampleRate(), 48000.0);
        EXPECT_EQ(block->trackNumber(), 3u);
        frameNumber = block->frameNumber();
        samples.insert(samples.end(), block->samples().begin(), block->samples().end());
    }
    EXPECT_EQ(frameNumber, 1);
    ASSERT_EQ(samples.size() / 4, ref.size() / 2);
    int worst = 0;
    for (size_t i = 0; i < samples.size() / 4; ++i) {
        uint32_t word;
        std::memcpy(&word, samples.data() + 4 * i, 4);
        worst = std::max({worst, std::abs(int16_t(word >> 16) - int(std::lround(ref[2 * i] * 32767.0))),
                          std::abs(int16_t(word & 0xFFFF) - int(std::lround(ref[2 * i + 1] * 32767.0)))});
    }
    EXPECT_LE(worst, 1);  // gain 1.0 from "AudioGain"'s default
}

TEST(Source, AudioKindsAndNoAudioFrames) {
    struct Case {
        const char* codec;
        bool convert;
        uint32_t flags;
        const char* refFormat;
    } cases[] = {
        {"pcm_bluray", true, 6, "s16be"},
        {"mp2", true, 4, "s16le"},
        {"ac3", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        kt::TempDir dir;
        const std::string mts = dir.file("clip.MTS");
        ASSERT_TRUE(MakeMts(mts, 0.6, c.codec));
        cf::Clipfeed source;
        sx::ParamMap params;
        if (c.convert) {
            params["convertWithAudio"] = 1.0;
        } else {
            params["convertWithAudio"] = 2.0;
        }
        const Outputs out = RunSource(source, {mts}, params);
        const auto frames = out.frames();
        ExpectFramesMatch(frames, mts, "0:v:0", 640, 360);
        if (!c.convert) {
            EXPECT_TRUE(out.blocks().empty());
            EXPECT_GT(frames.back()->completion(), 900);  // audio bytes still count
            continue;
        }
        std::vector<uint8_t> samples;
        for (const auto& block : out.blocks()) {
            EXPECT_EQ(block->flags(), c.flags);
            samples.insert(samples.end(), block->samples().begin(), block->samples().end());
        }
        ASSERT_TRUE(kt::ffmpeg({"-i", mts, "-map", "0:a:0", "-f", c.refFormat, dir.file("ref.pcm")}));
        EXPECT_EQ(samples, Load(dir.file("ref.pcm")));
    }
}

TEST(Source, Mpeg2VideoDecodesNoPicture) {
    kt::TempDir dir;
    const std::string mts = dir.file("clip.MTS");
    std::vector<std::string> args = {"-f",   "lavfi",     "-i", "testsrc2=size=640x360:rate=25:duration=0.5",
                                     "-c:v", "mpeg2video"};
    args.insert(args.end(), kM2ts.begin(), kM2ts.end());
    args.push_back(mts);
    ASSERT_TRUE(kt::ffmpeg(args));
    cf::Clipfeed source;
    const Outputs out = RunSource(source, {mts});
    EXPECT_TRUE(out.frames().empty());
    EXPECT_EQ(out.videoTags(), (std::vector<int32_t>{0, 3, 2}));
}

TEST(Source, SpannedRecordingIsOneStream) {
    kt::TempDir dir;
    // Three files of about one second, each decodable alone.
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=640x360:rate=25:duration=3",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=sample_rate=48000:duration=3",
                                     "-ac",
                                     "2",
                                     "-c:a",
                                     "ac3",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-bf",
                                     "0",
                                     "-g",
                                     "25",
                                     "-x264-params",
                                     "aud=1:repeat-headers=1",
                                     "-f",
                                     "segment",
                                     "-segment_time",
                                     "1",
                                     "-segment_format",
                                     "mpegts",
                                     "-segment_format_options",
                                     "mpegts_m2ts_mode=1",
                                     dir.file("part%d.MTS")};
    ASSERT_TRUE(kt::ffmpeg(args));
    std::vector<std::string> files;
    for (int i = 0; i < 10 && std::ifstream(dir.file("part" + std::to_string(i) + ".MTS")).good(); ++i) {
        files.push_back(dir.file("part" + std::to_string(i) + ".MTS"));
    }
    ASSERT_GE(files.size(), 3u);
    // The reference: each part decoded alone, one after another.
    std::ofstream joined(dir.file("all.uyvy"), std::ios::binary);
    for (const std::string& f : files) {
        ASSERT_TRUE(kt::ffmpeg({"-i", f, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "uyvy422", dir.file("part")}));
        const std::vector<uint8_t> b = Load(dir.file("part"));
        joined.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    joined.close();

    cf::Clipfeed source;
    const Outputs out = RunSource(source, files, {{"convertWithAudio", 1.0}});
    const auto frames = out.frames();
    ExpectFramesMatch(frames, dir.file("all.uyvy"), "", 640, 360);
    // Tags 3 and 4 come once, after the last file.
    const std::vector<int32_t> vt = out.videoTags();
    EXPECT_EQ(std::count(vt.begin(), vt.end(), cf::kTagNoMoreVideo), 1);
    // Completion against all files together: it ends near 1052, never above.
    EXPECT_LE(frames.back()->completion(), 1052);
    EXPECT_GT(frames.back()->completion(), 850);  // packet and PES headers are not counted
    EXPECT_LT(frames[frames.size() / 3]->completion(), 600);
}

// Marks the stream on PID `pid` as the second view: its PMT type becomes
// 0x20 (checksum recomputed) and its units' delimiters the dependent-view
// delimiter (NAL type 24).
void MakeSecondView(std::vector<uint8_t>& ts, uint32_t pid) {
    for (size_t at = 0; at + 192 <= ts.size(); at += 192) {
        uint8_t* p = ts.data() + at + 4;
        const uint32_t packetPid = uint32_t(((p[1] & 0x1F) << 8) | p[2]);
        const bool start = p[1] & 0x40;
        size_t payload = 4 + (((p[3] >> 4) & 2) ? 1 + size_t(p[4]) : 0);
        if (!start || payload >= 188) {
            continue;
        }
        uint8_t* s = p + payload;
        if (packetPid == pid && s[0] == 0 && s[1] == 0 && s[2] == 1) {
            uint8_t* es = s + 9 + s[8];
            if (es + 5 <= p + 188 && es[0] == 0 && es[1] == 0 && es[2] == 0 && es[3] == 1 && es[4] == 0x09) {
                es[4] = 0x18;
            }
            continue;
        }
        s += 1 + s[0];  // pointer field
        if (s[0] != 0x02) {
            continue;
        }
        const size_t length = 3 + (((s[1] & 0x0F) << 8) | s[2]);
        for (size_t i = 12 + (((s[10] & 0x0F) << 8) | s[11]); i + 5 <= length - 4;
             i += 5 + (((s[i + 3] & 0x0F) << 8) | s[i + 4])) {
            if (uint32_t(((s[i + 1] & 0x1F) << 8) | s[i + 2]) == pid) {
                s[i] = 0x20;
            }
        }
        const uint32_t crc = kavro::mcsdk::Crc32Mpeg(s, length - 4);
        s[length - 4] = uint8_t(crc >> 24), s[length - 3] = uint8_t(crc >> 16);
        s[length - 2] = uint8_t(crc >> 8), s[length - 1] = uint8_t(crc);
    }
}

TEST(Source, ThreeDimensionalRecording) {
    kt::TempDir dir;
    const std::string mts = dir.file("3d.MTS");
    std::vector<std::string> args = {
        "-f",        "lavfi",    "-i",           "testsrc2=size=640x360:rate=25:duration=0.6",
        "-f",        "lavfi",    "-i",           "smptebars=size=640x360:rate=25:duration=0.6",
        "-map",      "0",        "-map",         "1",
        "-c:v",      "libx264",  "-preset",      "ultrafast",
        "-bf",       "0",        "-x264-params", "aud=1",
        "-streamid", "0:0x1011", "-streamid",    "1:0x1012"};
    args.insert(args.end(), kM2ts.begin(), kM2ts.end());
    args.push_back(mts);
    ASSERT_TRUE(kt::ffmpeg(args));
    std::vector<uint8_t> ts = Load(mts);
    MakeSecondView(ts, 0x1012);
    ASSERT_TRUE(kt::writeFile(mts, std::string(ts.begin(), ts.end())));

    cf::Clipfeed source;
    const Outputs out = RunSource(source, {mts});
    EXPECT_TRUE(source.isMVC());
    const auto frames = out.frames();
    ASSERT_FALSE(frames.empty());
    std::string order;
    for (const auto& f : frames) {
        order += f->mvcSecondStream() ? 'S' : 'B';
    }
    ASSERT_EQ(frames.size() % 2, 0u) << order;
    std::vector<std::shared_ptr<sx::videoFrame>> base, second;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->mvcSecondStream(), i % 2 == 1) << i;  // base first, then the same instant's second
        (i % 2 ? second : base).push_back(frames[i]);
    }
    ExpectFramesMatch(base, mts, "0:v:0", 640, 360);
    ExpectFramesMatch(second, mts, "0:v:1", 640, 360);
}

TEST(Source, CardTimecodeGoesIntoClipMetadata) {
    kt::TempDir dir;
    const std::string bdmv = dir.file("PRIVATE/AVCHD/BDMV");
    for (const char* f : {"PRIVATE", "PRIVATE/AVCHD", "PRIVATE/AVCHD/BDMV", "PRIVATE/AVCHD/BDMV/STREAM",
                          "PRIVATE/AVCHD/BDMV/CLIPINF", "PRIVATE/AVCHD/BDMV/PLAYLIST"}) {
        ASSERT_TRUE(kt::run({"mkdir", "-p", dir.file(f)}).exitCode == 0);
    }
    ab::ClipInformation clip;
    ab::Stream video;
    video.pid = 0x1011;
    video.codingType = 0x1B;
    video.format = 6;
    video.rate = 3;  // 25
    clip.streams = {video};
    clip.stcSequences = {ab::StcSequence{}};
    clip.extension = true;
    clip.programSequences = {{video}};
    clip.privateBlocks = {ab::ProClipInfo(0x10, ab::Bytes(32, 1), {0x12, 0x34, 0x56, 0x01}, {1, 2, 3, 4}, {}, {})};
    const ab::Bytes cpi = ab::BuildClipInformation(clip);
    ASSERT_TRUE(kt::writeFile(bdmv + "/CLIPINF/00001.CPI", std::string(cpi.begin(), cpi.end())));
    const std::string mts = bdmv + "/STREAM/00001.MTS";
    ASSERT_TRUE(MakeMts(mts, 0.4, ""));

    cf::Clipfeed source;
    sx::ParamMap metadata{{"KEEP", std::string("me")}};
    const Outputs out = RunSource(source, {mts}, {{"ClipMetadata", metadata}});
    const auto frames = out.frames();
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(frames[0]->info().metadata);
    const auto& outer = *frames[0]->info().metadata;
    const auto& inner = std::any_cast<const sx::ParamMap&>(outer.at("ClipMetadata"));
    EXPECT_EQ(std::any_cast<std::string>(inner.at("TIMC")), "01:56:34:12");
    EXPECT_EQ(std::any_cast<double>(inner.at("TIMB")), 25.0);
    EXPECT_EQ(std::any_cast<std::string>(inner.at("KEEP")), "me");
}

TEST(Source, StopDuringProcessing) {
    kt::TempDir dir;
    const std::string mts = dir.file("clip.MTS");
    ASSERT_TRUE(MakeMts(mts, 4.0, "ac3"));
    cf::Clipfeed source;
    const Outputs out = RunSource(source, {mts}, {{"convertWithAudio", 1.0}}, true);
    const std::vector<int32_t> vt = out.videoTags();
    EXPECT_LT(out.frames().size(), 100u);  // stopped long before the end
    ASSERT_GE(vt.size(), 3u);
    EXPECT_EQ(vt[vt.size() - 2], cf::kTagNoMoreVideo);
    EXPECT_EQ(vt.back(), cf::kTagEnded);
    const std::vector<int32_t> at = out.audioTags();
    EXPECT_EQ(at[at.size() - 2], cf::kTagNoMoreAudio);
    EXPECT_EQ(at.back(), cf::kTagEnded);
}

TEST(Source, EndsAtOnceAndWithoutAFile) {
    {
        cf::Clipfeed source;  // running flag clear
        std::vector<std::string> log;
        kavro::decobridge::SetLogHook([&](const std::string& line) { log.push_back(line); });
        source.Run();
        kavro::decobridge::SetLogHook(nullptr);
        EXPECT_EQ(log, std::vector<std::string>{"Exit Clipfeed"});
        EXPECT_EQ(source.videoOutputPipe->read(nullptr, 0)->messageTag(), cf::kTagEnded);
        EXPECT_EQ(source.audioOutputPipe->read(nullptr, 0)->messageTag(), cf::kTagEnded);
    }
    {
        // A first file that cannot be opened: no tags 3 and 4.
        cf::Clipfeed source;
        kt::TempDir dir;
        source.running = true;
        std::thread runner([&] { source.Run(); });
        source.inputPipe->write(
            std::make_shared<sx::PipeMessage>(
                sx::ParamMap{{"SourceFilePath", std::vector<std::string>{dir.file("none.MTS")}}}, cf::kTagParameters),
            nullptr);
        source.inputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), cf::kTagStart), nullptr);
        source.inputPipe->write(std::make_shared<sx::PipeMessage>(std::any(), cf::kTagStop), nullptr);
        runner.join();
        const Outputs out{Drain(*source.videoOutputPipe, [](const sx::Message&) {}),
                          Drain(*source.audioOutputPipe, [](const sx::Message&) {})};
        EXPECT_EQ(out.videoTags(), (std::vector<int32_t>{0, 2}));
        EXPECT_EQ(out.audioTags(), (std::vector<int32_t>{0, 2}));
    }
}

TEST(Source, ThumbnailsFromTheSecondPicture) {
    kt::TempDir dir;
    const std::string mts = dir.file("clip.MTS");
    ASSERT_TRUE(MakeMts(mts, 0.4, "ac3"));
    cf::Clipfeed source;
    source.setSourceDescription({{"SourceFilePath", std::vector<std::string>{mts}}});
    auto frame = source.firstFrameOf("", MC_FOURCC_UYVY, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->fourCC(), cf::kFourCC2vuy);
    EXPECT_FALSE(frame->info().metadata);
    EXPECT_FALSE(source.hasVideo());
    ASSERT_TRUE(kt::ffmpeg(
        {"-i", mts, "-map", "0:v:0", "-frames:v", "2", "-f", "rawvideo", "-pix_fmt", "uyvy422", dir.file("ref")}));
    const std::vector<uint8_t> ref = Load(dir.file("ref"));
    ASSERT_EQ(ref.size(), 2u * 640 * 360 * 2);
    ASSERT_EQ(frame->fields()[0]->size(), 640u * 360 * 2);
    EXPECT_GE(Psnr(frame->fields()[0]->data(), ref.data() + 640 * 360 * 2, 640 * 360 * 2), 40.0);

    auto thumbnail = source.thumbnailForFrame(0);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 160u);
    EXPECT_EQ(thumbnail->height, 90u);

    // One decodable picture: no thumbnail.
    const std::string one = dir.file("one.MTS");
    std::vector<std::string> args = {"-f",           "lavfi", "-i",   "testsrc2=size=640x360:rate=25",
                                     "-frames:v",    "1",     "-c:v", "libx264",
                                     "-x264-params", "aud=1"};
    args.insert(args.end(), kM2ts.begin(), kM2ts.end());
    args.push_back(one);
    ASSERT_TRUE(kt::ffmpeg(args));
    cf::Clipfeed single;
    single.setSourceDescription({{"SourceFilePath", std::vector<std::string>{one}}});
    EXPECT_EQ(single.thumbnailForFrame(0), nullptr);
    cf::Clipfeed none;
    EXPECT_EQ(none.thumbnailForFrame(0), nullptr);
}

}  // namespace
