/*
 * Reads metadata samples from a QuickTime track, opened either by file name or through a FileIO.
 * Open picks the track and works out the sample duration, first sample time and sample count;
 * LoadSample then reads one sample by index from that track. Open must therefore succeed before
 * any LoadSample, and both report reader errors as KTException.
 */
#include "kavro/telemetry_data/QuicktimeFileSource.h"

#include <vector>

#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/Importer.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

namespace {

void Verbose(const std::string& line) {
    if (Importer::getVerboseOutput()) {
        Debug::WriteLine(line);
    }
}

}  // namespace

const std::string QuicktimeFileSource::KAVRO_METADATA_HANDLER_NAME = "Kavro ME";

QuicktimeFileSource::QuicktimeFileSource(const std::string& fileName)
    : SampledFileSource("QuicktimeFileSource"), fileName_(fileName) {}

QuicktimeFileSource::QuicktimeFileSource(FileIO* file) : SampledFileSource("QuicktimeFileSource"), file_(file) {}

void QuicktimeFileSource::Open() {
    ResetSamples(1);
    telemetryTrack_ = 0;
    rate_ = 0;
    scale_ = 0;

    reader_.GetFileReader().Close();  // a source may be opened again
    uint32_t result = 0;
    // A non-empty file name takes precedence; file_ is used only without one.
    if (!fileName_.empty()) {
        result = reader_.Open(fileName_.c_str());
    } else if (file_) {
        result = reader_.Open(file_);
    }
    if (result != 0) {
        throw KTException("Error opening quicktime file '" + fileName_ + "': " + std::to_string(result));
    }

    SorvexQuickTime64Atom::MovieAtom& movie = reader_.movieAtom;
    uint32_t tracks = 0;
    movie.GetNumKavroMetadataTracks(&tracks);
    Verbose("Number of Kavro Metadata tracks:" + std::to_string(tracks));
    if (tracks == 0) {
        throw KTException("No metadata track in '" + fileName_ + "': " + "0");
    }

    std::vector<uint32_t> named;
    movie.GetKavroMetadataTrackIndices(KAVRO_METADATA_HANDLER_NAME, &named);
    // Metadata tracks exist but none has this handler name: Open returns normally, with rate_ and
    // scale_ still 0 and no count read.
    if (named.empty()) {
        return;
    }
    telemetryTrack_ = named.front();

    movie.GetKavroMetadataFrameRate(telemetryTrack_, &rate_, &scale_);
    Verbose("Kavro Metadata Track Rate:" + std::to_string(rate_) + ",  Scale: " + std::to_string(scale_));
    if (rate_ != 0 && scale_ != 0) {
        // rate_ is the length of a sample in ticks and scale_ the ticks per second, so 500 and
        // 1000 give 0.5 seconds.
        sampleDuration_ = static_cast<double>(rate_) / static_cast<double>(scale_);
        Verbose("Kavro Metadata Track Rate (secs):" + ToStringC(sampleDuration_));
        // The track plays from its edit's start in its media: a trimmed
        // clip's first sample begins before the clip does.
        uint32_t start = 0;
        // With a start of 250 ticks and a scale of 1000, the first sample is at -0.25 seconds.
        if (movie.GetKavroMetadataMediaStart(telemetryTrack_, &start) == 0) {
            firstSampleTime_ = -static_cast<double>(start) / static_cast<double>(scale_);
        }
    } else {
        // A zero scale would divide by zero, a zero rate would put every
        // sample at time 0: either way one second per sample is assumed.
        Debug::WriteLine("Kavro Metadata Track rate and scale are zero. Assuming 1 second sample rate.");
        rate_ = 1000;
        scale_ = 1000;
    }

    uint32_t count = 0;
    if (movie.GetKavroMetadataNumberOfSamples(telemetryTrack_, &count) == 0) {
        sampleCount_ = count;
    }
    Verbose("Number of Kavro Metadata Samples:" + std::to_string(sampleCount_));
}

void QuicktimeFileSource::Close() {
    reader_.GetFileReader().Close();
}

// The returned pointer refers to the buffer of sample_, which each call reads into again, so use
// the bytes before loading another sample. A length of zero or below is returned as size 0.
void QuicktimeFileSource::LoadSample(uint32_t index, const uint8_t** bytes, size_t* size) {
    const uint32_t result = reader_.ReadKavroMetadataSampleAtSampleIndex(telemetryTrack_, index, sample_);
    if (result != 0) {
        throw KTException("Error reading from quicktime file '" + fileName_ + "': " + std::to_string(result));
    }
    *bytes = sample_.Begin();
    *size = sample_.length > 0 ? static_cast<size_t>(sample_.length) : 0;
}

}  // namespace Kinetra
