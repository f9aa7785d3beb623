// Waveforms: a short list of values between 0 and 1 that a page draws as the
// loudness of a clip over time.
//
// The power side (used by the audible renderer) turns 16-bit stereo samples
// into floats, the power of each stereo frame, sums those into a requested
// number of bins and scales the bins so that the loudest is 1. It works on
// the caller's buffer only.
//
// The cache side keeps one waveform in memory for the process, keyed by the
// cache file it came from, reads and writes it as a small little-endian file
// (the 32-bit float 1.0, the sample count n as a 32-bit float, then n 32-bit
// float samples) and answers the waveform JSON text for any smaller number
// of values:
//   {"version":1.0,"waveform":{"version":1.0,"size":3.0,"values":[0.5,1.0,0.25]}}
// The caller chooses the cache file's name and folder.
//
// Every operation is static and returns SXMediaPlayerError::Type; a failure
// to open, read or write a file returns ERROR_FILE_IO (7). Threading: one
// process-wide mutex guards the cache; any thread may call.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerGenericBuffer;

class SXMediaPlayerWaveformUtilities {
public:
    using Type = SXMediaPlayerError::Type;

    // The answer for more waveform values than the cache holds; a status
    // value without a name of its own.
    static constexpr unsigned int kErrorMoreValuesThanCached = 43;

    // ---- power side

    // Releases what buf holds and stores n samples as floats of the same
    // value. Returns 0; 2 for null samples (with n > 0); 6 without memory.
    static Type AllocAndLoadData(unsigned int n, const int16_t* samples, SXMediaPlayerGenericBuffer& buf);
    static Type AllocAndLoadData(unsigned int n, const float* samples, SXMediaPlayerGenericBuffer& buf);
    // Interleaved stereo floats L0 R0 L1 R1 ...: writes L² + R² of each frame
    // into the first half of the buffer, four frames at a time (a tail of
    // fewer than eight floats is left). Returns 0; 2 for a buffer under 4
    // bytes.
    static Type CalculateTotalPower(SXMediaPlayerGenericBuffer& buf);
    // Sums the first n values into `bins` bins in place, each the sum of
    // n ÷ bins (rounded down) consecutive values; with bins = n the values
    // stay. *max receives the largest bin (0 at least). Returns 0; 2 for 0
    // bins, a null max, or n values or bins more than the buffer holds.
    static Type CalculateDownsampledWaveformData(unsigned int n, unsigned int bins, SXMediaPlayerGenericBuffer& buf,
                                                 float* max);
    // Divides the first n values by max when max is above single-precision
    // epsilon. Returns 0; 2 for n values more than the buffer holds.
    static Type CalculateNormalizedWaveformData(unsigned int n, SXMediaPlayerGenericBuffer& buf, float max);
    // Total power, then `bins` bins over all frames, then scaled to a
    // largest bin of 1; the first `bins` values of buf are the result.
    static Type CalculateDownsampledNormalizedPowerData(unsigned int bins, SXMediaPlayerGenericBuffer& buf);

    // ---- cache side

    // Empties the cache and forgets its file. Returns 0.
    static Type ClearCacheData();
    // Reads the file into the cache and remembers its path, even when the
    // read failed (the cache is then empty).
    static Type ReadWaveformCache(const std::string& path);
    // Reads a cache file into buf (released first) and *n. Returns 0; 2 for
    // a null n; 7 when the file cannot be read, or its count is not a whole
    // number from 0 whose samples the file holds (nothing allocated then).
    static Type ReadWaveformCache(const std::string& path, SXMediaPlayerGenericBuffer& buf, unsigned int* n);
    // Writes the cached samples, or buf, as a cache file (created or
    // replaced). Returns 0; 30 (ERROR_EXPORT_FAILED) for a buffer under 4
    // bytes; 7 when the file cannot be written.
    static Type WriteWaveformCache(const std::string& path);
    static Type WriteWaveformCache(const std::string& path, SXMediaPlayerGenericBuffer& buf);
    // The sample count in a cache file's header (checked as on reading).
    static Type GetWaveformSize(const std::string& path, unsigned int* n);
    // The cached samples' size in bytes (4 per sample); 0 when empty.
    static Type GetWaveformSize(unsigned int* n);
    // Empties the cache and stores n samples in it (16-bit samples as floats
    // of the same value); the remembered path stays.
    static Type AllocAndLoadData(unsigned int n, const float* samples);
    static Type AllocAndLoadData(unsigned int n, const int16_t* samples);
    // The waveform JSON text of the first count floats of buf; values that
    // are not finite are written as 0.0. Returns 0; 2 for a null json or
    // more values than buf holds.
    static Type GetDataJSON(unsigned int count, SXMediaPlayerGenericBuffer& buf, std::string* json);
    // The waveform of a cache file in `count` values: read into the cache
    // unless it came from that path already; fewer values than cached are
    // bins scaled to a largest bin of 1, as many as cached are the samples
    // unscaled. Returns 0; 2 for count 0 or a null json; 43 for more values
    // than cached (json untouched).
    static Type GetNormalizedAudioWaveformData(const std::string& path, unsigned int count, std::string* json);
};
