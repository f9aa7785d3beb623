#include "kavro/telemetry_data/TelemetrySource.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "kavro/telemetry_data/KTException.h"

namespace Kinetra {

namespace {

KTException NotImplemented() {
    return KTException("Not implemented for source type.");
}

// The system's text for the current error number, at most 63 characters.
std::string ErrorText() {
    char buffer[64] = {};
    const char* text = strerror_r(errno, buffer, sizeof buffer);
    return std::string(text).substr(0, 63);
}

}  // namespace

double TelemetrySource::GetCurrentSampleTime() {
    throw NotImplemented();
}

double TelemetrySource::GetSampleRate() {
    throw NotImplemented();
}

int TelemetrySource::GetSampleCount() {
    throw NotImplemented();
}

void TelemetrySource::MoveToNextSample() {
    throw NotImplemented();
}

unsigned TelemetrySource::GetSampleBytesLeft() {
    return std::numeric_limits<unsigned>::max();
}

double TelemetrySource::GetTimeOrigin() {
    return std::numeric_limits<double>::quiet_NaN();
}

SimpleFileSource::SimpleFileSource(const std::string& fileName, bool binary) : fileName_(fileName), binary_(binary) {}

void SimpleFileSource::Open() {
    stream_.reset();
    errno = 0;
    stream_ = std::make_unique<std::ifstream>(fileName_, binary_ ? std::ios::in | std::ios::binary : std::ios::in);
    CheckState();
}

void SimpleFileSource::Close() {
    if (stream_) {
        stream_->close();
    }
    stream_.reset();
}

std::ifstream& SimpleFileSource::RequireOpen() {
    if (!stream_) {
        throw KTException("File '" + fileName_ + "' not open.");
    }
    return *stream_;
}

void SimpleFileSource::CheckState() {
    if (stream_->eof()) {
        throw KTException("End of file reached.");
    }
    if (stream_->fail()) {
        const std::string reason = ErrorText();
        stream_.reset();
        throw KTException("Error reading from file '" + fileName_ + "': " + reason);
    }
}

void SimpleFileSource::Read(char* buffer, unsigned count) {
    RequireOpen().read(buffer, count);
    CheckState();
}

int SimpleFileSource::Read() {
    const int c = RequireOpen().get();
    CheckState();
    return static_cast<signed char>(c);
}

std::shared_ptr<std::string> SimpleFileSource::ReadLine() {
    std::ifstream& in = RequireOpen();
    auto line = std::make_shared<std::string>();
    std::getline(in, *line);
    if (in.eof()) {
        // Nothing read: the end. A last line without a line break is still
        // a line.
        return in.fail() ? nullptr : line;
    }
    CheckState();
    return line;
}

void SimpleFileSource::Ignore(unsigned count) {
    RequireOpen().ignore(count);
    CheckState();
}

bool SimpleFileSource::IsAtEnd() {
    return !stream_ || stream_->eof() || stream_->fail() || stream_->bad();
}

}  // namespace Kinetra
