// The engine's playback object. A player owns one visual renderer and one
// audible renderer; it borrows a playlist, any number of output windows
// (visualizers), each drawn by a drawing thread of its own, and at most one
// audio output (audiblizer). It keeps the play speed, forwards render
// settings to its renderers, draws single frames on request, measures
// colour for white balance, and tells registered callbacks about play-head
// changes and about playback that stopped by itself at the end.
//
// Play-speed and play-head requests are carried out on the player's command
// thread: callers post them into the action item, where a burst of requests
// collapses into the latest values, and the synchronous setters wait for an
// action that began after their request (request sequence numbers).
//
// Results: SXMediaPlayerError::Type. Every operation returns 1 on a player
// whose Init failed, before anything else, except the static operations,
// GetFrame and the three window queries forwarded to the first visualizer.
//
// Ownership: the playlist, the visualizers, the audiblizer and the UI
// controls are lent; callback objects are copied (Duplicate) and the copies
// owned; the drawing threads are owned. Images handed out by GetFrame go
// back through GetRendererVisual()->ReleaseImage.
//
// Threading: any thread may call the player. Locks nest only in the order
// speed, playlist, audiblizer, frame counter; the visualizer lock is taken
// with at most the speed lock held. Each callback set has its own lock and
// callbacks run with it held, so a callback must not add or remove callbacks
// of its own kind. The synchronous setters must not be called on the command
// thread (from a callback it runs); there they return 4 instead of waiting
// for themselves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kavro/playlist/GlobalCallerCallType.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerRendererVisualHost.h"
#include "kavro/render/SXMediaPlayerThreadEvent.h"

class SXMediaPlayerAudiblizer;
class SXMediaPlayerImage;
class SXMediaPlayerImageSet;
class SXMediaPlayerPlayList;
class SXMediaPlayerPlayListUIControl;
class SXMediaPlayerRendererAudible;
class SXMediaPlayerRendererVisual;
class SXMediaPlayerVisualizationThread;
class SXMediaPlayerVisualizer;
namespace kdispatch {
class Queue;
class TimerSource;
}  // namespace kdispatch

class SXMediaPlayer : public SXMediaPlayerRendererVisualHost {
public:
    using Status = SXMediaPlayerError::Type;

    // Stored only; playback stops at the end of the playlist whatever the
    // loop type.
    enum SXMediaPlayerLoopType : int {
        SXMEDIAPLAYER_LOOPTYPE_NONE = 0,
        SXMEDIAPLAYER_LOOPTYPE_LOOP = 1,
        SXMEDIAPLAYER_LOOPTYPE_PINGPONG = 2,
    };

    // The pending play-speed and play-head request of a player: only the
    // latest speed and the latest location (normalized or frame index,
    // whichever was written last) survive until the command thread takes
    // them. Every post gets the next request sequence number.
    class PlaySpeedPlayHeadActionItem {
    public:
        enum LocationKind : int { LOCATION_NONE = 0, LOCATION_NORMALIZED = 1, LOCATION_FRAME_INDEX = 2 };

        // What the command thread took: the fields, and the sequence number
        // of the last request they include.
        struct Snapshot {
            bool speedPending = false;
            int speed = 0;
            int locationKind = LOCATION_NONE;
            double normalizedLocation = 0.0;
            uint32_t frameIndex = 0;
            int64_t stepFrames = 0;  // frames from where the play head is (after the location)
            bool refreshVideo = false;
            bool refreshAudio = false;
            uint64_t sequence = 0;
        };

        PlaySpeedPlayHeadActionItem() = default;
        PlaySpeedPlayHeadActionItem(const PlaySpeedPlayHeadActionItem&) = delete;
        PlaySpeedPlayHeadActionItem& operator=(const PlaySpeedPlayHeadActionItem&) = delete;

        bool IsValid() const { return valid_; }
        // Each returns the request's sequence number.
        uint64_t SetPlaySpeed(int speed);
        uint64_t SetNormalizedPlayHeadLocation(double x, bool refreshVideo, bool refreshAudio);
        uint64_t SetFrameIndexPlayHeadLocation(uint32_t frame, bool refreshVideo, bool refreshAudio);
        // Adds `frames` to the pending step (a location written later
        // replaces it).
        uint64_t StepFrames(int frames, bool refreshVideo, bool refreshAudio);
        // Takes the pending request and clears the item.
        Snapshot Take();
        // The sequence number of the latest request.
        uint64_t LatestSequence();

    private:
        uint64_t SetLocation(int kind, double x, uint32_t frame, bool refreshVideo, bool refreshAudio);

        std::mutex lock_;
        Snapshot pending_;  // guarded by lock_ (its sequence: the latest request's)
        const bool valid_ = true;
    };

    // Constructs both renderers and the action item, then runs Init.
    SXMediaPlayer();
    SXMediaPlayer(const SXMediaPlayer&) = delete;
    SXMediaPlayer& operator=(const SXMediaPlayer&) = delete;
    // Stops playback, ends the command thread, stops and deletes the drawing
    // threads of visualizers still registered, deletes the callback copies
    // and destroys the audible, then the visual renderer.
    virtual ~SXMediaPlayer();

    // Creates the locks and events, starts the command thread and sets the
    // defaults. Returns: 0; 4 when already initialised; 5 when the command
    // thread cannot start.
    Status Init();
    bool IsValid() const { return initialised_; }

    // The renderers' class-level resources. AcquireStatics returns the first
    // failure; ReleaseStatics 0.
    static Status AcquireStatics();
    static Status ReleaseStatics();

    // The visual renderer, through which owners return images.
    SXMediaPlayerRendererVisual* GetRendererVisual() const { return rendererVisual_.get(); }
    SXMediaPlayerRendererAudible* GetRendererAudible() const { return rendererAudible_.get(); }

    // Settings forwarded to a renderer; each returns the renderer's result.
    Status SetResolution(SXMediaPlayerEnums::Resolution resolution);
    Status SetJPEGImportResolution(SXMediaPlayerEnums::Resolution resolution);
    Status SetBitDepth(SXMediaPlayerEnums::BitDepth bitDepth);
    Status SetSampleRateAudio(SXMediaPlayerEnums::SampleRate sampleRate);
    Status SetBitDepthAudio(SXMediaPlayerEnums::BitDepth bitDepth);
    Status SetEndianAudio(SXMediaPlayerEnums::Endian endian);
    Status SetAsyncFailureCancelThreshold(unsigned int threshold);
    Status SetMaxPrerenderedTitles(unsigned int count);
    Status GetMaxPrerenderedTitles(unsigned int* count);
    Status PrepareTitles();
    Status ClearTitles();
    Status ClearTitle(const std::string& guid);

    // Settings that apply only while stopped: 13 when the speed is not 0; a
    // speed that changed between the check and the change answers 4.
    // Depth 0 also empties the visual renderer's free images. Returns: 0, or
    // the flush's result for depth 0.
    Status SetAsyncRenderPipelineQueueDepth(unsigned int depth);
    Status SetImageManagerTargetImageQuantity(unsigned int count);
    Status GetRecommendedImageManagerTargetImageQuantity(unsigned int* count);
    // Returns: 13 while playing; else the OR of both renderers' results.
    Status CloseAllFiles();
    // Returns: 13 while playing; else the visual renderer's flush result.
    Status FlushAvailableImages();
    // At any time. Return 0.
    Status SetAsyncRenderPipelinePrerollTimeoutMilliseconds(unsigned int milliseconds);
    Status SetLoopType(SXMediaPlayerLoopType loopType);
    Status GetLoopType(SXMediaPlayerLoopType* loopType);

    // The playlist (lent; null for none), handed to both renderers; the
    // play-head callbacks and UI controls learn the new state. Returns: 0;
    // 13 while playing.
    Status SetPlayList(SXMediaPlayerPlayList* playlist);
    // The audio output (lent; null detaches). Returns: 0; 13 while playing.
    Status SetMediaPlayerAudiblizer(SXMediaPlayerAudiblizer* audiblizer);
    // Registers a visualizer with a drawing thread of its own. Returns: 0;
    // 2 for null; 5 when it is registered already, here or in another player
    // (the registration and its drawing thread stay as they were), or the
    // thread cannot start.
    Status AddMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer);
    // Stops and deletes the visualizer's drawing thread and forgets it.
    // Returns: 0 (also when it was not registered); 2 for null.
    Status RemoveMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer);

    // Forwarded to the first visualizer under the visualizer lock; 4 with
    // none registered.
    Status WindowPointToNormalizedImagePoint(double x, double y, unsigned int frameWidth, unsigned int frameHeight,
                                             double aspect, double* nx, double* ny);
    Status GetWindowSize(unsigned int* width, unsigned int* height);
    Status GetImageVisualizationDimensions(unsigned int width, unsigned int height, unsigned int* outWidth,
                                           unsigned int* outHeight);

    // The answer of largest area among the visualizers' sizes for a frame
    // of frameWidth x frameHeight (a later answer replaces the kept one only
    // when strictly larger), with the visualizer lock when lockVisualizers.
    // Returns: 0; 2 for a null output; 4 without visualizers; the last
    // visualizer's failure; 5 when the kept width or height is 0.
    Status GetLargestVisualizerRenderedImageDimensions(unsigned int frameWidth, unsigned int frameHeight,
                                                       unsigned int* width, unsigned int* height, bool lockVisualizers);
    // The same for the frame size of a playlist. Returns: as above; 2 for a
    // null playlist; the playlist's failure.
    Status GetLargestVisualizerRenderedImageDimensions(SXMediaPlayerPlayList* playlist, unsigned int* width,
                                                       unsigned int* height, bool lockVisualizers);
    // The same for the player's own playlist, under the playlist lock when
    // lockPlayList (the visual renderer asks without). Returns: as above; 5
    // without a playlist.
    Status GetLargestVisualizerRenderedImageDimensions(unsigned int* width, unsigned int* height, bool lockPlayList,
                                                       bool lockVisualizers) override;

    // Play-head queries. Returns: 0; 2 for a null output; 5 without a
    // playlist for rate, scale and dimensions; the play-head getters answer
    // 0 without a playlist and leave the output untouched. The speed is
    // read without the speed lock, so listeners may ask for it on any thread.
    Status GetPlaySpeed(int* speed);
    Status GetPlayListRateAndScale(unsigned int* rate, unsigned int* scale);
    Status GetPlayListFrameDimensions(unsigned int* width, unsigned int* height);
    Status GetNormalizedPlayHeadLocation(double* location);
    Status GetFrameIndexPlayHeadLocation(unsigned int* frame);
    // The playlist's answer; 0 without a playlist, writing nothing.
    Status GetFrameIndexPlayHeadLocationOfSourceFrame(unsigned int track, unsigned int entry, int offset,
                                                      unsigned int* frame);

    // Callback registries: Add stores a Duplicate (2 for null, 5 for a null
    // copy); Remove deletes every stored copy Equivalent to the object (2
    // for null); RemoveAll deletes every copy. Return 0 otherwise.
    Status AddNormalizedPlayHeadLocationNotificationRequest(GlobalCallerCallType_double_Procedure* callback);
    Status RemoveNormalizedPlayHeadLocationNotificationRequest(GlobalCallerCallType_double_Procedure* callback);
    Status RemoveAllNormalizedPlayHeadLocationNotificationRequests();
    Status AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* callback);
    Status RemoveFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* callback);
    Status RemoveAllFrameIndexPlayHeadLocationNotificationRequests();
    Status AddPlaybackStoppedInternallyNotificationRequest(GlobalCallerCallTypeProcedure* callback);
    Status RemovePlaybackStoppedInternallyNotificationRequest(GlobalCallerCallTypeProcedure* callback);
    Status RemoveAllPlaybackStoppedInternallyNotificationRequests();
    // Calls every play-head callback with the play head (0 and 0 without a
    // playlist) on the calling thread. Returns: 0.
    Status CallPlayHeadLocationCallbacks();
    // Wakes the notifier thread of a playback. Returns: 0.
    Status CallPlayHeadLocationCallbacksAsync();

    // UI controls (lent). Add ignores null; every call returns 0.
    Status AddPlayListUIControl(SXMediaPlayerPlayListUIControl* control);
    Status RemovePlayListUIControl(SXMediaPlayerPlayListUIControl* control);
    Status RemoveAllPlayListUIControls();
    // Gives every control the state of the current speed (negative 1, zero
    // 0, positive 2); the flag changes nothing.
    Status RefreshPlayListUIControls(bool flag);

    // Drawing on request. With onlyWhenStopped set, a playing player
    // answers 13 and draws nothing.
    // Draws the frame at the play head (clamped to the last frame), or a
    // subframe of a storyboard source whose first clip is retimed; a missing
    // playlist, play head or render failure clears the outputs. Returns: 0;
    // ClearVideo's result.
    Status RefreshVideo(bool onlyWhenStopped);
    // The same for a cut-point slip of the given track, always by frame
    // index.
    Status RefreshVideoForCutPointSlip(unsigned int track, bool onlyWhenStopped);
    // Clears every output. Returns: 0.
    Status ClearVideo();
    // Returns: 13 (playing, onlyWhenStopped); 0 without an audiblizer; the
    // audible renderer's answer to a request without a chunk set.
    Status RefreshAudio(bool onlyWhenStopped);
    // Draws one set on every output. Returns: 0; 2 for null.
    Status DrawProc(SXMediaPlayerImageSet* set);
    // Renders a frame synchronously (one past the end is the last frame)
    // and hands out its first image with the pixels on the CPU; null when
    // the frame has none. The caller returns it through
    // GetRendererVisual()->ReleaseImage.
    SXMediaPlayerImage* GetFrame(unsigned int frameIndex);

    // White balance. The average colour, each channel 0..1, of a square of
    // `size` pixels around the normalized point (x, y) of the frame at the
    // play head; req picks the first (8) or second (16) image, bit 0x100000
    // swaps them; flag goes to the renderer. Returns: 0; 2 for a point
    // outside 0..1, a null output or size 0; 5 without a playlist, for a
    // failed render or read, an empty image or an unsupported bit depth; 3
    // for a colour space outside 2..7; the renderer's image-type failure.
    Status GetNormalizedRGB(double x, double y, unsigned int size, SXMediaPlayerEnums::RenderRequirements req,
                            double* r, double* g, double* b, bool flag);
    // The measurement of GetNormalizedRGB on an image. Returns: as above,
    // from step of the size check on.
    static Status MeasureNormalizedRGB(SXMediaPlayerImage* image, double x, double y, unsigned int size, double* r,
                                       double* g, double* b);
    // Gains that make (r, g, b) neutral: the largest channel 1, the others
    // largest / own. Returns: 0; 2 for an input outside 0..1 or a null
    // output; 5 for NaN.
    static Status GetWBFromNormalizedRGB(double r, double g, double b, double* gr, double* gg, double* gb);

    // The overlay engine's gauge templates and the gauges of one template,
    // as JSON. Returns: 0; 4 when the overlay engine cannot answer.
    static Status GetGaugeTemplateListJSON(const std::string& language, std::string& json);
    static Status GetGaugeNamesFromTemplateJSON(const std::string& language, const std::string& templateName,
                                                std::string& json);
    // The audible renderer's waveform JSON of a file.
    std::string GetNormalizedAudioWaveformJSONString(std::string path, unsigned int count);

    // Play speed and play head, carried out on the command thread. The
    // asynchronous forms post and return; the synchronous forms post and
    // wait for an action that began after the request. Return: 0; 4 for a
    // synchronous form called on the command thread.
    Status SetPlaySpeedAsync(int speed);
    Status SetPlaySpeed(int speed);
    Status SetNormalizedPlayHeadLocationAsync(double x);
    Status SetNormalizedPlayHeadLocation(double x);
    Status SetFrameIndexPlayHeadLocationAsync(unsigned int frame);
    Status SetFrameIndexPlayHeadLocation(unsigned int frame);
    // Moves the play head `frames` frames on (back when negative) from
    // where it is when the command thread takes the request, kept within
    // the playable frames, and leaves the player stopped there; steps
    // posted before the thread takes them add up. The synchronous form
    // answers the frame reached in `reached` (may be null).
    Status StepFramesAsync(int frames);
    Status StepFrames(int frames, unsigned int* reached);
    // The same step through one source of `frameCount` frames (0: no last
    // frame) of `rate` / `scale` seconds each, from the frame that shows at
    // `seconds`: `from` (may be null) is that frame, `reached` the frame
    // `frames` on from it, kept within the source, and `start` the time
    // `reached` starts at. A time within a millionth of a frame before a
    // frame's start counts as that frame, so a `start` answered here gives
    // its own frame back. The pages' frame nudges through a clip count
    // frames only here. Returns: 0; 2 for a null `reached` or `start`, a
    // rate or scale that is not a positive finite number, or a time that
    // is not finite.
    static Status StepSourceFrames(double seconds, int frames, double rate, double scale, unsigned int frameCount,
                                   unsigned int* from, unsigned int* reached, double* start);
    // Waits for an action that covers every request posted so far.
    Status WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent();

    // Minimum time between two play-head notifications during playback, in
    // milliseconds; 0 after Init. The owner writes it directly.
    std::atomic<unsigned int> playHeadNotificationPeriodMilliseconds{0};

protected:
    // The command thread's steps. SetPlaySpeedInternal starts, stops or
    // restarts playback under the speed lock; the location setters move the
    // playlist's play head (stopping first, synchronously, when asked).
    // Return 0, or the stop's failure.
    Status SetPlaySpeedInternal(int speed);
    Status SetNormalizedPlayHeadLocationInternal(double x, bool stopFirst);
    Status SetFrameIndexPlayHeadLocationInternal(unsigned int frame, bool stopFirst);
    Status StepFramesInternal(int64_t frames);

    // The clock of a playback: started and stopped only by the command
    // thread (or the automated stop at the end), with the speed lock held.
    // StartTimers picks audio as master (an audiblizer at speed 1) or the
    // frame timer, and the asynchronous pipeline (speed 1 with a queue
    // depth) or synchronous rendering, then starts the presentation and
    // notifier threads (and the audio-queueing thread with audio as master)
    // and the timers. Returns: 0; 5 without a playlist, for a playlist
    // whose rate, scale, frame duration or duration is 0 or cannot be read,
    // or when a thread cannot start; the pipeline's start failure.
    // KillTimers stops and joins the threads and cancels the timers, each
    // cancel waiting for a handler already running. Returns: 0.
    Status StartTimers();
    Status KillTimers();

    // The clock's steps, each run on the thread the clock gives it.
    // Queues up to `milliseconds` of audio from the frame after the last
    // one queued. Returns: 0 (also without an audiblizer or when stopped);
    // the audible renderer's or the audiblizer's failure.
    Status QueueAudio(unsigned int milliseconds);
    // Counts the finished audio buffers into frames to present, forcing a
    // frame when audio has stalled for a frame duration after it started.
    // Returns: the audiblizer's reclaim result; 4 without an audiblizer.
    Status ReclaimAudioChunksAndSignalVideoRendering();
    // Takes the frames the clock has counted. Returns: their number.
    unsigned int GetCurrentVideoFrameDelta();
    // One presentation step: moves the play head, renders and draws its
    // frame, and stops playback at the end of the playlist. Returns: 0 when
    // stopped; 2 at the end; else the render or draw result.
    Status VisualizeCurrentStateDuringActivePlayback();
    // The automated stop at the end of the playlist, on a thread of its own.
    void ShutDownAsyncPlaybackInternally();
    void ShutDownAsyncPlaybackInternallyHelper();

    // A timer source on `queue` that fires at once and then every
    // intervalNs, running `handler` there. Returns: the source; null when
    // it cannot be made.
    static std::shared_ptr<kdispatch::TimerSource> CreateDispatchTimer(uint64_t intervalNs, uint64_t leewayNs,
                                                                       kdispatch::Queue& queue,
                                                                       std::function<void()> handler);
    // The timer handlers, run on the main queue.
    static void MasterVideoTimingProc(SXMediaPlayer* player);
    static void MasterAudioQueueingProc(SXMediaPlayer* player);
    static void MasterAudioChunkReclaimationAndVideoTimingProc(SXMediaPlayer* player);

private:
    // A playback thread: its handle, run flag and hand-over event.
    struct PlaybackThread {
        explicit PlaybackThread(SXMediaPlayerThreadEvent& e) : event(e) {}
        std::thread thread;
        std::atomic<bool> running{false};
        SXMediaPlayerThreadEvent& event;
    };
    // Sets the run flag and starts `proc` on the thread. Returns: false
    // when the thread cannot start.
    bool StartPlaybackThread(PlaybackThread& t, void (SXMediaPlayer::*proc)());
    // Clears the run flag, wakes the thread and joins it; nothing when it
    // does not run.
    static void StopPlaybackThread(PlaybackThread& t);
    // The loop of a playback thread: waits on its event and runs `step`
    // until the run flag is cleared.
    template <typename Step>
    static void RunPlaybackLoop(PlaybackThread& t, Step step);
    static void CancelTimer(std::shared_ptr<kdispatch::TimerSource>& timer);
    // Adds frames to the counter and wakes the presentation thread.
    void AddFramesAndSignalPresentation(uint64_t frames);
    void SignalDrivenVideoPresentationThreadProc();
    void AudiblizerQueueingThreadProc();
    void AsyncPlayHeadLocationNotifierThreadProc();
    void AutomatedVideoPlaybackShutDownThreadProc();
    // The frame's image set into `set` for the presentation step, by the
    // pipeline (falling back to synchronous rendering) or synchronously.
    Status PresentationImageSet(unsigned int frame, SXMediaPlayerImageSet* set);

    // The copies of one kind of callback, under their own lock.
    template <typename Callback>
    class CallbackRegistry {
    public:
        ~CallbackRegistry() { RemoveAll(); }
        Status Add(Callback* callback);
        Status Remove(Callback* callback);
        Status RemoveAll();
        // Runs call(copy) for every copy with the lock held.
        template <typename Call>
        void ForEach(Call call) {
            std::lock_guard<std::mutex> guard(lock_);
            for (Callback* copy : copies_)
                call(copy);
        }

    private:
        std::mutex lock_;
        std::set<Callback*> copies_;  // guarded by lock_; owned
    };

    // A completion that carries the sequence number of the request it
    // covers, so that a waiter is released only by an action that took its
    // own request, never by one left over from an earlier request.
    class SequencedCompletion {
    public:
        void Complete(uint64_t sequence);
        void WaitFor(uint64_t sequence);

    private:
        std::mutex lock_;
        std::condition_variable completed_;
        uint64_t sequence_ = 0;  // guarded by lock_: the last completed request
    };

    using Registry = std::map<SXMediaPlayerVisualizer*, SXMediaPlayerVisualizationThread*>;

    void PlaySpeedPlayHeadThreadProc();
    bool OnCommandThread() const;
    // Records a request with the action item (`request` returns its
    // sequence number) and wakes the command thread. Returns: 0.
    template <typename Request>
    Status PostRequest(Request request);
    // The same, then waits until `completion` covers the request. Returns:
    // 0; 4 on the command thread itself, which would wait for itself.
    template <typename Request>
    Status PostRequestAndWait(Request request, SequencedCompletion& completion);
    // Stops first when asked, then moves the playlist's play head with
    // `move` under the playlist lock. Returns: 0; the stop's failure.
    template <typename Move>
    Status MovePlayHead(bool stopFirst, Move move);
    // Runs `change` under the speed lock when the player is stopped at both
    // checks; 13 at the first, `secondCheckFailure` at the second.
    template <typename Change>
    Status WhileStopped(Status secondCheckFailure, Change change);
    // The play head to draw, clamped to the last frame, under the playlist
    // lock held by the caller. Returns: 0; 5 without a playlist; the
    // playlist's failure.
    Status ClampedPlayHeadLocked(unsigned int* frame);
    // Draws what `render` puts into a set, called with the speed and
    // playlist locks held and a playlist set; `render` answers true when the
    // outputs must be cleared instead. Returns: as RefreshVideo.
    Status Refresh(bool onlyWhenStopped, const std::function<bool(SXMediaPlayerImageSet*)>& render);
    // The OR of every registered visualizer's decode requirements, handed
    // to the visual renderer when it changed; visualizer lock held.
    void UpdateVisualRequirementsLocked();
    // Forwards a query to the first visualizer; 4 with none registered.
    template <typename Query>
    Status ForwardToFirstVisualizer(Query query);
    // Which image GetNormalizedRGB measures. Returns: 0; the renderer's
    // failure.
    Status WhiteBalanceImageType(SXMediaPlayerEnums::RenderRequirements req, SXMediaPlayerEnums::ImageTypes* type);

    std::unique_ptr<SXMediaPlayerRendererVisual> rendererVisual_;
    std::unique_ptr<SXMediaPlayerRendererAudible> rendererAudible_;
    std::unique_ptr<PlaySpeedPlayHeadActionItem> actionItem_;
    bool initialised_ = false;

    std::mutex visualizerLock_;
    Registry visualizers_;                 // guarded by visualizerLock_; threads owned
    unsigned int visualRequirements_ = 0;  // guarded by visualizerLock_
    std::mutex audiblizerLock_;
    SXMediaPlayerAudiblizer* audiblizer_ = nullptr;  // guarded by audiblizerLock_
    unsigned int audibleRequirements_ = 0;           // guarded by audiblizerLock_
    std::mutex playListLock_;
    // Written under playListLock_ (and the speed lock); the visual renderer
    // reads it without the lock while it picks a resolution.
    std::atomic<SXMediaPlayerPlayList*> playList_{nullptr};
    std::mutex speedLock_;
    std::atomic<int> playSpeed_{0};  // written under speedLock_
    std::mutex loopTypeLock_;
    SXMediaPlayerLoopType loopType_ = SXMEDIAPLAYER_LOOPTYPE_NONE;  // guarded by loopTypeLock_
    std::mutex frameCounterLock_;
    uint64_t frameCounter_ = 0;  // guarded by frameCounterLock_

    CallbackRegistry<GlobalCallerCallType_double_Procedure> normalizedCallbacks_;
    CallbackRegistry<GlobalCallerCallType_uint32_t_Procedure> frameIndexCallbacks_;
    CallbackRegistry<GlobalCallerCallTypeProcedure> stoppedCallbacks_;
    std::mutex uiControlLock_;
    std::set<SXMediaPlayerPlayListUIControl*> uiControls_;  // guarded by uiControlLock_; lent

    // Playback settings and state.
    std::atomic<unsigned int> queueDepth_{0};
    std::atomic<unsigned int> prerollTimeoutMs_{1000};
    std::atomic<bool> asyncRendering_{false};
    // The clock. Written by StartTimers under speedLock_ before any thread
    // or timer of the playback starts; read by those while they run.
    double frameDurationMs_ = 0.0;
    uint32_t startFrame_ = 0;
    bool audioIsMaster_ = false;  // guarded by speedLock_
    // The audio-queueing thread's, reset by StartTimers before it starts.
    uint64_t chunkSetsQueued_ = 0;
    // The reclaim handler's, reset by StartTimers while no timer runs.
    uint64_t lastReclaimTimeUs_ = 0;
    bool firstBufferPending_ = true;
    int32_t debt_ = 0;
    // Created and cancelled under speedLock_.
    std::shared_ptr<kdispatch::TimerSource> videoTimer_;
    std::shared_ptr<kdispatch::TimerSource> audioQueueingTimer_;
    std::shared_ptr<kdispatch::TimerSource> reclaimTimer_;
    SXMediaPlayerThreadEvent presentationEvent_;
    SXMediaPlayerThreadEvent audioQueueingEvent_;
    SXMediaPlayerThreadEvent notifierEvent_;
    // Started and joined under speedLock_.
    PlaybackThread presentationThread_{presentationEvent_};
    PlaybackThread audioQueueingThread_{audioQueueingEvent_};
    PlaybackThread notifierThread_{notifierEvent_};
    std::mutex shutdownLock_;
    std::thread shutdownThread_;                            // guarded by shutdownLock_
    std::atomic<bool> automatedShutdownInProgress_{false};  // written under shutdownLock_

    // The command thread.
    std::thread commandThread_;
    std::atomic<bool> commandThreadRunning_{false};
    SXMediaPlayerThreadEvent commandRequestEvent_;
    SequencedCompletion actionComplete_;
    SequencedCompletion speedApplied_;
};
