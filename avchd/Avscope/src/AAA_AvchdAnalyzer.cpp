#include "kavro/Avscope/AAA_AvchdAnalyzer.h"

#include "kavro/Avscope/AvscopeKeys.h"
#include "kavro/Avscope/AvscopeLog.h"

namespace kavro::avscope {

AAA_AvchdAnalyzer::AAA_AvchdAnalyzer() = default;
AAA_AvchdAnalyzer::~AAA_AvchdAnalyzer() = default;

void AAA_AvchdAnalyzer::reset() {
    AAA_AnalyzerBase::reset();
    clipTimecode_.reset();
    timecodeBase_ = 24;
}

Value AAA_AvchdAnalyzer::process() {
    if (!hasData()) {
        return Value();
    }
    switch (GetIndicator()) {
        case kIndicatorHDMV:
            return process_ClipInformationFile();
        default:
            return Value();
    }
}

void AAA_AvchdAnalyzer::continueAt(uint64_t end) {
    if (end > position()) {
        Item((end - position()) * 8, Padding);
    }
}

void AAA_AvchdAnalyzer::text(Value& map, const char* setKey, const char* textKey, uint64_t fieldBits) {
    map.set(setKey, Item(8, CharacterSet));
    const int64_t length = be(8).asInt();
    map.set(textKey, Value::Text(ItemString(fieldBits, static_cast<uint64_t>(length))));
}

}  // namespace kavro::avscope
