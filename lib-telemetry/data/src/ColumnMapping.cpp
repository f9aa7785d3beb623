#include "kavro/telemetry_data/ColumnMapping.h"

#include "kavro/telemetry_data/StringHelper.h"

namespace Kinetra {

namespace {

const char* const kModeNames[] = {"Contains", "ExactMatch"};

}  // namespace

StringMatcher::StringMatcher(MatchMode mode, bool ignoreCase, const std::string& matchString)
    : mode_(mode), ignoreCase_(ignoreCase), matchString_(matchString) {}

StringMatcher::StringMatcher(const std::shared_ptr<StringMatcher>& other)
    : mode_(other->mode_), ignoreCase_(other->ignoreCase_), matchString_(other->matchString_) {}

StringMatcher::MatchMode StringMatcher::getMatchModeFromString(const std::string& text) {
    return text == kModeNames[Contains] ? Contains : ExactMatch;
}

std::string StringMatcher::getStringFromMatchMode(MatchMode mode) {
    return mode == Contains ? kModeNames[Contains] : kModeNames[ExactMatch];
}

bool StringMatcher::Matches(const std::string& text) const {
    if (mode_ != Contains) {
        return ignoreCase_ ? StringHelper::IgnoreCaseEquals(matchString_, text) : matchString_ == text;
    }
    if (ignoreCase_) {
        return StringHelper::ToLower(text).find(StringHelper::ToLower(matchString_)) != std::string::npos;
    }
    return text.find(matchString_) != std::string::npos;
}

ColumnMapping::ColumnMapping(const std::shared_ptr<StringMatcher>& matcher,
                             const std::shared_ptr<const DataType>& dataType, int priority)
    : inputColumnMatcher_(matcher), dataType_(dataType), priority_(priority) {}

ColumnMapping::ColumnMapping(const std::shared_ptr<ColumnMapping>& other)
    : inputColumnMatcher_(std::make_shared<StringMatcher>(other->inputColumnMatcher_)),
      dataType_(std::make_shared<const DataType>(other->dataType_->getCategory(), other->dataType_->getName(),
                                                 other->dataType_->getIsReadOnly())),
      priority_(other->priority_) {}

std::string ColumnMapping::getTag() const {
    return "\"" + inputColumnMatcher_->getMatchString() + "\" [" +
           StringMatcher::getStringFromMatchMode(inputColumnMatcher_->getMode()) + ", " +
           (inputColumnMatcher_->getIgnoreCase() ? "ignore case" : "case sensitive") + "] --> \"" +
           dataType_->getTag() + "\"";
}

}  // namespace Kinetra
