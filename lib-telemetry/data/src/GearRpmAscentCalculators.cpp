/*
 * Derives telemetry columns from recorded ones: gear from RPM and speed, RPM from PPM, and ascent,
 * descent and altitude extremes from altitude and speed. The gear and ascent calculators do their
 * work in Initialize, in one pass over the holder's rows, and their value getters then read stored
 * results. Settings must therefore be in place before Initialize, which has to run again after
 * they change. The PPM converter instead reads the holder and converts at each query. Positions in
 * inputColumnIndices_ follow the order in which the constructors list the inputs.
 */
#include "kavro/telemetry_data/GearRpmAscentCalculators.h"

#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

// ---- current gear

CurrentGearCalculator::CurrentGearCalculator()
    : CatalogueCalculator(
          {Resources::s_CurrentGearCalculator_XmlNodeName, Resources::s_CurrentGearCalculator_FriendlyName,
           Resources::s_CurrentGearCalculator_Description},
          {{"RPM", "RPMColumnName"}, {"Speed", "SpeedColumnName"}}, {{"Current Gear", "CurrentGearColumnName"}}) {}

// Copies the settings but not gears_, so a clone needs its own Initialize before it reports gears.
// When other is a different calculator type the cast gives null and only the Calculator part is
// copied.
void CurrentGearCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const CurrentGearCalculator*>(other)) {
        tireDiameter_ = same->tireDiameter_;
        finalDriveRatio_ = same->finalDriveRatio_;
        gearRatios_ = same->gearRatios_;
        // The profile's clones compute in the profile's unit.
        inputUnit_ = same->inputUnit_;
        gearCount_ = same->gearCount_;
    }
}

// Errors from the gear attributes are rethrown as KTException with the original text appended,
// while those from Calculator::DeSerialize pass through unchanged because that call sits outside
// the try.
void CurrentGearCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    try {
        inputUnit_ = getUnitTypeFromString(XMLTools::GetRequiredStringAttribute(node, INPUT_UNITS_ATTRIBUTE_NAME));
        tireDiameter_ = XMLTools::GetRequiredDoubleAttribute(node, TIRE_DIAMETER_ATTRIBUTE_NAME);
        finalDriveRatio_ = XMLTools::GetRequiredDoubleAttribute(node, FINAL_DRIVE_RATIO_ATTRIBUTE_NAME);
        // Every slot of gearRatios_ must have its attribute, and GEAR_RATIO_ATTRIBUTE_NAMES needs
        // at least as many entries as gearRatios_.
        for (std::size_t g = 0; g < gearRatios_.size(); ++g) {
            gearRatios_[g] = XMLTools::GetRequiredDoubleAttribute(node, *GEAR_RATIO_ATTRIBUTE_NAMES[g]);
        }
    } catch (const std::exception& e) {
        Debug::WriteLine("Invalid input");
        throw KTException(std::string("Invalid input: ") + e.what());
    }
}

void CurrentGearCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                      const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, INPUT_UNITS_ATTRIBUTE_NAME, getUnitTypeString(inputUnit_));
    XMLTools::AddAttribute(document, *node, TIRE_DIAMETER_ATTRIBUTE_NAME, tireDiameter_);
    XMLTools::AddAttribute(document, *node, FINAL_DRIVE_RATIO_ATTRIBUTE_NAME, finalDriveRatio_);
    XMLTools::AddAttribute(document, *node, GEAR_COUNT_ATTRIBUTE_NAME, gearCount_);
    // Writes unused gears too, with their ratio of 0, because DeSerialize requires an attribute
    // for each slot.
    for (std::size_t g = 0; g < gearRatios_.size(); ++g) {
        XMLTools::AddAttribute(document, *node, *GEAR_RATIO_ATTRIBUTE_NAMES[g], gearRatios_[g]);
    }
}

// Picks for each row the gear whose theoretical speed lies closest to the recorded one. Metric
// example with circumference 2, final drive 3 and ratios 2 and 1: at 3000 RPM the wheel turns 500
// or 1000 times a minute, giving 60 or 120. A recorded speed of 65 differs by 5 and 55, so gear 1
// is stored.
void CurrentGearCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    ResetStatistics();
    const int n = holder->getRowCount();
    if (n <= 0) {
        return;
    }
    gears_.assign(static_cast<std::size_t>(n), 0);
    // Row 0 is given gear 1 without looking at its data, and it is not fed to the statistics; the
    // loop starts at row 1.
    gears_[0] = 1;
    const double circumference = tireDiameter_ * 3.141592653589793;
    for (int r = 1; r < n; ++r) {
        const double rpm = holder->GetDataValueAtRowIndex(r, inputColumnIndices_[0]);
        const double speed = holder->GetDataValueAtRowIndex(r, inputColumnIndices_[1]);
        double best = std::numeric_limits<double>::max();
        // Stays 0 when no ratio produces a usable difference, for instance when all ratios are 0.
        int gear = 0;
        for (std::size_t g = 0; g < gearRatios_.size(); ++g) {
            // A ratio of 0 marks an unused slot; without the skip it would cause a division by
            // zero below.
            if (gearRatios_[g] == 0) {
                continue;
            }
            const double wheel = rpm / (gearRatios_[g] * finalDriveRatio_);
            double estimate = 0;
            if (inputUnit_ == Standard) {
                estimate = wheel * circumference * 1.57828283e-05 * 60;
            } else if (inputUnit_ == Metric) {
                estimate = wheel * circumference * 60 / 1000;
            }
            const double difference = std::fabs(estimate - speed);
            // The strict comparison lets the lower gear win a tie.
            if (best > difference) {
                best = difference;
                // Gears count from 1 while slots count from 0. Skipped slots still count, so a
                // ratio in slot 2 is gear 3 even if slot 1 is 0.
                gear = static_cast<int>(g) + 1;
            }
        }
        gears_[static_cast<std::size_t>(r)] = gear;
        statistics_[0].ValueAdded(gear);
    }
}

double CurrentGearCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int) {
    return gears_.empty() ? 0 : ValueAt(gears_, row);
}

// ---- PPM to RPM

const std::string PpmToRpmConverter::CYLINDER_COUNT_ATTRIBUTE_NAME = "cylinderCount";
// Serialize and DeSerialize share these names, so renaming one stops existing XML from loading its
// value.
const std::string PpmToRpmConverter::PROMPT_FOR_CYLINDER_COUNT_ATTRIBUTE_NAME = "promptForCylinderCount";

PpmToRpmConverter::PpmToRpmConverter()
    : CatalogueCalculator({Resources::s_PpmToRpmConverter_XmlNodeName, Resources::s_PpmToRpmConverter_FriendlyName,
                           Resources::s_PpmToRpmConverter_Description},
                          {{"PPM", "PPMColumnName"}}, {{"RPM", "RPMColumnName"}}, 0) {}

void PpmToRpmConverter::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const PpmToRpmConverter*>(other)) {
        cylinderCount_ = same->cylinderCount_;
        promptForCylinderCount_ = same->promptForCylinderCount_;
    }
}

void PpmToRpmConverter::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    cylinderCount_ = XMLTools::GetRequiredInt32Attribute(node, CYLINDER_COUNT_ATTRIBUTE_NAME);
    promptForCylinderCount_ = XMLTools::GetRequiredBoolAttribute(node, PROMPT_FOR_CYLINDER_COUNT_ATTRIBUTE_NAME);
}

void PpmToRpmConverter::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                  const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, CYLINDER_COUNT_ATTRIBUTE_NAME, cylinderCount_);
    XMLTools::AddAttribute(document, *node, PROMPT_FOR_CYLINDER_COUNT_ATTRIBUTE_NAME, promptForCylinderCount_);
}

double PpmToRpmConverter::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int) {
    return ConvertValue(holder->GetDataValueAtRowIndex(row, inputColumnIndices_.at(0)));
}

// Converting the input's minimum gives the output's minimum only while ConvertValue preserves
// order. GetMax and the two row lookups depend on the same property.
double PpmToRpmConverter::GetMin(const DataColumnHolder* holder, int) const {
    return ConvertValue(holder->GetMinDataValue(inputColumnIndices_.at(0)));
}

double PpmToRpmConverter::GetMax(const DataColumnHolder* holder, int) const {
    return ConvertValue(holder->GetMaxDataValue(inputColumnIndices_.at(0)));
}

int PpmToRpmConverter::GetRowAtMin(const DataColumnHolder* holder, int) const {
    return holder->GetRowAtMin(inputColumnIndices_.at(0));
}

int PpmToRpmConverter::GetRowAtMax(const DataColumnHolder* holder, int) const {
    return holder->GetRowAtMax(inputColumnIndices_.at(0));
}

// Converts the average once instead of averaging converted rows; the two agree as long as
// ConvertValue is linear.
double PpmToRpmConverter::GetAverage(const DataColumnHolder* holder, int) const {
    return ConvertValue(holder->GetAverageDataValue(inputColumnIndices_.at(0)));
}

// ---- ascent and descent

const std::string AscentDescentCalculator::PARAMETER_ATTRIBUTE_NAME = "parameter";
const std::string AscentDescentCalculator::THRESHOLD_ATTRIBUTE_NAME = "speed_threshold";

AscentDescentCalculator::AscentDescentCalculator()
    : CatalogueCalculator(
          {Resources::s_AscentDescentCalculator_XmlNodeName, Resources::s_AscentDescentCalculator_FriendlyName,
           Resources::s_AscentDescentCalculator_Description},
          {{"Input Altitude", "InputAltitudeColumnName"}, {"Input Speed", "InputSpeedColumnName"}},
          {{"Total Ascent", "TotalAscentColumnName"},
           {"Total Descent", "TotalDescentColumnName"},
           {"Altitude Min", "AltitudeMinColumnName"},
           {"Altitude Max", "AltitudeMaxColumnName"}},
          2) {}

// Only the two settings are copied here; the running totals and extremes come from the clone's own
// Initialize.
void AscentDescentCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const AscentDescentCalculator*>(other)) {
        parameter_ = same->parameter_;
        speedThreshold_ = same->speedThreshold_;
    }
}

void AscentDescentCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    parameter_ = XMLTools::GetFloatAttribute(node, PARAMETER_ATTRIBUTE_NAME, 0);
    speedThreshold_ = XMLTools::GetFloatAttribute(node, THRESHOLD_ATTRIBUTE_NAME, 0);
}

void AscentDescentCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                        const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, PARAMETER_ATTRIBUTE_NAME, parameter_);
    XMLTools::AddAttribute(document, *node, THRESHOLD_ATTRIBUTE_NAME, speedThreshold_);
}

// Splits the rows into steps and adds each step's net altitude change to the ascent or descent
// total. Ups and downs inside one step cancel: +5 then -3 counts as an ascent of 2. A larger
// parameter_ therefore smooths out more altitude noise.
void AscentDescentCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    const int altitudeColumn = inputColumnIndices_[0];
    const int speedColumn = inputColumnIndices_[1];
    // With a negative altitude index nothing is computed, and GetValueAtRowIndex answers 0 if the
    // totals have never been filled.
    if (altitudeColumn < 0) {
        return;
    }
    ResetStatistics();
    const int n = holder->getRowCount();
    ascents_.assign(static_cast<std::size_t>(std::max(0, n)), 0);
    descents_.assign(static_cast<std::size_t>(std::max(0, n)), 0);
    if (n <= 0) {
        return;
    }
    const std::vector<double> altitudes = ReadColumn(holder, altitudeColumn);
    const std::vector<double> times = ReadColumn(holder, holder->getTimeColumnIndex());
    // Reading element 0 relies on the return above for an empty holder.
    altitudeMin_ = altitudeMax_ = altitudes[0];
    altitudeMinRow_ = altitudeMaxRow_ = 0;
    double rise = 0;
    double elapsed = parameter_;  // row 1 always ends a step
    double speeds = 0;
    for (std::size_t r = 1; r < altitudes.size(); ++r) {
        rise += altitudes[r] - altitudes[r - 1];
        speeds += holder->GetDataValueAtRowIndex(static_cast<int>(r), speedColumn);
        // Carries the totals forward before the possible continue, so rows inside a step show the
        // last total instead of 0.
        ascents_[r] = ascents_[r - 1];
        descents_[r] = descents_[r - 1];
        // The check comes before the row's time is added. With parameter_ 2 and rows one time unit
        // apart, row 1 ends a step, rows 2 and 3 bring elapsed to 1 and 2, and row 4 ends the
        // next. With parameter_ 0 every row ends a step.
        if (!(elapsed >= parameter_)) {
            elapsed += times[r] - times[r - 1];
            continue;
        }
        // speeds is never reset, so this is the average speed over rows 1 to r, not over the step.
        // Speeds 0, 0 and 6 give 2 at row 3. If the average does not exceed the threshold, the
        // step's rise is dropped, since rise is cleared below either way.
        if (speeds / static_cast<double>(r) > speedThreshold_) {
            (rise >= 0 ? ascents_[r] : descents_[r]) += std::fabs(rise);
        }
        // The extremes over row 0 and the rows that end a step.
        if (altitudes[r] < altitudeMin_) {
            altitudeMin_ = altitudes[r];
            altitudeMinRow_ = static_cast<int>(r);
        }
        if (altitudes[r] > altitudeMax_) {
            altitudeMax_ = altitudes[r];
            altitudeMaxRow_ = static_cast<int>(r);
        }
        // Only rows that end a step reach the statistics, including those whose rise was dropped.
        statistics_[0].ValueAdded(ascents_[r]);
        statistics_[1].ValueAdded(descents_[r]);
        rise = 0;
        elapsed = 0;
    }
}

// Outputs 0 and 1 are running totals that vary by row; the others are altitude extremes, the same
// for every row.
double AscentDescentCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int outputIndex) {
    if (ascents_.empty()) {
        return 0;
    }
    if (outputIndex == 0 || outputIndex == 1) {
        return ValueAt(outputIndex == 0 ? ascents_ : descents_, row);
    }
    return Extreme(outputIndex);
}

// An extreme is a single value for the whole recording, so it serves as its own minimum, maximum
// and average in this getter and the next two.
double AscentDescentCalculator::GetMin(const DataColumnHolder*, int outputIndex) const {
    return outputIndex == 0 || outputIndex == 1 ? StatisticsOf(outputIndex).GetMin() : Extreme(outputIndex);
}

double AscentDescentCalculator::GetMax(const DataColumnHolder*, int outputIndex) const {
    return outputIndex == 0 || outputIndex == 1 ? StatisticsOf(outputIndex).GetMax() : Extreme(outputIndex);
}

double AscentDescentCalculator::GetAverage(const DataColumnHolder*, int outputIndex) const {
    return outputIndex == 0 || outputIndex == 1 ? StatisticsOf(outputIndex).GetAverage() : Extreme(outputIndex);
}

// For the extremes, this and GetRowAtMax both give the row where that extreme was found.
int AscentDescentCalculator::GetRowAtMin(const DataColumnHolder*, int outputIndex) const {
    return outputIndex == 0 || outputIndex == 1 ? StatisticsOf(outputIndex).GetRowAtMin() : ExtremeRow(outputIndex);
}

int AscentDescentCalculator::GetRowAtMax(const DataColumnHolder*, int outputIndex) const {
    return outputIndex == 0 || outputIndex == 1 ? StatisticsOf(outputIndex).GetRowAtMax() : ExtremeRow(outputIndex);
}

}  // namespace Kinetra
