// The base of every export writer. An export (SXMediaPlayerExporter)
// renders a playlist frame by frame and hands each frame's images, with its
// audio, to a writer that encodes and stores them. The writer keeps the
// export settings (target file or files, frame size, rates, render
// requirements, audio format) in a settings object of its own, the callback
// sets through which it reports progress and shows frames while it works,
// and the frame cadence: 1 writes frames into one file (the file name), 2
// writes single frames, each to its own file, at the nodes of a list.
//
// SXMediaPlayerExporterEncoderFileWriterAbstractedChain is the base of the
// writers whose picture and audio format is fixed; it also carries the link
// back to the exporter.
//
// Results: SXMediaPlayerError::Type; every operation answers 1 when the
// writer is not valid or has no settings object.
//
// Ownership: the writer owns its settings object. The callback objects and
// visualizers in its sets are lent by the exporter, which owns them.
//
// Threading: the owner configures the writer; the exporter's thread (and a
// writer's own thread) calls the notification and view operations while
// the owner changes the sets. The settings are guarded by the settings
// mutex, each set by its own mutex. Setters are refused with 14 while the
// running flag is set.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/playlist/GlobalCallerCallType.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerAudioChunk;
class SXMediaPlayerExporter;
class SXMediaPlayerImageSet;
class SXMediaPlayerImageSetAsyncPipeline;
class SXMediaPlayerVisualizer;

namespace SXMediaPlayerEnums {
// Audio channel layout bits (bit n asks for layout 2^n) an export renders.
using RenderRequirementsAudible = unsigned int;
}  // namespace SXMediaPlayerEnums

using SXMediaPlayerNormalizedProgressSet = std::set<GlobalCallerCallType_double_Procedure*>;
using SXMediaPlayerFrameIndexProgressSet = std::set<GlobalCallerCallType_uint32_t_Procedure*>;
using SXMediaPlayerVisualizerSet = std::set<SXMediaPlayerVisualizer*>;

class SXMediaPlayerExporterEncoderFileWriter;

// The settings of a writer. The fields are the writer's to read and write;
// the three sets are read and changed only under their own mutexes.
class SXMediaPlayerExporterEncoderFileWriterMainThreadData {
public:
    using Type = SXMediaPlayerError::Type;

    // One frame written to a file of its own.
    struct ExportNode {
        enum Kind : int { kNone = 0, kFrameIndex = 1, kNormalizedLocation = 2 };

        // Kind 1. Returns: 0.
        Type SetPathAndFrameIndex(const std::string& path, unsigned int index);
        // Kind 2. Returns: 0; 2 for a location outside 0..1 (nothing
        // changed).
        Type SetPathAndNormalizedLocation(const std::string& path, double location);

        std::string path;
        unsigned int frameIndex = 0;    // a playlist frame index
        double normalizedLocation = 0;  // 0..1 in the playlist
        int kind = kNone;
    };

    // The ordered list of nodes of a discontiguous export.
    class DiscontiguousCadenceExportNodes {
    public:
        // Append a node made as ExportNode's setters make it. Returns: 0;
        // 2 for a location outside 0..1 (nothing added).
        Type AddPathAndFrameIndex(const std::string& path, unsigned int index);
        Type AddPathAndNormalizedLocation(const std::string& path, double location);
        // Returns: 0.
        Type Clear();
        size_t ItemCount() const { return nodes_.size(); }
        // The node at i; null out of range.
        ExportNode* ItemRef(size_t i) { return i < nodes_.size() ? &nodes_[i] : nullptr; }
        const ExportNode* ItemRef(size_t i) const { return i < nodes_.size() ? &nodes_[i] : nullptr; }

    private:
        std::vector<ExportNode> nodes_;
    };

    SXMediaPlayerExporterEncoderFileWriterMainThreadData() = default;
    SXMediaPlayerExporterEncoderFileWriterMainThreadData(const SXMediaPlayerExporterEncoderFileWriterMainThreadData&) =
        delete;
    SXMediaPlayerExporterEncoderFileWriterMainThreadData& operator=(
        const SXMediaPlayerExporterEncoderFileWriterMainThreadData&) = delete;
    virtual ~SXMediaPlayerExporterEncoderFileWriterMainThreadData() = default;

    virtual bool IsValid() const { return valid; }

    // Draws the frame on every visualizer of the set, under the visualizer
    // mutex, picking the images by each visualizer's decode requirements
    // (see the .cpp). Returns: 0; 2 for a null set.
    Type DrawToViews(SXMediaPlayerImageSet* imageSet);
    // Clears every visualizer of the set. Returns: 0.
    Type ClearViews();

    std::mutex settingsMutex;  // guards the fields down to frameCadence
    SXMediaPlayerExporter* exporter = nullptr;
    std::string fileName;
    DiscontiguousCadenceExportNodes exportNodes;
    SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_FULL;
    SXMediaPlayerEnums::RenderRequirements renderRequirements = SXMediaPlayerEnums::RENDERREQUIREMENTS_FIRST;
    unsigned int frameWidth = 1920;
    unsigned int frameHeight = 1080;
    unsigned int rate = 1001;    // time units per frame
    unsigned int scale = 30000;  // time units per second
    SXMediaPlayerEnums::SampleRate audioSampleRate = SXMediaPlayerEnums::SAMPLERATE_48000;
    SXMediaPlayerEnums::RenderRequirementsAudible renderRequirementsAudible =
        SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    double pixelAspectRatio = 1.0;
    bool swapChannels = false;
    bool exportAudio = true;
    unsigned int exportStartingPlayListFrameIndex = 0;
    unsigned int expectedExportLengthInPlayListFrames = 1;
    int frameCadence = 0;  // 0 none yet; 1 one file; 2 discontiguous nodes

    std::mutex normalizedProgressMutex;
    SXMediaPlayerNormalizedProgressSet normalizedProgress;  // guarded by normalizedProgressMutex
    std::mutex frameIndexProgressMutex;
    SXMediaPlayerFrameIndexProgressSet frameIndexProgress;  // guarded by frameIndexProgressMutex
    std::mutex visualizersMutex;
    SXMediaPlayerVisualizerSet visualizers;  // guarded by visualizersMutex

    std::atomic<bool> running{false};
    bool valid = true;
};

class SXMediaPlayerExporterEncoderFileWriter {
public:
    using Type = SXMediaPlayerError::Type;
    using MainThreadData = SXMediaPlayerExporterEncoderFileWriterMainThreadData;
    using ExportNode = MainThreadData::ExportNode;
    using DiscontiguousCadenceExportNodes = MainThreadData::DiscontiguousCadenceExportNodes;

    // Pipe directions: the exporter pushes each rendered frame into
    // EncodeAndWrite, or the writer pulls frames from the exporter.
    static constexpr int kPipePush = 1;
    static constexpr int kPipePull = 2;
    static constexpr int kCadenceOneFile = 1;
    static constexpr int kCadenceDiscontiguous = 2;

    SXMediaPlayerExporterEncoderFileWriter(const SXMediaPlayerExporterEncoderFileWriter&) = delete;
    SXMediaPlayerExporterEncoderFileWriter& operator=(const SXMediaPlayerExporterEncoderFileWriter&) = delete;
    virtual ~SXMediaPlayerExporterEncoderFileWriter();

    virtual Type SetExporter(SXMediaPlayerExporter* exporter) = 0;
    virtual Type Stop() = 0;
    virtual Type Cancel() = 0;
    virtual Type ErrorOut(Type code) = 0;
    // Encodes and stores one frame; on success the writer owns the set and
    // the chunk.
    virtual Type EncodeAndWrite(SXMediaPlayerImageSetAsyncPipeline* imageSet, SXMediaPlayerAudioChunk* audioChunk,
                                unsigned int value) = 0;

    virtual Type GetResolution(SXMediaPlayerEnums::Resolution* resolution);
    virtual Type SetRenderRequirements(SXMediaPlayerEnums::RenderRequirements requirements);
    virtual Type GetRenderRequirements(SXMediaPlayerEnums::RenderRequirements* requirements);
    // Returns: 0; 2 for 0.
    virtual Type SetRenderRequirementsAudible(SXMediaPlayerEnums::RenderRequirementsAudible requirements);
    virtual Type GetRenderRequirementsAudible(SXMediaPlayerEnums::RenderRequirementsAudible* requirements);
    virtual Type GetSwapChannels(bool* swap);
    virtual Type SetExportStartingPlayListFrameIndex(unsigned int index);
    // Returns: 0; 2 for 0.
    virtual Type SetExpectedExportLengthInPlayListFrameIndices(unsigned int length);

    // The writer's fixed format. Returns: 0; 2 for null.
    virtual Type GetColorSpace(SXMediaPlayerEnums::ColorSpace* colorSpace) = 0;
    virtual Type GetBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) = 0;
    virtual Type GetAudioBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) = 0;
    virtual Type GetAudioNumTracks(unsigned int* tracks) = 0;
    virtual Type GetAudioNumChannels(unsigned int* channels) = 0;
    virtual Type GetAudioEndian(SXMediaPlayerEnums::Endian* endian) = 0;

    // 1 (push) for every writer here.
    virtual int GetPipeDirection() { return kPipePush; }
    // The cadence; 1 when the writer is invalid or has no settings.
    virtual int GetFrameCadence();

    virtual bool SupportsAudio() = 0;
    virtual bool ContainsLinkToExporter(SXMediaPlayerExporter* /*exporter*/) { return false; }
    virtual bool IsValid() { return valid_; }
    virtual Type Start() = 0;

    // Settings. Setters check their arguments, then take the settings
    // mutex; they answer 14 while the running flag is set.
    // Stores the name, sets cadence 1 and empties the node list.
    Type SetFileName(const std::string& name);
    // Returns: 0; 2 for null; 3 when the cadence is not 1.
    Type GetFileName(std::string* name);
    // Copies the list, empties the file name and sets cadence 2.
    Type SetDiscontiguousCadenceExportNodes(const DiscontiguousCadenceExportNodes& nodes);
    // Returns: 0; 2 for null; 3 when the cadence is not 2.
    Type GetDiscontiguousCadenceExportNodes(DiscontiguousCadenceExportNodes* nodes);
    Type SetResolution(SXMediaPlayerEnums::Resolution resolution);
    Type SetSwapChannels(bool swap);
    Type SetAudioSampleRate(SXMediaPlayerEnums::SampleRate rate);
    Type SetExportAudio(bool exportAudio);
    // Returns: 0; 2 when either is 0.
    Type SetFrameDimensions(unsigned int width, unsigned int height);
    Type SetPlayRateAndScale(unsigned int rate, unsigned int scale);
    // Returns: 0; 2 for a ratio of 0 or below.
    Type SetPixelAspectRatio(double ratio);
    // Getters: 0; 2 for a null output.
    Type GetFrameDimensions(unsigned int* width, unsigned int* height);
    Type GetPlayRateAndScale(unsigned int* rate, unsigned int* scale);
    Type GetAudioSampleRate(SXMediaPlayerEnums::SampleRate* rate);
    Type GetPixelAspectRatio(double* ratio);
    Type GetExportAudio(bool* exportAudio);
    // The running flag; true when the writer is invalid or has no settings.
    bool IsRunning();

    // Callbacks and views. A null set empties the writer's set, otherwise
    // it becomes a copy of the given one (the pointers). Returns: 0.
    Type SetNormalizedExportProgressNotificationSet(const SXMediaPlayerNormalizedProgressSet* set);
    Type SetFrameIndexExportProgressNotificationSet(const SXMediaPlayerFrameIndexProgressSet* set);
    Type SetMediaPlayerVisualizerSet(const SXMediaPlayerVisualizerSet* set);
    // Empties the three sets. Returns: 0.
    Type ClearAllCallbacksOpenGLPlayersAndVisualizers();
    // Tells every callback of the set the value. Returns: 0.
    Type NormalizedProgressNotification(double value);
    Type FrameIndexProgressNotification(uint32_t index);
    // Hands the code to the linked exporter's ErrorOutExport. Returns: its
    // result; 1 without an exporter link.
    Type BroadcastError(Type code);

    MainThreadData* Data() { return data_.get(); }

protected:
    // A writer with the base settings object, or with its own kind.
    SXMediaPlayerExporterEncoderFileWriter();
    explicit SXMediaPlayerExporterEncoderFileWriter(std::unique_ptr<MainThreadData> data);

    // Whether the writer is valid and has settings.
    bool Usable() { return valid_ && data_ != nullptr; }
    // Runs store under the settings mutex unless the running flag is set.
    // Returns: 0; 1; 14 while running.
    template <typename Store>
    Type StoreSetting(Store&& store);
    // Runs read with the settings when out is given. Returns: 0; 1; 2.
    template <typename Out, typename Read>
    Type ReadSetting(const Out* out, Read&& read);

    std::unique_ptr<MainThreadData> data_;
    bool valid_ = true;
};

// The base of writers whose picture and audio format is fixed, with the
// link back to the exporter.
class SXMediaPlayerExporterEncoderFileWriterAbstractedChainMainThreadData
    : public SXMediaPlayerExporterEncoderFileWriterMainThreadData {
public:
    SXMediaPlayerExporterEncoderFileWriterAbstractedChainMainThreadData()
        : chainValid(SXMediaPlayerExporterEncoderFileWriterMainThreadData::IsValid()) {}
    bool IsValid() const override { return chainValid; }

    const SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
    const SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
    const SXMediaPlayerEnums::BitDepth audioBitDepth = SXMediaPlayerEnums::BITDEPTH_16;
    const unsigned int audioNumTracks = 1;
    const unsigned int audioNumChannels = 2;
    const SXMediaPlayerEnums::Endian audioEndian = SXMediaPlayerEnums::ENDIAN_LITTLE;
    const bool chainValid;
};

class SXMediaPlayerExporterEncoderFileWriterAbstractedChain : public SXMediaPlayerExporterEncoderFileWriter {
public:
    using ChainData = SXMediaPlayerExporterEncoderFileWriterAbstractedChainMainThreadData;

    // Returns: 0; 2 for null; 5 when the settings are not the chain's.
    Type SetExporter(SXMediaPlayerExporter* exporter) override;
    // The fixed format. Returns: 0; 2 for null; 5 when the settings are not
    // the chain's.
    Type GetColorSpace(SXMediaPlayerEnums::ColorSpace* colorSpace) override;
    Type GetBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) override;
    Type GetAudioBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) override;
    Type GetAudioNumTracks(unsigned int* tracks) override;
    Type GetAudioNumChannels(unsigned int* channels) override;
    Type GetAudioEndian(SXMediaPlayerEnums::Endian* endian) override;
    // Whether exporter is the linked one.
    bool ContainsLinkToExporter(SXMediaPlayerExporter* exporter) override;
    bool IsValid() override { return chainValid_ && SXMediaPlayerExporterEncoderFileWriter::IsValid(); }

protected:
    SXMediaPlayerExporterEncoderFileWriterAbstractedChain();
    // The chain's settings, or null when the writer has none of that kind.
    ChainData* ChainSettings();
    // The chain's field for a getter. Returns: 0; 1; 2; 5.
    template <typename Value>
    Type GetFixed(Value* out, const Value ChainData::*field);

private:
    bool chainValid_ = false;
};
