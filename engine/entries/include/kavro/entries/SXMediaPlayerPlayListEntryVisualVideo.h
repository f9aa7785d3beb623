// The timeline entry of one video clip: a movie file on a visual track,
// trimmed by its points and retimed by its speed ramp, with the codec's
// four-character code, the file's starting frame number and encode format,
// the stereo channel swap, the optical-flow retiming settings for slow
// motion, and the set of source frames that playback at the current cadence
// will ask for (which the hardware decoder reads to decode ahead).
//
// Ownership: entries are made by the factories and owned by the caller.
// Threading: the cadence set has its own lock, since the frame preparation
// fills it while the decoder's threads read it; everything else is
// serialised by the playlist's visual tracks-map lock.
#pragma once

#include <pthread.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"

class SXMediaPlayerImage;
class SXMediaPlayerTelemetryOverlay;

class SXMediaPlayerPlayListEntryVisualVideo : public SXMediaPlayerPlayListEntryVisualFixedLengthSource,
                                              public SXMediaPlayerPlayListEntryVisualEffectsHolder {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryVisualVideo";
    static constexpr unsigned int kCurrentVersion = 1;
    static constexpr int kKeyCount = 17;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "FileName",
        "CodecFourCC",
        "SwapChannels",
        "FileNameGUID",
        "ImporterUserData",
        "ImporterUserDataIsTrivial",
        "StartingUniqueFrameNumber",
        "VideoEncodeFormat",
        "TemplateSourceIgnoresImporterUserData",
        "EngageKronos",
        "KronosScale",
        "KronosStrength",
        "KronosShutterTime",
        "KronosShutterSamples",
        "KronosAutoShutterTime",
        "TelemetryEntry",
        "SerializationProperty_TelemetryRenderingEnabled",
    };

    SXMediaPlayerPlayListEntryVisualVideo();
    // A new file name GUID and lock; an empty cadence set.
    SXMediaPlayerPlayListEntryVisualVideo(const SXMediaPlayerPlayListEntryVisualVideo& other);
    // Keeps the file name GUID and the cadence set.
    SXMediaPlayerPlayListEntryVisualVideo& operator=(const SXMediaPlayerPlayListEntryVisualVideo& other);
    // False when either is invalid; GUIDs and cadence sets are not compared.
    bool operator==(const SXMediaPlayerPlayListEntryVisualVideo& other) const;
    ~SXMediaPlayerPlayListEntryVisualVideo() override;

    // The entry for a movie file, read through the importer manager: null
    // when the file cannot be read, lacks a frame count, time base or codec,
    // or its codec is not imported.
    static SXMediaPlayerPlayListEntryVisualVideo* Create(const std::string& fileName);
    // The entry for a new file that takes the place of `templateEntry`,
    // keeping its edit and identity: null when the template is invalid or
    // has no time base, the file fails as above, or it is too short to cover
    // the template's length.
    static SXMediaPlayerPlayListEntryVisualVideo* Create(const std::string& fileName,
                                                         const SXMediaPlayerPlayListEntryVisualVideo& templateEntry);
    // An entry that names the file without reading it, with the frame count
    // and time base given; null when any number is 0.
    static SXMediaPlayerPlayListEntryVisualVideo* Create(const std::string& fileName, unsigned int frames,
                                                         unsigned int frameScale, unsigned int frameRate);

    // Writes "BaseClass" and the keys at version 1. Returns 0; 2 for null; 6
    // when a node cannot be made; a child writer's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag, else 0 with the validity flag
    // telling whether the node was read.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    Type GetType() const override { return TypeVisualVideo; }

    SXMediaPlayerError::Type GetFileName(std::string* name);
    SXMediaPlayerError::Type GetCodecFourCC(unsigned int* code);
    SXMediaPlayerError::Type GetStartingUniqueFrameNumber(unsigned int* number);
    SXMediaPlayerError::Type GetVideoEncodeFormat(SXMediaPlayerEnums::VideoEncodeFormat* format);
    SXMediaPlayerError::Type SetSwapChannels(bool swap);
    SXMediaPlayerError::Type GetSwapChannels(bool* swap);
    const SXMediaPlayerCrossPlatformGUID& GetFileNameGUID() const { return fileNameGUID_; }
    // Replaces the path by its last component. Returns 0 or that step's
    // failure (path unchanged).
    SXMediaPlayerError::Type TruncateFileNameToShortName();

    // The thumbnail shows the frame at the point in: setting it requires a
    // refresh.
    SXMediaPlayerError::Type SetFrameIndexPointIn(unsigned int index) override;
    SXMediaPlayerError::Type SetNormalizedPointIn(double point) override;

    // The ramp's source frame, except for a clip whose frames are not
    // evenly spaced: there the frame on show at the ramp's source time (the
    // last that starts at or before it), found by the frames' own times.
    bool HasUnevenFrameTimes() const override { return frameTimes_ != nullptr; }
    using SXMediaPlayerPlayListEntryVisual::MapPlaybackFrameIndexToSourceFrameIndex;
    SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndex(unsigned int rate, unsigned int scale, double in,
                                                                     double out, unsigned int playbackFrame,
                                                                     unsigned int* sourceFrame) override;

    SXMediaPlayerError::Type SetTemplateSourceIgnoresImporterUserData(bool ignores);
    bool TemplateSourceIgnoresImporterUserData();
    // Valid, the flag set and the entry a template source.
    bool TemplateSourceIgnoresImporterUserDataConditional();

    // The telemetry overlay (SXMediaPlayerTelemetryOverlay), behind the
    // entry's telemetry lock. Every operation answers 1 for an invalid entry
    // or when no overlay is held, else the overlay's own status.
    // Makes the overlay on first use, then adds the data file; 4 when no
    // overlay maker is installed.
    SXMediaPlayerError::Type AddFileToTelemetryEntry(const std::string& path, unsigned int* index);
    // 0 without an overlay; removing the last data file deletes the overlay.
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
    SXMediaPlayerError::Type GetTelemetryEntryDataType(unsigned int index, std::string* type);
    SXMediaPlayerError::Type GetTelemetryEntryDistanceTravelled(double* meters);
    // A copy of the held overlay (the caller owns it), or null.
    SXMediaPlayerTelemetryOverlay* TelemetryEntryDeepCopy(bool deep, bool configure);
    // The rendering switch (stored and persisted).
    SXMediaPlayerError::Type TelemetryRenderingEnabled(bool enabled);
    // True when an overlay is held and the switch is on.
    bool TelemetryRenderingIsEnabled();
    // Asks the overlay for its debug output. Returns 0.
    SXMediaPlayerError::Type DebugOutput() override;

    // The source frames the current playback cadence asks for. Add, get and
    // clear may run on different threads. Returns 0; 1 when invalid; Get 2
    // for a null output.
    SXMediaPlayerError::Type AddToSourceFrameIndexForCurrentPlaybackCadenceSet(unsigned int frame);
    SXMediaPlayerError::Type GetSourceFrameIndexForCurrentPlaybackCadenceSet(std::set<unsigned int>* frames);
    SXMediaPlayerError::Type ClearSourceFrameIndexForCurrentPlaybackCadenceSet();
    // True when the importer manager reads the file's video information
    // with a frame count, time base and codec it supports (whatever the
    // validity flag).
    bool FileExistsOnDisk();

    // The thumbnail is the source frame at the point in, decoded at the
    // requested size (8-bit RGBA or BGRA).
    SXMediaPlayerError::Type LoadThumbnail(unsigned int width, unsigned int height,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                           bool takeLock) override;
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                          SXMediaPlayerImage* image, bool takeLock) override;
    // Kind 2 and the file name in the record.
    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    // 2 for a template that is null or not a video entry.
    SXMediaPlayerError::Type AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr, unsigned int ps,
                                                       ReplaceType type) override;

protected:
    bool EffectsEntryIsValid() const override { return valid_; }
    void EffectsUserDataChanged() override { InvalidateThumbnail(true); }

private:
    void CopyVideoValues(const SXMediaPlayerPlayListEntryVisualVideo& other);
    // A copy of the other entry's overlay, taken under its lock.
    static SXMediaPlayerTelemetryOverlay* CopyTelemetryOf(const SXMediaPlayerPlayListEntryVisualVideo& other,
                                                          bool configure);
    // Replaces the held overlay under this entry's lock.
    void ReplaceTelemetry(SXMediaPlayerTelemetryOverlay* telemetry);
    template <typename Op>
    SXMediaPlayerError::Type WithTelemetry(Op op);

    std::string fileName_;
    // The frames' display times when uneven (SXMediaPlayerFileInfoVideoEx::
    // frameTimes); null for evenly spaced frames. Shared by copies.
    std::shared_ptr<const std::vector<double>> frameTimes_;
    unsigned int codecFourCC_ = 0;
    bool swapChannels_ = false;
    unsigned int startingUniqueFrameNumber_ = 1;
    SXMediaPlayerEnums::VideoEncodeFormat videoEncodeFormat_ = SXMediaPlayerEnums::VIDEOENCODEFORMAT_UNKNOWN;
    SXMediaPlayerCrossPlatformGUID fileNameGUID_;
    bool templateSourceIgnoresImporterUserData_ = false;
    SXMediaPlayerTelemetryOverlay* telemetry_ = nullptr;  // owned; guarded by telemetryLock_
    mutable pthread_mutex_t telemetryLock_;
    bool telemetryLockReady_ = false;
    bool telemetryRenderingEnabled_ = true;
    pthread_mutex_t cadenceLock_;
    bool cadenceLockReady_ = false;
    std::set<unsigned int> cadence_;  // guarded by cadenceLock_
};
