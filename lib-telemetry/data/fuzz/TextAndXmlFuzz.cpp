// Feeds arbitrary text to the time-stamp reader, arbitrary bytes to the
// in-memory XML loader followed by the typed readers, and the same bytes as a
// file to the profile, data-types and race-track readers and the line
// readers. Only std::exceptions may leave the library.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MemoryFile.h"
#include "kavro/telemetry_data/CSVDataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/RaceTrack.h"
#include "kavro/telemetry_data/TelemetrySource.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace {

// AddSeconds and ToString run only on a value Parse accepted. Their results are dropped, since the
// run looks for crashes and stray exceptions, not for right answers.
void ReadTime(const std::string& text) {
    Kinetra::DateTimeImpl value;
    try {
        if (Kinetra::Helper::Parse(text, value)) {
            value.ToString();
            value.AddSeconds(1.5);
        }
    } catch (const std::exception&) {
    }
}

void ReadXml(const std::string& bytes) {
    using Kinetra::XMLTools;
    // Stands outside attempt, so an exception from the loader would leave the target and end the
    // run. A document without a root element gives a null node, and the loop below is then
    // skipped.
    const auto doc = XMLTools::LoadXmlDocSafely(bytes);
    const pugi::xml_node root = doc->document_element();
    // One try block per read: a required attribute that is missing may throw without keeping the
    // later readers from the same node.
    const auto attempt = [](auto&& read) {
        try {
            read();
        } catch (const std::exception&) {
        }
    };
    // Follows first children only, so the passes grow with depth, not with the node count. In
    // <r><x/><y/></r> the loop visits r and x; y is reached just by paths such as "*[2]" evaluated
    // on r.
    for (pugi::xml_node node = root; node; node = node.first_child()) {
        attempt([&] { XMLTools::GetRequiredInt32Attribute(node, "a"); });
        attempt([&] { XMLTools::GetInt64Attribute(node, "a", 0); });
        attempt([&] { XMLTools::GetUInt32Attribute(node, "b", 0); });
        attempt([&] { XMLTools::GetRequiredDoubleAttribute(node, "b"); });
        attempt([&] { XMLTools::GetFloatAttribute(node, "c", 0); });
        attempt([&] { XMLTools::GetRequiredBoolAttribute(node, "c"); });
        attempt([&] { XMLTools::GetRequiredStringAttribute(node, "d"); });
        attempt([&] { XMLTools::GetRequiredInt32Value(node, "*"); });
        attempt([&] { Kinetra::GetInt32Value(node, "*[2]", 0); });
        attempt([&] { XMLTools::GetRequiredStringValue(node, ".//*"); });
        attempt([&] { XMLTools::GetBoolValue(node, "@*", false); });
        attempt([&] { XMLTools::GetStringValue(node, "@*", ""); });
        attempt([&] { XMLTools::GetFirstChildXmlNode(node, "a"); });
    }
}

void ReadFiles(const std::string& bytes) {
    const std::string path = kavro::fuzz::MemoryFile(bytes);
    const auto attempt = [](auto&& read) {
        try {
            read();
        } catch (const std::exception&) {
        }
    };
    attempt([&] { Kinetra::DataProfile::Load(path)->Clone()->DoesDataFileMatch(path); });
    attempt([&] { Kinetra::DataProfileManager::getSingleton().LoadDataTypes(path, true); });
    // The manager is a singleton that outlives this input. Clearing outside attempt also drops
    // types stored before a failed load, so a crash does not depend on earlier inputs.
    Kinetra::DataProfileManager::getSingleton().ClearDataTypes();
    attempt([&] { Kinetra::RaceTrackProfileListFactory::CreateRaceTrackProfileList(path); });
    attempt([&] {
        Kinetra::CSVDataProfile profile;
        // A profile without matchers is refused before any line is tested, so one is added here.
        profile.getFileLineMatchers().push_back(
            std::make_shared<Kinetra::CSVDataProfile::FileLineMatcher>(3, Kinetra::StringMatcher::Contains, true, "a"));
        profile.DoesDataFileMatch(path);
    });
    attempt([&] {
        Kinetra::SimpleFileSource source(path);
        source.Open();
        // The cap bounds the time spent on inputs made mostly of line feeds.
        for (int i = 0; i < 4096 && source.ReadLine(); ++i) {
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadTime(bytes);
    ReadXml(bytes);
    // The readers write their failures as trace lines; keep them off the
    // fuzzer's output.
    static FILE* const quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    ReadFiles(bytes);
    return 0;
}
