// Audio chunks and waveforms against outside references: PCM made by ffmpeg at test time,
// expected results computed by a small Python program over the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerGenericBuffer.h"
#include "kavro/render/SXMediaPlayerWaveformUtilities.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
namespace En = SXMediaPlayerEnums;
namespace kt = kavro::testing;
using Chunk = SXMediaPlayerAudioChunk;

// Reads the named input files and writes one expected output per operation.
const char kReference[] = R"PY(
import math, struct, sys
d = sys.argv[1]
def raw(name): return open(d + '/' + name, 'rb').read()
def out(name, b): open(d + '/' + name, 'wb').write(b)
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]

s16 = struct.unpack('<%dh' % (len(raw('sine.s16')) // 2), raw('sine.s16'))
c = f32(3.0518509e-05)
out('s16_to_f32', struct.pack('<%df' % len(s16), *[s * c for s in s16]))

noise = struct.unpack('<%df' % (len(raw('noise.f32')) // 4), raw('noise.f32'))
def to16(x):
    if math.isnan(x): return 0
    y = f32(f32(x * 32767.0) + 0.5)
    return int(max(-32768.0, min(32767.0, y)))
out('f32_to_s16', struct.pack('<%dh' % len(noise), *[to16(x) for x in noise]))

def transpose(v, rows, cols): return [v[r * cols + c] for c in range(cols) for r in range(rows)]
frames = len(s16) // 2
out('s16_planar', struct.pack('<%dh' % len(s16), *transpose(s16, frames, 2)))
n = len(noise) // 16
out('toa_interleaved', struct.pack('<%df' % len(noise), *transpose(noise, 16, n)))
out('toa_planar', struct.pack('<%df' % len(noise), *transpose(noise, n, 16)))
)PY";

// The suite's input files and Python's expected outputs are made once and then shared through
// dir_, so a test may add files but must not overwrite the fixture's. Load and ExpectBytes use
// fatal assertions, which end only the helper itself; the calling test carries on after such a
// failure.
class AudioReference : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        // A stereo sine, and noise peaking over full scale as 16 channels
        // of 1602 frames.
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.1", "-ac", "2",
                                "-f", "s16le", dir_->file("sine.s16")}));
        // 0.6 s at 48 kHz gives 28800 mono floats, or 115200 bytes, more than the 102528 that
        // kToaBytes needs; the surplus is cut off below.
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:amplitude=1:duration=0.6", "-af",
                                "volume=1.5", "-f", "f32le", dir_->file("long.f32")}));
        std::string noise = kt::readFile(dir_->file("long.f32"));
        ASSERT_GE(noise.size(), kToaBytes);
        ASSERT_TRUE(kt::writeFile(dir_->file("noise.f32"), noise.substr(0, kToaBytes)));
        // Runs last because the script reads sine.s16 and noise.f32 and derives every expected
        // file from them.
        auto r = kt::run({"python3", "-c", kReference, dir_->path()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // A chunk holding a fixture file's bytes.
    static void Load(Chunk& c, const std::string& name, uint32_t channels, En::BitDepth depth, bool interleaved) {
        std::string bytes = kt::readFile(dir_->file(name));
        ASSERT_FALSE(bytes.empty());
        // The depth enumerator's value is its bit count. For sine.s16, 19200 bytes / 2 / 2
        // channels gives 4800 frames; noise.f32 gives 1602 frames as 16 channels or 25632 as one.
        // The division truncates while the copy below uses the full byte count, so a file must
        // hold whole frames for the channel count asked for.
        const uint64_t frames = bytes.size() / (depth / 8) / channels;
        ASSERT_EQ(c.Alloc(frames, channels, 48000, depth, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_NONE, interleaved),
                  ERROR_OKAY);
        std::memcpy(c.Buffer(), bytes.data(), bytes.size());
    }
    // The chunk's contained audio equals the expected file byte for byte.
    static void ExpectBytes(Chunk& c, const std::string& name) {
        std::string expected = kt::readFile(dir_->file(name));
        int64_t size = 0;
        c.GetActualSizeOfContainedAudio(&size);
        // The sizes must agree first, or the comparison below could read past the end of the
        // chunk's audio.
        ASSERT_EQ(size_t(size), expected.size());
        EXPECT_EQ(std::memcmp(c.Buffer(), expected.data(), expected.size()), 0) << name;
    }

    // 1602 frames of 16 channels of 4-byte floats: 102528 bytes.
    static constexpr size_t kToaBytes = 1602 * 16 * 4;
    static kt::TempDir* dir_;
};
kt::TempDir* AudioReference::dir_ = nullptr;

TEST_F(AudioReference, BitDepthConversions) {
    Chunk c;
    Load(c, "sine.s16", 2, En::BITDEPTH_16, true);
    // The reference multiplies by the single-precision value nearest 1/32767, so 32767 maps to
    // about 1.0 and -32768 lands slightly below -1.0. As the comparison is by bytes, scaling by
    // 1/32768 would fail.
    ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_32), ERROR_OKAY);
    ExpectBytes(c, "s16_to_f32");

    // Noise over full scale saturates like the reference.
    Load(c, "noise.f32", 1, En::BITDEPTH_32, true);
    // The expected value is x * 32767 + 0.5, clamped and then truncated toward zero: 0.5 gives
    // 16384, -0.5 gives -16383, and 1.5 reaches 49151 and clamps to 32767.
    ASSERT_EQ(c.SetBitDepth(En::BITDEPTH_16), ERROR_OKAY);
    ExpectBytes(c, "f32_to_s16");
}

TEST_F(AudioReference, SampleOrder) {
    Chunk c;
    Load(c, "sine.s16", 2, En::BITDEPTH_16, true);
    ASSERT_EQ(c.Deinterleave(), ERROR_OKAY);
    ExpectBytes(c, "s16_planar");
    // Continues from the planar result above, so the round trip must restore the original file
    // exactly.
    ASSERT_EQ(c.Interleave(), ERROR_OKAY);
    ExpectBytes(c, "sine.s16");

    // The same noise bytes are now taken as 16 planes of 1602 samples, so the second interleaved
    // output sample is input sample 1602, the first of the second plane.
    Load(c, "noise.f32", 16, En::BITDEPTH_32, false);
    ASSERT_EQ(c.TOAInterleaveSSE(), ERROR_OKAY);
    ExpectBytes(c, "toa_interleaved");
    // The chunk is reloaded because the call above reordered its contents; the general path must
    // then give the same bytes as the 16-channel one.
    Load(c, "noise.f32", 16, En::BITDEPTH_32, false);
    ASSERT_EQ(c.Interleave(), ERROR_OKAY);
    ExpectBytes(c, "toa_interleaved");
    // Here the bytes count as interleaved instead, so the second planar output sample is input
    // sample 16, channel 0 of the next frame.
    Load(c, "noise.f32", 16, En::BITDEPTH_32, true);
    ASSERT_EQ(c.Deinterleave(), ERROR_OKAY);
    ExpectBytes(c, "toa_planar");
}

TEST_F(AudioReference, ToneMatchesFfmpegSine) {
    constexpr uint32_t kFrames = 4800;
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=0.1", "-f", "s16le",
                            dir_->file("tone.s16")}));
    std::string bytes = kt::readFile(dir_->file("tone.s16"));
    ASSERT_EQ(bytes.size(), kFrames * 2);
    std::vector<int16_t> ref(kFrames);
    std::memcpy(ref.data(), bytes.data(), bytes.size());
    // Dividing by ffmpeg's own peak brings its tone to amplitude 1.0, whatever level it generates,
    // to match the chunk's tone.
    int peak = 0;
    for (int16_t s : ref)
        peak = std::max(peak, std::abs(int(s)));
    ASSERT_GT(peak, 0);

    Chunk c;
    ASSERT_EQ(c.Alloc(kFrames, 1, 48000, En::BITDEPTH_32, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_MONO, true),
              ERROR_OKAY);
    uint32_t next = 0;
    ASSERT_EQ(c.FillWithTone(1000, 1.0, 0, &next, -1), ERROR_OKAY);
    const float* tone = reinterpret_cast<const float*>(c.Buffer());
    double sum = 0;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const double d = tone[i] - double(ref[i]) / peak;
        sum += d * d;
    }
    // An RMS limit tolerates 16-bit rounding in the reference but still catches timing errors: at
    // 48 samples per period, a shift of one sample alone would give about 0.09.
    EXPECT_LT(std::sqrt(sum / kFrames), 0.001);
}

// Power bins of the stereo sine: the sum of L² + R² per bin, normalised.
const char kPowerBins[] = R"PY(
import struct, sys
raw = open(sys.argv[1], 'rb').read()
s = struct.unpack('<%dh' % (len(raw) // 2), raw)
bins = int(sys.argv[2])
power = [s[2 * i] ** 2 + s[2 * i + 1] ** 2 for i in range(len(s) // 2)]
k = len(power) // bins
sums = [float(sum(power[i * k:(i + 1) * k])) for i in range(bins)]
top = max(sums)
print(' '.join(repr(x / top) for x in sums))
)PY";

TEST_F(AudioReference, WaveformPowerBinsMatchPython) {
    std::string bytes = kt::readFile(dir_->file("sine.s16"));
    ASSERT_EQ(bytes.size() % 16, 0u);  // whole groups of four stereo frames
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    // Over 4800 frames, 100 bins take 48 frames each and 4800 bins take one each. 7 bins take 685
    // each, and the reference leaves the last 5 frames out.
    for (unsigned bins : {100u, 7u, 4800u}) {
        SCOPED_TRACE(bins);
        SXMediaPlayerGenericBuffer buf;
        // Loaded afresh for each bin count, since the calculation replaces the samples in buf with
        // the bins. The size passed counts single int16 values, two per frame.
        ASSERT_EQ(SXMediaPlayerWaveformUtilities::AllocAndLoadData(unsigned(samples.size()), samples.data(), buf),
                  ERROR_OKAY);
        ASSERT_EQ(SXMediaPlayerWaveformUtilities::CalculateDownsampledNormalizedPowerData(bins, buf), ERROR_OKAY);
        auto r = kt::run({"python3", "-c", kPowerBins, dir_->file("sine.s16"), std::to_string(bins)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream expected(r.out);
        const float* got = reinterpret_cast<const float*>(buf.Buffer());
        unsigned i = 0;
        for (double e; expected >> e; ++i) {
            ASSERT_LT(i, bins);
            EXPECT_NEAR(got[i], e, 1e-5) << "bin " << i;
        }
        // The loop stops when the output runs out, so this catches a reference that printed too
        // few bins.
        EXPECT_EQ(i, bins);
    }
}

// Writes a cache file of its own, checks ours, and reads our JSON back.
const char kCacheFiles[] = R"PY(
import json, struct, sys
d, step = sys.argv[1], sys.argv[2]
if step == 'check':
    raw = open(d + '/ours.wfc', 'rb').read()
    version, n = struct.unpack('<ff', raw[:8])
    values = struct.unpack('<%df' % int(n), raw[8:])
    assert version == 1.0 and n == 5.0 and len(raw) == 8 + 4 * 5, (version, n, len(raw))
    assert values == (0.0, 0.25, 0.5, 0.75, 1.0), values
    theirs = [abs((i * 7919) % 101 - 50) / 50.0 for i in range(1000)]
    open(d + '/theirs.wfc', 'wb').write(struct.pack('<ff', 1.0, 1000.0) + struct.pack('<1000f', *theirs))
else:
    theirs = struct.unpack('<1000f', open(d + '/theirs.wfc', 'rb').read()[8:])
    got = json.loads(open(d + '/theirs.json').read())
    assert got['version'] == 1.0 and got['waveform']['version'] == 1.0 and got['waveform']['size'] == 40.0, got
    k = 1000 // 40
    sums = [sum(theirs[i * k:(i + 1) * k]) for i in range(40)]
    expected = [x / max(sums) for x in sums]
    worst = max(abs(a - b) for a, b in zip(got['waveform']['values'], expected))
    assert len(got['waveform']['values']) == 40 and worst < 1e-6, worst
)PY";

// The order matters: the check step validates ours.wfc and also writes theirs.wfc, which the read
// below needs.
TEST_F(AudioReference, WaveformCacheFilesTravelBothWays) {
    using W = SXMediaPlayerWaveformUtilities;
    const std::vector<float> ours = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    SXMediaPlayerGenericBuffer buf;
    ASSERT_EQ(W::AllocAndLoadData(5, ours.data(), buf), ERROR_OKAY);
    // The script expects two floats, version 1.0 and the count 5.0, followed by the five values:
    // 28 bytes in all.
    ASSERT_EQ(W::WriteWaveformCache(dir_->file("ours.wfc"), buf), ERROR_OKAY);
    auto r = kt::run({"python3", "-c", kCacheFiles, dir_->path(), "check"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    W::ClearCacheData();
    std::string json;
    // 1000 values into 40 bins is 25 per bin. The script expects plain sums divided by the largest
    // sum, with no squaring as in the int16 power test.
    ASSERT_EQ(W::GetNormalizedAudioWaveformData(dir_->file("theirs.wfc"), 40, &json), ERROR_OKAY);
    ASSERT_TRUE(kt::writeFile(dir_->file("theirs.json"), json));
    // A failed Python assert exits nonzero and prints its values to stderr, which the message
    // below passes on.
    r = kt::run({"python3", "-c", kCacheFiles, dir_->path(), "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    W::ClearCacheData();
}

}  // namespace
