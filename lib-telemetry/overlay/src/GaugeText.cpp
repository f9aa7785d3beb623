#include "kavro/overlay/GaugeText.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>

#include "kavro/overlay/LocalizationManager.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/DateTime.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/StringHelper.h"

namespace Kinetra {
namespace {

const char* const kDegreeSign = "\xc2\xb0";

// Display type indexes that Draw treats apart.
enum DisplayType {
    kInteger = 0,
    kDecimal = 1,
    kDegreesMinutes = 2,
    kDegrees = 3,
    kRunningTime = 4,
    kFirstTime = 5,
    kTenths = 8,
    kMilliseconds = 10,
    kTenthsAmPm = 12,
    kMillisecondsAmPm = 14,
};

// Text settings of a new component: a 50 by 25 rectangle, Arial 12, white.
std::shared_ptr<GaugeTextSettings> DefaultTextSettings() {
    auto settings = std::make_shared<GaugeTextSettings>();
    settings->SetToDefaults(true, 50, 25, "Arial", 12, false, false, false, 0, Near, Near, Color::White);
    return settings;
}

std::shared_ptr<std::ostringstream> TimeStream(const char* format) {
    auto stream = std::make_shared<std::ostringstream>();
    stream->imbue(std::locale(std::locale::classic(), new boost::posix_time::time_facet(format)));
    return stream;
}

// The time facet format of display types 5 to 19.
const char* TimeFormat(int index) {
    static const char* const formats[] = {"%I:%M %p", "%I:%M:%S %p",   "%H:%M:%S", "%H:%M:%S", "%H:%M:%S",
                                          "%H:%M:%S", "%I:%M:%S %p",   "%I:%M:%S", "%I:%M:%S", "%I:%M:%S",
                                          "%m/%d/%Y", "%A, %B %d, %Y", "%Y/%m/%d", "%m/%d/%Y", "%d/%m/%Y"};
    return formats[index - kFirstTime];
}

// Draws the text into the settings' rectangle at (x, y).
void DrawInRectangle(Graphics& graphics, const std::string& text, const GaugeTextSettings& settings, float x, float y) {
    graphics.DrawString(text, settings.getFont(), settings.getBrush(),
                        RectangleF{x, y, settings.getRectWidth(), settings.getRectHeight()},
                        settings.getStringFormat());
}

std::string Formatted(const boost::format& format, double value) {
    boost::format f(format);
    f % value;
    return f.str();
}

}  // namespace

// StaticGaugeText

std::string StaticGaugeText::getFriendlyName() const {
    return Resources::s_StaticGaugeText_FriendlyName;
}
std::string StaticGaugeText::getXmlNodeName() const {
    return Resources::s_StaticGaugeText_XmlNodeName;
}
std::string StaticGaugeText::getDescription() const {
    return Resources::s_StaticGaugeText_Description;
}

void StaticGaugeText::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    Component::DeSerialize(gaugeDir, node);
    text_ = XMLTools::GetRequiredStringAttribute(node, "text");
    localizationKey_ = XMLTools::GetStringAttribute(node, "localizationKey", "");
    textSettings_ = std::make_shared<GaugeTextSettings>(node, true);
    localizationKey_ = StringHelper::Trim(localizationKey_);
}

void StaticGaugeText::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                const pugi::xml_node& node) const {
    Component::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "text", text_);
    if (!localizationKey_.empty()) {
        XMLTools::AddAttribute(doc, node, "localizationKey", localizationKey_);
    }
    textSettings_->Serialize(doc, node);
}

void StaticGaugeText::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const StaticGaugeText&>(source);
    text_ = other.text_;
    localizationKey_ = other.localizationKey_;
    textSettings_ = other.textSettings_ ? other.textSettings_->Clone() : nullptr;
    Component::CloneFrom(source);
}

void StaticGaugeText::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                const std::string& language) {
    if (!localizationKey_.empty()) {
        text_ = LocalizationManager::getSingleton().GetLocalizedString(language, localizationKey_, text_);
    }
    textSettings_->Configure(alpha, language);
    width_ = textSettings_->getRectWidth();
    height_ = textSettings_->getRectHeight();
    Component::Configure(alpha, gaugeInputs, collections, language);
}

void StaticGaugeText::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                           bool testValues) {
    DrawInRectangle(graphics, text_, *textSettings_, originX + x_, originY + y_);
    Component::Draw(graphics, originX, originY, collections, testValues);
}

void StaticGaugeText::SetDefaults() {
    Component::SetDefaults();
    text_ = "text";
    textSettings_ = DefaultTextSettings();
}

void StaticGaugeText::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                                   double sizeFactor) {
    Component::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    textSettings_->Resize(horizontalFactor, verticalFactor, sizeFactor);
}

// DynamicGaugeText

const std::vector<std::string> DynamicGaugeText::DisplayTypeStrings = {"Integer",
                                                                       "Decimal",
                                                                       "Degrees, Minutes, Seconds",
                                                                       "Degrees",
                                                                       "Running Time",
                                                                       "Time: Short",
                                                                       "Time: Long",
                                                                       "Time: HH:mm:ss",
                                                                       "Time: HH:mm:ss.f",
                                                                       "Time: HH:mm:ss.ff",
                                                                       "Time: HH:mm:ss.fff",
                                                                       "Time: hh:mm:ss tt",
                                                                       "Time: hh:mm:ss.f tt",
                                                                       "Time: hh:mm:ss.ff tt",
                                                                       "Time: hh:mm:ss.fff tt",
                                                                       "Date: Short",
                                                                       "Date: Long",
                                                                       "Date: yyyy/MM/dd",
                                                                       "Date: MM/dd/yyyy",
                                                                       "Date: dd/MM/yyyy"};

std::string DynamicGaugeText::getFriendlyName() const {
    return Resources::s_DynamicGaugeText_FriendlyName;
}
std::string DynamicGaugeText::getXmlNodeName() const {
    return Resources::s_DynamicGaugeText_XmlNodeName;
}
std::string DynamicGaugeText::getDescription() const {
    return Resources::s_DynamicGaugeText_Description;
}

const std::vector<std::string>& DynamicGaugeText::getInputNames() const {
    static const std::vector<std::string> names{"Value"};
    return names;
}

void DynamicGaugeText::DeSerialize(const std::string& gaugeDir, const pugi::xpath_node& node) {
    ComponentWithInputs::DeSerialize(gaugeDir, node);
    displayAs_ = XMLTools::GetStringAttribute(node, "displayType", "Decimal");
    decimalPrecision_ = XMLTools::GetInt32Attribute(node, "decimalPrecision", 3);
    showPlus_ = XMLTools::GetBoolAttribute(node, "showPlus", false);
    restrictRange_ = XMLTools::GetBoolAttribute(node, "restrictRange", false);
    restrictedMinValue_ = XMLTools::GetDoubleAttribute(node, "restrictedMinValue", MinDoubleDataValue);
    restrictedMaxValue_ = XMLTools::GetDoubleAttribute(node, "restrictedMaxValue", MaxDoubleDataValue);
    convertFromGMT_ = XMLTools::GetBoolAttribute(node, "convertFromGMT", true);
    if (displayAs_ == "Time") {
        displayAs_ = "Running Time";
    }
    textSettings_ = std::make_shared<GaugeTextSettings>(node, true);
}

void DynamicGaugeText::Serialize(const std::string& gaugeDir, const XMLTools::Doc& doc,
                                 const pugi::xml_node& node) const {
    ComponentWithInputs::Serialize(gaugeDir, doc, node);
    XMLTools::AddAttribute(doc, node, "displayType", displayAs_);
    XMLTools::AddAttribute(doc, node, "decimalPrecision", decimalPrecision_);
    XMLTools::AddAttribute(doc, node, "showPlus", showPlus_);
    XMLTools::AddAttribute(doc, node, "restrictRange", restrictRange_);
    XMLTools::AddAttribute(doc, node, "restrictedMinValue", restrictedMinValue_);
    XMLTools::AddAttribute(doc, node, "restrictedMaxValue", restrictedMaxValue_);
    XMLTools::AddAttribute(doc, node, "convertFromGMT", convertFromGMT_);
    textSettings_->Serialize(doc, node);
}

void DynamicGaugeText::CloneFrom(const Component& source) {
    const auto& other = dynamic_cast<const DynamicGaugeText&>(source);
    displayAs_ = other.displayAs_;
    decimalPrecision_ = other.decimalPrecision_;
    showPlus_ = other.showPlus_;
    restrictRange_ = other.restrictRange_;
    restrictedMinValue_ = other.restrictedMinValue_;
    restrictedMaxValue_ = other.restrictedMaxValue_;
    convertFromGMT_ = other.convertFromGMT_;
    textSettings_ = other.textSettings_ ? other.textSettings_->Clone() : nullptr;
    testValue_ = other.testValue_;
    ComponentWithInputs::CloneFrom(source);
}

void DynamicGaugeText::Configure(float alpha, const InputList& gaugeInputs, const CollectionList& collections,
                                 const std::string& language) {
    textSettings_->Configure(alpha, language);
    width_ = textSettings_->getRectWidth();
    height_ = textSettings_->getRectHeight();

    displayTypeIndex_ = kDecimal;
    for (size_t i = 0; i < DisplayTypeStrings.size(); ++i) {
        if (displayAs_ == DisplayTypeStrings[i]) {
            displayTypeIndex_ = static_cast<int>(i);
            break;
        }
    }
    // The precision comes from the file: a negative one would make a format
    // the library refuses, a huge one texts of megabytes.
    const int p = std::min(std::max(decimalPrecision_, 0), kMaxDecimalPrecision);
    const std::string decimals = "%." + std::to_string(p) + "f";
    timeStream_.reset();
    amPmStream_.reset();
    valueFormat_ = boost::format();
    if (displayTypeIndex_ >= kDecimal && displayTypeIndex_ <= kDegrees) {
        valueFormat_ = boost::format(decimals);
    } else if (displayTypeIndex_ == kRunningTime) {
        valueFormat_ = boost::format(decimalPrecision_ < 1 ? std::string("%02.0f")
                                                           : "%0" + std::to_string(p + 3) + decimals.substr(1));
    } else if (displayTypeIndex_ >= kFirstTime) {
        if ((displayTypeIndex_ >= 7 && displayTypeIndex_ <= kMilliseconds) ||
            (displayTypeIndex_ >= kTenthsAmPm && displayTypeIndex_ <= kMillisecondsAmPm)) {
            valueFormat_ = boost::format("%03d");
        }
        timeStream_ = TimeStream(TimeFormat(displayTypeIndex_));
        if (displayTypeIndex_ >= kTenthsAmPm && displayTypeIndex_ <= kMillisecondsAmPm) {
            amPmStream_ = TimeStream("%p");
        }
    }
    ComponentWithInputs::Configure(alpha, gaugeInputs, collections, language);
}

void DynamicGaugeText::InitializeTestValues(const InputList& gaugeInputs, const CollectionList& collections) {
    testValue_ = ToStringC(GetLoggerValue(0, collections));
    ComponentWithInputs::InitializeTestValues(gaugeInputs, collections);
}

std::string DynamicGaugeText::FormatValue(double value, const CollectionList& collections) const {
    if (getEnableRestrictRange() && restrictRange_) {
        if (value < restrictedMinValue_) {
            value = restrictedMinValue_;
        } else if (value > restrictedMaxValue_) {
            value = restrictedMaxValue_;
        }
    }
    std::string text;
    if (getEnableShowPlus() && showPlus_ && value >= 0) {
        text = "+";
    }
    switch (displayTypeIndex_) {
        case kInteger:
            return text + std::to_string(SaturatedTruncation<int32_t>(value));
        case kDecimal:
            return text + Formatted(valueFormat_, value);
        case kDegreesMinutes: {
            const int32_t degrees = SaturatedTruncation<int32_t>(value);
            // The fraction of the value itself, so that a value beyond the
            // 32-bit range still shows its own minutes.
            const int32_t minutes =
                SaturatedTruncation<int32_t>((std::fabs(value) - std::trunc(std::fabs(value))) * 60);
            return text + std::to_string(degrees) + kDegreeSign + std::to_string(minutes) + "' ";
        }
        case kDegrees:
            return text + Formatted(valueFormat_, value) + kDegreeSign;
        case kRunningTime:
            if (value < 0) {
                text = "-";
                value = -value;
            }
            return text + std::to_string(SaturatedTruncation<int32_t>(value / 60)) + ":" +
                   Formatted(valueFormat_, std::fmod(value, 60));
        default:
            break;
    }
    std::shared_ptr<DateTime> when = std::make_shared<DateTimeImpl>(2000, 1, 31);
    if (!collections.empty()) {
        if (const auto logger = GetLogger(0, collections)) {
            when = logger->GetCurrentDateTime(convertFromGMT_);
        }
    }
    const auto* impl = dynamic_cast<const DateTimeImpl*>(when.get());
    const boost::posix_time::ptime moment = impl ? impl->value : boost::posix_time::ptime();
    timeStream_->str("");
    *timeStream_ << moment;
    text = timeStream_->str();
    if ((displayTypeIndex_ >= kTenths && displayTypeIndex_ <= kMilliseconds) ||
        (displayTypeIndex_ >= kTenthsAmPm && displayTypeIndex_ <= kMillisecondsAmPm)) {
        const int digits = 1 + (displayTypeIndex_ - (displayTypeIndex_ >= kTenthsAmPm ? kTenthsAmPm : kTenths));
        boost::format milliseconds(valueFormat_);
        milliseconds % (impl && !moment.is_special() ? when->getMillisecond() : 0);
        text += "." + milliseconds.str().substr(0, static_cast<size_t>(digits));
    }
    if (amPmStream_) {
        amPmStream_->str("");
        *amPmStream_ << moment;
        text += " " + amPmStream_->str();
    }
    return text;
}

void DynamicGaugeText::Draw(Graphics& graphics, float originX, float originY, const CollectionList& collections,
                            bool testValues) {
    double value = 0;
    if (collections.empty() || testValues) {
        if (!Helper::TryParse(testValue_, value)) {
            value = 0;
        }
    } else {
        value = GetLoggerValue(0, collections);
    }
    DrawInRectangle(graphics, FormatValue(value, collections), *textSettings_, originX + x_, originY + y_);
    Component::Draw(graphics, originX, originY, collections, testValues);
}

void DynamicGaugeText::SetDefaults() {
    ComponentWithInputs::SetDefaults();
    displayAs_ = "Decimal";
    decimalPrecision_ = 2;
    showPlus_ = false;
    restrictRange_ = false;
    restrictedMinValue_ = MinDoubleDataValue;
    restrictedMaxValue_ = MaxDoubleDataValue;
    convertFromGMT_ = true;
    testValue_ = "Text";
    textSettings_ = DefaultTextSettings();
}

void DynamicGaugeText::ResizeToRect(const RectangleF& rect, double horizontalFactor, double verticalFactor,
                                    double sizeFactor) {
    ComponentWithInputs::ResizeToRect(rect, horizontalFactor, verticalFactor, sizeFactor);
    textSettings_->Resize(horizontalFactor, verticalFactor, sizeFactor);
}

bool DynamicGaugeText::getEnableDecimalPrecision() const {
    return displayAs_ == "Decimal" || displayAs_ == "Running Time" || displayAs_ == "Degrees, Minutes, Seconds";
}
bool DynamicGaugeText::getEnableRestrictRange() const {
    return displayAs_ == "Integer" || displayAs_ == "Decimal" || displayAs_ == "Running Time";
}
bool DynamicGaugeText::getEnableRestrictRangeValues() const {
    return getEnableRestrictRange() && restrictRange_;
}
bool DynamicGaugeText::getEnableShowPlus() const {
    return getEnableRestrictRange() || displayAs_ == "Degrees, Minutes, Seconds";
}
bool DynamicGaugeText::getEnableConvertTimezone() const {
    return StringHelper::StartsWith(displayAs_, "Time:") || StringHelper::StartsWith(displayAs_, "Date:");
}

}  // namespace Kinetra
