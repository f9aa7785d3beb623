#include "kavro/telemetry_data/SampledFileSource.h"

#include <algorithm>
#include <cstring>

#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/Importer.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

double SampledFileSource::GetTimeOrigin() {
    return firstSampleTime_ < 0 ? 0 : TelemetrySource::GetTimeOrigin();
}

void SampledFileSource::ResetSamples(double sampleDuration) {
    sampleCount_ = 0;
    nextSampleIndex_ = 0;
    sampleDuration_ = sampleDuration;
    firstSampleTime_ = 0;
    currentSampleTime_ = 0;
    sample_ = nullptr;
    readPosition_ = 0;
    bufferedSize_ = 0;
    atEnd_ = false;
}

void SampledFileSource::BufferNextMetadataSample() {
    if (nextSampleIndex_ >= sampleCount_) {
        atEnd_ = true;
        throw KTException("End of file.");
    }
    const uint32_t index = nextSampleIndex_++;
    currentSampleTime_ = firstSampleTime_ + index * sampleDuration_;
    sample_ = nullptr;
    readPosition_ = 0;
    bufferedSize_ = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    LoadSample(index, &bytes, &size);
    sample_ = bytes;
    bufferedSize_ = bytes ? size : 0;
    if (Importer::getVerboseOutput()) {
        Debug::WriteLine("Read metadata sample [" + std::to_string(index) + "]");
        Debug::WriteLine("  Current Sample Time (secs): " + ToStringC(currentSampleTime_));
        Debug::WriteLine("  Metadata sample buffer size [" + std::to_string(bufferedSize_) + "]");
    }
}

template <class Take>
void SampledFileSource::Consume(unsigned count, Take take) {
    while (count > 0) {
        if (readPosition_ == bufferedSize_) {
            BufferNextMetadataSample();
            continue;
        }
        const size_t n = std::min<size_t>(count, bufferedSize_ - readPosition_);
        take(sample_ + readPosition_, n);
        readPosition_ += n;
        count -= static_cast<unsigned>(n);
    }
}

void SampledFileSource::Read(char* buffer, unsigned count) {
    Consume(count, [&](const uint8_t* bytes, size_t n) {
        std::memcpy(buffer, bytes, n);
        buffer += n;
    });
}

int SampledFileSource::Read() {
    char c = 0;
    Read(&c, 1);
    return static_cast<signed char>(c);
}

std::shared_ptr<std::string> SampledFileSource::ReadLine() {
    throw KTException(std::string(className_) + "::ReadLine() not supported!");
}

void SampledFileSource::Ignore(unsigned count) {
    Consume(count, [](const uint8_t*, size_t) {});
}

void SampledFileSource::MoveToNextSample() {
    BufferNextMetadataSample();
}

}  // namespace Kinetra
