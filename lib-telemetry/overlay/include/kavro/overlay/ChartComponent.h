// The chart component: a line or area chart of one input against time or
// distance, over the rows of the current lap (or of all rows), with grid
// lines, axis titles, tick labels, the current line and a marker (a dot or
// a picture) at the current position.
//
// Grid lines and labels are stepped by index from their first tick and
// stop once a tick no longer grows; each kind draws at most
// kMaxLinesPerKind. A fixed Y range whose ends are equal is widened by one
// unit. Tick labels are formatted without fixed buffers.
//
// Also the axis scales of charts and of the automatic ranges of analog dials: a
// linear scale that widens the data by a grace, pulls ends near zero to zero
// and steps in 1, 2 or 5 times a power of ten, and a date scale that picks
// its unit (years down to milliseconds) from a table of ranges. Dates are
// XDate values: days since 1899-12-30 00:00 in the proleptic Gregorian
// calendar, the time of day as the fraction.
//
// Robustness: a step is only computed from a positive, finite range (else
// the step is 0: no ticks), and a date is clamped into the valid range
// before it is split into integer calendar fields, so NaN, infinities and
// far-off values never reach an integer conversion.
//
// The scale functions are static and hold no state (any thread); the
// component's ownership and threading are Component's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kavro/overlay/AppearanceSettings.h"
#include "kavro/overlay/ComponentWithInputs.h"
#include "kavro/overlay/GaugeTextSettings.h"
#include "kavro/telemetry_data/DateTime.h"

namespace Kinetra {

class ChartComponent : public ComponentWithInputs {
public:
    struct Default {
        static constexpr double MinGrace = 0.1;
        static constexpr double MaxGrace = 0.1;
        static constexpr double ZeroLever = 0.25;
        static constexpr double TargetXSteps = 7;
        static constexpr double TargetYSteps = 7;
        static constexpr double TargetMinorYSteps = 5;
        static constexpr double RangeYearYear = 1825;
        static constexpr double RangeYearMonth = 730;
        static constexpr double RangeMonthMonth = 300;
        static constexpr double RangeDayDay = 10;
        static constexpr double RangeDayHour = 3;
        static constexpr double RangeHourHour = 0.4167;
        static constexpr double RangeHourMinute = 0.125;
        static constexpr double RangeMinuteMinute = 0.00694;
        static constexpr double RangeMinuteSecond = 0.002083;
        static constexpr double RangeSecondSecond = 3.472e-05;
        static const char* const FormatYearYear;
        static const char* const FormatYearMonth;
        static const char* const FormatMonthMonth;
        static const char* const FormatDayDay;
        static const char* const FormatDayHour;
        static const char* const FormatHourHour;
        static const char* const FormatHourMinute;
        static const char* const FormatMinuteMinute;
        static const char* const FormatMinuteSecond;
        static const char* const FormatSecondSecond;
        static const char* const FormatMillisecond;
    };

    enum class DateUnit : std::int32_t {
        Year = 0,
        Month = 1,
        Day = 2,
        Hour = 3,
        Minute = 4,
        Second = 5,
        Millisecond = 6
    };

    class XDate {
    public:
        static constexpr double XLDay1 = 2415018.5;
        static constexpr double XLDayMin = -2415018.5;
        static constexpr double XLDayMax = 2958465;
        static constexpr int MonthsPerYear = 12;
        static constexpr int HoursPerDay = 24;
        static constexpr int MinutesPerHour = 60;
        static constexpr int SecondsPerMinute = 60;
        static constexpr int MinutesPerDay = 1440;
        static constexpr int SecondsPerDay = 86400;
        static constexpr int MillisecondsPerSecond = 1000;
        static constexpr int MillisecondsPerDay = 86400000;

        explicit XDate(double xlDate = 0) : xlDate_(xlDate) {}
        XDate(const XDate&) = default;
        XDate& operator=(const XDate&) = default;
        explicit XDate(const DateTimeImpl& dateTime);
        XDate(int year, int month, int day);
        XDate(int year, int month, int day, int hour, int minute, int second);
        XDate(int year, int month, int day, int hour, int minute, double second);
        XDate(int year, int month, int day, int hour, int minute, int second, int millisecond);

        double getXLDate() const { return xlDate_; }
        void setXLDate(double xlDate) { xlDate_ = xlDate; }
        bool getIsValidDate() const { return CheckValidDate(xlDate_); }
        static bool CheckValidDate(double xlDate);
        // Returns: the value clamped into [XLDayMin, XLDayMax]; NaN gives
        // XLDayMin.
        static double MakeValidDate(double xlDate);

        DateTimeImpl getDateTime() const { return XLDateToDateTime(xlDate_); }
        void setDateTime(const DateTimeImpl& dateTime) { xlDate_ = DateTimeToXLDate(dateTime); }
        static DateTimeImpl XLDateToDateTime(double xlDate);
        static double DateTimeToXLDate(const DateTimeImpl& dateTime);
        explicit operator DateTimeImpl() const { return getDateTime(); }

        double getJulianDay() const { return XLDateToJulianDay(xlDate_); }
        void setJulianDay(double jd) { xlDate_ = JulianDayToXLDate(jd); }
        static double XLDateToJulianDay(double xlDate) { return xlDate + XLDay1; }
        static double JulianDayToXLDate(double jd) { return jd - XLDay1; }

        double getDecimalYear() const { return XLDateToDecimalYear(xlDate_); }
        void setDecimalYear(double year) { xlDate_ = DecimalYearToXLDate(year); }
        static double XLDateToDecimalYear(double xlDate);
        static double DecimalYearToXLDate(double decimalYear);

        void GetDate(int& year, int& month, int& day) const;
        void GetDate(int& year, int& month, int& day, int& hour, int& minute, int& second) const;
        void SetDate(int year, int month, int day);
        void SetDate(int year, int month, int day, int hour, int minute, int second);

        // Calendar fields to dates; the public forms normalise the fields
        // first (overflow carried upward, month 0 being December before).
        static double CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second);
        static double CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second,
                                           int millisecond);
        static double CalendarDateToXLDate(int year, int month, int day, int hour, int minute, double second);
        static double _CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond);
        static double CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second);
        static double CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second,
                                              int millisecond);
        static double _CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second,
                                               int millisecond);
        static void NormalizeCalendarDate(int& year, int& month, int& day, int& hour, int& minute, int& second,
                                          int& millisecond);

        // Dates to calendar fields; the date is clamped first.
        static void XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute,
                                         int& second);
        static void XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute,
                                         int& second, int& millisecond);
        static void XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute,
                                         double& second);
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            int& second);
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            int& second, int& millisecond);
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            double& second);
        // Returns: the whole milliseconds as a double in `millisecond`.
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            int& second, double& millisecond);

        double GetDayOfYear() const { return XLDateToDayOfYear(xlDate_); }
        // Returns: 1 at 1 January 00:00, with the time of day as fraction.
        static double XLDateToDayOfYear(double xlDate);
        // Returns: 0 for Sunday to 6 for Saturday.
        static int XLDateToDayOfWeek(double xlDate);

        void AddMilliseconds(double n) { xlDate_ += n / MillisecondsPerDay; }
        void AddSeconds(double n) { xlDate_ += n / SecondsPerDay; }
        void AddMinutes(double n) { xlDate_ += n / MinutesPerDay; }
        void AddHours(double n) { xlDate_ += n / HoursPerDay; }
        void AddDays(double n) { xlDate_ += n; }
        // Whole months (years) through the calendar, the fraction as a share
        // of the following month (year). A count that is not finite leaves
        // the date alone.
        void AddMonths(double months);
        void AddYears(double years);

        double operator-(const XDate& other) const { return xlDate_ - other.xlDate_; }
        double operator-(double days) { return xlDate_ -= days; }
        double operator+(double days) { return xlDate_ += days; }
        double operator++() { return xlDate_ += 1; }
        double operator--() { return xlDate_ -= 1; }
        explicit operator double() const { return xlDate_; }
        explicit operator float() const { return static_cast<float>(xlDate_); }
        bool Equals(const XDate& other) const { return xlDate_ == other.xlDate_; }
        // Returns: (other - this) truncated to whole days, clamped to int.
        int CompareTo(const XDate& other) const;
        int GetHashCode() const;
        std::string ToString() const;
        std::string ToString(const std::string& format) const;
        static std::string ToString(double xlDate);
        static std::string ToString(double xlDate, const std::string& format);

    private:
        void AddCalendarMonths(double count, bool years);
        double xlDate_;
    };

    // What one draw computes: scales, rows, margins and label formats.
    struct ChartDrawingParams {
        double yMin = 0, yMax = 0;
        double yMajorStep = 0, yMinorStep = 0;
        double yLabelMin = 0, yLabelMax = 0;
        double xMajorStep = 0, xMinorStep = 0;
        DateUnit xMajorUnit = DateUnit::Second, xMinorUnit = DateUnit::Second;
        double xLabelMin = 0, xLabelMax = 0;
        double xMin = 0, xMax = 0;
        float leftMargin = 0, rightMargin = 0, bottomMargin = 0, topMargin = 0;
        float xTitleHeight = 0, xTickLabelHeight = 0, yTitleWidth = 0, yTickLabelWidth = 0;
        std::string yLabelFormat, xLabelFormat;
        int firstRow = 0, lastRow = 0;
        double xOrigin = 0;
        double xSpan = 0;
        // The plot area, in surface pixels.
        float left = 0, top = 0, plotWidth = 0, plotHeight = 0;
    };

    // The X axis types, the first being the default and the fallback.
    static const std::vector<std::string> X_AXIS_TYPE_STRINGS;
    static const std::string& X_AXIS_TIME;
    // The most grid lines, or labels, of one kind a draw makes.
    static constexpr int kMaxLinesPerKind = 1000;

    std::string getFriendlyName() const override;
    std::string getXmlNodeName() const override;
    std::string getDescription() const override;
    std::shared_ptr<Component> CreateInstance() const override { return std::make_shared<ChartComponent>(); }
    const std::vector<std::string>& getInputNames() const override;
    // Throws KTException for a missing or unparsable required attribute;
    // the list of extra line colours ends quietly at the first that fails.
    void DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) override;
    void Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc, const pugi::xml_node& node) const override;
    void CloneFrom(const Component& source) override;
    // Binds the input, configures the looks, prepares the current value
    // picture (a failure falls back to the dot) and resolves the X column.
    void Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                   const std::string& language) override;
    void Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
              bool testValues) override;
    // Fills params and draws the background, grid, titles and tick labels.
    void DrawChart(ChartDrawingParams& params, Graphics& graphics, float originX, float originY,
                   const CollectionList& collections, double currentX) const;
    void SetDefaults() override;
    void ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                      double sizeFactor) override;

    // Returns: the label of a time tick, "hh:mm:ss" of a span of t seconds
    // (whole seconds and milliseconds; hours as many as it takes).
    static std::string TimeLabel(double t);
    // Returns: the value printed with a "%.Nf" format, however long.
    static std::string FormatNumber(const std::string& format, double value);

    bool getShowAllLaps() const { return showAllLaps_; }
    void setShowAllLaps(bool v) { showAllLaps_ = v; }
    const std::shared_ptr<ColorSettings>& getBackgroundColorSettings() const { return backgroundColor_; }
    const std::shared_ptr<PenSettings>& getLinePenSettings() const { return linePen_; }
    std::vector<std::shared_ptr<ColorSettings>>& getExtraLineColors() { return extraLineColors_; }
    const std::vector<Color>& getGradientColors() const { return gradientColors_; }
    bool getFillChart() const { return fillChart_; }
    void setFillChart(bool v) { fillChart_ = v; }
    const std::shared_ptr<ColorSettings>& getFillColorSettings() const { return fillColor_; }
    bool getShowAxisLines() const { return showAxisLines_; }
    void setShowAxisLines(bool v) { showAxisLines_ = v; }
    const std::shared_ptr<PenSettings>& getAxisPenSettings() const { return axisPen_; }
    const std::string& getXAxisType() const { return xAxisType_; }
    void setXAxisType(const std::string& type) { xAxisType_ = type; }
    bool getXScaleAuto() const { return xScaleAuto_; }
    bool getXScaleNotAuto() const { return !xScaleAuto_; }
    void setXScaleAuto(bool v) { xScaleAuto_ = v; }
    double getXUnitsBackward() const { return xUnitsBackward_; }
    void setXUnitsBackward(double v) { xUnitsBackward_ = v; }
    double getXUnitsForward() const { return xUnitsForward_; }
    void setXUnitsForward(double v) { xUnitsForward_ = v; }
    bool getXAxisShowLabel() const { return xAxisShowLabel_; }
    void setXAxisShowLabel(bool v) { xAxisShowLabel_ = v; }
    const std::shared_ptr<GaugeTextSettings>& getXAxisLabelTextSettings() const { return xAxisLabelText_; }
    const std::string& getXAxisLabel() const { return xAxisLabel_; }
    void setXAxisLabel(const std::string& v) { xAxisLabel_ = v; }
    bool getXAxisShowUnits() const { return xAxisShowUnits_; }
    void setXAxisShowUnits(bool v) { xAxisShowUnits_ = v; }
    const std::shared_ptr<GaugeTextSettings>& getXAxisUnitTextSettings() const { return xAxisUnitText_; }
    const std::shared_ptr<PenSettings>& getXMajorUnitLinePenSettings() const { return xMajorPen_; }
    const std::shared_ptr<PenSettings>& getXMinorUnitLinePenSettings() const { return xMinorPen_; }
    bool getUseCurrentValueImage() const { return useCurrentValueImage_; }
    void setUseCurrentValueImage(bool v) { useCurrentValueImage_ = v; }
    const std::string& getCurrentValueImageSrc() const { return currentValueImageSrc_; }
    void setCurrentValueImageSrc(const std::string& v) { currentValueImageSrc_ = v; }
    float getCurrentValueImageWidth() const { return currentValueImageWidth_; }
    void setCurrentValueImageSize(float width, float height) {
        currentValueImageWidth_ = width;
        currentValueImageHeight_ = height;
    }
    void setCurrentValueImageOffset(float x, float y) {
        currentValueImageOffsetX_ = x;
        currentValueImageOffsetY_ = y;
    }
    float getCurrentDotRadius() const { return currentDotRadius_; }
    void setCurrentDotRadius(float v) { currentDotRadius_ = v; }
    const std::shared_ptr<ColorSettings>& getCurrentDotColorSettings() const { return currentDotColor_; }
    bool getShowCurrentLine() const { return showCurrentLine_; }
    void setShowCurrentLine(bool v) { showCurrentLine_ = v; }
    const std::shared_ptr<PenSettings>& getCurrentLinePenSettings() const { return currentLinePen_; }
    bool getYAxisOnRight() const { return yAxisOnRight_; }
    void setYAxisOnRight(bool v) { yAxisOnRight_ = v; }
    bool getYAxisShowLabel() const { return yAxisShowLabel_; }
    void setYAxisShowLabel(bool v) { yAxisShowLabel_ = v; }
    const std::shared_ptr<GaugeTextSettings>& getYAxisLabelTextSettings() const { return yAxisLabelText_; }
    const std::string& getYAxisLabel() const { return yAxisLabel_; }
    void setYAxisLabel(const std::string& v) { yAxisLabel_ = v; }
    bool getYAxisShowUnits() const { return yAxisShowUnits_; }
    void setYAxisShowUnits(bool v) { yAxisShowUnits_ = v; }
    const std::shared_ptr<GaugeTextSettings>& getYAxisUnitTextSettings() const { return yAxisUnitText_; }
    const std::shared_ptr<PenSettings>& getYMajorUnitLinePenSettings() const { return yMajorPen_; }
    const std::shared_ptr<PenSettings>& getYMinorUnitLinePenSettings() const { return yMinorPen_; }
    bool getYScaleAuto() const { return yScaleAuto_; }
    bool getYScaleNotAuto() const { return !yScaleAuto_; }
    void setYScaleAuto(bool v) { yScaleAuto_ = v; }
    double getYScaleMin() const { return yScaleMin_; }
    void setYScaleMin(double v) { yScaleMin_ = v; }
    double getYScaleMax() const { return yScaleMax_; }
    void setYScaleMax(double v) { yScaleMax_ = v; }
    int getXColumnIndex() const { return xColumnIndex_; }
    bool getXAxisIsTime() const { return xAxisIsTime_; }

    static void PickLinearScale(double min, double max, bool minAuto, bool maxAuto, double targetSteps, double& outMin,
                                double& outMax, double& outMajorStep, double& outMinorStep);
    static void PickDateTimeScale(double min, double max, bool minAuto, bool maxAuto, double& outMin, double& outMax,
                                  double& outMajorStep, double& outMinorStep, std::string& outFormat,
                                  DateUnit& outMajorUnit, DateUnit& outMinorUnit);
    static void PickScaleHelper(double min, double max, bool minAuto, bool maxAuto, double& outMin, double& outMax);
    // Returns: 1, 2 or 5 times a power of ten near range / targetSteps; a
    // target below 1 counts as 1; 0 for a range that is not positive and
    // finite.
    static double CalcLinearStepSize(double range, double targetSteps);
    // Returns: the major step in its unit; range in days.
    static double CalcDateStepSize(double range, double targetSteps, bool isMajor, std::string& outFormat,
                                   DateUnit& outMajorUnit, DateUnit& outMinorUnit, double& outMajorStep,
                                   double& outMinorStep);
    // Returns: the date rounded down (direction < 0 or 0) or up (1) to the
    // unit.
    static double CalcEvenStepDate(double date, int direction, DateUnit unit);
    static double ConvertToSeconds(double value, DateUnit unit);
    // Returns: the floored remainder; 0 when y is 0.
    static double MyMod(double x, double y);

private:
    // Returns: the current X value (time or distance) of input 0.
    double CurrentX(const CollectionList& collections) const;

    // What a data line is made from (ranges that are not numbers never
    // compare equal).
    struct LineSource {
        const TelemetryCollection* collection = nullptr;
        int rowCount = 0, firstRow = 0, lastRow = 0, xColumn = -1, yColumn = -1;
        double xOrigin = 0, xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        float left = 0, top = 0, plotWidth = 0, plotHeight = 0;
        bool operator==(const LineSource& other) const;
    };
    // The data line of a frame: its segments in drawing order, the first
    // segment's start and the last one's end.
    struct DataLine {
        LineSource source;
        std::vector<std::pair<PointF, PointF>> segments;
        PointF fillStart, last;
    };
    // Returns: the data line over the rows, ranges and plot area of the
    // parameters, one point a pixel column: the one of the last frame when
    // these and the collection are the same (the lap's rows are read once,
    // not on every frame), else made anew. Configure forgets it.
    const DataLine& LineOf(const TelemetryCollection& collection, const ChartDrawingParams& p, int yColumn);

    bool showAllLaps_ = false;
    std::shared_ptr<ColorSettings> backgroundColor_;
    std::shared_ptr<PenSettings> linePen_;
    std::vector<std::shared_ptr<ColorSettings>> extraLineColors_;
    bool fillChart_ = true;
    std::shared_ptr<ColorSettings> fillColor_;
    bool showAxisLines_ = true;
    std::shared_ptr<PenSettings> axisPen_;
    std::string xAxisType_;
    bool xScaleAuto_ = true;
    double xUnitsBackward_ = 60;
    double xUnitsForward_ = 10;
    bool xAxisShowLabel_ = true;
    std::shared_ptr<GaugeTextSettings> xAxisLabelText_;
    std::string xAxisLabel_;
    bool xAxisShowUnits_ = true;
    std::shared_ptr<GaugeTextSettings> xAxisUnitText_;
    std::shared_ptr<PenSettings> xMajorPen_;
    std::shared_ptr<PenSettings> xMinorPen_;
    bool useCurrentValueImage_ = false;
    std::string currentValueImageSrc_;
    float currentValueImageTransparency_ = 1;
    float currentValueImageWidth_ = 0;
    float currentValueImageHeight_ = 0;
    float currentValueImageOffsetX_ = 0;
    float currentValueImageOffsetY_ = 0;
    float currentDotRadius_ = 5;
    std::shared_ptr<ColorSettings> currentDotColor_;
    bool showCurrentLine_ = true;
    std::shared_ptr<PenSettings> currentLinePen_;
    bool yAxisOnRight_ = false;
    bool yAxisShowLabel_ = true;
    std::shared_ptr<GaugeTextSettings> yAxisLabelText_;
    std::string yAxisLabel_;
    bool yAxisShowUnits_ = true;
    std::shared_ptr<GaugeTextSettings> yAxisUnitText_;
    std::shared_ptr<PenSettings> yMajorPen_;
    std::shared_ptr<PenSettings> yMinorPen_;
    bool yScaleAuto_ = true;
    double yScaleMin_ = 0;
    double yScaleMax_ = 100;

    // Derived by Configure.
    std::vector<Color> gradientColors_;
    int xColumnIndex_ = -1;
    bool xAxisIsTime_ = false;
    std::shared_ptr<Image> currentValueImage_;
    std::shared_ptr<ImageAttributes> currentValueImageAttributes_;
    DataLine line_;
};

}  // namespace Kinetra
