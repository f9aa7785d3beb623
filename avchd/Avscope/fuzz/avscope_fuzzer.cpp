// Arbitrary bytes through the analyser's dispatch and the clip information
// reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AvscopeLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs on the first input only, so the silent log hook is installed
    // once.
    static const bool quiet = [] {
        kavro::avscope::SetLogHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    {
        kavro::avscope::AAA_AvchdAnalyzer a;
        a.initWithData(bytes);
        a.process();
    }
    {
        kavro::avscope::AAA_AvchdAnalyzer a;
        a.initWithData(bytes);
        // Called directly because process() chooses its reader by the first four bytes; this way
        // inputs without the clip indicator reach the clip reader too.
        a.process_ClipInformationFile();
        if (a.timecode()) {
            (void)a.timecodeBase();
        }
    }
    return 0;
}
