// A video clip's telemetry overlay as the model holds it: the gauges drawn
// over the clip from its data files, with the edits a video entry passes on,
// its persistent form, and the change stamp the overlay render stage keys
// its cache with. The model draws and reads no telemetry itself: the
// telemetry module makes the overlays through the maker it installs
// (SXMediaPlayerTelemetryEntry::InstallTelemetryOverlayMaker, which every
// program that links the engine calls before main). Without a maker no
// overlay is made, so a video entry has none and its telemetry calls answer
// as for a clip without an overlay.
//
// The operations answer as SXMediaPlayerTelemetryEntry's of the same names.
//
// Ownership: the video entry, the render records and the render requests
// each hold their own overlay and delete it through the virtual destructor.
// Threading: the maker is installed before any entry is made and lives for
// the process; an overlay's own operations are serialised by its holder and
// the implementation.
#pragma once

#include <string>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

class SXMediaPlayerImage;

class SXMediaPlayerTelemetryOverlay : public SXMediaPlayerSerializable {
public:
    using Status = SXMediaPlayerError::Type;

    // What makes overlays: a new one without data files, or one read back
    // from a stored node (null for null or a failed read).
    class Maker {
    public:
        virtual ~Maker() = default;
        virtual SXMediaPlayerTelemetryOverlay* Make() = 0;
        virtual SXMediaPlayerTelemetryOverlay* Make(SXMediaPlayerSerializationObject* node) = 0;
    };

    // Installs the maker (lent; it must outlive every overlay made), replacing
    // any before it; null uninstalls.
    static void InstallMaker(Maker* maker);
    // The installed maker's overlays; null without a maker. The caller owns them.
    static SXMediaPlayerTelemetryOverlay* Make();
    static SXMediaPlayerTelemetryOverlay* Make(SXMediaPlayerSerializationObject* node);
    // The source's Clone; null for null.
    static SXMediaPlayerTelemetryOverlay* Copy(SXMediaPlayerTelemetryOverlay* source, bool deep, bool configure);

    ~SXMediaPlayerTelemetryOverlay() override = default;

    // A copy with the same stamp: deep, or sharing the gauges; null when
    // there is nothing to copy. The caller owns it.
    virtual SXMediaPlayerTelemetryOverlay* Clone(bool deep, bool configure) = 0;
    // The change stamp's text form.
    virtual std::string GUIDString() const = 0;

    virtual Status AddFileToTelemetryEntry(const std::string& path, unsigned int* index) = 0;
    virtual Status DeleteFileFromTelemetryEntry(unsigned int index) = 0;
    virtual Status GetTelemetryEntryFileName(unsigned int index, std::string* name) = 0;
    virtual Status GetNumberOfTelemetryEntryFiles(unsigned int* count) = 0;
    virtual Status GetTelemetryEntryLanguage(std::string& language) = 0;
    virtual Status SetTelemetryEntryLanguage(const std::string& language) = 0;
    virtual Status SetTelemetryEntryFileOffset(unsigned int index, double seconds) = 0;
    virtual Status GetTelemetryEntryFileOffset(unsigned int index, double* seconds) = 0;
    virtual Status SetTelemetryEntryTime(unsigned int index, double time) = 0;
    virtual Status GetTelemetryEntryTime(unsigned int index, double* time) = 0;
    virtual Status GetTelemetryEntrySync(unsigned int index, bool* sync) = 0;
    virtual Status SetTelemetryEntrySync(unsigned int index, bool sync) = 0;
    virtual Status GetTelemetryEntryDuration(unsigned int index, double* seconds) = 0;
    virtual Status SetTelemetryEntryResolution(unsigned int width, unsigned int height) = 0;
    virtual Status SetTelemetryEntryResolution(unsigned int fromWidth, unsigned int fromHeight, unsigned int toWidth,
                                               unsigned int toHeight) = 0;
    virtual Status ApplyTelemetryEntryTemplate(const std::string& name) = 0;
    virtual Status ApplyTelemetryEntryTemplate(const std::string& name, const std::string& units,
                                               bool chooseBySpeed) = 0;
    virtual Status GetTelemetryEntryTemplate(std::string* name) = 0;
    virtual Status ConfigureTelemetryEntry() = 0;
    virtual Status GetTelemetryEntrySelectedGauge(float x, float y, int* index) = 0;
    virtual Status SetTelemetryEntryGaugeSelected(int index,
                                                  SXMediaPlayerEnums::TelemetryEntryGaugeSelectionStyle style) = 0;
    virtual Status SetTelemetryEntryGaugePosition(int index, float x, float y) = 0;
    virtual Status GetTelemetryEntryGaugePosition(int index, float* x, float* y) = 0;
    virtual Status GetTelemetryEntryGaugeSelectionBox(int index, float* left, float* top, float* right,
                                                      float* bottom) = 0;
    virtual Status SetTelemetryEntryGaugeScale(int index, float scale, bool absolute) = 0;
    virtual Status GetTelemetryEntryGaugeIndexByName(const std::string& name, int* index) = 0;
    virtual Status SetTelemetryEntryEnabled(bool enabled) = 0;
    virtual Status SetTelemetryEntryGaugeVisible(int index, bool visible) = 0;
    virtual Status SetTelemetryEntryGaugeAlpha(int index, double alpha) = 0;
    virtual Status GetTelemetryEntryGaugeAlpha(int index, double* alpha) = 0;
    virtual Status GetTelemetryEntryMinMaxAvgSpeed(double* minimum, double* maximum, double* average) = 0;
    virtual Status GetTelemetryEntryJSON(std::string& json) = 0;
    virtual Status RenderTelemetryEntry(SXMediaPlayerImage* image, unsigned int milliseconds, double x, double y) = 0;
    virtual Status GetTelemetryEntryDataType(unsigned int index, std::string* type) = 0;
    virtual Status GetTelemetryEntrDistanceTravelled(double* meters) = 0;
    virtual Status DebugOutput() = 0;
};
