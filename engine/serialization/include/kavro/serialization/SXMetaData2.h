// The keyframed look of a clip, as the playlist document's "kavro_metadata_2"
// effect object describes it. Until the look's effect nodes and camera record
// are modelled, the look keeps the effect object it was read from (its JSON
// text), which the codec's importer user data owns and copies with the clip.
//
// A value type; copies are deep. Threading: none; the holder's lock guards it.
#pragma once

#include <string>

struct cJSON;

class SXMetaData2 {
public:
    // The time in which a look's keyframes are given: its "keyTimeUnits"
    // ("seconds", "frames", "normalized") ...
    enum KeyTimeUnits : unsigned int {
        KeyTimeUnitsSeconds = 0,
        KeyTimeUnitsFrames = 1,
        KeyTimeUnitsNormalized = 2,
    };
    // ... counted from its "basis": the entry's start on the playlist
    // ("playlist_relative"), the playlist ("playlist_absolute") or the
    // source ("source").
    enum Basis : unsigned int {
        BasisPlayListRelative = 0,
        BasisPlayListAbsolute = 1,
        BasisSource = 2,
    };

    SXMetaData2() = default;
    SXMetaData2(const SXMetaData2&) = default;
    SXMetaData2& operator=(const SXMetaData2&) = default;
    bool operator==(const SXMetaData2& other) const { return effects_ == other.effects_; }

    // True for a look that nothing has been read into.
    bool Empty() const { return effects_.empty(); }
    // The effect object the look was read from, as compact JSON text; empty
    // for an empty look.
    const std::string& EffectsDocument() const { return effects_; }

private:
    friend bool parseMetaData2(SXMetaData2* metaData, cJSON* effects, bool verbose);

    std::string effects_;
};

// Fills an empty look from the "effects" object of an effect document: an
// object whose "fxorder" (any case) lists its effect nodes by name. Returns
// false on success and true on failure (a null argument, an effect that is not
// an object or has no "fxorder" array); with `verbose` a failure is described
// on standard error. The look is unchanged on failure.
bool parseMetaData2(SXMetaData2* metaData, cJSON* effects, bool verbose);
