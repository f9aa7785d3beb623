// The common half of the movie-file telemetry sources: the samples of a
// file's telemetry track read one after another as one byte stream, with
// the start time and duration of the sample being read. A concrete source
// says how many samples there are and loads one sample's bytes; this class
// does the reading across samples, the skipping, the at-end flag and the
// sample clock.
//
// Used by the one thread that runs its import; no lock. Failures are
// KTExceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kavro/telemetry_data/TelemetrySource.h"

namespace Kinetra {

class SampledFileSource : public TelemetrySource {
public:
    // Copies bytes from the current sample, loading the next one whenever
    // the current one is used up, so a read may span samples. Throws
    // "End of file." (with the at-end flag set) when a load is needed past
    // the last sample, or the concrete source's load failure.
    void Read(char* buffer, unsigned count) override;
    // Returns: one byte read as above, as a signed char widened to int.
    int Read() override;
    // Throws "<class>::ReadLine() not supported!".
    std::shared_ptr<std::string> ReadLine() override;
    // Skips count bytes, across samples as Read does.
    void Ignore(unsigned count) override;
    // Returns: the at-end flag, set only when a load past the last sample
    // was attempted.
    bool IsAtEnd() override { return atEnd_; }
    // Returns: the start time of the sample being read, in seconds.
    double GetCurrentSampleTime() override { return currentSampleTime_; }
    // Returns: the duration of one sample, in seconds.
    double GetSampleRate() override { return sampleDuration_; }
    // Loads the next sample, dropping what is left of the current one.
    void MoveToNextSample() override;
    unsigned GetSampleBytesLeft() override { return static_cast<unsigned>(bufferedSize_ - readPosition_); }
    // Returns: 0 when the first sample starts before 0 (a movie's track
    // whose edit starts inside it: the movie, and its data, begin at 0),
    // else NaN.
    double GetTimeOrigin() override;

protected:
    // className names the concrete source in its messages.
    explicit SampledFileSource(const char* className) : className_(className) {}

    // Back to before the first sample: no samples, nothing buffered, the
    // given sample duration, the first sample at time 0.
    void ResetSamples(double sampleDuration);

    // Loads sample `index` (the index already counts as read, so a sample
    // that fails to load is passed over by the next load) and stores where
    // its bytes are and how many there are. Throws on failure.
    virtual void LoadSample(uint32_t index, const uint8_t** bytes, size_t* size) = 0;

    uint32_t sampleCount_ = 0;
    double sampleDuration_ = 1;
    // The start time of the first sample: below 0 when the track's edit
    // starts inside it.
    double firstSampleTime_ = 0;

private:
    // Loads the next sample; see Read for what it throws.
    void BufferNextMetadataSample();
    // Hands count bytes to take(bytes, n) piece by piece, loading samples
    // as needed.
    template <class Take>
    void Consume(unsigned count, Take take);

    const char* className_;
    uint32_t nextSampleIndex_ = 0;
    double currentSampleTime_ = 0;
    const uint8_t* sample_ = nullptr;
    size_t readPosition_ = 0;
    size_t bufferedSize_ = 0;
    bool atEnd_ = false;
};

}  // namespace Kinetra
