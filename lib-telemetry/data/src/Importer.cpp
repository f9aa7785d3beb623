/*
 * Combines the time ranges of an importer's streams into one overall start, end and calendar
 * start.
 */
#include "kavro/telemetry_data/Importer.h"

#include <cmath>

namespace Kinetra {

bool Importer::s_verbose = false;

// A set timeOrigin_ overrides the streams. Otherwise the earliest start wins, NaN starts are
// passed over, and 0 is returned if none remain.
double Importer::getStartTime() const {
    if (!std::isnan(timeOrigin_)) {
        return timeOrigin_;
    }
    double start = NAN;
    for (const auto& stream : streams_) {
        const double t = stream->getStartTime();
        if (!std::isnan(t) && (std::isnan(start) || t < start)) {
            start = t;
        }
    }
    return std::isnan(start) ? 0 : start;
}

double Importer::getEndTime() const {
    double end = NAN;
    for (const auto& stream : streams_) {
        const double t = stream->getEndTime();
        if (!std::isnan(t) && (std::isnan(end) || t > end)) {
            end = t;
        }
    }
    return std::isnan(end) ? 0 : end;
}

std::shared_ptr<DateTime> Importer::getDataStartTime() const {
    DateTimeImpl earliest(2099, 1, 1);
    for (const auto& stream : streams_) {
        const auto* start = dynamic_cast<const DateTimeImpl*>(stream->getDataStartTime().get());
        // One stream without a usable date voids the result for all; with no streams, the 2099
        // starting value is returned.
        if (!start) {
            return nullptr;
        }
        if (*start < earliest) {
            earliest = *start;
        }
    }
    return std::make_shared<DateTimeImpl>(earliest);
}

}  // namespace Kinetra
