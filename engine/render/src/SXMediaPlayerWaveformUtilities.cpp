#include "kavro/render/SXMediaPlayerWaveformUtilities.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "kavro/quicktime/QuickTimeFileBuffer.h"
#include "kavro/render/SXMediaPlayerGenericBuffer.h"

using namespace SXMediaPlayerError;
using Utilities = SXMediaPlayerWaveformUtilities;
using Buffer = SXMediaPlayerGenericBuffer;

namespace {

constexpr int64_t kAlignment = 16;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kCacheVersion = 1.0f;
constexpr int64_t kHeaderBytes = 8;

// The process-wide cache.
struct Cache {
    std::mutex lock;
    Buffer buffer;                // 32-bit float samples; guarded by lock
    unsigned int numSamples = 0;  // guarded by lock
    std::string filePath;         // guarded by lock
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

int64_t FloatsIn(const Buffer& buf) {
    return buf.Buffer() ? buf.BufferSize() / 4 : 0;
}

float* Floats(Buffer& buf) {
    return reinterpret_cast<float*>(buf.Buffer());
}

// Little-endian 32-bit floats of the cache file.
float ReadFloatLE(const uint8_t* p) {
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void WriteFloatLE(float f, uint8_t* p) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(bits >> (8 * i));
}

// Opens a cache file and checks its header: a sample count that is a finite
// whole number from 0 whose samples the file holds. Returns 0 or 7.
Type OpenCacheFile(const std::string& path, FileIO& file, unsigned int* n) {
    uint8_t header[kHeaderBytes];
    int64_t size = 0;
    if (file.openRead(path.c_str()) != 0 || file.getFileSize(&size) != 0 || size < kHeaderBytes ||
        file.read(header, kHeaderBytes, nullptr, 0) != 0)
        return ERROR_FILE_IO;
    const float count = ReadFloatLE(header + 4);
    if (!std::isfinite(count) || count < 0 || count != std::floor(count) ||
        double(count) > double((size - kHeaderBytes) / 4))
        return ERROR_FILE_IO;
    *n = static_cast<unsigned int>(count);
    return ERROR_OKAY;
}

Type ReadCacheFile(const std::string& path, Buffer& buf, unsigned int* n) {
    buf.Release();
    *n = 0;
    FileIO file;
    unsigned int count = 0;
    Type rc = OpenCacheFile(path, file, &count);
    if (rc != ERROR_OKAY)
        return rc;
    if (count == 0)
        return ERROR_OKAY;
    rc = buf.Alloc(int64_t(count) * 4, kAlignment, nullptr);
    if (rc != ERROR_OKAY)
        return rc;
    if (file.read(buf.Buffer(), uint64_t(count) * 4, nullptr, kHeaderBytes) != 0) {
        buf.Release();
        return ERROR_FILE_IO;
    }
    // The file is little-endian; so is every host this runs on, but say it.
    float* f = Floats(buf);
    for (unsigned int i = 0; i < count; ++i)
        f[i] = ReadFloatLE(buf.Buffer() + 4 * size_t(i));
    *n = count;
    return ERROR_OKAY;
}

Type WriteCacheFile(const std::string& path, Buffer& buf) {
    if (!buf.Buffer() || buf.BufferSize() < 4)
        return ERROR_EXPORT_FAILED;
    const int64_t count = buf.BufferSize() / 4;
    uint8_t header[kHeaderBytes];
    WriteFloatLE(kCacheVersion, header);
    WriteFloatLE(static_cast<float>(count), header + 4);
    FileIO file;
    if (file.openWrite(path.c_str(), FIO_OpenWriteTruncate) != 0 || file.write(header, kHeaderBytes) != 0)
        return ERROR_FILE_IO;
    const float* f = Floats(buf);
    uint8_t block[4096];
    for (int64_t i = 0; i < count;) {
        size_t used = 0;
        for (; i < count && used < sizeof block; ++i, used += 4)
            WriteFloatLE(f[i], block + used);
        if (file.write(block, used) != 0)
            return ERROR_FILE_IO;
    }
    return file.close() == 0 ? ERROR_OKAY : ERROR_FILE_IO;
}

template <typename T>
Type LoadSamples(unsigned int n, const T* samples, Buffer& buf) {
    buf.Release();
    if (n == 0)
        return ERROR_OKAY;
    if (!samples)
        return ERROR_INVALID_ARG;
    Type rc = buf.Alloc(int64_t(n) * 4, kAlignment, nullptr);
    if (rc != ERROR_OKAY)
        return rc;
    float* f = Floats(buf);
    for (unsigned int i = 0; i < n; ++i)
        f[i] = static_cast<float>(samples[i]);
    return ERROR_OKAY;
}

template <typename T>
Type LoadCache(unsigned int n, const T* samples) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.numSamples = 0;
    Type rc = LoadSamples(n, samples, cache.buffer);
    if (rc == ERROR_OKAY)
        cache.numSamples = n;
    return rc;
}

}  // namespace

// ---- power side

Type Utilities::AllocAndLoadData(unsigned int n, const int16_t* samples, Buffer& buf) {
    return LoadSamples(n, samples, buf);
}

Type Utilities::AllocAndLoadData(unsigned int n, const float* samples, Buffer& buf) {
    return LoadSamples(n, samples, buf);
}

Type Utilities::CalculateTotalPower(Buffer& buf) {
    if (!buf.Buffer() || buf.BufferSize() < 4)
        return ERROR_INVALID_ARG;
    float* f = Floats(buf);
    const int64_t n = FloatsIn(buf);
    // Frame i's power lands at i, never ahead of the floats still to read.
    for (int64_t i = 0; i + 8 <= n; i += 8) {
        __m128 a = _mm_loadu_ps(f + i), b = _mm_loadu_ps(f + i + 4);
        a = _mm_mul_ps(a, a);
        b = _mm_mul_ps(b, b);
        __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(f + i / 2, _mm_add_ps(left, right));
    }
    return ERROR_OKAY;
}

Type Utilities::CalculateDownsampledWaveformData(unsigned int n, unsigned int bins, Buffer& buf, float* max) {
    if (!max || bins == 0 || n > FloatsIn(buf) || bins > FloatsIn(buf))
        return ERROR_INVALID_ARG;
    *max = 0;
    float* f = Floats(buf);
    if (bins == n) {
        for (unsigned int i = 0; i < n; ++i)
            *max = std::max(*max, f[i]);
        return ERROR_OKAY;
    }
    const unsigned int k = n / bins;
    for (unsigned int i = 0; i < bins; ++i) {
        double sum = 0;
        for (unsigned int j = 0; j < k; ++j)
            sum += f[size_t(i) * k + j];
        f[i] = static_cast<float>(sum);
        *max = std::max(*max, f[i]);
    }
    return ERROR_OKAY;
}

Type Utilities::CalculateNormalizedWaveformData(unsigned int n, Buffer& buf, float max) {
    if (n > FloatsIn(buf))
        return ERROR_INVALID_ARG;
    if (max > kEpsilon) {
        const float scale = 1.0f / max;
        float* f = Floats(buf);
        for (unsigned int i = 0; i < n; ++i)
            f[i] *= scale;
    }
    return ERROR_OKAY;
}

Type Utilities::CalculateDownsampledNormalizedPowerData(unsigned int bins, Buffer& buf) {
    Type rc = CalculateTotalPower(buf);
    if (rc != ERROR_OKAY)
        return rc;
    float max = 0;
    rc = CalculateDownsampledWaveformData(static_cast<unsigned int>(buf.BufferSize() / 8), bins, buf, &max);
    if (rc != ERROR_OKAY)
        return rc;
    return CalculateNormalizedWaveformData(bins, buf, max);
}

// ---- cache side

Type Utilities::ClearCacheData() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.filePath.clear();
    cache.numSamples = 0;
    return cache.buffer.Release();
}

Type Utilities::ReadWaveformCache(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    Type rc = ReadCacheFile(path, cache.buffer, &cache.numSamples);
    cache.filePath = path;
    return rc;
}

Type Utilities::ReadWaveformCache(const std::string& path, Buffer& buf, unsigned int* n) {
    if (!n)
        return ERROR_INVALID_ARG;
    return ReadCacheFile(path, buf, n);
}

Type Utilities::WriteWaveformCache(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return WriteCacheFile(path, cache.buffer);
}

Type Utilities::WriteWaveformCache(const std::string& path, Buffer& buf) {
    return WriteCacheFile(path, buf);
}

Type Utilities::GetWaveformSize(const std::string& path, unsigned int* n) {
    if (!n)
        return ERROR_INVALID_ARG;
    FileIO file;
    return OpenCacheFile(path, file, n);
}

Type Utilities::GetWaveformSize(unsigned int* n) {
    if (!n)
        return ERROR_INVALID_ARG;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    *n = cache.buffer.Buffer() ? static_cast<unsigned int>(cache.buffer.BufferSize()) : 0;
    return ERROR_OKAY;
}

Type Utilities::AllocAndLoadData(unsigned int n, const float* samples) {
    return LoadCache(n, samples);
}

Type Utilities::AllocAndLoadData(unsigned int n, const int16_t* samples) {
    return LoadCache(n, samples);
}

Type Utilities::GetDataJSON(unsigned int count, Buffer& buf, std::string* json) {
    if (!json || count > FloatsIn(buf))
        return ERROR_INVALID_ARG;
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writer.StartObject();
    writer.Key("version");
    writer.Double(1.0);
    writer.Key("waveform");
    writer.StartObject();
    writer.Key("version");
    writer.Double(1.0);
    writer.Key("size");
    writer.Double(count);
    writer.Key("values");
    writer.StartArray();
    const float* f = Floats(buf);
    for (unsigned int i = 0; i < count; ++i)
        writer.Double(std::isfinite(f[i]) ? double(f[i]) : 0.0);
    writer.EndArray();
    writer.EndObject();
    writer.EndObject();
    json->assign(text.GetString(), text.GetSize());
    return ERROR_OKAY;
}

Type Utilities::GetNormalizedAudioWaveformData(const std::string& path, unsigned int count, std::string* json) {
    if (!json || count == 0)
        return ERROR_INVALID_ARG;
    Cache& cache = TheCache();
    // Held throughout, so that no load replaces the samples mid-query.
    std::lock_guard<std::mutex> guard(cache.lock);
    if (path != cache.filePath) {
        // A failed read leaves an empty cache for that path.
        ReadCacheFile(path, cache.buffer, &cache.numSamples);
        cache.filePath = path;
    }
    const unsigned int n = cache.numSamples;
    if (count > n)
        return static_cast<Type>(kErrorMoreValuesThanCached);
    if (count == n)
        return GetDataJSON(count, cache.buffer, json);
    Buffer scratch;
    Type rc = LoadSamples(n, Floats(cache.buffer), scratch);
    if (rc != ERROR_OKAY)
        return rc;
    float max = 0;
    rc = CalculateDownsampledWaveformData(n, count, scratch, &max);
    if (rc == ERROR_OKAY)
        rc = CalculateNormalizedWaveformData(count, scratch, max);
    if (rc == ERROR_OKAY)
        rc = GetDataJSON(count, scratch, json);
    return rc;
}
