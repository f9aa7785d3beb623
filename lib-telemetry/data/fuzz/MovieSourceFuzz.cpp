// Opens arbitrary bytes as a telemetry file with both movie-file sources and
// reads every sample. Only KTExceptions may leave the sources.
#include <cstddef>
#include <cstdint>
#include <string>

#include "MemoryFile.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/PVMFFileSource.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"

namespace {

// Reads the whole source, a sample at a time and in small pieces.
void ReadAll(Kinetra::TelemetrySource& source) {
    try {
        source.Open();
    } catch (const Kinetra::KTException&) {
        return;
    }
    for (int samples = 0; samples < 100000; ++samples) {
        try {
            char bytes[7];
            const unsigned left = source.GetSampleBytesLeft();
            if (left == 0) {
                source.MoveToNextSample();
            } else if (left % 2 == 0) {
                source.Ignore(left);
            } else {
                source.Read(bytes, left < sizeof bytes ? left : static_cast<unsigned>(sizeof bytes));
                source.GetCurrentSampleTime();
            }
        } catch (const Kinetra::KTException&) {
            if (source.IsAtEnd()) {
                break;
            }
        }
    }
    source.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kavro::fuzz::MemoryFile(std::string(reinterpret_cast<const char*>(data), size));
    Kinetra::PVMFFileSource raw(path);
    ReadAll(raw);
    Kinetra::QuicktimeFileSource movie(path);
    ReadAll(movie);
    return 0;
}
