// The media engine's handle on one telemetry overlay of a video clip: it
// wraps the overlay engine's entry for the clip, translates its results into
// engine status codes and keeps a change stamp that the overlay render stage
// uses as its cache key.
//
// This build has no overlay engine: no overlay-engine entry can be made, so
// adding a data file and reading a stored overlay answer 4, and every other
// overlay operation answers 1 (no overlay-engine entry).
//
// Ownership: reference counted (count 1 at creation); the video entry, the
// render records and the render requests each hold their own entry, deleted
// through the virtual destructor. Threading: one process-wide mutex
// serialises drawing, gauge editing, template choice and copies.
#pragma once

#include <string>

#include "kavro/entries/SXMediaPlayerReferenceCountedObject.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

class SXMediaPlayerImage;

class SXMediaPlayerTelemetryEntry : public SXMediaPlayerSerializable, public SXMediaPlayerReferenceCountedObject {
public:
    static constexpr const char* kClassName = "SXMediaPlayerTelemetryEntry";
    static constexpr const char* kXMLStringKey = "XMLString";

    ~SXMediaPlayerTelemetryEntry() override = default;

    // A new entry without an overlay-engine entry and with a fresh stamp.
    static SXMediaPlayerTelemetryEntry* Create();
    // A new entry that has read the node; null for null or a failed read.
    static SXMediaPlayerTelemetryEntry* Create(SXMediaPlayerSerializationObject* node);
    // A copy with the same stamp and a clone of the overlay-engine entry;
    // null for null or a source without one. The caller owns it.
    static SXMediaPlayerTelemetryEntry* Copy(SXMediaPlayerTelemetryEntry* source, bool deep, bool configure);

    // Returns 2 for null, 1 without an overlay-engine entry.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null; 5 for a node without "XMLString"; 4 when no
    // overlay-engine entry can be made.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // The stamp's text form.
    std::string GUIDString() const { return stamp_.Get(); }

    // Makes the overlay-engine entry on first use (4 when it cannot be made)
    // and adds the data file; the stamp is renewed either way.
    SXMediaPlayerError::Type AddFileToTelemetryEntry(const std::string& path, unsigned int* index);
    // The overlay operations: 1 without an overlay-engine entry, 4 when the
    // overlay engine refuses, else 0.
    SXMediaPlayerError::Type DeleteFileFromTelemetryEntry(unsigned int index);
    SXMediaPlayerError::Type GetTelemetryEntryFileName(unsigned int index, std::string* name);
    SXMediaPlayerError::Type GetNumberOfTelemetryEntryFiles(unsigned int* count);
    SXMediaPlayerError::Type GetTelemetryEntryLanguage(std::string& language);
    SXMediaPlayerError::Type SetTelemetryEntryLanguage(const std::string& language);
    SXMediaPlayerError::Type SetTelemetryEntryFileOffset(unsigned int index, double seconds);
    SXMediaPlayerError::Type GetTelemetryEntryFileOffset(unsigned int index, double* seconds);
    SXMediaPlayerError::Type SetTelemetryEntryTime(unsigned int index, double time);
    SXMediaPlayerError::Type GetTelemetryEntryTime(unsigned int index, double* time);
    SXMediaPlayerError::Type GetTelemetryEntrySync(unsigned int index, bool* sync);
    SXMediaPlayerError::Type SetTelemetryEntrySync(unsigned int index, bool sync);
    SXMediaPlayerError::Type GetTelemetryEntryDuration(unsigned int index, double* seconds);
    SXMediaPlayerError::Type SetTelemetryEntryResolution(unsigned int width, unsigned int height);
    SXMediaPlayerError::Type SetTelemetryEntryResolution(unsigned int fromWidth, unsigned int fromHeight,
                                                         unsigned int toWidth, unsigned int toHeight);
    SXMediaPlayerError::Type ApplyTelemetryEntryTemplate(const std::string& name);
    SXMediaPlayerError::Type ApplyTelemetryEntryTemplate(const std::string& name, const std::string& units,
                                                         bool chooseBySpeed);
    SXMediaPlayerError::Type GetTelemetryEntryTemplate(std::string* name);
    SXMediaPlayerError::Type ConfigureTelemetryEntry();
    SXMediaPlayerError::Type GetTelemetryEntrySelectedGauge(float x, float y, int* index);
    SXMediaPlayerError::Type SetTelemetryEntryGaugeSelected(
        int index, SXMediaPlayerEnums::TelemetryEntryGaugeSelectionStyle style);
    SXMediaPlayerError::Type SetTelemetryEntryGaugePosition(int index, float x, float y);
    SXMediaPlayerError::Type GetTelemetryEntryGaugePosition(int index, float* x, float* y);
    SXMediaPlayerError::Type GetTelemetryEntryGaugeSelectionBox(int index, float* left, float* top, float* right,
                                                                float* bottom);
    SXMediaPlayerError::Type SetTelemetryEntryGaugeScale(int index, float scale, bool absolute);
    SXMediaPlayerError::Type GetTelemetryEntryGaugeIndexByName(const std::string& name, int* index);
    SXMediaPlayerError::Type SetTelemetryEntryEnabled(bool enabled);
    SXMediaPlayerError::Type SetTelemetryEntryGaugeVisible(int index, bool visible);
    SXMediaPlayerError::Type SetTelemetryEntryGaugeAlpha(int index, double alpha);
    SXMediaPlayerError::Type GetTelemetryEntryGaugeAlpha(int index, double* alpha);
    SXMediaPlayerError::Type GetTelemetryEntryMinMaxAvgSpeed(double* minimum, double* maximum, double* average);
    SXMediaPlayerError::Type GetTelemetryEntryJSON(std::string& json);
    SXMediaPlayerError::Type RenderTelemetryEntry(SXMediaPlayerImage* image, unsigned int milliseconds, double x,
                                                  double y);
    // Write nothing and return 0.
    SXMediaPlayerError::Type GetTelemetryEntryDataType(unsigned int index, std::string* type);
    SXMediaPlayerError::Type GetTelemetryEntrDistanceTravelled(double* meters);
    // Returns 21.
    SXMediaPlayerError::Type DebugOutput();

private:
    SXMediaPlayerTelemetryEntry() = default;

    SXMediaPlayerCrossPlatformGUID stamp_;
};
