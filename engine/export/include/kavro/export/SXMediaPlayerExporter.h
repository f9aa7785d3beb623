// The exporter: renders a playlist frame by frame, away from the player,
// and hands the frames to a writer (SXMediaPlayerExporterEncoderFileWriter):
// one file for a range of frames, or single frames at chosen places (with
// the single-JPEG writer, stills). It owns its own visual and audible
// renderers. A writer of push direction gets each frame from an export
// thread of the exporter's own; a writer of pull direction asks for frames
// itself through PrepareForPullPipe, PullPipeGetImageSet and
// PullPipeGetAudioChunkSet. The owner may pause, resume, cancel or fail an
// export; registered callback objects hear the end of every export.
//
// Results: SXMediaPlayerError::Type; every operation answers 1 when the
// exporter is not valid. While an export runs, configuration and request
// changes answer 29 (ERROR_EXPORT_IN_PROGRESS).
//
// Ownership: the playlist, the writer and the visualizers are lent; the
// exporter owns the duplicates of the registered callback objects and its
// renderers.
//
// Threading: the owner's thread configures and controls; one export thread
// per push export, which has the next frame rendered on a thread of its own
// while the writer encodes the current one (the writer itself is called on
// the export thread only, one frame at a time). Mutexes of the state record: export state (taken first
// by every operation that checks the exporting flag), writer, playlist, one
// per request set, visualizer set, pause gate. The export thread calls the
// export-finished requests under their set's mutex; a callback must not
// change the requests of the exporter that calls it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "kavro/export/SXMediaPlayerExporterEncoderFileWriter.h"
#include "kavro/playlist/GlobalCallerCallType.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

class SXMediaPlayerAudioChunk;
class SXMediaPlayerAudioChunkSet;
class SXMediaPlayerImage;
class SXMediaPlayerImageSet;
class SXMediaPlayerPlayList;
class SXMediaPlayerVisualizer;

// The state an export thread works on.
class SXMediaPlayerExporterMainThreadData {
public:
    using Type = SXMediaPlayerError::Type;
    using FinishedSet = std::set<GlobalCallerCallType_uint32_t_Procedure*>;

    explicit SXMediaPlayerExporterMainThreadData(SXMediaPlayerEnums::RenderQuality quality)
        : visualRenderer(quality, true), audibleRenderer(quality) {}

    SXMediaPlayerRendererVisual visualRenderer;
    SXMediaPlayerRendererAudible audibleRenderer;

    std::mutex writerMutex;
    SXMediaPlayerExporterEncoderFileWriter* writer = nullptr;  // guarded by writerMutex; lent
    std::mutex playListMutex;
    SXMediaPlayerPlayList* playList = nullptr;  // guarded by playListMutex; lent
    bool exportAudio = true;                    // changed only while not exporting

    // The requests; owned duplicates, each set guarded by its mutex.
    std::mutex normalizedProgressMutex;
    SXMediaPlayerNormalizedProgressSet normalizedProgress;
    std::mutex frameIndexProgressMutex;
    SXMediaPlayerFrameIndexProgressSet frameIndexProgress;
    std::mutex finishedMutex;
    FinishedSet finished;
    std::mutex visualizersMutex;
    SXMediaPlayerVisualizerSet visualizers;  // guarded by visualizersMutex; lent

    std::mutex exportStateMutex;
    std::atomic<bool> exporting{false};  // written under exportStateMutex; polled by other threads
    std::atomic<bool> running{false};    // the export thread shall go on

    std::mutex pauseMutex;
    std::condition_variable pauseCondition;
    bool gateOpen = true;  // guarded by pauseMutex

    std::atomic<unsigned int> recordedError{0};  // the code given by ErrorOutExport
    unsigned int asyncRenderQueueDepth = 5;      // changed only while not exporting

    // Opens the pause gate and wakes the thread.
    void OpenGate();
    // Waits while the pause gate is closed.
    void WaitAtGate();
    // Tells every export-finished request the code, under its mutex.
    void NotifyFinished(Type code);
};

class SXMediaPlayerExporter {
public:
    using Type = SXMediaPlayerError::Type;

    SXMediaPlayerExporter();
    explicit SXMediaPlayerExporter(SXMediaPlayerEnums::RenderQuality quality);
    SXMediaPlayerExporter(const SXMediaPlayerExporter&) = delete;
    SXMediaPlayerExporter& operator=(const SXMediaPlayerExporter&) = delete;
    // Opens the pause gate, waits for the export thread to end (it is not
    // cancelled) and deletes the stored requests.
    ~SXMediaPlayerExporter();

    bool IsValid() const { return valid_; }
    // Whether an export has been started and has not ended.
    bool IsExporting() const { return state_->exporting; }

    // Configuration. Returns: 0; 29 while exporting. SetEncoderFileWriter
    // then answers the writer's SetExporter(this) (0 for null).
    Type SetPlayList(SXMediaPlayerPlayList* playList);
    Type SetEncoderFileWriter(SXMediaPlayerExporterEncoderFileWriter* writer);
    Type ExportAudio(bool exportAudio);
    Type SetAsyncRenderPipelineQueueDepth(unsigned int depth);
    // Returns: 0; 2 unless 1 or 6; the renderer's result.
    Type SetJPEGImportResolution(SXMediaPlayerEnums::Resolution resolution);
    // Allowed during an export; a running export keeps the set it started
    // with. Returns: 0; 2 for null.
    Type AddMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer);
    Type RemoveMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer);

    // Requests: a duplicate of the object is stored. Returns: 0; 2 for
    // null; 5 when the duplicate fails; 29 while exporting.
    Type AddNormalizedExportProgressNotificationRequest(GlobalCallerCallType_double_Procedure* request);
    Type AddFrameIndexExportProgressNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request);
    Type AddExportFinishedNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request);
    // Deletes every stored object equivalent to the request. Returns: 0
    // (also when none matched); 2 for null; 29 while exporting.
    Type RemoveNormalizedExportProgressNotificationRequest(GlobalCallerCallType_double_Procedure* request);
    Type RemoveFrameIndexExportProgressNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request);
    Type RemoveExportFinishedNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request);
    // Returns: 0; 29 while exporting.
    Type RemoveAllNormalizedExportProgressNotificationRequests();
    Type RemoveAllFrameIndexExportProgressNotificationRequests();
    Type RemoveAllExportFinishedNotificationRequests();

    // Starts an export (see the .cpp). Returns: 0; 1 without a playlist or
    // a linked writer, or for a colour space other than 6; 2 for an audio
    // rate other than 44100 or 48000; 4 for an unknown pipe direction; 5
    // when a query or setting fails; 29 while an export runs (the running
    // export's requests are not told); the writer's start failure. Every
    // failure but 29 is told to the export-finished requests.
    Type Export();
    // Close and open the pause gate. Returns: 0.
    Type Pause();
    Type Resume();
    // Returns: 0; 28 (ERROR_NO_EXPORT_IN_PROGRESS) when not exporting.
    Type CancelExport();
    Type ErrorOutExport(Type code);
    // Tells every export-finished request the code. Returns: 0; 29 while
    // exporting.
    Type BroadcastExportFinishedNotification(Type code);

    // For writers: images and audio back to the renderers.
    Type ReleaseImage(SXMediaPlayerImage* image);
    Type ReleaseImages(SXMediaPlayerImageSet* imageSet);
    Type ReleaseAudioChunk(SXMediaPlayerAudioChunk* chunk);
    // Sets the renderers up for a writer that pulls frames and gives the
    // playlist's in and out points (each optional). Returns: 0; 1 without a
    // playlist or writer; 5 when a query or setting fails.
    Type PrepareForPullPipe(unsigned int* in, unsigned int* out);
    Type PullPipeGetImageSet(unsigned int frameIndex, SXMediaPlayerImageSet* imageSet);
    Type PullPipeGetAudioChunkSet(unsigned int frameIndex, SXMediaPlayerAudioChunkSet* chunkSet);

private:
    std::unique_ptr<SXMediaPlayerExporterMainThreadData> state_;
    std::thread thread_;  // the current or last export thread
    bool valid_ = false;
};
