// The media engine's handle on one telemetry overlay of a video clip: it
// wraps the overlay engine's entry for the clip, translates its results into
// engine status codes and keeps a change stamp that the overlay render stage
// uses as its cache key. It is the model's telemetry overlay
// (SXMediaPlayerTelemetryOverlay): InstallTelemetryOverlayMaker makes the
// model's overlays entries of this kind.
//
// The overlay-engine entry is made when the first data file is added, when a
// stored overlay is read back, or by Copy; until then every overlay operation
// answers 1. While the overlay engine is not started no overlay-engine entry
// can be made: adding a data file and reading a stored overlay answer 4.
//
// Ownership: reference counted (count 1 at creation); the video entry, the
// render records and the render requests each hold their own entry, deleted
// through the virtual destructor, which destroys the overlay-engine entry.
// A shallow copy shares gauges and gauge settings with its source.
//
// Threading: one process-wide mutex (created once, never destroyed, not
// recursive) serialises every operation that reaches an overlay-engine
// entry: drawing, copies, template choice, gauge and data-file edits and the
// reads beside them, because render requests draw shallow copies on the
// render threads while the playlist's entry is edited. The stamp and the
// remaining state of one entry are its owner's to serialise (the video
// entry's telemetry lock).
#pragma once

#include <string>

#include "kavro/entries/SXMediaPlayerReferenceCountedObject.h"
#include "kavro/entries/SXMediaPlayerTelemetryOverlay.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;

namespace Kinetra {
class TelemetryEntry;
}

class SXMediaPlayerTelemetryEntry : public SXMediaPlayerTelemetryOverlay, public SXMediaPlayerReferenceCountedObject {
public:
    static constexpr const char* kClassName = "SXMediaPlayerTelemetryEntry";
    static constexpr const char* kXMLStringKey = "XMLString";

    // Destroys the overlay-engine entry.
    ~SXMediaPlayerTelemetryEntry() override;

    // A new entry without an overlay-engine entry and with a fresh stamp.
    static SXMediaPlayerTelemetryEntry* Create();
    // A new entry that has read the node; null for null or a failed read.
    static SXMediaPlayerTelemetryEntry* Create(SXMediaPlayerSerializationObject* node);
    // A copy with the same stamp and a clone of the overlay-engine entry;
    // null for null or a source without one. The caller owns it.
    static SXMediaPlayerTelemetryEntry* Copy(SXMediaPlayerTelemetryEntry* source, bool deep, bool configure);
    // Copy of this entry.
    SXMediaPlayerTelemetryOverlay* Clone(bool deep, bool configure) override;

    // Makes the model's telemetry overlays entries of this kind (Create, and
    // Create from a stored node); every program that links the engine calls
    // it before main (telemetry/install/).
    static void InstallTelemetryOverlayMaker();

    // Writes the overlay's XML under "XMLString". Returns: 0; 2 for null; 1
    // without an overlay-engine entry; 4 when the overlay engine cannot
    // write it; 6 or 5 when the node cannot be built (the node is cleared
    // after any failure).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads the overlay's XML from "XMLString" (the overlay engine's own
    // status is not used). Returns: 0; 2 for null; 5 for a node without
    // "XMLString" text; 4 when no overlay-engine entry can be made.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // The stamp's text form.
    std::string GUIDString() const override { return stamp_.Get(); }

    // Makes the overlay-engine entry on first use (4 when it cannot be made)
    // and adds the data file; the stamp is renewed either way. Returns: 0; 4.
    SXMediaPlayerError::Type AddFileToTelemetryEntry(const std::string& path, unsigned int* index) override;
    // The overlay operations. Returns: 0; 1 without an overlay-engine entry
    // (or a null output where one is needed); 4 when the overlay engine
    // refuses. Text results are of any length. The edits of data files,
    // offsets, language, resolution and the named template renew the stamp.
    SXMediaPlayerError::Type DeleteFileFromTelemetryEntry(unsigned int index) override;
    SXMediaPlayerError::Type GetTelemetryEntryFileName(unsigned int index, std::string* name) override;
    SXMediaPlayerError::Type GetNumberOfTelemetryEntryFiles(unsigned int* count) override;
    SXMediaPlayerError::Type GetTelemetryEntryLanguage(std::string& language) override;
    SXMediaPlayerError::Type SetTelemetryEntryLanguage(const std::string& language) override;
    SXMediaPlayerError::Type SetTelemetryEntryFileOffset(unsigned int index, double seconds) override;
    SXMediaPlayerError::Type GetTelemetryEntryFileOffset(unsigned int index, double* seconds) override;
    SXMediaPlayerError::Type SetTelemetryEntryTime(unsigned int index, double time) override;
    SXMediaPlayerError::Type GetTelemetryEntryTime(unsigned int index, double* time) override;
    SXMediaPlayerError::Type GetTelemetryEntrySync(unsigned int index, bool* sync) override;
    SXMediaPlayerError::Type SetTelemetryEntrySync(unsigned int index, bool sync) override;
    SXMediaPlayerError::Type GetTelemetryEntryDuration(unsigned int index, double* seconds) override;
    SXMediaPlayerError::Type SetTelemetryEntryResolution(unsigned int width, unsigned int height) override;
    SXMediaPlayerError::Type SetTelemetryEntryResolution(unsigned int fromWidth, unsigned int fromHeight,
                                                         unsigned int toWidth, unsigned int toHeight) override;
    SXMediaPlayerError::Type ApplyTelemetryEntryTemplate(const std::string& name) override;
    // Applies the template named `name`, or among several the one of the
    // units ("metric" in any case, else imperial) whose dial reaches the
    // data's top speed: the smallest range above it, else the largest. The
    // stamp is not renewed. Returns: 0; 1; 4 when no template fits or it
    // cannot be applied.
    SXMediaPlayerError::Type ApplyTelemetryEntryTemplate(const std::string& name, const std::string& units,
                                                         bool chooseBySpeed) override;
    SXMediaPlayerError::Type GetTelemetryEntryTemplate(std::string* name) override;
    SXMediaPlayerError::Type ConfigureTelemetryEntry() override;
    SXMediaPlayerError::Type GetTelemetryEntrySelectedGauge(float x, float y, int* index) override;
    SXMediaPlayerError::Type SetTelemetryEntryGaugeSelected(
        int index, SXMediaPlayerEnums::TelemetryEntryGaugeSelectionStyle style) override;
    SXMediaPlayerError::Type SetTelemetryEntryGaugePosition(int index, float x, float y) override;
    SXMediaPlayerError::Type GetTelemetryEntryGaugePosition(int index, float* x, float* y) override;
    SXMediaPlayerError::Type GetTelemetryEntryGaugeSelectionBox(int index, float* left, float* top, float* right,
                                                                float* bottom) override;
    SXMediaPlayerError::Type SetTelemetryEntryGaugeScale(int index, float scale, bool absolute) override;
    SXMediaPlayerError::Type GetTelemetryEntryGaugeIndexByName(const std::string& name, int* index) override;
    SXMediaPlayerError::Type SetTelemetryEntryEnabled(bool enabled) override;
    SXMediaPlayerError::Type SetTelemetryEntryGaugeVisible(int index, bool visible) override;
    SXMediaPlayerError::Type SetTelemetryEntryGaugeAlpha(int index, double alpha) override;
    // The alpha, or -1 when the overlay engine refuses the index (then 4).
    SXMediaPlayerError::Type GetTelemetryEntryGaugeAlpha(int index, double* alpha) override;
    SXMediaPlayerError::Type GetTelemetryEntryMinMaxAvgSpeed(double* minimum, double* maximum,
                                                             double* average) override;
    SXMediaPlayerError::Type GetTelemetryEntryJSON(std::string& json) override;
    // Draws the gauges at the clip time over what the image holds (colour
    // space 6 at 8 bits only) and puts out the diagnostic line "Gauge Render
    // Time ms:%d" (SXMediaPlayerDiagnostics.h). Returns: 0 (also when the
    // overlay engine failed inside); 2 for a null or unreadable image; 1; 21
    // for another pixel format.
    SXMediaPlayerError::Type RenderTelemetryEntry(SXMediaPlayerImage* image, unsigned int milliseconds, double x,
                                                  double y) override;
    // Write nothing and return 0.
    SXMediaPlayerError::Type GetTelemetryEntryDataType(unsigned int index, std::string* type) override;
    SXMediaPlayerError::Type GetTelemetryEntrDistanceTravelled(double* meters) override;
    // Returns 21.
    SXMediaPlayerError::Type DebugOutput() override;

private:
    SXMediaPlayerTelemetryEntry();

    // Runs op on the overlay-engine entry under the process-wide lock.
    // Returns: 1 without one; else 4 when op returns non-zero, 0 otherwise.
    template <typename Op>
    SXMediaPlayerError::Type Forward(Op&& op);

    Kinetra::TelemetryEntry* engineEntry_ = nullptr;  // owned; guarded by the process-wide lock
    SXMediaPlayerCrossPlatformGUID stamp_;
};
