/*
 * Chooses the parser for a loaded file by its first four bytes and runs the analysis of further
 * files by path. A parent and its nested analysers share one map from path to result, so a path
 * met twice is analysed once.
 */
#include "kavro/Avscope/AAA_AvchdAnalyzer.h"

#include "kavro/Avscope/AVCHD_Records.h"

#include "kavro/Avscope/AvscopeKeys.h"
#include "kavro/Avscope/AvscopeLog.h"

namespace kavro::avscope {

AAA_AvchdAnalyzer::AAA_AvchdAnalyzer() = default;
AAA_AvchdAnalyzer::~AAA_AvchdAnalyzer() = default;

void AAA_AvchdAnalyzer::reset() {
    AAA_AnalyzerBase::reset();
    clipTimecode_.reset();
    timecodeBase_ = 24;
    nested_.reset();
}

Value AAA_AvchdAnalyzer::process() {
    if (!hasData()) {
        return Value();
    }
    if (!nested_) {
        nested_ = std::make_shared<NestedResults>();
    }
    // The indicator is only peeked at, so the chosen parser starts at the file's first byte.
    switch (GetIndicator()) {
        case kIndicatorINDX:
            cardDictionary_ = process_IndexTableFile();
            return cardDictionary_;
        case kIndicatorMPLS:
            return process_MoviePlayListFile();
        case kIndicatorHDMV:
            return process_ClipInformationFile();
        default:
            return Value();
    }
}

// Two levels above "/card/PLAYLIST/1.MPL" is "/card". Going up further than there are slashes
// gives "".
std::string AAA_AvchdAnalyzer::folderAbove(int levels) const {
    std::string folder = filePath();
    for (int i = 0; i < levels; ++i) {
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    return folder;
}

std::optional<std::string> AAA_AvchdAnalyzer::nestedPath(const std::string& folder, const char* sub,
                                                         const std::string& name, const char* extension) const {
    // A name read from the file must not lead out of the card's folder.
    if (!hasFilePath() || name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    return folder + "/" + sub + "/" + name + "." + extension;
}

Value AAA_AvchdAnalyzer::nestedAnalysis(const std::string& path) {
    if (!nested_) {
        nested_ = std::make_shared<NestedResults>();
    }
    auto it = nested_->find(path);
    if (it != nested_->end()) {
        return it->second;
    }
    // Marked before the analysis, so that a file that names itself (a
    // playlist file written where its clip's information file belongs)
    // finds none instead of recursing.
    (*nested_)[path] = Value();
    AAA_AvchdAnalyzer child;
    child.initWithPath(path);
    // Shared before process(), which would otherwise create a separate map and lose the marks that
    // stop recursion.
    child.nested_ = nested_;
    Value result = child.process();
    (*nested_)[path] = result;
    return result;
}

void AAA_AvchdAnalyzer::continueAt(uint64_t end) {
    // An end already passed is left alone, as the place never moves back.
    if (end > position()) {
        Item((end - position()) * 8, Padding);
    }
}

void AAA_AvchdAnalyzer::text(Value& map, const char* setKey, const char* textKey, uint64_t fieldBits) {
    // The order of the calls is the order in the file: character set, length, then the fixed-size
    // field, which is consumed whole.
    map.set(setKey, Item(8, CharacterSet));
    const int64_t length = be(8).asInt();
    map.set(textKey, Value::Text(ItemString(fieldBits, static_cast<uint64_t>(length))));
}

}  // namespace kavro::avscope
