/*
 * Estimates engine torque and power for a row from acceleration, engine speed and road speed. The
 * settings come from DeSerialize or CloneFrom and stay in the units they were entered in.
 * Initialize converts them to metric working values, computes the whole table into rows_ and feeds
 * the statistics, and GetValueAtRowIndex then only looks results up. Initialize must therefore run
 * again after a setting changes.
 */
#include "kavro/telemetry_data/HPAndTorqueCalculator.h"

#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

const std::string HPAndTorqueCalculator::OUTPUT_UNITS_ATTRIBUTE_NAME = "outputUnits";
const std::string HPAndTorqueCalculator::WEIGHT_ATTRIBUTE_NAME = "mass";
const std::string HPAndTorqueCalculator::USE_RESISTANCE_CALCULATION_ATTRIBUTE_NAME = "useResistanceCalculation";
const std::string HPAndTorqueCalculator::DRAG_COEFFICIENT_ATTRIBUTE_NAME = "dragCoefficient";
const std::string HPAndTorqueCalculator::FRONTAL_AREA_ATTRIBUTE_NAME = "frontalArea";
const std::string HPAndTorqueCalculator::ROLLING_RESISTANCE_ATTRIBUTE_NAME = "rollingResistance";

// The order of these lists matters: Initialize reads acceleration, RPM and velocity through input
// indices 0, 1 and 2, while torque is output 0 and horsepower output 1 in both statistics_ and
// GetValueAtRowIndex.
HPAndTorqueCalculator::HPAndTorqueCalculator()
    : CatalogueCalculator(
          {Resources::s_HPAndTorqueCalculator_XmlNodeName, Resources::s_HPAndTorqueCalculator_FriendlyName,
           Resources::s_HPAndTorqueCalculator_Description},
          {{"Acceleration Gs", "AccelerationColumnName"},
           {"RPM", "RPMColumnName"},
           {"Velocity", "VelocityColumnName"},
           {"Current Gear", "CurrentGearColumnName"}},
          {{"Torque", "TorqueColumnName"}, {"Horsepower", "HPColumnName"}}, 2) {}

// A source of another calculator type passes on only what the base class copies. The computed
// rows_ are not copied, so the clone needs its own Initialize.
void HPAndTorqueCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    const auto* same = dynamic_cast<const HPAndTorqueCalculator*>(other);
    if (!same) {
        return;
    }
    inputUnit_ = same->inputUnit_;
    outputUnit_ = same->outputUnit_;
    gearCount_ = same->gearCount_;
    tireDiameter_ = same->tireDiameter_;
    finalDriveRatio_ = same->finalDriveRatio_;
    gearRatios_ = same->gearRatios_;
    mass_ = same->mass_;
    useResistance_ = same->useResistance_;
    rollingResistance_ = same->rollingResistance_;
    dragCoefficient_ = same->dragCoefficient_;
    frontalArea_ = same->frontalArea_;
}

// Any standard exception raised while the attributes below are read leaves as a KTException
// carrying its text. Fields assigned before the failure keep their new values. Errors from the
// base class call lie outside the try and pass through unchanged.
void HPAndTorqueCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    try {
        const std::string input = XMLTools::GetRequiredStringAttribute(node, INPUT_UNITS_ATTRIBUTE_NAME);
        const std::string output = XMLTools::GetRequiredStringAttribute(node, OUTPUT_UNITS_ATTRIBUTE_NAME);
        inputUnit_ = getUnitTypeFromString(input);
        outputUnit_ = getUnitTypeFromString(output);
        gearCount_ = XMLTools::GetRequiredInt32Attribute(node, GEAR_COUNT_ATTRIBUTE_NAME);
        tireDiameter_ = XMLTools::GetRequiredDoubleAttribute(node, TIRE_DIAMETER_ATTRIBUTE_NAME);
        finalDriveRatio_ = XMLTools::GetRequiredDoubleAttribute(node, FINAL_DRIVE_RATIO_ATTRIBUTE_NAME);
        mass_ = XMLTools::GetRequiredDoubleAttribute(node, WEIGHT_ATTRIBUTE_NAME);
        // Every slot of gearRatios_ needs its attribute, whatever gearCount_ says.
        for (std::size_t g = 0; g < gearRatios_.size(); ++g) {
            gearRatios_[g] = XMLTools::GetRequiredDoubleAttribute(node, *GEAR_RATIO_ATTRIBUTE_NAMES[g]);
        }
        useResistance_ = XMLTools::GetRequiredBoolAttribute(node, USE_RESISTANCE_CALCULATION_ATTRIBUTE_NAME);
        rollingResistance_ = XMLTools::GetRequiredDoubleAttribute(node, ROLLING_RESISTANCE_ATTRIBUTE_NAME);
        dragCoefficient_ = XMLTools::GetRequiredDoubleAttribute(node, DRAG_COEFFICIENT_ATTRIBUTE_NAME);
        frontalArea_ = XMLTools::GetRequiredDoubleAttribute(node, FRONTAL_AREA_ATTRIBUTE_NAME);
    } catch (const std::exception& e) {
        throw KTException(std::string("Invalid input") + e.what());
    }
}

// Writes the attributes that DeSerialize requires, under the same names. Mass, diameter and area
// go out unconverted, so saving and loading does not scale them.
void HPAndTorqueCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                      const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, INPUT_UNITS_ATTRIBUTE_NAME, getUnitTypeString(inputUnit_));
    XMLTools::AddAttribute(document, *node, OUTPUT_UNITS_ATTRIBUTE_NAME, getUnitTypeString(outputUnit_));
    XMLTools::AddAttribute(document, *node, GEAR_COUNT_ATTRIBUTE_NAME, gearCount_);
    XMLTools::AddAttribute(document, *node, TIRE_DIAMETER_ATTRIBUTE_NAME, tireDiameter_);
    XMLTools::AddAttribute(document, *node, FINAL_DRIVE_RATIO_ATTRIBUTE_NAME, finalDriveRatio_);
    for (std::size_t g = 0; g < gearRatios_.size(); ++g) {
        XMLTools::AddAttribute(document, *node, *GEAR_RATIO_ATTRIBUTE_NAMES[g], gearRatios_[g]);
    }
    XMLTools::AddAttribute(document, *node, WEIGHT_ATTRIBUTE_NAME, mass_);
    XMLTools::AddAttribute(document, *node, USE_RESISTANCE_CALCULATION_ATTRIBUTE_NAME, useResistance_);
    XMLTools::AddAttribute(document, *node, ROLLING_RESISTANCE_ATTRIBUTE_NAME, rollingResistance_);
    XMLTools::AddAttribute(document, *node, DRAG_COEFFICIENT_ATTRIBUTE_NAME, dragCoefficient_);
    XMLTools::AddAttribute(document, *node, FRONTAL_AREA_ATTRIBUTE_NAME, frontalArea_);
}

void HPAndTorqueCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    ResetStatistics();
    const int n = holder->getRowCount();
    if (n <= 0) {
        return;
    }
    // Row 0 keeps this zero pair, because the loop stores the result computed from row i in row i
    // + 1.
    rows_.assign(static_cast<std::size_t>(n), {0, 0});
    // Accounts for row 0, which the loop never writes.
    statistics_[0].ValueAdded(0);
    statistics_[1].ValueAdded(0);
    const bool standardInput = inputUnit_ == Standard;
    // Pounds to kilograms, inches to metres and square feet to square metres: 3000 lb is about
    // 1360.8 kg and a 25 inch tyre 0.635 m.
    const double mass = standardInput ? mass_ * 0.45359237 : mass_;
    const double diameter = standardInput ? tireDiameter_ * 0.0254 : tireDiameter_;
    const double area = standardInput ? frontalArea_ * 0.09290304 : frontalArea_;
    if (n < 2) {
        return;
    }
    const double circumference = 3.14159265 * diameter;
    // Radius times mass: multiplied by an acceleration in m/s², it gives the torque at the wheel
    // in N·m.
    const double lever = diameter * 0.5 * mass;
    const int accelerationColumn = inputColumnIndices_[0];
    const int rpmColumn = inputColumnIndices_[1];
    const int velocityColumn = inputColumnIndices_[2];
    for (int i = 0; i + 1 < n; ++i) {
        std::pair<double, double>& out = rows_[static_cast<std::size_t>(i) + 1];
        const double a = holder->GetDataValueAtRowIndex(i, accelerationColumn);
        // The negated test also catches NaN. Braking, coasting and unreadable rows keep the zero
        // pair and count as zeros in the statistics.
        if (!(a > 0) || (outputUnit_ != Standard && outputUnit_ != Metric)) {
            statistics_[0].ValueAdded(0);
            statistics_[1].ValueAdded(0);
            continue;
        }
        const double rpm = holder->GetDataValueAtRowIndex(i, rpmColumn);
        double v = holder->GetDataValueAtRowIndex(i, velocityColumn);
        // Miles per hour to metres per second; otherwise the column is taken to be in metres per
        // second already.
        if (standardInput) {
            v *= 0.44704;
        }
        const double revolutionsPerSecond = rpm / 60;
        // Engine turns per wheel turn, derived from the motion rather than from the gear settings.
        // With a 0.635 m tyre, 3000 rpm and 20 m/s, the car moves 0.4 m per engine turn, and 1.995
        // / 0.4 is about 4.99. A zero marks a standing engine or car and also prevents a division
        // by zero.
        const double ratio =
            revolutionsPerSecond == 0 || v / revolutionsPerSecond == 0 ? 0 : circumference / (v / revolutionsPerSecond);
        // Despite its name this is an acceleration in m/s²; the mass comes in through lever.
        double force = a * 9.80665;
        if (useResistance_) {
            // Drag and rolling resistance are forces, so they are divided by the mass to match. A
            // rolling resistance of 0.015 adds 0.015 * 9.80665, about 0.147 m/s², at any mass.
            force += (v * v * (dragCoefficient_ * 0.6 * area) + rollingResistance_ * mass * 9.80665) / mass;
        }
        if (ratio == 0) {
            // No drive ratio (standing start): no torque to tell.
            out = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
            // Leaves before ValueAdded, which keeps these NaN pairs out of the statistics.
            continue;
        }
        // Continuing the example with 1360.8 kg, 0.3 g and no resistance: 2.942 * 432.05 / 4.99 is
        // about 255 N·m at the engine.
        const double torque = force * lever / ratio;
        // 200 N·m at 5000 rpm gives about 147.5 lb·ft and 140.4 hp, or 104.7 kW in the metric
        // case. The divisors 5252 and 9549 belong to those torque units and cannot be exchanged.
        out = outputUnit_ == Standard ? std::pair{torque * 0.7375621, rpm * torque * 0.7375621 / 5252}
                                      : std::pair{torque, rpm * torque / 9549};
        statistics_[0].ValueAdded(out.first);
        statistics_[1].ValueAdded(out.second);
    }
}

// Gives 0 while nothing has been computed, but NaN for a row outside a computed table. Any
// outputIndex other than 0 selects the power.
double HPAndTorqueCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int outputIndex) {
    if (rows_.empty()) {
        return 0;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::pair<double, double>& pair = rows_[static_cast<std::size_t>(row)];
    return outputIndex == 0 ? pair.first : pair.second;
}

}  // namespace Kinetra
