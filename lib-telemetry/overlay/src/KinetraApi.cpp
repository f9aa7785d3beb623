#include "kavro/overlay/KinetraApi.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <exception>

#include "kavro/overlay/LocalizationManager.h"
#include "kavro/overlay/TelemetryEntryImpl.h"
#include "kavro/overlay/Template.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/DirectoryInfo.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {
namespace {

bool m_initialized = false;

void LogCaught(const std::string& where, const std::exception& e) {
    Trace::WriteLine(where + "() caught exception: " + e.what());
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void Member(JsonWriter& writer, const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

}  // namespace

int KinetraApi::Initialize(const char* dataRoot, bool swizzleRgbaBgra) {
    if (m_initialized) {
        Trace::WriteLine("KinetraApi::Initialize() KinetraApi already initialized ");
        return 2;
    }
    try {
        const std::string root = DirectoryInfo(dataRoot == nullptr ? "" : dataRoot).getFullName();
        Settings::ApplicationSettings::getSingleton().setDataDirectory(root);
        LocalizationManager::getSingleton().Initialize();
        GraphicsFactory::Initialize(swizzleRgbaBgra);
        DataProfileManager::getSingleton().Initialize(root);
        TemplateManager::getSingleton().EnumerateTemplates();
        m_initialized = true;
        return 0;
    } catch (const std::exception& e) {
        LogCaught("KinetraApi::Initialize", e);
        return 1;
    }
}

int KinetraApi::Shutdown() {
    if (!m_initialized)
        return 2;
    try {
        m_initialized = false;
        GraphicsFactory::Shutdown();
        TemplateManager::getSingleton().Clear();
        auto& profiles = DataProfileManager::getSingleton();
        profiles.ClearProfiles();
        profiles.ClearCalculators();
        profiles.ClearDataTypes();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("KinetraApi::Shutdown", e);
        return 1;
    }
}

bool KinetraApi::IsInitialized() {
    return m_initialized;
}

TelemetryEntry* KinetraApi::CreateTelemetryEntry() {
    if (!m_initialized) {
        Trace::WriteLine("KinetraApi::CreateTelemetryEntry() -- KinetraApi not initialized!");
        return nullptr;
    }
    try {
        return new TelemetryEntryImpl();
    } catch (const std::exception& e) {
        LogCaught("KinetraApi::CreateTelemetryEntry", e);
        return nullptr;
    }
}

TelemetryEntry* KinetraApi::CloneTelemetryEntry(const TelemetryEntry* source, bool deep) {
    try {
        const auto* impl = dynamic_cast<const TelemetryEntryImpl*>(source);
        return impl == nullptr ? nullptr : new TelemetryEntryImpl(*impl, deep);
    } catch (const std::exception& e) {
        LogCaught("KinetraApi::CloneTelemetryEntry", e);
        return nullptr;
    }
}

void KinetraApi::DestroyTelemetryEntry(TelemetryEntry* entry) {
    delete entry;
}

int KinetraApi::GetGaugeTemplateListCount(unsigned* count) {
    if (count == nullptr)
        return 2;
    *count = static_cast<unsigned>(TemplateManager::getSingleton().getTemplateCache().size());
    return 0;
}

int KinetraApi::GetGaugeTemplateList(char** names, unsigned capacity, unsigned* count, unsigned nameSize) {
    if (names == nullptr || count == nullptr)
        return 2;
    try {
        const auto templates = TemplateManager::getSingleton().getTemplateCache();
        unsigned copied = 0;
        for (const auto& t : templates) {
            if (copied == capacity) {
                *count = capacity;
                return 2;
            }
            const std::string name = t->getName();
            if (name.size() + 1 > nameSize) {
                *count = copied;
                return 2;
            }
            std::memcpy(names[copied], name.c_str(), name.size() + 1);
            ++copied;
        }
        *count = copied;
        return 0;
    } catch (const std::exception& e) {
        LogCaught("KinetraApi::GetGaugeTemplateList", e);
        return 1;
    }
}

int KinetraApi::GetGaugeTemplateList(const std::string& language, std::vector<std::string>& names,
                                     std::vector<std::string>& localizedNames) {
    try {
        names.clear();
        localizedNames.clear();
        for (const auto& t : TemplateManager::getSingleton().getTemplateCache()) {
            names.push_back(t->getName());
            localizedNames.push_back(t->getLocalizedName(language));
        }
        return 0;
    } catch (const std::exception& e) {
        LogCaught("KinetraApi::GetGaugeTemplateList", e);
        return 1;
    }
}

int KinetraApi::GetGaugeTemplateListJSON(const std::string& language, std::string& json) {
    try {
        rapidjson::StringBuffer text;
        JsonWriter writer(text);
        writer.StartArray();
        for (const auto& t : TemplateManager::getSingleton().getTemplateCache()) {
            writer.StartObject();
            Member(writer, "template_name", t->getName());
            Member(writer, "template_localized_name", t->getLocalizedName(language));
            Member(writer, "template_metric", t->getMetric() ? "true" : "false");
            writer.EndObject();
        }
        writer.EndArray();
        json = text.GetString();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("TelemetryEntryImpl::GetGaugeTemplateListJSON", e);
        return 1;
    }
}

int KinetraApi::GetGaugeNamesFromTemplate(const std::string& language, const std::string& templateName,
                                          std::vector<std::string>& names, std::vector<std::string>& localizedNames) {
    try {
        names.clear();
        localizedNames.clear();
        auto found = TemplateManager::getSingleton().getTemplate(templateName);
        if (!found)
            return 2;
        for (const auto& gauge : found->getGauges()) {
            names.push_back(gauge->getName());
            localizedNames.push_back(gauge->getLocalizedName(language));
        }
        return 0;
    } catch (const std::exception& e) {
        LogCaught("KinetraApi::GetGaugeNamesFromTemplate", e);
        return 1;
    }
}

int KinetraApi::GetGaugeNamesFromTemplateJSON(const std::string& language, const std::string& templateName,
                                              std::string& json) {
    try {
        auto found = TemplateManager::getSingleton().getTemplate(templateName);
        if (!found)
            return 2;
        rapidjson::StringBuffer text;
        JsonWriter writer(text);
        writer.StartArray();
        for (const auto& gauge : found->getGauges()) {
            writer.StartObject();
            Member(writer, "gauge_name", gauge->getName());
            Member(writer, "gauge_localized_name", gauge->getLocalizedName(language));
            writer.EndObject();
        }
        writer.EndArray();
        json = text.GetString();
        return 0;
    } catch (const std::exception& e) {
        LogCaught("TelemetryEntryImpl::GetGaugeNamesFromTemplateJSON", e);
        return 1;
    }
}

}  // namespace Kinetra
