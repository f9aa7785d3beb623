// The top level of a page's playlist document, as the player facade checks it
// before the engine's reader builds a playlist from its "playlist" object:
// "version" 1, "playlist_interpretation_method", "playlist", an optional
// "playback_preset" whose values replace the default playback properties,
// and the video tracks' telemetry entries, whose "enabled" texts are
// remembered so that a pass may be built with gauges off and the page's
// values put back for the pass that is kept.
//
// Ownership: the document owns its parsed tree; the playlist object and the
// telemetry entries point into it and live as long as the document.
// Threading: none of its own; one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class PlayListDocument {
public:
    PlayListDocument() = default;
    PlayListDocument(const PlayListDocument&) = delete;
    PlayListDocument& operator=(const PlayListDocument&) = delete;

    // Parses and checks the text. With `verbose`, each failure prints its
    // line on standard output. Returns: 0; 5 for text that is not JSON, a
    // missing top-level key or a preset value that is missing or not a
    // number; 1 for a "version" other than 1 (top level or preset) or a
    // video track without "entries"; 2 for a null track or entry.
    SXMediaPlayerError::Type Read(const std::string& text, bool verbose);

    // Sets every remembered telemetry entry's "enabled" to "false", or back
    // to the value the page gave.
    void DisableTelemetry();
    void RestoreTelemetry();
    // Whether any telemetry entry was given as "enabled" "true".
    bool AnyTelemetryEnabled() const;

    cJSON* playList() const { return playList_; }
    const std::string& method() const { return method_; }
    bool presetGiven() const { return presetGiven_; }

    // Playback properties: the preset's, else the defaults.
    unsigned int width = 1440;
    unsigned int height = 720;
    unsigned int rate = 1001;
    unsigned int scale = 30000;
    unsigned int audioSampleRate = 48000;

private:
    struct Telemetry {
        cJSON* entry;
        bool enabled;
    };
    struct Deleter {
        void operator()(cJSON* item) const { cJSON_Delete(item); }
    };
    void SetTelemetry(bool pageValues);

    std::unique_ptr<cJSON, Deleter> root_;
    cJSON* playList_ = nullptr;  // inside root_
    std::string method_;
    bool presetGiven_ = false;
    std::vector<Telemetry> telemetry_;  // inside root_
};
