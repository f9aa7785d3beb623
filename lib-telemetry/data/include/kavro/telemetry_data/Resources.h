// The catalogue of gauge component kinds and calculator kinds: for each
// kind its XML element name (the key by which readers find the kind), its
// friendly name and its description.
//
// Static texts, built before any other code of the library runs and never
// changed; any thread may read them.
#pragma once

#include <string>

namespace Kinetra {

class Resources {
public:
    static const std::string s_Component_FriendlyName;
    static const std::string s_Calculator_FriendlyName;

    // Gauge components.
    static const std::string s_AnalogFace_XmlNodeName;
    static const std::string s_AnalogFace_FriendlyName;
    static const std::string s_AnalogFace_Description;
    static const std::string s_Bar_XmlNodeName;
    static const std::string s_Bar_FriendlyName;
    static const std::string s_Bar_Description;
    static const std::string s_Digit_XmlNodeName;
    static const std::string s_Digit_FriendlyName;
    static const std::string s_Digit_Description;
    static const std::string s_DynamicGaugeText_XmlNodeName;
    static const std::string s_DynamicGaugeText_FriendlyName;
    static const std::string s_DynamicGaugeText_Description;
    static const std::string s_GaugeImage_XmlNodeName;
    static const std::string s_GaugeImage_FriendlyName;
    static const std::string s_GaugeImage_Description;
    static const std::string s_Gauge_XmlNodeName;
    static const std::string s_Gauge_FriendlyName;
    static const std::string s_Gauge_Description;
    static const std::string s_GPlot_XmlNodeName;
    static const std::string s_GPlot_FriendlyName;
    static const std::string s_GPlot_Description;
    static const std::string s_ImageNeedle_XmlNodeName;
    static const std::string s_ImageNeedle_FriendlyName;
    static const std::string s_ImageNeedle_Description;
    static const std::string s_MapDot_XmlNodeName;
    static const std::string s_MapDot_FriendlyName;
    static const std::string s_MapDot_Description;
    static const std::string s_MapComponent_XmlNodeName;
    static const std::string s_MapComponent_FriendlyName;
    static const std::string s_MapComponent_Description;
    static const std::string s_PathMapComponent_XmlNodeName;
    static const std::string s_PathMapComponent_FriendlyName;
    static const std::string s_PathMapComponent_Description;
    static const std::string s_Needle_XmlNodeName;
    static const std::string s_Needle_FriendlyName;
    static const std::string s_Needle_Description;
    static const std::string s_StaticGaugeText_XmlNodeName;
    static const std::string s_StaticGaugeText_FriendlyName;
    static const std::string s_StaticGaugeText_Description;
    static const std::string s_EllipseComponent_XmlNodeName;
    static const std::string s_EllipseComponent_FriendlyName;
    static const std::string s_EllipseComponent_Description;
    static const std::string s_FilledEllipseComponent_XmlNodeName;
    static const std::string s_FilledEllipseComponent_FriendlyName;
    static const std::string s_FilledEllipseComponent_Description;
    static const std::string s_FilledRectangleComponent_XmlNodeName;
    static const std::string s_FilledRectangleComponent_FriendlyName;
    static const std::string s_FilledRectangleComponent_Description;
    static const std::string s_RectangleComponent_XmlNodeName;
    static const std::string s_RectangleComponent_FriendlyName;
    static const std::string s_RectangleComponent_Description;
    static const std::string s_ArcComponent_XmlNodeName;
    static const std::string s_ArcComponent_FriendlyName;
    static const std::string s_ArcComponent_Description;
    static const std::string s_PieComponent_XmlNodeName;
    static const std::string s_PieComponent_FriendlyName;
    static const std::string s_PieComponent_Description;
    static const std::string s_MapPositionImage_XmlNodeName;
    static const std::string s_MapPositionImage_FriendlyName;
    static const std::string s_MapPositionImage_Description;
    static const std::string s_NonLinearNeedle_XmlNodeName;
    static const std::string s_NonLinearNeedle_FriendlyName;
    static const std::string s_NonLinearNeedle_Description;
    static const std::string s_NonLinearImageNeedle_XmlNodeName;
    static const std::string s_NonLinearImageNeedle_FriendlyName;
    static const std::string s_NonLinearImageNeedle_Description;
    static const std::string s_AnimatedArcComponent_XmlNodeName;
    static const std::string s_AnimatedArcComponent_FriendlyName;
    static const std::string s_AnimatedArcComponent_Description;
    static const std::string s_AnimatedPieComponent_XmlNodeName;
    static const std::string s_AnimatedPieComponent_FriendlyName;
    static const std::string s_AnimatedPieComponent_Description;
    static const std::string s_NonLinearAnimatedArcComponent_XmlNodeName;
    static const std::string s_NonLinearAnimatedArcComponent_FriendlyName;
    static const std::string s_NonLinearAnimatedArcComponent_Description;
    static const std::string s_NonLinearAnimatedPieComponent_XmlNodeName;
    static const std::string s_NonLinearAnimatedPieComponent_FriendlyName;
    static const std::string s_NonLinearAnimatedPieComponent_Description;
    static const std::string s_ChartComponent_XmlNodeName;
    static const std::string s_ChartComponent_FriendlyName;
    static const std::string s_ChartComponent_Description;
    static const std::string s_TickerTape_XmlNodeName;
    static const std::string s_TickerTape_FriendlyName;
    static const std::string s_TickerTape_Description;
    static const std::string s_GeoMapComponent_XmlNodeName;
    static const std::string s_GeoMapComponent_FriendlyName;
    static const std::string s_GeoMapComponent_Description;

    // Calculators.
    static const std::string s_SpeedConverter_XmlNodeName;
    static const std::string s_SpeedConverter_FriendlyName;
    static const std::string s_SpeedConverter_Description;
    static const std::string s_DistanceTravelledCalculator_XmlNodeName;
    static const std::string s_DistanceTravelledCalculator_FriendlyName;
    static const std::string s_DistanceTravelledCalculator_Description;
    static const std::string s_LinearInterpolator_XmlNodeName;
    static const std::string s_LinearInterpolator_FriendlyName;
    static const std::string s_LinearInterpolator_Description;
    static const std::string s_MathCalculator_XmlNodeName;
    static const std::string s_MathCalculator_FriendlyName;
    static const std::string s_MathCalculator_Description;
    static const std::string s_DegreesToCartesianConverter_XmlNodeName;
    static const std::string s_DegreesToCartesianConverter_FriendlyName;
    static const std::string s_DegreesToCartesianConverter_Description;
    static const std::string s_PpmToRpmConverter_XmlNodeName;
    static const std::string s_PpmToRpmConverter_FriendlyName;
    static const std::string s_PpmToRpmConverter_Description;
    static const std::string s_DistanceToSpeedCalculator_XmlNodeName;
    static const std::string s_DistanceToSpeedCalculator_FriendlyName;
    static const std::string s_DistanceToSpeedCalculator_Description;
    static const std::string s_AveragingCalculator_XmlNodeName;
    static const std::string s_AveragingCalculator_FriendlyName;
    static const std::string s_AveragingCalculator_Description;
    static const std::string s_HeadingCalculator_XmlNodeName;
    static const std::string s_HeadingCalculator_FriendlyName;
    static const std::string s_HeadingCalculator_Description;
    static const std::string s_GPSAccelerationCalculator_XmlNodeName;
    static const std::string s_GPSAccelerationCalculator_FriendlyName;
    static const std::string s_GPSAccelerationCalculator_Description;
    static const std::string s_HPAndTorqueCalculator_XmlNodeName;
    static const std::string s_HPAndTorqueCalculator_FriendlyName;
    static const std::string s_HPAndTorqueCalculator_Description;
    static const std::string s_CurrentGearCalculator_XmlNodeName;
    static const std::string s_CurrentGearCalculator_FriendlyName;
    static const std::string s_CurrentGearCalculator_Description;
    static const std::string s_PressureConverter_XmlNodeName;
    static const std::string s_PressureConverter_FriendlyName;
    static const std::string s_PressureConverter_Description;
    static const std::string s_TemperatureConverter_XmlNodeName;
    static const std::string s_TemperatureConverter_FriendlyName;
    static const std::string s_TemperatureConverter_Description;
    static const std::string s_UsePreviousValueCalculator_XmlNodeName;
    static const std::string s_UsePreviousValueCalculator_FriendlyName;
    static const std::string s_UsePreviousValueCalculator_Description;
    static const std::string s_DeltaValueCalculator_XmlNodeName;
    static const std::string s_DeltaValueCalculator_FriendlyName;
    static const std::string s_DeltaValueCalculator_Description;
    static const std::string s_LapSummaryCalculator_XmlNodeName;
    static const std::string s_LapSummaryCalculator_FriendlyName;
    static const std::string s_LapSummaryCalculator_Description;
    static const std::string s_DistanceConverter_XmlNodeName;
    static const std::string s_DistanceConverter_FriendlyName;
    static const std::string s_DistanceConverter_Description;
    static const std::string s_AngleConverter_XmlNodeName;
    static const std::string s_AngleConverter_FriendlyName;
    static const std::string s_AngleConverter_Description;
    static const std::string s_AscentDescentCalculator_XmlNodeName;
    static const std::string s_AscentDescentCalculator_FriendlyName;
    static const std::string s_AscentDescentCalculator_Description;
    static const std::string s_EGM96Converter_XmlNodeName;
    static const std::string s_EGM96Converter_FriendlyName;
    static const std::string s_EGM96Converter_Description;
};

}  // namespace Kinetra
