#include "kavro/telemetry_data/Resources.h"

namespace Kinetra {

const std::string Resources::s_Component_FriendlyName = "Component";
const std::string Resources::s_Calculator_FriendlyName = "Calculator";

// Gauge components.
const std::string Resources::s_AnalogFace_XmlNodeName = "AnalogFace";
const std::string Resources::s_AnalogFace_FriendlyName = "Analog Gauge Face";
const std::string Resources::s_AnalogFace_Description =
    "This is a face component for an analog gauge or dial gauge that works great as a speedometer or tachometer "
    "background. You specify the parameters and Kinetra will draw it for you.";
const std::string Resources::s_Bar_XmlNodeName = "Bar";
const std::string Resources::s_Bar_FriendlyName = "Animated Bar";
const std::string Resources::s_Bar_Description =
    "An animated bar component can be used to show how hard you are on the gas and brakes, suspension travel, etc. You "
    "specify the parameters and Kinetra will draw it for you.";
const std::string Resources::s_Digit_XmlNodeName = "Digit";
const std::string Resources::s_Digit_FriendlyName = "Digit";
const std::string Resources::s_Digit_Description =
    "A digital component is used for a digital gauge. You would typically use multiple digit components to create a "
    "digital gauge, one for each digit you want to appear in the gauge. You need to have a sequence of image files to "
    "go along with this component, one for each number 0 through 9.";
const std::string Resources::s_DynamicGaugeText_XmlNodeName = "DynamicText";
const std::string Resources::s_DynamicGaugeText_FriendlyName = "Dynamic Text";
const std::string Resources::s_DynamicGaugeText_Description =
    "A dynamic text component is used for displaying a data value. This is useful when you just want to quickly get "
    "something displayed.";
const std::string Resources::s_GaugeImage_XmlNodeName = "Image";
const std::string Resources::s_GaugeImage_FriendlyName = "Image";
const std::string Resources::s_GaugeImage_Description =
    "An image component is used to show an image in a gauge. These are typically used as gauge backgrounds or "
    "decorations. You must have an image file to go along with this component.";
const std::string Resources::s_Gauge_XmlNodeName = "Gauge";
const std::string Resources::s_Gauge_FriendlyName = "Gauge";
const std::string Resources::s_Gauge_Description =
    "A gauge is simply a container for gauge components. Gauges may include other gauges. You specify the parameters "
    "and we will draw it for you.";
const std::string Resources::s_GPlot_XmlNodeName = "GPlot";
const std::string Resources::s_GPlot_FriendlyName = "G-Force Plot";
const std::string Resources::s_GPlot_Description =
    "A circular G-force plot component is used to show the direction and strength of lateral and acceleration "
    "G-forces. You specify the parameters and Kinetra will draw it for you.";
const std::string Resources::s_ImageNeedle_XmlNodeName = "ImageNeedle";
const std::string Resources::s_ImageNeedle_FriendlyName = "Image Needle";
const std::string Resources::s_ImageNeedle_Description =
    "An image-based needle component is often used for an analog gauge. You would typically place one of these over "
    "top of an analog gauge background, such as an analog face component or an image.";
const std::string Resources::s_MapDot_XmlNodeName = "MapDot";
const std::string Resources::s_MapDot_FriendlyName = "Map Position Dot";
const std::string Resources::s_MapDot_Description =
    "An indicator dot component shows your position on a map. This must be added as a child of a map component. You "
    "specify the parameters and Kinetra will draw it for you.";
const std::string Resources::s_MapComponent_XmlNodeName = "Map";
const std::string Resources::s_MapComponent_FriendlyName = "Map";
const std::string Resources::s_MapComponent_Description =
    "A map component is drawn from your GPS data and is typically used in conjunction with a map position dot.";
const std::string Resources::s_PathMapComponent_XmlNodeName = "PathMap";
const std::string Resources::s_PathMapComponent_FriendlyName = "Path Map";
const std::string Resources::s_PathMapComponent_Description =
    "A path map component is drawn from your GPS data and grows as you play through the data.";
const std::string Resources::s_Needle_XmlNodeName = "Needle";
const std::string Resources::s_Needle_FriendlyName = "Needle";
const std::string Resources::s_Needle_Description =
    "A needle component is often used for an analog gauge. You would typically place one of these over top of an "
    "analog gauge background, such as an analog face component or an image. You specify the parameters and Kinetra "
    "will draw it for you.";
const std::string Resources::s_StaticGaugeText_XmlNodeName = "Text";
const std::string Resources::s_StaticGaugeText_FriendlyName = "Text";
const std::string Resources::s_StaticGaugeText_Description =
    "A text component is used for displaying static text. This can be useful as a label, title, or watermark.";
const std::string Resources::s_EllipseComponent_XmlNodeName = "Ellipse";
const std::string Resources::s_EllipseComponent_FriendlyName = "Ellipse";
const std::string Resources::s_EllipseComponent_Description =
    "An ellipse component is used to draw a simple empty ellipse.";
const std::string Resources::s_FilledEllipseComponent_XmlNodeName = "FilledEllipse";
const std::string Resources::s_FilledEllipseComponent_FriendlyName = "Filled Ellipse";
const std::string Resources::s_FilledEllipseComponent_Description =
    "A filled ellipse component is used to draw a simple filled-in ellipse.";
const std::string Resources::s_FilledRectangleComponent_XmlNodeName = "FilledRectangle";
const std::string Resources::s_FilledRectangleComponent_FriendlyName = "Filled Rectangle";
const std::string Resources::s_FilledRectangleComponent_Description =
    "A filled rectangle is used to draw a simple filled-in rectangle.";
const std::string Resources::s_RectangleComponent_XmlNodeName = "Rectangle";
const std::string Resources::s_RectangleComponent_FriendlyName = "Rectangle";
const std::string Resources::s_RectangleComponent_Description =
    "A rectangle component is used to draw a simple empty rectangle.";
const std::string Resources::s_ArcComponent_XmlNodeName = "Arc";
const std::string Resources::s_ArcComponent_FriendlyName = "Arc";
const std::string Resources::s_ArcComponent_Description =
    "An arc component is used to draw a simple curved arc. This can be useful for highlighting the redline zone on a "
    "tachometer.";
const std::string Resources::s_PieComponent_XmlNodeName = "Pie";
const std::string Resources::s_PieComponent_FriendlyName = "Pie";
const std::string Resources::s_PieComponent_Description =
    "A pie component is used to draw a simple filled-in pie shape. This can be useful for coloring the redline region "
    "of a tachometer.";
const std::string Resources::s_MapPositionImage_XmlNodeName = "MapPositionImage";
const std::string Resources::s_MapPositionImage_FriendlyName = "Map Position Image";
const std::string Resources::s_MapPositionImage_Description =
    "An indicator image component shows your position and heading on a map. This must be added as a child of a map "
    "component.";
const std::string Resources::s_NonLinearNeedle_XmlNodeName = "NonLinearNeedle";
const std::string Resources::s_NonLinearNeedle_FriendlyName = "Non-Linear Needle";
const std::string Resources::s_NonLinearNeedle_Description =
    "A non-linear needle component is often used for an analog gauge. You would typically place one of these over top "
    "of an analog gauge background image that contains a non-linear scale. You specify the parameters and Kinetra will "
    "draw it for you.";
const std::string Resources::s_NonLinearImageNeedle_XmlNodeName = "NonLinearImageNeedle";
const std::string Resources::s_NonLinearImageNeedle_FriendlyName = "Non-Linear Image Needle";
const std::string Resources::s_NonLinearImageNeedle_Description =
    "An image-based, non-linear needle component is often used for an analog gauge. You would typically place one of "
    "these over top of an analog gauge background image that contains a non-linear scale.";
const std::string Resources::s_AnimatedArcComponent_XmlNodeName = "AnimatedArc";
const std::string Resources::s_AnimatedArcComponent_FriendlyName = "Animated Arc";
const std::string Resources::s_AnimatedArcComponent_Description =
    "An animated arc component is often used for an analog gauge. You would typically place one of these over top of "
    "an analog gauge background, such as an analog face component or an image. You specify the parameters and Kinetra "
    "will draw it for you.";
const std::string Resources::s_AnimatedPieComponent_XmlNodeName = "AnimatedPie";
const std::string Resources::s_AnimatedPieComponent_FriendlyName = "Animated Pie";
const std::string Resources::s_AnimatedPieComponent_Description =
    "An animated pie component is often used for an analog gauge. You would typically place one of these over top of "
    "an analog gauge background, such as an analog face component or an image. You specify the parameters and Kinetra "
    "will draw it for you.";
const std::string Resources::s_NonLinearAnimatedArcComponent_XmlNodeName = "NonLinearAnimatedArc";
const std::string Resources::s_NonLinearAnimatedArcComponent_FriendlyName = "Non-Linear Animated Arc";
const std::string Resources::s_NonLinearAnimatedArcComponent_Description =
    "A non-linear animated arc component is often used for an analog gauge. You would typically place one of these "
    "over top of an analog gauge background image that contains a non-linear scale.";
const std::string Resources::s_NonLinearAnimatedPieComponent_XmlNodeName = "NonLinearAnimatedPie";
const std::string Resources::s_NonLinearAnimatedPieComponent_FriendlyName = "Non-Linear Animated Pie";
const std::string Resources::s_NonLinearAnimatedPieComponent_Description =
    "A non-linear animated pie component is often used for an analog gauge. You would typically place one of these "
    "over top of an analog gauge background image that contains a non-linear scale.";
const std::string Resources::s_ChartComponent_XmlNodeName = "ChartComponent";
const std::string Resources::s_ChartComponent_FriendlyName = "Chart";
const std::string Resources::s_ChartComponent_Description =
    "A chart component used to display a line or area chart. Useful for showing graphs of your data.";
const std::string Resources::s_TickerTape_XmlNodeName = "TickerTape";
const std::string Resources::s_TickerTape_FriendlyName = "Ticker Tape";
const std::string Resources::s_TickerTape_Description =
    "The ticker tape component can be used to display a value on a sliding ticker tape scale. You specify the "
    "parameters and Kinetra will draw it for you.";
const std::string Resources::s_GeoMapComponent_XmlNodeName = "GeoMap";
const std::string Resources::s_GeoMapComponent_FriendlyName = "Geo Map";
const std::string Resources::s_GeoMapComponent_Description =
    "An Geo map component is used to show an image of a streetmap in a gauge. An example is a google map image. You "
    "must have an image file to act as a background until the real map is loaded.";

// Calculators.
const std::string Resources::s_SpeedConverter_XmlNodeName = "SpeedConverter";
const std::string Resources::s_SpeedConverter_FriendlyName = "Speed Converter";
const std::string Resources::s_SpeedConverter_Description =
    "A calculator used to convert between speed units such as MPH, KPH, Knots, m/s, and FPM.";
const std::string Resources::s_DistanceTravelledCalculator_XmlNodeName = "DistanceTravelledCalculator";
const std::string Resources::s_DistanceTravelledCalculator_FriendlyName = "Distance Travelled Calculator";
const std::string Resources::s_DistanceTravelledCalculator_Description =
    "A calculator used to determine distance travelled based on GPS coordinate movement.";
const std::string Resources::s_LinearInterpolator_XmlNodeName = "LinearInterpolator";
const std::string Resources::s_LinearInterpolator_FriendlyName = "Linear Interpolator";
const std::string Resources::s_LinearInterpolator_Description =
    "A calculator used to fill in empty values with interpolated values (interpolated between the last non-empty value "
    "and the next non-empty value).";
const std::string Resources::s_MathCalculator_XmlNodeName = "MathCalculator";
const std::string Resources::s_MathCalculator_FriendlyName = "Math Calculator";
const std::string Resources::s_MathCalculator_Description =
    "A calculator used to perform basic math operations, such as addition, square root, etc. on a single column, or "
    "across two columns.";
const std::string Resources::s_DegreesToCartesianConverter_XmlNodeName = "DegreesToCartesianConverter";
const std::string Resources::s_DegreesToCartesianConverter_FriendlyName = "Degrees To Cartesian Converter";
const std::string Resources::s_DegreesToCartesianConverter_Description =
    "A calculator used to convert GPS coordinates from degrees to cartesian coordinates.";
const std::string Resources::s_PpmToRpmConverter_XmlNodeName = "PpmToRpmConverter";
const std::string Resources::s_PpmToRpmConverter_FriendlyName = "PPM to RPM Converter";
const std::string Resources::s_PpmToRpmConverter_Description =
    "A calculator used to convert from PPM (Pulses Per Minute) to RPM.";
const std::string Resources::s_DistanceToSpeedCalculator_XmlNodeName = "DistanceToSpeedCalculator";
const std::string Resources::s_DistanceToSpeedCalculator_FriendlyName = "Distance to Speed Calculator";
const std::string Resources::s_DistanceToSpeedCalculator_Description =
    "A calculator used to calculate speed from distance travelled over time.";
const std::string Resources::s_AveragingCalculator_XmlNodeName = "AveragingCalculator";
const std::string Resources::s_AveragingCalculator_FriendlyName = "Averaging Calculator";
const std::string Resources::s_AveragingCalculator_Description =
    "A calculator that smooths data sets by averaging using previous and/or future values";
const std::string Resources::s_HeadingCalculator_XmlNodeName = "HeadingCalculator";
const std::string Resources::s_HeadingCalculator_FriendlyName = "Heading Calculator";
const std::string Resources::s_HeadingCalculator_Description =
    "A calculator used to determine heading based on GPS coordinate movement.";
const std::string Resources::s_GPSAccelerationCalculator_XmlNodeName = "GPSAccelerationCalculator";
const std::string Resources::s_GPSAccelerationCalculator_FriendlyName = "GPS-Based Acceleration Calculator";
const std::string Resources::s_GPSAccelerationCalculator_Description =
    "A calculator used to determine acceleration and lateral G-Forces based on GPS position movement over time.";
const std::string Resources::s_HPAndTorqueCalculator_XmlNodeName = "HPAndTorqueCalculator";
const std::string Resources::s_HPAndTorqueCalculator_FriendlyName = "HP and Torque Calculator";
const std::string Resources::s_HPAndTorqueCalculator_Description =
    "Calculates Horsepower from RPM, tire diamater, gear, and gear ratio";
const std::string Resources::s_CurrentGearCalculator_XmlNodeName = "CurrentGearCalculator";
const std::string Resources::s_CurrentGearCalculator_FriendlyName = "Current Gear Calculator";
const std::string Resources::s_CurrentGearCalculator_Description =
    "Calculator that estimates the current gear based off of gear ratios and speed.";
const std::string Resources::s_PressureConverter_XmlNodeName = "PressureConverter";
const std::string Resources::s_PressureConverter_FriendlyName = "Pressure Converter";
const std::string Resources::s_PressureConverter_Description =
    "A calculator used to convert between pressure units such as kPa, psi and bar.";
const std::string Resources::s_TemperatureConverter_XmlNodeName = "TemperatureConverter";
const std::string Resources::s_TemperatureConverter_FriendlyName = "Temperature Converter";
const std::string Resources::s_TemperatureConverter_Description =
    "A calculator used to convert between temperature units such as F, C and K.";
const std::string Resources::s_UsePreviousValueCalculator_XmlNodeName = "UsePreviousValueCalculator";
const std::string Resources::s_UsePreviousValueCalculator_FriendlyName = "Use Previous Value Calculator";
const std::string Resources::s_UsePreviousValueCalculator_Description =
    "A calculator used to fill in empty values with the previous non-empty value.";
const std::string Resources::s_DeltaValueCalculator_XmlNodeName = "DeltaValueCalculator";
const std::string Resources::s_DeltaValueCalculator_FriendlyName = "Delta Value Calculator";
const std::string Resources::s_DeltaValueCalculator_Description =
    "A calculator used to compute the delta between a previous value and the current value.";
const std::string Resources::s_LapSummaryCalculator_XmlNodeName = "LapSummaryCalculator";
const std::string Resources::s_LapSummaryCalculator_FriendlyName = "Lap Summary Calculator";
const std::string Resources::s_LapSummaryCalculator_Description =
    "A calculator used to compute the minimum, maximum and average values of a given input column in each lap.";
const std::string Resources::s_DistanceConverter_XmlNodeName = "DistanceConverter";
const std::string Resources::s_DistanceConverter_FriendlyName = "Distance Converter";
const std::string Resources::s_DistanceConverter_Description =
    "A calculator used to convert between distance units such as miles, kilometers, feet, and meters.";
const std::string Resources::s_AngleConverter_XmlNodeName = "AngleConverter";
const std::string Resources::s_AngleConverter_FriendlyName = "Angle Converter";
const std::string Resources::s_AngleConverter_Description =
    "A calculator used to convert between angle units such as degrees, radians, and slope percentage.";
const std::string Resources::s_AscentDescentCalculator_XmlNodeName = "AscentDescentCalculator";
const std::string Resources::s_AscentDescentCalculator_FriendlyName = "Ascent / Descent Calculator";
const std::string Resources::s_AscentDescentCalculator_Description =
    "A calculator that computes total ascent and total descent from your altitude / elevation data.";
const std::string Resources::s_EGM96Converter_XmlNodeName = "EGM96Converter";
const std::string Resources::s_EGM96Converter_FriendlyName = "EGM96 Converter";
const std::string Resources::s_EGM96Converter_Description =
    "A calculator used to convert GPS altitude to EGM96 altitude.";

}  // namespace Kinetra
