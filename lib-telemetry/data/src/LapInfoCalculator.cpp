/*
 * Presents the lap and segment figures of a telemetry collection as calculated columns. Nothing is
 * computed or stored here: GetValueAtRowIndex picks a getter of the collection by output index.
 * The figures describe the collection's current position, so the requested row has no influence on
 * the result.
 */
#include "kavro/telemetry_data/LapInfoCalculator.h"

#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace Kinetra {

// The names and the case numbers in GetValueAtRowIndex are tied together only by position, so an
// entry added or moved in one has to be added or moved in the other.
LapInfoCalculator::LapInfoCalculator() {
    outputColumnNames_ = DataProfileManager::LAP_RELATED_CALCULATED_DATA_TYPE_NAMES;
}

double LapInfoCalculator::GetValueAtRowIndex(const DataColumnHolder* holder, int, int outputIndex) {
    // A null holder or one that is not a TelemetryCollection gives 0 for any output.
    const auto* constCollection = dynamic_cast<const TelemetryCollection*>(holder);
    if (!constCollection) {
        return 0;
    }
    // The collection's current-position getters keep memos and read current
    // values; the collection made this calculator for itself and lends it the
    // table view only.
    auto& c = const_cast<TelemetryCollection&>(*constCollection);
    switch (outputIndex) {
        case 0:
            return c.getLapCount();
        case 1:
            return c.getLapsRemaining();
        case 2:
            // Lap and segment positions count from 0 in the collection and are shown from 1, so
            // index 4 reads as lap 5. Counts, times and distances are passed on unchanged.
            return c.getCurrentLap() + 1;
        case 3:
            return c.getCurrentLapTime();
        case 4:
            return c.getCurrentLapDistance();
        case 5:
            return c.getPreviousLapTime();
        case 6:
            return c.getFastestLapTime();
        case 7:
            return c.getFastestLap() + 1;
        case 8:
            return c.getFastestLapSamePosTimeDiff();
        case 9:
            return c.getFastestLapSoFarTime();
        case 10:
            return c.getFastestLapSoFar() + 1;
        case 11:
            return c.getFastestLapSoFarSamePosTimeDiff();
        case 12:
            return c.getTotalSegmentCount();
        case 13:
            return c.getSegmentsRemaining();
        case 14:
            return c.getCurrentSegment() + 1;
        case 15:
            return c.getCurrentSegmentTime();
        case 16:
            return c.getPreviousSegmentTime();
        case 17:
            return c.getSameSegmentFastestLapTime();
        case 18:
            return c.getSameSegmentFastestLapSamePosTimeDiff();
        case 19:
            return c.getSameSegmentFastestLapSoFarTime();
        case 20:
            return c.getSameSegmentFastestLapSoFarSamePosTimeDiff();
        case 21:
            return c.getSameSegmentFastestTime();
        case 22:
            return c.getSameSegmentFastestLap() + 1;
        case 23:
            return c.getSameSegmentFastestSamePosTimeDiff();
        case 24:
            return c.getSameSegmentFastestSoFarTime();
        case 25:
            return c.getSameSegmentFastestSoFarLap() + 1;
        case 26:
            return c.getSameSegmentFastestSoFarSamePosTimeDiff();
        default:
            return 0;
    }
}

}  // namespace Kinetra
