// Running minimum, maximum (with the ordinals that set them) and average of
// a series of doubles; NaN values are not counted. One constant-time step per
// value. Plain value; no locks.
#pragma once

#include <cmath>

namespace Kinetra {

class MinMaxAvgHandler {
public:
    MinMaxAvgHandler();
    // Back to empty: min and max NaN, nothing counted.
    void Reset();
    // Counts one value; NaN changes nothing. Of equal extremes the first one
    // counted keeps its ordinal. Inline: it runs for every imported value.
    void ValueAdded(double value) {
        if (std::isnan(value)) {
            return;
        }
        if (std::isnan(min_) || value < min_) {
            min_ = value;
            rowAtMin_ = static_cast<int>(count_);
        }
        if (std::isnan(max_) || value > max_) {
            max_ = value;
            rowAtMax_ = static_cast<int>(count_);
        }
        ++count_;
        total_ += value;
    }

    // Returns: the smallest value counted; NaN when none.
    double GetMin() const { return min_; }
    // Returns: the largest value counted; NaN when none.
    double GetMax() const { return max_; }
    // Returns: the ordinal (among counted values) of the minimum; -1 when none.
    int GetRowAtMin() const { return rowAtMin_; }
    // Returns: the ordinal of the maximum; -1 when none.
    int GetRowAtMax() const { return rowAtMax_; }
    // Returns: total / count; 0 when nothing was counted or the total is 0.
    double GetAverage() const;

private:
    double min_;
    double max_;
    unsigned int count_;
    int rowAtMax_;
    int rowAtMin_;
    double total_;
};

}  // namespace Kinetra
