#include "kavro/telemetry/SXMediaPlayerTelemetryEntry.h"

#include <memory>

#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Entry = SXMediaPlayerTelemetryEntry;

namespace {

// Every overlay operation's answer while no overlay-engine entry exists.
constexpr SXMediaPlayerError::Type kNoEngineEntry = ERROR_INVALID_OBJECT;

void RenewStamp(SXMediaPlayerCrossPlatformGUID* stamp) {
    *stamp = SXMediaPlayerCrossPlatformGUID();
}

}  // namespace

Entry* Entry::Create() {
    return new Entry;
}

Entry* Entry::Create(SXMediaPlayerSerializationObject* node) {
    if (!node)
        return nullptr;
    std::unique_ptr<Entry> entry(Create());
    if (entry->Deserialize(node) != ERROR_OKAY) {
        // Taken out of the live set by its destructor.
        return nullptr;
    }
    return entry.release();
}

Entry* Entry::Copy(Entry*, bool, bool) {
    // A copy clones the overlay-engine entry, which no entry has here.
    return nullptr;
}

SXMediaPlayerError::Type Entry::Serialize(SXMediaPlayerSerializationObject* node) {
    return node ? kNoEngineEntry : ERROR_INVALID_ARG;
}

SXMediaPlayerError::Type Entry::Deserialize(SXMediaPlayerSerializationObject* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    SXMediaPlayerSerializationObject::PropertyMap map;
    if (node->GetMap(&map) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    auto it = map.find(kXMLStringKey);
    std::string text;
    if (it == map.end() || !it->second || it->second->GetString(&text) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    // The overlay engine is not started: its entry cannot be made.
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type Entry::AddFileToTelemetryEntry(const std::string&, unsigned int*) {
    RenewStamp(&stamp_);
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type Entry::DeleteFileFromTelemetryEntry(unsigned int) {
    RenewStamp(&stamp_);
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryFileName(unsigned int, std::string*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetNumberOfTelemetryEntryFiles(unsigned int*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryLanguage(std::string&) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryLanguage(const std::string&) {
    RenewStamp(&stamp_);
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryFileOffset(unsigned int, double) {
    RenewStamp(&stamp_);
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryFileOffset(unsigned int, double*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryTime(unsigned int, double) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryTime(unsigned int, double*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntrySync(unsigned int, bool*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntrySync(unsigned int, bool) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryDuration(unsigned int, double*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryResolution(unsigned int, unsigned int) {
    RenewStamp(&stamp_);
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryResolution(unsigned int, unsigned int, unsigned int, unsigned int) {
    RenewStamp(&stamp_);
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::ApplyTelemetryEntryTemplate(const std::string&) {
    RenewStamp(&stamp_);
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::ApplyTelemetryEntryTemplate(const std::string&, const std::string&, bool) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryTemplate(std::string*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::ConfigureTelemetryEntry() {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntrySelectedGauge(float, float, int*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryGaugeSelected(int,
                                                               SXMediaPlayerEnums::TelemetryEntryGaugeSelectionStyle) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryGaugePosition(int, float, float) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryGaugePosition(int, float*, float*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryGaugeSelectionBox(int, float*, float*, float*, float*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryGaugeScale(int, float, bool) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryGaugeIndexByName(const std::string&, int*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryEnabled(bool) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryGaugeVisible(int, bool) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::SetTelemetryEntryGaugeAlpha(int, double) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryGaugeAlpha(int, double*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryMinMaxAvgSpeed(double*, double*, double*) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryJSON(std::string&) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::RenderTelemetryEntry(SXMediaPlayerImage*, unsigned int, double, double) {
    return kNoEngineEntry;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntryDataType(unsigned int, std::string*) {
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::GetTelemetryEntrDistanceTravelled(double*) {
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Entry::DebugOutput() {
    return ERROR_UNIMPLEMENTED;
}
