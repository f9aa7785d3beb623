// Waveform utilities: power and bins, the cache file and its refusals, and
// the waveform JSON text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerGenericBuffer.h"
#include "kavro/render/SXMediaPlayerWaveformUtilities.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
namespace kt = kavro::testing;
using W = SXMediaPlayerWaveformUtilities;
using Buffer = SXMediaPlayerGenericBuffer;

// Copies the first n floats out of the raw bytes without a size check, so n must not exceed what
// the buffer holds.
std::vector<float> Values(Buffer& buf, size_t n) {
    const float* f = reinterpret_cast<const float*>(buf.Buffer());
    return std::vector<float>(f, f + n);
}

// Lays out a cache file: version 1.0, count and samples, all 4-byte floats, so three samples take
// 20 bytes. The count is passed apart from the values so that a header can contradict its data.
std::string CacheBytes(float count, const std::vector<float>& values) {
    std::string bytes(8 + 4 * values.size(), '\0');
    const float version = 1.0f;
    std::memcpy(&bytes[0], &version, 4);
    std::memcpy(&bytes[4], &count, 4);
    // data() of an empty vector may be null, and memcpy must not be given null even for zero
    // bytes.
    if (!values.empty())
        std::memcpy(&bytes[8], values.data(), 4 * values.size());
    return bytes;
}

class Waveform : public ::testing::Test {
protected:
    // The cache is static state that outlives a test, so samples or a path left by one would reach
    // the next.
    void SetUp() override { W::ClearCacheData(); }
    void TearDown() override { W::ClearCacheData(); }
    kt::TempDir dir_;
};

TEST_F(Waveform, PowerAndBins) {
    Buffer buf;
    // Four pairs fill the first eight floats: 3*3 + 4*4 = 25, 0 + 1 = 1, 1 + 1 = 2, 4 + 4 = 8. The
    // four sums overwrite the first four floats and the rest keep their input.
    const std::vector<float> stereo = {3, 4, 0, 1, 1, 1, 2, 2, 5, 5};
    ASSERT_EQ(W::AllocAndLoadData(unsigned(stereo.size()), stereo.data(), buf), ERROR_OKAY);
    ASSERT_EQ(W::CalculateTotalPower(buf), ERROR_OKAY);
    // The tail of fewer than eight floats stays as it was.
    EXPECT_EQ(Values(buf, 10), (std::vector<float>{25, 1, 2, 8, 1, 1, 2, 2, 5, 5}));

    const std::vector<int16_t> ramp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100};
    ASSERT_EQ(W::AllocAndLoadData(10, ramp.data(), buf), ERROR_OKAY);
    float max = -1;
    // 10 / 3 gives three values per bin: 1 + 2 + 3 = 6, 4 + 5 + 6 = 15, 7 + 8 + 9 = 24. The tenth
    // value, 100, would show in a sum and in max if it were counted.
    ASSERT_EQ(W::CalculateDownsampledWaveformData(10, 3, buf, &max), ERROR_OKAY);
    EXPECT_EQ(Values(buf, 3), (std::vector<float>{6, 15, 24}));  // value 9 is left out
    EXPECT_EQ(max, 24);
    ASSERT_EQ(W::CalculateNormalizedWaveformData(3, buf, max), ERROR_OKAY);
    EXPECT_EQ(Values(buf, 3), (std::vector<float>{0.25f, 0.625f, 1}));

    // As many bins as values: nothing summed, max the largest (0 at least).
    const std::vector<float> negative = {-1, -2, -3};
    W::AllocAndLoadData(3, negative.data(), buf);
    EXPECT_EQ(W::CalculateDownsampledWaveformData(3, 3, buf, &max), ERROR_OKAY);
    EXPECT_EQ(max, 0);
    W::AllocAndLoadData(10, ramp.data(), buf);
    EXPECT_EQ(W::CalculateDownsampledWaveformData(2, 5, buf, &max), ERROR_OKAY);  // more bins than values
    EXPECT_EQ(Values(buf, 5), (std::vector<float>(5, 0)));

    struct Refusal {
        unsigned n, bins;
    };
    // The buffer holds ten floats: 11 values are more than there are, and 11 bins would not fit in
    // it, even though 5 values are there to read.
    for (const Refusal& r : {Refusal{10, 0}, Refusal{11, 3}, Refusal{5, 11}}) {
        SCOPED_TRACE(testing::Message() << r.n << " into " << r.bins);
        EXPECT_EQ(W::CalculateDownsampledWaveformData(r.n, r.bins, buf, &max), ERROR_INVALID_ARG);
    }
    EXPECT_EQ(W::CalculateDownsampledWaveformData(10, 3, buf, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(W::CalculateNormalizedWaveformData(11, buf, 2), ERROR_INVALID_ARG);

    // Silence: every bin 0 and no division.
    const std::vector<int16_t> silence(4800 * 2, 0);
    W::AllocAndLoadData(unsigned(silence.size()), silence.data(), buf);
    // The largest bin is 0 here, and dividing 0 by it would give NaN.
    ASSERT_EQ(W::CalculateDownsampledNormalizedPowerData(100, buf), ERROR_OKAY);
    EXPECT_EQ(Values(buf, 100), std::vector<float>(100, 0));
    EXPECT_EQ(W::CalculateDownsampledNormalizedPowerData(0, buf), ERROR_INVALID_ARG);

    Buffer empty;
    EXPECT_EQ(W::CalculateTotalPower(empty), ERROR_INVALID_ARG);
    // The cast picks the float overload; a bare nullptr would fit the int16_t one as well.
    EXPECT_EQ(W::AllocAndLoadData(3, static_cast<const float*>(nullptr), buf), ERROR_INVALID_ARG);
}

TEST_F(Waveform, CacheFileAndJson) {
    const std::string path = dir_.file("three.wfc");
    const std::vector<float> three = {0.5f, 1.0f, 0.25f};
    // Without a buffer argument the samples go into the static cache, which the write below takes
    // them from.
    ASSERT_EQ(W::AllocAndLoadData(3, three.data()), ERROR_OKAY);
    ASSERT_EQ(W::WriteWaveformCache(path), ERROR_OKAY);
    EXPECT_EQ(kt::readFile(path), CacheBytes(3, three));
    unsigned n = 0;
    EXPECT_EQ(W::GetWaveformSize(path, &n), ERROR_OKAY);
    EXPECT_EQ(n, 3u);

    W::ClearCacheData();
    ASSERT_EQ(W::ReadWaveformCache(path), ERROR_OKAY);
    // Without a path the size is in bytes, 3 * 4 = 12; with a path, above, it counted samples, 3.
    EXPECT_EQ(W::GetWaveformSize(&n), ERROR_OKAY);
    EXPECT_EQ(n, 12u);  // bytes

    std::string json = "untouched";
    EXPECT_EQ(W::GetNormalizedAudioWaveformData(path, 4, &json), W::kErrorMoreValuesThanCached);
    EXPECT_EQ(json, "untouched");
    EXPECT_EQ(W::GetNormalizedAudioWaveformData(path, 0, &json), ERROR_INVALID_ARG);
    ASSERT_EQ(W::GetNormalizedAudioWaveformData(path, 3, &json), ERROR_OKAY);
    EXPECT_EQ(json, R"({"version":1.0,"waveform":{"version":1.0,"size":3.0,"values":[0.5,1.0,0.25]}})");

    // Fewer values: bins scaled to a largest of 1, from another file.
    const std::string four = dir_.file("four.wfc");
    ASSERT_TRUE(kt::writeFile(four, CacheBytes(4, {1, 3, 0.5f, 0.5f})));
    // The cache came from another path, so this file is read; its bins 1 + 3 = 4 and 0.5 + 0.5 = 1
    // are divided by 4.
    ASSERT_EQ(W::GetNormalizedAudioWaveformData(four, 2, &json), ERROR_OKAY);
    EXPECT_EQ(json, R"({"version":1.0,"waveform":{"version":1.0,"size":2.0,"values":[1.0,0.25]}})");

    // Loading samples keeps the path the cache came from.
    W::AllocAndLoadData(1, three.data());
    // The path still matches, so the file is not read again: the answer is the loaded 0.5,
    // unscaled because one value is asked of one. Reading the file would give a single bin scaled
    // to 1.0.
    ASSERT_EQ(W::GetNormalizedAudioWaveformData(four, 1, &json), ERROR_OKAY);
    EXPECT_EQ(json, R"({"version":1.0,"waveform":{"version":1.0,"size":1.0,"values":[0.5]}})");

    // Values that are not numbers still give JSON.
    Buffer odd;
    const std::vector<float> strange = {std::numeric_limits<float>::quiet_NaN(), 0.1f,
                                        std::numeric_limits<float>::infinity()};
    W::AllocAndLoadData(3, strange.data(), odd);
    // JSON has no form for NaN or infinity, so both come out as 0.0; 0.1f is printed with the
    // digits of the double it converts to.
    ASSERT_EQ(W::GetDataJSON(3, odd, &json), ERROR_OKAY);
    EXPECT_EQ(json, R"({"version":1.0,"waveform":{"version":1.0,"size":3.0,"values":[0.0,0.10000000149011612,0.0]}})");
    EXPECT_EQ(W::GetDataJSON(4, odd, &json), ERROR_INVALID_ARG);
    EXPECT_EQ(W::GetDataJSON(3, odd, nullptr), ERROR_INVALID_ARG);

    Buffer empty;
    EXPECT_EQ(W::WriteWaveformCache(dir_.file("e.wfc"), empty), ERROR_EXPORT_FAILED);
    EXPECT_EQ(W::WriteWaveformCache(dir_.file("no/such/folder.wfc"), odd), ERROR_FILE_IO);
    W::ClearCacheData();
    EXPECT_EQ(W::WriteWaveformCache(dir_.file("e.wfc")), ERROR_EXPORT_FAILED);
    EXPECT_EQ(W::GetWaveformSize(&n), ERROR_OKAY);
    EXPECT_EQ(n, 0u);
}

TEST_F(Waveform, MalformedCacheFilesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::string bytes;
        Type status;
        unsigned samples;
    };
    // The count 4e9 still fits in 32 bits, but its 16,000,000,000 bytes do not, so a size worked
    // out in 32 bits would wrap to a smaller one. The short header is given its length, 5, because
    // a C string would end at its first zero byte.
    const Case cases[] = {
        {"good", CacheBytes(2, {0.25f, 0.5f}), ERROR_OKAY, 2},
        {"empty waveform", CacheBytes(0, {}), ERROR_OKAY, 0},
        {"extra bytes after the samples", CacheBytes(1, {0.25f, 0.5f}), ERROR_OKAY, 1},
        {"count past the end", CacheBytes(3, {0.25f, 0.5f}), ERROR_FILE_IO, 0},
        {"huge count", CacheBytes(4e9f, {0.25f}), ERROR_FILE_IO, 0},
        {"fractional count", CacheBytes(1.5f, {0.25f, 0.5f}), ERROR_FILE_IO, 0},
        {"negative count", CacheBytes(-1, {0.25f}), ERROR_FILE_IO, 0},
        {"NaN count", CacheBytes(nan, {0.25f}), ERROR_FILE_IO, 0},
        {"infinite count", CacheBytes(inf, {0.25f}), ERROR_FILE_IO, 0},
        {"short header", std::string("\0\0\x80\x3f\0", 5), ERROR_FILE_IO, 0},
        {"no bytes", std::string(), ERROR_FILE_IO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("case.wfc");
        ASSERT_TRUE(kt::writeFile(path, c.bytes));
        Buffer buf;
        // Starts at a value no case expects, so a refusal that left the count alone would show.
        unsigned n = 99;
        EXPECT_EQ(W::ReadWaveformCache(path, buf, &n), c.status);
        EXPECT_EQ(n, c.samples);
        if (c.status != ERROR_OKAY) {
            EXPECT_EQ(buf.Buffer(), nullptr);  // nothing allocated
        }
        EXPECT_EQ(W::GetWaveformSize(path, &n), c.status);

        // Through the cache: refused files leave an empty cache for the path.
        W::ClearCacheData();
        std::string json;
        EXPECT_EQ(W::GetNormalizedAudioWaveformData(path, 1, &json),
                  c.samples >= 1 ? ERROR_OKAY : Type(W::kErrorMoreValuesThanCached));
        // Each case rewrites the same path, so a cache left filled would answer for the next case
        // without reading its file.
        W::ClearCacheData();
    }
    unsigned n = 0;
    Buffer buf;
    EXPECT_EQ(W::ReadWaveformCache(dir_.file("missing.wfc"), buf, &n), ERROR_FILE_IO);
    EXPECT_EQ(W::ReadWaveformCache(dir_.file("missing.wfc")), ERROR_FILE_IO);
    // The file is missing here too, yet the status differs: the null count is reported ahead of
    // the file error.
    EXPECT_EQ(W::ReadWaveformCache(dir_.file("missing.wfc"), buf, nullptr), ERROR_INVALID_ARG);
}

}  // namespace
