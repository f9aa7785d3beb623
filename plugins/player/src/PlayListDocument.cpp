#include "kavro/playerplugin/PlayListDocument.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace SXMediaPlayerError;

namespace {

bool IsKind(const cJSON* item, int kind) {
    return item && (item->type & 0xff) == kind;
}

bool IsText(const cJSON* item, const char* text) {
    return IsKind(item, cJSON_String) && item->valuestring && std::strcmp(item->valuestring, text) == 0;
}

// A preset value: a whole number that fits the engine's unsigned fields.
bool WholeNumber(const cJSON* item, unsigned int* value) {
    if (!IsKind(item, cJSON_Number) || !std::isfinite(item->valuedouble) || item->valuedouble < 0 ||
        item->valuedouble > 4294967295.0 || std::floor(item->valuedouble) != item->valuedouble)
        return false;
    *value = static_cast<unsigned int>(item->valuedouble);
    return true;
}

}  // namespace

Type PlayListDocument::Read(const std::string& text, bool verbose) {
    root_.reset(cJSON_Parse(text.c_str()));
    if (!root_) {
        if (verbose)
            std::printf("Error parsing json dump:\n\n%s\n", text.c_str());
        return ERROR_OP_FAILED;
    }
    // Looked up in this order, so that the first missing one is named.
    const char* const keys[3] = {"version", "playlist_interpretation_method", "playlist"};
    cJSON* items[3] = {};
    for (int i = 0; i < 3; ++i) {
        items[i] = cJSON_GetObjectItem(root_.get(), keys[i]);
        if (!items[i]) {
            if (verbose)
                std::printf("Error finding top level JSON object - key:%s\n", keys[i]);
            return ERROR_OP_FAILED;
        }
    }
    cJSON* version = items[0];
    cJSON* method = items[1];
    playList_ = items[2];
    auto versionIsOne = [&](const cJSON* v) {
        if (IsKind(v, cJSON_Number) && v->valuedouble == 1.0)
            return true;
        if (verbose)
            std::printf("Error - invalid version in top level object - version:%d\n",
                        IsKind(v, cJSON_Number) && std::fabs(v->valuedouble) < 2147483647.0 ? int(v->valuedouble) : 0);
        return false;
    };
    if (!versionIsOne(version))
        return ERROR_INVALID_OBJECT;
    method_ = IsKind(method, cJSON_String) && method->valuestring ? method->valuestring : "";

    if (cJSON* preset = cJSON_GetObjectItem(root_.get(), "playback_preset")) {
        cJSON* presetVersion = cJSON_GetObjectItem(preset, "version");
        if (!presetVersion) {
            if (verbose)
                std::printf("Error finding top level JSON object - key:%s\n", "version");
            return ERROR_OP_FAILED;
        }
        if (!versionIsOne(presetVersion))
            return ERROR_INVALID_OBJECT;
        unsigned int values[5];
        const char* const keys[5] = {"width", "height", "frame_rate", "frame_scale", "audio_sample_rate"};
        for (int i = 0; i < 5; ++i) {
            if (!WholeNumber(cJSON_GetObjectItem(preset, keys[i]), &values[i])) {
                if (verbose)
                    std::printf("Error finding key:%s in playback_preset\n", keys[i]);
                return ERROR_OP_FAILED;
            }
        }
        width = values[0];
        height = values[1];
        rate = values[2];
        scale = values[3];
        audioSampleRate = values[4];
        presetGiven_ = true;
    }

    cJSON* tracks = IsKind(playList_, cJSON_Object) ? cJSON_GetObjectItem(playList_, "video_tracks") : nullptr;
    if (!IsKind(tracks, cJSON_Object))
        return ERROR_OKAY;
    for (cJSON* track = tracks->child; track; track = track->next) {
        if (!IsKind(track, cJSON_Object))
            return ERROR_INVALID_ARG;
        cJSON* entries = cJSON_GetObjectItem(track, "entries");
        if (!entries)
            return ERROR_INVALID_OBJECT;
        if (!IsKind(entries, cJSON_Array))
            continue;
        for (cJSON* entry = entries->child; entry; entry = entry->next) {
            if (!IsKind(entry, cJSON_Object))
                return ERROR_INVALID_ARG;
            cJSON* telemetry = cJSON_GetObjectItem(entry, "telemetry_entry");
            if (IsKind(telemetry, cJSON_Object) && IsKind(cJSON_GetObjectItem(telemetry, "enabled"), cJSON_String))
                telemetry_.push_back({telemetry, IsText(cJSON_GetObjectItem(telemetry, "enabled"), "true")});
        }
    }
    return ERROR_OKAY;
}

void PlayListDocument::SetTelemetry(bool pageValues) {
    for (const Telemetry& t : telemetry_)
        cJSON_ReplaceItemInObject(t.entry, "enabled", cJSON_CreateString(pageValues && t.enabled ? "true" : "false"));
}

void PlayListDocument::DisableTelemetry() {
    SetTelemetry(false);
}

void PlayListDocument::RestoreTelemetry() {
    SetTelemetry(true);
}

bool PlayListDocument::AnyTelemetryEnabled() const {
    for (const Telemetry& t : telemetry_)
        if (t.enabled)
            return true;
    return false;
}
