// The visual renderer: the entry of the render pipeline and the owner of
// every render stage and of the image and compressed-sample pools.
//
// The player core makes one per player, hands it the playlist, starts the
// asynchronous pipeline at the play head (StartUpAsync), takes each finished
// frame (GetImageSetAsync) and stops it again (ShutDownAsync). The stages
// reach one another only through the renderer: the dispatcher asks it for
// the next frame's render record, source stages hand their images to the
// image originator, the routers pass each image to the next stage it needs,
// the finisher files each completed frame (InsertCompletedImage), and every
// stage takes and returns pooled images here.
//
// It also decides, per frame, the automatic render resolution (from the
// largest visualizer and the measured render speed) and the image types a
// frame must carry (from the explicit requirements and the stereo display
// type).
//
// Ownership: the renderer owns its stages, both pools and every filed image
// set; the playlist and the player are lent. A set handed out moves its
// images to the caller, who returns them with ReleaseImages.
//
// Threading: settings, start, stop and cancel come from the player's command
// thread, GetImageSetAsync from its presentation thread, the services from
// the stages' threads; every operation may be called from any thread. Start
// and stop are serialised against each other. Lock order: the dispatch lock
// before the stages' locks; the completed-set lock before the image pool's;
// the playlist lock before the render-speed lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"
#include "kavro/render/SXMediaPlayerRendererVisualHost.h"

class SXMediaPlayerCompositorManager;
class SXMediaPlayerConverterManager;
class SXMediaPlayerCrossPlatformGUID;
class SXMediaPlayerDispatcher;
class SXMediaPlayerEffectProperty;
class SXMediaPlayerEffectManager;
struct SXMediaPlayerFileInfoVideo;
class SXMediaPlayerFinisherManager;
class SXMediaPlayerImage;
class SXMediaPlayerImageManager;
class SXMediaPlayerImageScaler;
class SXMediaPlayerImageSet;
class SXMediaPlayerImageSetAsyncPipeline;
class SXMediaPlayerImporterUserData;
class SXMediaPlayerPixelGeneratorManager;
class SXMediaPlayerPlayList;
class SXMediaPlayerPlayListRenderInfoTimeMapper;
class SXMediaPlayerPlayListRenderInfoVisual;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRenderPipelineCancelManager;
class SXMediaPlayerRenderPipelineImageOriginator;
class SXMediaPlayerSampleBuffer;
class SXMediaPlayerSolidColorGeneratorManager;

class SXMediaPlayerRendererVisual {
public:
    using Status = SXMediaPlayerError::Type;
    using Resolution = SXMediaPlayerEnums::Resolution;
    using ColorSpace = SXMediaPlayerEnums::ColorSpace;
    using BitDepth = SXMediaPlayerEnums::BitDepth;
    using ImageTypes = SXMediaPlayerEnums::ImageTypes;

    // What GetImageSetAsync does about a frame that is not finished: 1 only
    // reports it; 0 and 2 (the presentation thread's) also pump the
    // dispatcher or begin a catch-up.
    enum AsyncFailureOptions : unsigned int {
        ASYNC_FAILURE_PUMP_OR_CATCH_UP = 0,
        ASYNC_FAILURE_REPORT_ONLY = 1,
        ASYNC_FAILURE_PRESENTATION = 2,
    };

    static constexpr unsigned int kDefaultDepth = 5;
    static constexpr unsigned int kMinimumDepth = 3;
    static constexpr uint64_t kDefaultRefreshPeriodMicroseconds = 250000;
    static constexpr unsigned int kDefault3DDisplayType = SXMediaPlayerEnums::IMAGETYPE_FIRST;

    // A renderer without a player (no automatic resolution), then Init.
    SXMediaPlayerRendererVisual(SXMediaPlayerEnums::RenderQuality quality, bool syncEffects);
    // A renderer for the player (lent; may be null), then Init.
    SXMediaPlayerRendererVisual(SXMediaPlayerRendererVisualHost* player, SXMediaPlayerEnums::RenderQuality quality,
                                bool syncEffects);
    SXMediaPlayerRendererVisual(const SXMediaPlayerRendererVisual&) = delete;
    SXMediaPlayerRendererVisual& operator=(const SXMediaPlayerRendererVisual&) = delete;
    // Stops the pipeline, returns the filed sets' images to the pool and
    // deletes the stages.
    virtual ~SXMediaPlayerRendererVisual();

    // Sets the defaults and creates the fifteen stages. Returns: 0; 4 when
    // the renderer is valid already; 5 when a stage cannot be made.
    Status Init();
    bool IsValid() const { return valid_; }

    // Class-level operations.
    // The shared OpenGL context's statics, then the importers' and the
    // pixel generators'. Returns: the importers' failure, else the pixel
    // generators' result.
    static Status AcquireStatics();
    // Returns: 0.
    static Status ReleaseStatics();
    // Hands the affinity to the importers; 3 becomes 1 when the image-filter
    // library's probe suggests the CPU, else 2.
    static void SetPipelineAffinity(SXMediaPlayerEnums::PipelineAffinity affinity);
    // Starts the overlay engine on its data folder. Returns: 0; 1 when it
    // fails or was started already.
    static Status InitializeTelemetryRenderEngine(const std::string& folder);
    // Returns: 1 (the overlay engine is never shut down from here).
    static Status ShutDownTelemetryRenderEngine();
    // The importer manager's answers, unchanged.
    static Status GetFileInfo(const std::string& path, SXMediaPlayerFileInfoVideo* info);
    static Status GetThumbnail(const std::string& path, unsigned int sourceFrame, unsigned int width,
                               unsigned int height, ColorSpace colorSpace, BitDepth bitDepth,
                               SXMediaPlayerImporterUserData* userData, SXMediaPlayerImage* image);

    // Settings. Each returns 1 when the renderer is not valid; 18 marks a
    // setting refused while the pipeline runs; getters return 2 for null.
    // 4 for automatic (5) without a player.
    Status SetRenderResolution(Resolution resolution);
    Status GetRenderResolution(Resolution* resolution);
    Status SetJPEGImportResolution(Resolution resolution);
    Status GetJPEGImportResolution(Resolution* resolution);
    // Also passed on to the converter.
    Status SetRenderBitDepth(BitDepth bitDepth);
    Status GetRenderBitDepth(BitDepth* bitDepth);
    // 2 unless 2 to 7. Also passed on to the converter.
    Status SetRenderColorSpace(ColorSpace colorSpace);
    Status GetRenderColorSpace(ColorSpace* colorSpace);
    // 2 unless one of 2 to 8, 11, 12, 13, 15.
    Status SetVideoImportColorSpace(ColorSpace colorSpace);
    Status GetVideoImportColorSpace(ColorSpace* colorSpace);
    Status SetVideoImportColorSpaceGPU(ColorSpace colorSpace);
    Status GetVideoImportColorSpaceGPU(ColorSpace* colorSpace);
    // Stores the playlist (lent) and sizes the render-speed window to two
    // seconds of it (0 without a playlist or with rate or scale 0).
    Status SetPlayList(SXMediaPlayerPlayList* playlist);
    // Forgets the playlist. Returns: ClearTitles' result.
    Status RemovePlayList();
    // Returns: 0 for the speed already set; else the telemetry renderer's
    // result after the importers and it got the speed.
    Status SetPlaySpeed(int speed);
    int GetPlaySpeed() const { return playSpeed_; }
    // The title stage's results (18 while running).
    Status PrepareTitles();
    Status ClearTitles();
    Status ClearTitle(const std::string& guid);
    Status SetMaxPrerenderedTitles(unsigned int count);
    Status GetMaxPrerenderedTitles(unsigned int* count);
    // The finisher's results.
    Status SetSwapChannels(bool swap);
    Status GetSwapChannels(bool* swap);
    // Consecutive misses that begin a catch-up (1 until set). Returns: 0.
    Status SetAsyncFailureCancelThreshold(unsigned int threshold);
    // Returns: the importer manager's result.
    Status CloseAllFiles();

    // Asynchronous pipeline.
    // Starts every stage at startFrame and waits, for at most
    // prerollTimeoutMs (0: no wait), until depth (at least 3) frames are
    // filed. Returns: 0; 1; 18 when running; 5 without a playlist or when a
    // stage does not start; the playlist's or the dispatcher pump's failure.
    Status StartUpAsync(unsigned int startFrame, unsigned int depth, unsigned int prerollTimeoutMs);
    // Stops every stage and returns the filed sets' images. Returns: 0; 1;
    // 19 when not running.
    Status ShutDownAsync(bool join);
    // Hands out the frame's finished set into the empty out. Returns: 0; 1;
    // 2 for null out, options above 2 or out holding images; 19 when not
    // running; 35 below the catch-up target; 37 at or past the frame count;
    // 16 when the frame is not finished.
    Status GetImageSetAsync(unsigned int frame, SXMediaPlayerImageSet* out, AsyncFailureOptions options);
    // Cancels the frames throughout the pipeline (the cancel stage's thread
    // runs it for the queued sets). Returns: 0; 1.
    virtual Status Cancel(const std::set<unsigned int>& frames);

    // Synchronous rendering, on the caller's thread: the frame's sync record
    // is pulled through every stage's synchronous operation, one render (or
    // future-state preparation) at a time per renderer. Each returns 1 when
    // the renderer is not valid; 2 for a null set or one that holds images;
    // 5 without a playlist; otherwise the first failing step's code. On
    // failure the set is left empty; in every case the record's node images
    // go back to the pool.
    // Renders a playlist frame into set; with futureFrames (and a play speed
    // other than 0) then lets the importers prepare the frames that follow.
    // Returns: as above; the future-state preparation's result.
    Status GetImageSetSync(unsigned int frame, SXMediaPlayerImageSet* set, unsigned int futureFrames);
    // Renders a prepared record (2 for null); the time taken goes into the
    // render-speed record.
    Status GetImageSetSync(SXMediaPlayerPlayListRenderInfoVisualSync* record, SXMediaPlayerImageSet* set);
    // Writes the render settings into the record and has the importers
    // prepare for it. Returns: 0 for a record without nodes; 1; 2 for null;
    // the importers' result.
    Status PrepareFutureState(SXMediaPlayerPlayListRenderInfoVisual* record);
    // The cut-point slip view of one visual track at the frame.
    Status GetImageSetSyncForCutPointSlip(unsigned int frame, SXMediaPlayerImageSet* set, unsigned int track);
    // The frame at a normalised place in the playlist (0 to 1).
    Status GetSubframeImageSetSync(double position, SXMediaPlayerImageSet* set);
    // The frame's topmost video layer, imported at full size for taking the
    // white balance from. Returns: 1; 2 for a null image; 5 without a
    // playlist or when the frame has no video layer; the playlist's or the
    // importer manager's result.
    Status GetImageForWhiteBalance(unsigned int frame, SXMediaPlayerImage* image, ImageTypes type, bool neutral);
    // Fill a record without rendering it. Returns: 0; 1; 2 for null; the
    // playlist's failure; GetRenderInfoVisual 4 without a playlist.
    Status GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::Type type, SXMediaPlayerPlayListRenderInfoVisual* record);
    Status GetRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual* record);
    // One frame of any playlist into the caller's image, through a renderer
    // of their own (render resolution 1, BGRA, 8 bits). Returns: 0; 2 for a
    // format other than BGRA at 8 bits, a null playlist or image, a
    // requirement that is not a single image-type bit (bit 20 aside) or a
    // frame past the end; 5 when the render holds no image of the
    // requirement's type; the failing step's code. GetSubframe returns 0
    // with the image untouched for a position outside 0 to 1.
    static Status GetFrame(SXMediaPlayerPlayList* playlist, unsigned int frame, ColorSpace colorSpace,
                           BitDepth bitDepth, SXMediaPlayerEnums::RenderRequirements requirement,
                           SXMediaPlayerImage* image);
    static Status GetSubframe(SXMediaPlayerPlayList* playlist, double position, ColorSpace colorSpace,
                              BitDepth bitDepth, SXMediaPlayerEnums::RenderRequirements requirement,
                              SXMediaPlayerImage* image);

    // Services for the stages (1 when not valid, else the stage's result).
    // Fills the record of the next frame to dispatch. Returns: 0; 1; 19
    // when not running; the automatic resolution's or the playlist's
    // failure.
    Status GetNextAsyncRenderInfoVisual(SXMediaPlayerPlayListRenderInfoVisual* record);
    // Files a finished frame. Returns: 0 (the renderer owns the set); 1; 2
    // for null; 5 when the frame has a set (the caller keeps this one).
    Status InsertCompletedImage(unsigned int frame, SXMediaPlayerImageSetAsyncPipeline* set);
    Status QueueImporterManagerImportRequests(
        std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties>& requests);
    Status QueueImporterManagerImportRequests(
        std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties>& requests);
    Status PumpImporterManager(unsigned int count);
    Status QueueSolidColorGeneratorManagerGenerationRequests(
        const std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>& requests);
    Status PumpSolidColorGeneratorManager(unsigned int count);
    Status QueueTitleGeneratorManagerGenerationRequests(
        const std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>& requests);
    Status PumpTitleGeneratorManager(unsigned int count);
    Status QueueTelemetryRendererManagerGenerationRequests(
        const std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay::RenderProperties>& requests);
    Status PumpTelemetryRendererManager(unsigned int count);
    virtual Status QueueImageOnRenderPipelineImageOriginator(SXMediaPlayerImage* image);
    virtual Status PumpRenderPipelineImageOriginator(unsigned int count);
    Status QueueImageOnImageScaler(SXMediaPlayerImage* image);
    Status PumpImageScaler(unsigned int count);
    Status QueueImageOnCompositorManager(SXMediaPlayerImage* image);
    Status PumpCompositorManager(unsigned int count);
    Status QueueImageSetOnFinisherManager(unsigned int frame, SXMediaPlayerImageSetAsyncPipeline* set);
    Status PumpFinisherManager(unsigned int count);
    virtual Status QueueCancelSetOnRenderPipelineCancelManager(const std::set<unsigned int>& frames);
    virtual Status PumpRenderPipelineCancelManager(unsigned int count);

    // The dispatcher's render list.
    Status GetPartialCopyOfRenderInfoVisualForCompositing(unsigned int frame,
                                                          SXMediaPlayerPlayListRenderInfoVisual* record);
    Status PullRenderInfoVisual(unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record);
    // What the listed node of an image's GUID text says about the image
    // (see SXMediaPlayerDispatcherAsyncRenderList). Returns: 0; 1; 15 while
    // the dispatcher is stopped; 2 for a null output or an unlisted GUID.
    Status GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned int* frame, unsigned int* entryFrame,
                                            std::vector<SXMediaPlayerEffectProperty*>* effects, double* sx, double* sy,
                                            SXMediaPlayerEnums::CardinalRotation* rotation,
                                            SXMediaPlayerCrossPlatformGUID* entryGuid,
                                            SXMediaPlayerPlayListRenderInfoTimeMapper* timeMapper);
    // The final scaling factors of an image or request (by GUID text), kept
    // by the dispatcher whether or not it runs, and written into the listed
    // node of that GUID while it runs. Returns: 0; 1; the getter 2 for null
    // and 24 when none were recorded.
    virtual Status UpdateScalingFactorsInDispatcher(const std::string& guid, double horizontal, double vertical);
    Status GetScalingFactorsInDispatcher(const std::string& guid, double* horizontal, double* vertical);

    // Routers: pass an image to the next stage it needs. Returns: 0 when a
    // stage took it (and owns it); 1; 2 for null (A and C: or not a
    // pipeline image); otherwise the failing step's code, and the caller
    // keeps the image.
    virtual Status ImageRouterA(SXMediaPlayerImage* image);  // conversion?
    virtual Status ImageRouterB(SXMediaPlayerImage* image);  // scaling or rotation?
    virtual Status ImageRouterC(SXMediaPlayerImage* image);  // effects?
    virtual Status ImageRouterD(SXMediaPlayerImage* image);  // the compositor

    // Image pool.
    virtual Status AcquireAvailableImage(SXMediaPlayerImage** image, unsigned int width, unsigned int height);
    virtual Status ReleaseImage(SXMediaPlayerImage* image);
    Status AcquireAvailableImages(const std::set<ImageTypes>& types, SXMediaPlayerImageSet* set, unsigned int width,
                                  unsigned int height);
    Status ReleaseImages(SXMediaPlayerImageSet* set);
    Status SetImageManagerTargetImageQuantity(unsigned int count);
    Status GetImageManagerTargetImageQuantity(unsigned int* count);
    Status GetRecommendedImageManagerTargetImageQuantity(unsigned int* count);
    Status FlushAllAvailableImages();
    unsigned int NumTrackedImages();
    unsigned int NumAvailableImages();
    unsigned int NumAcquiredImages();

    // Compressed-sample pool.
    virtual Status AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer);
    virtual Status ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer);
    Status SetSampleBufferManagerTargetSampleBufferQuantity(unsigned int count);
    Status GetSampleBuffermanagerTargetSampleBufferQuantity(unsigned int* count);
    unsigned int NumTrackedSampleBuffers();

    // Automatic resolution and image types.
    // The resolution to render at when the render resolution is automatic,
    // under the playlist lock when lockPlayList. Returns: 0; 1; 2 for null;
    // 4 without a player, a playlist or the automatic setting; the player's
    // or the playlist's failure.
    Status GetAutodeterminedResolution(Resolution* resolution, bool lockPlayList);
    // The render-speed record. Returns: 0; 1 when not valid.
    Status AddRenderSpeedToRenderSpeedQueue(unsigned int milliseconds);
    Status ClearRenderSpeedQueue();
    // Rebuilds the required image types from requirement bits. Returns: 0;
    // 1.
    Status SetExplicitRenderRequirementsFlagField(unsigned int flags);
    // Whether frames need a second (right-eye) image. Returns: 0; 1; 2.
    Status GetStereoImageGenerationRequired(bool* required);
    // The image types a frame carries, and the stereo display type when
    // displayType is given. Returns: 0; 1; 2 for null types.
    Status GetImageTypesRequired(std::set<ImageTypes>* types, ImageTypes* displayType);
    // How often the stereo display type is read again, in seconds. Returns:
    // 0; 1; the getter 2 for null.
    Status SetCodecImageTypeRefreshPeriod(double seconds);
    Status GetCodecImageTypeRefreshPeriod(double* seconds);

    // Read-only views for statistics and tests.
    bool IsRunning();
    unsigned int NumCompletedImageSets();
    unsigned int GetRenderSpeedWindow();
    unsigned int NumRenderSpeedSamples();
    unsigned int GetCatchUpTarget() const { return catchUpTarget_; }
    bool IsCatchingUp() const { return catchingUp_; }
    unsigned int GetConsecutiveMisses() const { return consecutiveMisses_; }
    unsigned int GetNextFrameToDispatch();
    unsigned int GetStartFrame() const { return startFrame_; }
    unsigned int GetFrameCount() const { return frameCount_; }
    unsigned int GetDepth() const { return depth_; }
    SXMediaPlayerEnums::RenderQuality GetRenderQuality() const { return renderQuality_; }
    bool GetSyncEffects() const { return syncEffects_; }
    SXMediaPlayerRendererVisualHost* GetPlayer() const { return player_; }
    // The process-wide catch-up values shared by every renderer.
    static bool AsyncCatchupUnderwayHandled();
    static int AsyncCatchupUnderWayInstances();
    SXMediaPlayerDispatcher* GetDispatcher() const { return dispatcher_.get(); }
    // The stages other modules make (see SXMediaPlayerRenderStages), as
    // their interfaces or, for their modules and tests, as the class that
    // implements them.
    template <typename Stage = SXMediaPlayerRenderImportStage>
    Stage* GetImporterManager() const {
        return static_cast<Stage*>(importerManager_.get());
    }
    SXMediaPlayerSolidColorGeneratorManager* GetSolidColorGeneratorManager() const { return solidColors_.get(); }
    template <typename Stage = SXMediaPlayerRenderTitleStage>
    Stage* GetTitleGeneratorManager() const {
        return static_cast<Stage*>(titles_.get());
    }
    template <typename Stage = SXMediaPlayerRenderTelemetryStage>
    Stage* GetTelemetryRendererManager() const {
        return static_cast<Stage*>(telemetry_.get());
    }
    SXMediaPlayerRenderPipelineImageOriginator* GetImageOriginator() const { return originator_.get(); }
    SXMediaPlayerConverterManager* GetConverterManager() const { return converter_.get(); }
    SXMediaPlayerImageScaler* GetImageScaler() const { return scaler_.get(); }
    SXMediaPlayerEffectManager* GetEffectManager() const { return effects_.get(); }
    SXMediaPlayerPixelGeneratorManager* GetPixelGeneratorManager() const { return pixelGenerators_.get(); }
    SXMediaPlayerCompositorManager* GetCompositorManager() const { return compositor_.get(); }
    SXMediaPlayerFinisherManager* GetFinisherManager() const { return finisher_.get(); }
    SXMediaPlayerRenderPipelineCancelManager* GetCancelManager() const { return cancelManager_.get(); }
    SXMediaPlayerImageManager* GetImageManager() const { return imageManager_.get(); }

protected:
    // The stereo display type the codec's preferences ask for
    // (SXMediaPlayerSorvexCodec3DDisplayTypeUtilities). Returns: the image
    // type; 8 (a single image) without an override.
    virtual unsigned int Query3DDisplayType();

private:
    using Clock = std::chrono::steady_clock;

    // A setting read under its lock. Returns: 0; 1; 2 for null.
    template <typename Value>
    Status ReadLocked(std::mutex& lock, const Value& field, Value* out);
    // A setting stored under its lock while the pipeline is stopped, then
    // `then` run before a start can follow. Returns: 0; 1; 18 while running.
    template <typename Value>
    Status StoreWhileStopped(std::mutex& lock, Value& field, Value value, const std::function<void()>& then = {});

    // The cached stereo display type, read again once the refresh period
    // has passed on the monotonic clock.
    unsigned int Cached3DDisplayType();
    // Under the playlist lock: the frame and track counts, the start state
    // and the cadence pass. Returns: 0; 5 without a playlist; the
    // playlist's failure.
    Status PrepareStart(unsigned int startFrame, unsigned int depth);
    // The render resolution now (automatic resolved, 2 when that fails) and
    // the JPEG import resolution. Returns: 0; the automatic choice's failure.
    Status CurrentResolutions(Resolution* resolution, Resolution* jpegResolution);
    // The two video import colour spaces and the render bit depth, each read
    // under its lock.
    void ReadImportSettings(ColorSpace* import, ColorSpace* importGPU, BitDepth* bitDepth);
    // Writes, in this order, the two import colour spaces, the bit depth,
    // the render quality and the two resolutions into the record.
    void WriteRecordRenderSettings(SXMediaPlayerPlayListRenderInfoVisual* record, Resolution resolution,
                                   Resolution jpegResolution);
    // The same for a record about to be rendered or prepared on the caller's
    // thread, with the stereo answer first (under the synchronous render
    // lock).
    void WriteSyncRenderSettings(SXMediaPlayerPlayListRenderInfoVisual* record);
    // Runs the synchronous stages over the record in pipeline order.
    // Returns: 0; the first failing stage's code.
    Status RunSyncStages(SXMediaPlayerPlayListRenderInfoVisualSync* record, SXMediaPlayerImageSet* set);
    // Fills the record through fill (under the playlist lock) and renders
    // it. Returns: 1; 2 for a null set or one holding images; 5 without a
    // playlist; fill's failure; the render's result.
    Status RenderFilledRecord(SXMediaPlayerPlayListRenderInfoVisualSync* record, SXMediaPlayerImageSet* set,
                              const std::function<Status(SXMediaPlayerPlayList*)>& fill);
    // Runs fill on the playlist under the playlist lock. Returns: fill's
    // code; missing without a playlist.
    template <typename Fill>
    Status WithPlayList(Status missing, Fill&& fill);
    // The one-shot render shared by GetFrame and GetSubframe: render runs on
    // a temporary renderer set up for the playlist, and the requirement's
    // image is copied out. Returns: as GetFrame.
    static Status RenderOneShot(
        SXMediaPlayerPlayList* playlist, SXMediaPlayerEnums::RenderRequirements requirement, SXMediaPlayerImage* image,
        const std::function<Status(SXMediaPlayerRendererVisual&, SXMediaPlayerImageSet*)>& render);
    // Stops the twelve running stages, in the order of a stop.
    void StopStages();
    // Returns the filed sets' images to the pool and destroys the sets.
    void ReleaseCompletedSets();
    Status BeginCatchUp();

    SXMediaPlayerRendererVisualHost* const player_;  // lent; may be null
    const SXMediaPlayerEnums::RenderQuality renderQuality_;
    const bool syncEffects_;
    bool valid_ = false;

    // Settings.
    std::mutex resolutionLock_;
    Resolution renderResolution_ = SXMediaPlayerEnums::RESOLUTION_HALF;      // guarded by resolutionLock_
    Resolution jpegImportResolution_ = SXMediaPlayerEnums::RESOLUTION_FULL;  // guarded by resolutionLock_
    std::atomic<Resolution> lastAutoResolution_{SXMediaPlayerEnums::RESOLUTION_NONE};
    std::mutex bitDepthLock_;
    BitDepth renderBitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;  // guarded by bitDepthLock_
    std::mutex colorSpaceLock_;                                 // guards the three below
    ColorSpace renderColorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    ColorSpace videoImportColorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    ColorSpace videoImportColorSpaceGPU_ = static_cast<ColorSpace>(8);
    std::atomic<int> playSpeed_{0};
    std::mutex requirementsLock_;
    std::set<ImageTypes> requiredImageTypes_;  // guarded by requirementsLock_
    std::mutex displayTypeQueryLock_;          // one query at a time
    std::mutex refreshLock_;                   // guards the three below
    unsigned int displayType_ = kDefault3DDisplayType;
    uint64_t refreshPeriodMicroseconds_ = kDefaultRefreshPeriodMicroseconds;
    bool displayTypeQueried_ = false;
    Clock::time_point lastDisplayTypeQuery_;
    std::mutex playListLock_;
    SXMediaPlayerPlayList* playList_ = nullptr;  // guarded by playListLock_; lent
    std::atomic<unsigned int> failureThreshold_{1};

    std::mutex syncRenderLock_;  // one synchronous render or future-state preparation at a time

    // Asynchronous state.
    std::mutex lifecycleLock_;  // serialises StartUpAsync and ShutDownAsync
    std::mutex startLock_;
    bool running_ = false;  // guarded by startLock_
    std::atomic<unsigned int> startFrame_{0};
    std::atomic<unsigned int> frameCount_{0};
    std::mutex dispatchLock_;
    unsigned int nextFrameToDispatch_ = 0;  // guarded by dispatchLock_
    std::atomic<unsigned int> depth_{kDefaultDepth};
    std::atomic<unsigned int> catchUpSkip_{kDefaultDepth};
    std::atomic<bool> catchingUp_{false};
    std::atomic<unsigned int> catchUpTarget_{0};
    std::atomic<unsigned int> consecutiveMisses_{0};
    std::mutex completedLock_;
    std::map<unsigned int, SXMediaPlayerImageSetAsyncPipeline*> completed_;  // guarded by completedLock_; owned
    std::condition_variable completedFiled_;  // with completedLock_: a set was filed (the preroll waits)

    // The render-speed record.
    std::mutex renderSpeedLock_;  // guards the three below
    std::deque<unsigned int> renderSpeeds_;
    uint64_t renderSpeedSum_ = 0;
    unsigned int renderSpeedWindow_ = 0;

    // The stages, in the order Init makes them.
    std::unique_ptr<SXMediaPlayerDispatcher> dispatcher_;
    std::unique_ptr<SXMediaPlayerRenderImportStage> importerManager_;
    std::unique_ptr<SXMediaPlayerPixelGeneratorManager> pixelGenerators_;
    std::unique_ptr<SXMediaPlayerSolidColorGeneratorManager> solidColors_;
    std::unique_ptr<SXMediaPlayerRenderTitleStage> titles_;
    std::unique_ptr<SXMediaPlayerRenderTelemetryStage> telemetry_;
    std::unique_ptr<SXMediaPlayerRenderPipelineImageOriginator> originator_;
    std::unique_ptr<SXMediaPlayerConverterManager> converter_;
    std::unique_ptr<SXMediaPlayerImageScaler> scaler_;
    std::unique_ptr<SXMediaPlayerEffectManager> effects_;
    std::unique_ptr<SXMediaPlayerCompositorManager> compositor_;
    std::unique_ptr<SXMediaPlayerFinisherManager> finisher_;
    std::unique_ptr<SXMediaPlayerRenderPipelineCancelManager> cancelManager_;
    std::unique_ptr<SXMediaPlayerImageManager> imageManager_;
    std::unique_ptr<SXMediaPlayerRenderSampleBufferPool> sampleBuffers_;
};
