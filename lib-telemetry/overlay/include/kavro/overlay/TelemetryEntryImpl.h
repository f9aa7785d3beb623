// The telemetry entry of the overlay engine (see TelemetryEntry.h), and the
// names of its XML form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/TelemetryEntry.h"

namespace Kinetra {

extern const char* const TELEMETRY_ENTRY_NODE_NAME;
extern const char* const VERSION_ATTRIBUTE_NAME;
extern const char* const DATA_FILES_NODE_NAME;
extern const char* const DATA_FILE_NODE_NAME;
extern const char* const FILENAME_ATTRIBUTE_NAME;
extern const char* const OFFSET_ATTRIBUTE_NAME;
extern const char* const SYNC_SET_ATTRIBUTE_NAME;
extern const char* const TEMPLATES_NODE_NAME;
extern const char* const TEMPLATE_NODE_NAME;
extern const char* const TEMPLATE_NAME_ATTRIBUTE;
extern const char* const ENABLED_ATTRIBUTE;

class Graphics;

class TelemetryEntryImpl : public TelemetryEntry {
public:
    TelemetryEntryImpl();
    // A deep copy owns clones of the gauges and settings and copies the
    // data; a shallow one shares them. A failure is logged and leaves what
    // was copied so far.
    TelemetryEntryImpl(const TelemetryEntryImpl& other, bool deep);
    TelemetryEntryImpl& operator=(const TelemetryEntryImpl&) = delete;

    int GetLanguage(std::string& language) override;
    int SetLanguage(const std::string& language) override;
    int SetGPSPrecisionFiltering(bool on) override;
    int GetGPSPrecisionFiltering(bool* on) override;
    int SetGPSPrecisionThreshold(double threshold) override;
    int GetGPSPrecisionThreshold(double* threshold) override;
    int AddDataFile(const char* path, unsigned* index) override;
    int AddDataFileIO(FileIO* file, unsigned* index) override;
    int GetDataFileCount(unsigned* count) override;
    int GetDataFileAt(unsigned index, char* buffer, unsigned length) override;
    int RemoveDataFileAt(unsigned index) override;
    int ClearDataFiles() override;
    int GetDataFileGPSQualityRatio(unsigned index, double* ratio) override;
    int GetDataFileSyncOffset(unsigned index, double* seconds) override;
    int SetDataFileSyncOffset(unsigned index, double seconds) override;
    int GetDataFileSync(unsigned index, bool* synced) override;
    int SetDataFileSync(unsigned index, bool synced) override;
    int GetDataFileDuration(unsigned index, double* start, double* end) override;
    int SetDataFileTime(unsigned index, double time) override;
    int GetDataFileTime(unsigned index, double* time) const override;
    int SetResolution(int width, int height) override;
    int GetResolution(int* width, int* height) override;
    int ApplyGaugeTemplate(const char* name) override;
    int GetGaugeTemplate(char* buffer, unsigned length) override;
    int GetLocalizedGaugeTemplate(char* buffer, unsigned length) override;
    int ConfigureGauges() override;
    int DrawGauges(unsigned char* buffer, int width, int height, int stride, double time, float offsetX,
                   float offsetY, bool clear) override;
    int DrawGauges(int framebuffer, int width, int height, double time, float offsetX, float offsetY,
                   bool clear) override;
    int DrawGauge(int index, unsigned char* buffer, int stride, int width, int height, double time,
                  bool clear) override;
    int Serialize(char* buffer, unsigned length) override;
    int SerializeJSON(char* buffer, unsigned length) override;
    int DeSerialize(const char* text) override;
    int FindFastestLap(int lap, double* start, double* end) override;
    int GetTelemetryCollection(std::shared_ptr<TelemetryCollection>& out) override;
    int GetGaugeIndexAtPoint(float x, float y, int* index) override;
    int SetGaugeSelected(int index, GaugeSelectionStyle style) override;
    int SetGaugePosition(int index, float x, float y) override;
    int GetGaugePosition(int index, float* x, float* y) override;
    int GetGaugeSelectionBox(int index, float* x, float* y, float* width, float* height) override;
    int SetAbsoluteGaugeScale(int index, float scale) override;
    int SetGaugeScale(int index, float factor) override;
    int GetGaugeScale(int index, float* scale) override;
    int GetGaugeName(int index, char* buffer, unsigned length) override;
    int GetLocalizedGaugeName(int index, char* buffer, unsigned length) override;
    int GetGaugeIndexByName(const char* name, int* index) override;
    int SetGaugeVisible(int index, bool visible) override;
    int GetGaugeVisible(int index, bool* visible) override;
    int GetGaugeAlpha(int index, float* alpha) override;
    int SetGaugeAlpha(int index, float alpha) override;
    int GetGaugeCount(int* count) override;
    int SetEnabled(bool enabled) override;
    int GetEnabled(bool* enabled) override;
    std::vector<std::shared_ptr<Gauge>> GetGauges() override;
    int GetMinMaxAvgSpeedMetersPerSecond(double* min, double* max, double* avg) override;
    int GetDistanceTravelled(double* distance) override;
    int ScaleGauges(int fromWidth, int fromHeight, int toWidth, int toHeight) override;

private:
    void AutoHookUpGauges();
    void AutoHookUpGauge(const std::shared_ptr<Gauge>& gauge, const std::shared_ptr<GaugeSettings>& settings);
    int ScaleGauge(int index, double value, bool absolute);
    int ScaleGauge(int index, int fromWidth, int fromHeight, int toWidth, int toHeight);
    void ScaleComponents(const std::shared_ptr<Component>& component, double fx, double fy, double f);
    int LoadDataFile(const std::string& operation, unsigned* index, const std::function<void()>& load);
    bool ValidGauge(int index) const { return index >= 0 && index < static_cast<int>(gauges_.size()); }
    bool ValidFile(unsigned index) const;
    // Sets the collection's time from the clip time; then draws gauge
    // `only` (all gauges when -1) with the offsets.
    int DrawOn(Graphics& graphics, double time, float offsetX, float offsetY, bool clear, int only);
    RectangleF SelectionBox(int index) const;

    std::shared_ptr<TelemetryCollection> collection_;
    std::vector<std::shared_ptr<TelemetryCollection>> collections_;
    std::vector<std::shared_ptr<Gauge>> gauges_;
    std::vector<std::shared_ptr<GaugeSettings>> gaugeSettings_;
    std::string templateName_;
    bool enabled_ = false;
    double version_ = 1.0;
    int width_ = 1920;
    int height_ = 1080;
    std::string language_ = "en";
};

}  // namespace Kinetra
