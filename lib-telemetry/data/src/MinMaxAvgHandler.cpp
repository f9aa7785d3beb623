/*
 * Holds the empty state of a running minimum, maximum and total, and derives the average from
 * total and count.
 */
#include "kavro/telemetry_data/MinMaxAvgHandler.h"

#include <cmath>
#include <limits>

namespace Kinetra {

MinMaxAvgHandler::MinMaxAvgHandler() {
    Reset();
}

void MinMaxAvgHandler::Reset() {
    // NaN marks that no value has been seen.
    min_ = std::numeric_limits<double>::quiet_NaN();
    max_ = std::numeric_limits<double>::quiet_NaN();
    count_ = 0;
    rowAtMax_ = -1;
    rowAtMin_ = -1;
    total_ = 0;
}

double MinMaxAvgHandler::GetAverage() const {
    if (count_ == 0 || total_ == 0) {
        return 0;
    }
    return total_ / static_cast<double>(count_);
}

}  // namespace Kinetra
