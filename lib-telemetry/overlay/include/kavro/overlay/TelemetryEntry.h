// One overlay: the telemetry data files of a clip, the gauge template applied
// to it, the gauges built from that template with their per-overlay
// settings, the overlay's resolution and language. It draws its gauges for a
// clip time into a caller's buffer or an OpenGL framebuffer and has an XML
// and a JSON text form.
//
// Statuses: 0 success, 1 an exception was caught (one trace line), 2 a
// refused argument (null output, index out of range, buffer too small,
// unknown template, unusable size or scale). Text results go into caller
// buffers that need the text's length plus one byte.
//
// Ownership: the entry owns its collection; gauges and their settings are
// shared objects (a shallow copy shares them with its source).
// Threading: none; one thread at a time per entry, and drawing of entries
// that share gauges is serialized by the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/Gauge.h"

class FileIO;

namespace Kinetra {

class TelemetryCollection;

class TelemetryEntry {
public:
    virtual ~TelemetryEntry() = default;

    virtual int GetLanguage(std::string& language) = 0;
    virtual int SetLanguage(const std::string& language) = 0;
    // The process-wide GPS precision filter of the camera importer.
    virtual int SetGPSPrecisionFiltering(bool on) = 0;
    virtual int GetGPSPrecisionFiltering(bool* on) = 0;
    virtual int SetGPSPrecisionThreshold(double threshold) = 0;
    virtual int GetGPSPrecisionThreshold(double* threshold) = 0;

    // Data files: one importer each; `index` receives its position (-1
    // first, left so on failure).
    virtual int AddDataFile(const char* path, unsigned* index) = 0;
    virtual int AddDataFileIO(FileIO* file, unsigned* index) = 0;
    virtual int GetDataFileCount(unsigned* count) = 0;
    virtual int GetDataFileAt(unsigned index, char* buffer, unsigned length) = 0;
    virtual int RemoveDataFileAt(unsigned index) = 0;
    virtual int ClearDataFiles() = 0;
    virtual int GetDataFileGPSQualityRatio(unsigned index, double* ratio) = 0;
    virtual int GetDataFileSyncOffset(unsigned index, double* seconds) = 0;
    virtual int SetDataFileSyncOffset(unsigned index, double seconds) = 0;
    virtual int GetDataFileSync(unsigned index, bool* synced) = 0;
    virtual int SetDataFileSync(unsigned index, bool synced) = 0;
    virtual int GetDataFileDuration(unsigned index, double* start, double* end) = 0;
    virtual int SetDataFileTime(unsigned index, double time) = 0;
    virtual int GetDataFileTime(unsigned index, double* time) const = 0;

    // Stores the resolution (both above 0); gauges are not moved.
    virtual int SetResolution(int width, int height) = 0;
    virtual int GetResolution(int* width, int* height) = 0;
    // Replaces the gauges with the template's, bound to the data and placed
    // for the entry's resolution.
    virtual int ApplyGaugeTemplate(const char* name) = 0;
    virtual int GetGaugeTemplate(char* buffer, unsigned length) = 0;
    virtual int GetLocalizedGaugeTemplate(char* buffer, unsigned length) = 0;
    virtual int ConfigureGauges() = 0;

    // Draws every gauge for the clip time (seconds) into premultiplied
    // blue-green-red-alpha pixels, rows `stride` bytes apart.
    // Returns: 0; 2 for rows that cannot be drawn into (null, an empty size,
    // a stride below width × 4 or not a multiple of 4, a size beyond the
    // bitmap bounds); 1 when a gauge threw (the gauges after it are not
    // drawn) or a primitive could not be drawn (the rest of the frame is).
    virtual int DrawGauges(unsigned char* buffer, int width, int height, int stride, double time, float offsetX,
                           float offsetY, bool clear) = 0;
    virtual int DrawGauges(int framebuffer, int width, int height, double time, float offsetX, float offsetY,
                           bool clear) = 0;
    // Draws one gauge with its top-left corner at the buffer's origin.
    virtual int DrawGauge(int index, unsigned char* buffer, int stride, int width, int height, double time,
                          bool clear) = 0;

    virtual int Serialize(char* buffer, unsigned length) = 0;
    virtual int SerializeJSON(char* buffer, unsigned length) = 0;
    virtual int DeSerialize(const char* text) = 0;

    virtual int FindFastestLap(int lap, double* start, double* end) = 0;
    virtual int GetTelemetryCollection(std::shared_ptr<TelemetryCollection>& out) = 0;
    virtual int GetGaugeIndexAtPoint(float x, float y, int* index) = 0;
    virtual int SetGaugeSelected(int index, GaugeSelectionStyle style) = 0;
    virtual int SetGaugePosition(int index, float x, float y) = 0;
    virtual int GetGaugePosition(int index, float* x, float* y) = 0;
    virtual int GetGaugeSelectionBox(int index, float* x, float* y, float* width, float* height) = 0;
    // Scales a gauge about its top-left corner: to an absolute scale, or by
    // a factor; both must be positive and finite.
    virtual int SetAbsoluteGaugeScale(int index, float scale) = 0;
    virtual int SetGaugeScale(int index, float factor) = 0;
    virtual int GetGaugeScale(int index, float* scale) = 0;
    virtual int GetGaugeName(int index, char* buffer, unsigned length) = 0;
    virtual int GetLocalizedGaugeName(int index, char* buffer, unsigned length) = 0;
    virtual int GetGaugeIndexByName(const char* name, int* index) = 0;
    virtual int SetGaugeVisible(int index, bool visible) = 0;
    virtual int GetGaugeVisible(int index, bool* visible) = 0;
    virtual int GetGaugeAlpha(int index, float* alpha) = 0;
    virtual int SetGaugeAlpha(int index, float alpha) = 0;
    virtual int GetGaugeCount(int* count) = 0;
    virtual int SetEnabled(bool enabled) = 0;
    virtual int GetEnabled(bool* enabled) = 0;
    virtual std::vector<std::shared_ptr<Gauge>> GetGauges() = 0;
    virtual int GetMinMaxAvgSpeedMetersPerSecond(double* min, double* max, double* avg) = 0;
    virtual int GetDistanceTravelled(double* distance) = 0;
    // Places the gauges for a new resolution by their nearest frame edge;
    // every size must be above 0.
    virtual int ScaleGauges(int fromWidth, int fromHeight, int toWidth, int toHeight) = 0;
};

}  // namespace Kinetra
