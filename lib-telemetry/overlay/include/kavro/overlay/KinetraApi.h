// The overlay engine's front door: starts and stops the engine once per
// process, creates, clones and destroys telemetry entries, and lists the
// installed templates and the gauges of a template into caller buffers,
// string lists or compact JSON.
//
// Statuses: 0 success, 1 an exception was caught (one trace line), 2 a
// refused call. Threading: no locks; Initialize runs once before any entry
// is used, and the lists read the template cache that start-up built.
#pragma once

#include <string>
#include <vector>

#include "kavro/overlay/TelemetryEntry.h"

namespace Kinetra {

class KinetraApi {
public:
    // Starts the engine on the data folder (made absolute): settings,
    // localization, drawing layer, data profiles, templates. Returns: 0; 1
    // when a step threw (the engine stays stopped and may be started
    // again); 2 when it was started already.
    static int Initialize(const char* dataRoot, bool swizzleRgbaBgra);
    // Returns: 0; 2 when not started. Existing entries are not touched.
    static int Shutdown();
    static bool IsInitialized();

    // Returns: a new empty entry owned by the caller; null when not started
    // or on failure.
    static TelemetryEntry* CreateTelemetryEntry();
    // Returns: a deep or shallow copy of the entry; null for a null source.
    static TelemetryEntry* CloneTelemetryEntry(const TelemetryEntry* source, bool deep);
    static void DestroyTelemetryEntry(TelemetryEntry* entry);

    static int GetGaugeTemplateListCount(unsigned* count);
    // Copies the template names in order into names[0..]; 2 with `count`
    // the number copied when a name does not fit `nameSize` bytes or the
    // templates exceed `capacity`.
    static int GetGaugeTemplateList(char** names, unsigned capacity, unsigned* count, unsigned nameSize);
    static int GetGaugeTemplateList(const std::string& language, std::vector<std::string>& names,
                                    std::vector<std::string>& localizedNames);
    // [{"template_name":…,"template_localized_name":…,"template_metric":"true"|"false"},…]
    static int GetGaugeTemplateListJSON(const std::string& language, std::string& json);
    // Returns: 2 when the template does not exist (lists emptied).
    static int GetGaugeNamesFromTemplate(const std::string& language, const std::string& templateName,
                                         std::vector<std::string>& names, std::vector<std::string>& localizedNames);
    // [{"gauge_name":…,"gauge_localized_name":…},…]; 2 (json untouched)
    // when the template does not exist.
    static int GetGaugeNamesFromTemplateJSON(const std::string& language, const std::string& templateName,
                                             std::string& json);
};

}  // namespace Kinetra
