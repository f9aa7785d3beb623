// The telemetry source over a movie file that the movie-file library reads:
// the samples of the file's telemetry track (a "meta" track whose handler
// name holds "Kavro ME"), each starting at its index times the track's
// sample duration, less the media time at which the track's edit starts.
//
// Made by path (the source opens and closes the file) or over a FileIO that
// is already open (borrowed: never opened, closed or freed here, and it must
// stay open while the source reads). Used by one thread; failures are
// KTExceptions.
#pragma once

#include <string>

#include "kavro/quicktime/QuickTimeReader.h"
#include "kavro/telemetry_data/SampledFileSource.h"

namespace Kinetra {

class QuicktimeFileSource : public SampledFileSource {
public:
    // The part of the telemetry track's handler name that is searched for.
    static const std::string KAVRO_METADATA_HANDLER_NAME;

    explicit QuicktimeFileSource(const std::string& fileName);
    explicit QuicktimeFileSource(FileIO* file);

    // Returns: the file name, empty over a file object.
    std::string GetName() override { return fileName_; }
    // Opens the movie and finds the telemetry track: throws "Error opening
    // quicktime file '<name>': <result>" or "No metadata track in '<name>':
    // 0". A file whose "meta" tracks are all named otherwise opens with no
    // samples.
    void Open() override;
    // Closes a file opened by path; a borrowed file object stays open.
    void Close() override;

private:
    // Throws "Error reading from quicktime file '<name>': <result>".
    void LoadSample(uint32_t index, const uint8_t** bytes, size_t* size) override;

    std::string fileName_;
    FileIO* file_ = nullptr;  // borrowed; null when made by name
    QuickTimeReader<SyncFileReader> reader_;
    QuickTimeMediaSampleBuffer sample_;
    uint32_t telemetryTrack_ = 0;
    uint32_t rate_ = 0;
    uint32_t scale_ = 0;
};

}  // namespace Kinetra
