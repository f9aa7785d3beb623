/*
 * Holds two column calculators: one gives the change from the previous row, the other an average
 * over a time window around each row. Both read a DataColumnHolder through the column index in
 * inputColumnIndices_[0], where a negative index means there is no input, and both feed their
 * results to statistics_[0] during Initialize. The delta is worked out anew on each request,
 * whereas the average is computed for the whole column in Initialize and then served from values_.
 * The averaging calculator must therefore be initialized again after its input or settings change.
 */
#include "kavro/telemetry_data/DeltaAndAveraging.h"

#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

// ---- delta

DeltaValueCalculator::DeltaValueCalculator()
    : CatalogueCalculator(
          {Resources::s_DeltaValueCalculator_XmlNodeName, Resources::s_DeltaValueCalculator_FriendlyName,
           Resources::s_DeltaValueCalculator_Description},
          {{"Input Value", "InputValueColumnName"}}, {{"Output Value", "OutputValueColumnName"}}) {}

void DeltaValueCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    if (inputColumnIndices_[0] < 0) {
        return;
    }
    // Old figures are dropped so that initializing again does not count rows twice.
    ResetStatistics();
    for (int r = 0; r < holder->getRowCount(); ++r) {
        statistics_[0].ValueAdded(GetValueAtRowIndex(holder, r, 0));
    }
}

double DeltaValueCalculator::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int) {
    // The first row has no predecessor, so its change is 0. Inputs 10, 12, 9 give 0, 2, -3.
    if (row == 0) {
        return 0;
    }
    const int column = inputColumnIndices_.empty() ? -1 : inputColumnIndices_[0];
    const double previous = holder->GetDataValueAtRowIndex(row - 1, column);
    const double current = holder->GetDataValueAtRowIndex(row, column);
    // A gap in the data spoils two results: that of the missing row and that of the row after it.
    if (std::isnan(previous) || std::isnan(current)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return current - previous;
}

// ---- averaging

const std::string AveragingCalculator::PARAMETER_ATTRIBUTE_NAME = "parameter";
const std::string AveragingCalculator::AVERAGING_MODE_ATTRIBUTE_NAME = "mode";
const std::string AveragingCalculator::AVERAGING_DIRECTION_ATTRIBUTE_NAME = "direction";
// Positions matter: Initialize takes index 0 as plain averaging and any other index as angles, and
// index 0 is also the default when a file names no mode.
const std::vector<std::string> AveragingCalculator::AVERAGING_MODES = {"Simple", "Angle"};
// Initialize tests these positions too: 1 turns the forward walk off, 2 turns the backward walk
// off, and 0 leaves both on.
const std::vector<std::string> AveragingCalculator::AVERAGING_DIRECTIONS = {"Backwards and Forwards", "Backwards",
                                                                            "Forwards"};

AveragingCalculator::AveragingCalculator()
    : CatalogueCalculator({Resources::s_AveragingCalculator_XmlNodeName, Resources::s_AveragingCalculator_FriendlyName,
                           Resources::s_AveragingCalculator_Description},
                          {{"Input Value", "InputValueColumnName"}}, {{"Output Value", "OutputValueColumnName"}}) {
    // Going through the setters keeps each text and its index in step from the start.
    setAveragingModeString(AVERAGING_MODES[0]);
    setAveragingDirectionString(AVERAGING_DIRECTIONS[0]);
}

void AveragingCalculator::setAveragingModeString(const std::string& text) {
    // The text is kept beside the index because Serialize writes the text, so a saved file does
    // not depend on the order of the lists.
    modeText_ = text;
    mode_ = Helper::IndexOf(AVERAGING_MODES, text);
}

void AveragingCalculator::setAveragingDirectionString(const std::string& text) {
    directionText_ = text;
    direction_ = Helper::IndexOf(AVERAGING_DIRECTIONS, text);
}

// Copies the settings but not values_, so a clone needs its own Initialize before it returns
// averages. For another calculator type only the base part is copied.
void AveragingCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const AveragingCalculator*>(other)) {
        parameter_ = same->parameter_;
        modeText_ = same->modeText_;
        mode_ = same->mode_;
        directionText_ = same->directionText_;
        direction_ = same->direction_;
    }
}

// parameter must be present, while mode and direction fall back to the first list entries when a
// node lacks them.
void AveragingCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    parameter_ = XMLTools::GetRequiredDoubleAttribute(node, PARAMETER_ATTRIBUTE_NAME);
    setAveragingModeString(XMLTools::GetStringAttribute(node, AVERAGING_MODE_ATTRIBUTE_NAME, AVERAGING_MODES[0]));
    setAveragingDirectionString(
        XMLTools::GetStringAttribute(node, AVERAGING_DIRECTION_ATTRIBUTE_NAME, AVERAGING_DIRECTIONS[0]));
}

void AveragingCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                    const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, PARAMETER_ATTRIBUTE_NAME, parameter_);
    XMLTools::AddAttribute(document, *node, AVERAGING_MODE_ATTRIBUTE_NAME, modeText_);
    XMLTools::AddAttribute(document, *node, AVERAGING_DIRECTION_ATTRIBUTE_NAME, directionText_);
}

// Fills values_ with one average per row. parameter_ is the window length in the units of the time
// column. When it is zero or negative no walk takes a row, and the Simple mode passes the input
// through unchanged.
void AveragingCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    const int column = inputColumnIndices_[0];
    if (column < 0) {
        return;
    }
    ResetStatistics();
    const int n = holder->getRowCount();
    if (n <= 0) {
        values_.clear();
        return;
    }
    const std::vector<double> times = ReadColumn(holder, holder->getTimeColumnIndex());
    const std::vector<double> inputs = ReadColumn(holder, column);
    const auto time = [&](int r) { return times[static_cast<std::size_t>(r)]; };
    const auto value = [&](int r) { return inputs[static_cast<std::size_t>(r)]; };
    values_.assign(static_cast<std::size_t>(n), 0);
    const bool simple = mode_ == 0;
    const bool backward = direction_ != 2;
    const bool forward = direction_ != 1;
    const double start = time(0);
    const double end = time(n - 1);
    // The rows a walk takes lie in [lo, h] and [h, hi]; with times that never
    // go back and finite values the sums come from prefix sums and both ends
    // only move forward, so a clock that stands still costs nothing extra.
    // Otherwise each walk goes row by row.
    bool sliding = std::isfinite(start) && std::isfinite(end);
    for (int r = 0; r < n && sliding; ++r) {
        // Using >= lets repeated times through. A NaN time fails the comparison, so it too leads
        // to the row-by-row walk.
        sliding = std::isfinite(value(r)) && (r == 0 || time(r) >= time(r - 1));
    }
    std::vector<double> prefix;        // sums of the values (or of the sines)
    std::vector<double> prefixCosine;  // sums of the cosines
    if (sliding) {
        // prefix[i] is the sum of the first i rows, hence the extra element. Values 2, 4, 6 give
        // 0, 2, 6, 12, and rows 1 to 2 sum to 12 - 2 = 10.
        prefix.assign(static_cast<std::size_t>(n) + 1, 0);
        prefixCosine.assign(simple ? 0 : static_cast<std::size_t>(n) + 1, 0);
        for (int r = 0; r < n; ++r) {
            const std::size_t i = static_cast<std::size_t>(r);
            const double radians = value(r) * 0.017453292519943295;
            prefix[i + 1] = prefix[i] + (simple ? value(r) : std::sin(radians));
            if (!simple) {
                prefixCosine[i + 1] = prefixCosine[i] + std::cos(radians);
            }
        }
    }
    // Declared outside the loop so that they carry over from row to row. Neither goes back, so all
    // rows together cost time in proportion to n.
    int lo = 0;
    int hi = 0;
    for (int h = 0; h < n; ++h) {
        double sum = 0;
        double sines = 0;
        double cosines = 0;
        int count = 0;
        const auto takeRange = [&](int from, int to) {  // rows from..to
            // Turns the inclusive range from..to into the half-open form that the prefix sums
            // need.
            const std::size_t a = static_cast<std::size_t>(from);
            const std::size_t b = static_cast<std::size_t>(to) + 1;
            count += to - from + 1;
            if (simple) {
                sum += prefix[b] - prefix[a];
            } else {
                sines += prefix[b] - prefix[a];
                cosines += prefixCosine[b] - prefixCosine[a];
            }
        };
        const auto take = [&](int r) {
            ++count;
            if (simple) {
                sum += value(r);
            } else {
                sines += std::sin(value(r) * 0.017453292519943295);
                cosines += std::cos(value(r) * 0.017453292519943295);
            }
        };
        if (backward) {
            // Cut short at the start of the data, and zero at the first row. With times 0, 1, 2, 3
            // and a parameter of 2, row 3 takes rows 2 and 3, since row 1 is exactly 2 away and
            // the limit is strict. Row 1 has a window of 1 and takes just itself.
            const double window = std::min(parameter_, time(h) - start);
            if (window > 0 && sliding) {
                // Every row less than the window before h.
                while (lo < h && !(time(h) - time(lo) < window)) {
                    ++lo;
                }
                takeRange(std::min(lo, h), h);
            } else if (window > 0) {
                int r = h;
                double span = 0;
                // Takes row h before testing the span, then adds one time gap per step. The break
                // at row 0 is needed because clocks that jump back may keep the span below the
                // window.
                do {
                    take(r);
                    if (r == 0) {
                        break;
                    }
                    span += time(r) - time(r - 1);
                    --r;
                } while (span < window);
            }
        }
        if (forward) {
            // The mirror image, zero at the last row. When both directions are on and both windows
            // are positive, row h is taken by each, so it weighs double in the average.
            const double window = std::min(parameter_, end - time(h));
            if (window > 0 && sliding) {
                // Every row less than the window after h, never the last.
                hi = std::max(hi, h);
                // With times 0, 1, 2, 3 and a parameter of 2, row 0 takes rows 0 and 1. The bound
                // n - 2 also keeps hi + 1 inside the data.
                while (hi + 1 <= n - 2 && time(hi + 1) - time(h) < window) {
                    ++hi;
                }
                takeRange(h, std::max(h, std::min(hi, n - 2)));
            } else if (window > 0) {
                int r = h;
                double span = 0;
                do {
                    take(r);
                    // Stops before the last row, which also keeps time(r + 1) within range. The
                    // last row itself does not get here, as its window is zero.
                    if (r == n - 2) {
                        break;
                    }
                    span += time(r + 1) - time(r);
                    ++r;
                } while (span < window);
            }
        }
        double result;
        if (simple) {
            // No row was taken, as for the first row when looking backwards, so the row's own
            // value stands and a division by zero is avoided.
            result = count == 0 ? value(h) : sum / count;
        } else if (count == 0) {
            result = 0;
        } else {
            // Angles are averaged as directions: 350 and 20 degrees give 5, where a plain mean
            // would give 185.
            result = std::atan2(sines, cosines) * 57.29577951308232;
            // atan2 yields -180 to 180, so negative results are moved up: 350 and 0 average to -5,
            // which becomes 355.
            if (result < 0) {
                result += 360;
            }
        }
        values_[static_cast<std::size_t>(h)] = result;
        statistics_[0].ValueAdded(result);
    }
}

double AveragingCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int) {
    // Serves the stored average; before Initialize has filled values_, or when there were no rows,
    // the answer is 0.
    return values_.empty() ? 0 : ValueAt(values_, row);
}

}  // namespace Kinetra
