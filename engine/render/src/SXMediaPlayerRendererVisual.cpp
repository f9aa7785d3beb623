/*
 * Runs the picture side of playback as a chain of threaded stages and keeps the finished image
 * sets until the player asks for them. StartUpAsync starts the stages and pumps the dispatcher,
 * which draws frame numbers through GetNextAsyncRenderInfoVisual; images then pass routers A to D
 * to the compositor, and finished sets arrive in InsertCompletedImage. GetImageSetAsync hands a
 * set out and pumps for new frames, or after enough misses jumps ahead and cancels the frames left
 * behind. Stages reach each other only through this class. Settings have their own locks,
 * startLock_ guards running_, and lifecycleLock_ keeps starts and stops apart.
 */
#include "kavro/render/SXMediaPlayerRendererVisual.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <new>
#include <thread>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"
#include "kavro/render/SXMediaPlayerCompositorManager.h"
#include "kavro/render/SXMediaPlayerConverterManager.h"
#include "kavro/render/SXMediaPlayerDispatcher.h"
#include "kavro/render/SXMediaPlayerEffectManager.h"
#include "kavro/render/SXMediaPlayerFinisherManager.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerImageScaler.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerPixelGeneratorManager.h"
#include "kavro/render/SXMediaPlayerRenderPipelineCancelManager.h"
#include "kavro/render/SXMediaPlayerRenderPipelineImageOriginator.h"
#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

using namespace SXMediaPlayerError;
using Stages = SXMediaPlayerRenderStages;

namespace {

// Shared by every renderer of the process: whether the current catch-up has
// been counted, and how many catch-ups in a row found no resolution change.
std::atomic<bool> asyncCatchupUnderwayHandled{false};
std::atomic<int> asyncCatchupUnderWayInstances{0};

// Factors this close to 1 count as no scaling, so a rounding error from multiplying factors does
// not send an image through the scaler.
constexpr double kTrivialScaleLow = 0.999999999;
constexpr double kTrivialScaleHigh = 1.000000001;

bool IsRenderColorSpace(SXMediaPlayerEnums::ColorSpace code) {
    return code >= 2 && code <= 7;
}

bool IsVideoImportColorSpace(SXMediaPlayerEnums::ColorSpace code) {
    return (code >= 2 && code <= 8) || code == 11 || code == 12 || code == 13 || code == 15;
}

// Microseconds of a non-negative, finite number of seconds, rounded and
// held to the counter's range.
uint64_t Microseconds(double seconds) {
    // Adding 0.5 before the truncating cast rounds to the nearest: 2.5 seconds give 2500000.5 and
    // end as 2500000.
    const double value = seconds * 1000000.0 + 0.5;
    // The literal rounds to 2 to the power of 64 as a double, one more than the counter can hold.
    // Converting such a value would be undefined, so it is capped first.
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

}  // namespace

SXMediaPlayerRendererVisual::SXMediaPlayerRendererVisual(SXMediaPlayerEnums::RenderQuality quality, bool syncEffects)
    : SXMediaPlayerRendererVisual(nullptr, quality, syncEffects) {}

SXMediaPlayerRendererVisual::SXMediaPlayerRendererVisual(SXMediaPlayerRendererVisualHost* player,
                                                         SXMediaPlayerEnums::RenderQuality quality, bool syncEffects)
    : player_(player), renderQuality_(quality), syncEffects_(syncEffects) {
    // A constructor cannot return the status. If Init fails, valid_ stays false, and the calls
    // that check it answer ERROR_INVALID_OBJECT.
    Init();
}

// The stages are stopped before any of them is destroyed, because their threads call each other
// through this object. The finished sets are released while the image manager still exists, and
// the two pools go last.
SXMediaPlayerRendererVisual::~SXMediaPlayerRendererVisual() {
    if (valid_)
        ShutDownAsync(true);
    ReleaseCompletedSets();
    dispatcher_.reset();
    pixelGenerators_.reset();
    importerManager_.reset();
    solidColors_.reset();
    titles_.reset();
    telemetry_.reset();
    originator_.reset();
    converter_.reset();
    scaler_.reset();
    effects_.reset();
    compositor_.reset();
    finisher_.reset();
    cancelManager_.reset();
    imageManager_.reset();
    sampleBuffers_.reset();
}

// Sets the defaults and builds the stages. valid_ turns true only at the very end, so after a
// failure the other calls stay shut and Init may be called again; on a valid renderer it answers
// ERROR_INVALID_OP.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::Init() {
    if (valid_)
        return ERROR_INVALID_OP;
    renderResolution_ = SXMediaPlayerEnums::RESOLUTION_HALF;
    jpegImportResolution_ = SXMediaPlayerEnums::RESOLUTION_FULL;
    lastAutoResolution_ = SXMediaPlayerEnums::RESOLUTION_NONE;
    renderBitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;
    renderColorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    videoImportColorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    videoImportColorSpaceGPU_ = static_cast<ColorSpace>(8);
    playSpeed_ = 0;
    displayType_ = kDefault3DDisplayType;
    refreshPeriodMicroseconds_ = kDefaultRefreshPeriodMicroseconds;
    displayTypeQueried_ = false;
    failureThreshold_ = 1;
    depth_ = kDefaultDepth;
    try {
        // Only running out of memory is turned into a status here; any other exception leaves
        // Init.
        dispatcher_ = std::make_unique<SXMediaPlayerDispatcher>(this);
        importerManager_ =
            Stages::CallOr(decltype(importerManager_)(), Stages::GetImporters().make, this, renderQuality_);
        // Takes the importer manager's raw pointer, so that manager has to be made first.
        pixelGenerators_ = std::make_unique<SXMediaPlayerPixelGeneratorManager>(importerManager_.get(), this);
        solidColors_ = std::make_unique<SXMediaPlayerSolidColorGeneratorManager>(this);
        titles_ = Stages::CallOr(decltype(titles_)(), Stages::GetTitles().make, this);
        telemetry_ = Stages::CallOr(decltype(telemetry_)(), Stages::GetTelemetry().make, this);
        originator_ = std::make_unique<SXMediaPlayerRenderPipelineImageOriginator>(this);
        converter_ = std::make_unique<SXMediaPlayerConverterManager>(this, 4);
        scaler_ = std::make_unique<SXMediaPlayerImageScaler>(this, renderQuality_);
        effects_ = std::make_unique<SXMediaPlayerEffectManager>(this);
        compositor_ = std::make_unique<SXMediaPlayerCompositorManager>(this, 8);
        finisher_ = std::make_unique<SXMediaPlayerFinisherManager>(this, 4);
        cancelManager_ = std::make_unique<SXMediaPlayerRenderPipelineCancelManager>(this);
        imageManager_ = std::make_unique<SXMediaPlayerImageManager>(this);
        sampleBuffers_ = Stages::CallOr(decltype(sampleBuffers_)(), Stages::GetImporters().makeSampleBufferPool);
    } catch (const std::bad_alloc&) {
        return ERROR_OP_FAILED;
    }
    // The stages of the modules that have not installed theirs.
    if (!importerManager_ || !titles_ || !telemetry_ || !sampleBuffers_)
        return ERROR_OP_FAILED;
    // The converter gets the same format that router A compares images with; the setters keep the
    // two in step later on.
    converter_->SetDstColorSpace(renderColorSpace_);
    converter_->SetDstBitDepth(renderBitDepth_);
    valid_ = true;
    return ERROR_OKAY;
}

// Class-level operations.

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::AcquireStatics() {
    // The OpenGL context comes first, then the importers, then the pixel generators. If the
    // importers fail or none are installed, the last step is not reached.
    SXGlobalOpenGLContext::instance()->AcquireStatics();
    const Status result = Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().acquireStatics);
    if (result != ERROR_OKAY)
        return result;
    return SXMediaPlayerPixelGeneratorManager::AcquireStatics();
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ReleaseStatics() {
    // The importers' result is dropped, so that the pixel generators are released in any case.
    Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().releaseStatics);
    SXMediaPlayerPixelGeneratorManager::ReleaseStatics();
    return ERROR_OKAY;
}

void SXMediaPlayerRendererVisual::SetPipelineAffinity(SXMediaPlayerEnums::PipelineAffinity affinity) {
    // Automatic is resolved here, so the importers get a definite choice: a suggested run mode of
    // 1 means CPU, any other value GPU.
    if (affinity == SXMediaPlayerEnums::PIPELINEAFFINITY_AUTOMATIC)
        affinity = kil_pipeline_suggest_runmode(nullptr) == 1 ? SXMediaPlayerEnums::PIPELINEAFFINITY_CPU
                                                              : SXMediaPlayerEnums::PIPELINEAFFINITY_GPU;
    Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().setPipelineAffinity, affinity);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::InitializeTelemetryRenderEngine(const std::string& folder) {
    // The overlay library reports success as 0, which is translated into the renderer's own codes.
    return Kinetra::KinetraApi::Initialize(folder.c_str(), false) == 0 ? ERROR_OKAY : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ShutDownTelemetryRenderEngine() {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetFileInfo(const std::string& path,
                                                                  SXMediaPlayerFileInfoVideo* info) {
    return Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().getFileInfo, path, info);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetThumbnail(const std::string& path, unsigned int sourceFrame,
                                                                   unsigned int width, unsigned int height,
                                                                   ColorSpace colorSpace, BitDepth bitDepth,
                                                                   SXMediaPlayerImporterUserData* userData,
                                                                   SXMediaPlayerImage* image) {
    return Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().getThumbnail, path, sourceFrame, width, height,
                          colorSpace, bitDepth, userData, image);
}

// Settings.

template <typename Value>
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ReadLocked(std::mutex& lock, const Value& field, Value* out) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (out == nullptr)
        return ERROR_INVALID_ARG;
    // Taken after both checks and held just for the copy. The value may change as soon as this
    // returns.
    std::lock_guard<std::mutex> guard(lock);
    *out = field;
    return ERROR_OKAY;
}

// The settings that shape the pipeline's images change only while it is
// stopped: the start lock is held from the running check to the store, so
// that a start cannot slip in between.
template <typename Value>
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::StoreWhileStopped(std::mutex& lock, Value& field, Value value,
                                                                        const std::function<void()>& then) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Two locks with different tasks: this one keeps the pipeline stopped, while the setting's own
    // lock below protects the value from readers, who do not take the start lock.
    std::lock_guard<std::mutex> start(startLock_);
    if (running_)
        return ERROR_ALREADY_ASYNC;
    {
        std::lock_guard<std::mutex> guard(lock);
        field = value;
    }
    // Runs after the setting's lock is released but still under the start lock, so that the
    // converter has the new format before a start can happen. It must not take the start lock
    // itself.
    if (then)
        then();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetRenderResolution(Resolution resolution) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Automatic needs the player, which reports how large the pictures are shown. Unlike the
    // colour and depth settings, the resolution may change while the pipeline runs:
    // CurrentResolutions reads it anew for each frame.
    if (resolution == SXMediaPlayerEnums::RESOLUTION_AUTOMATIC && player_ == nullptr)
        return ERROR_INVALID_OP;
    std::lock_guard<std::mutex> guard(resolutionLock_);
    renderResolution_ = resolution;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetRenderResolution(Resolution* resolution) {
    return ReadLocked(resolutionLock_, renderResolution_, resolution);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetJPEGImportResolution(Resolution resolution) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(resolutionLock_);
    jpegImportResolution_ = resolution;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetJPEGImportResolution(Resolution* resolution) {
    return ReadLocked(resolutionLock_, jpegImportResolution_, resolution);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetRenderBitDepth(BitDepth bitDepth) {
    // The converter must produce what router A compares with.
    return StoreWhileStopped(bitDepthLock_, renderBitDepth_, bitDepth, [&] { converter_->SetDstBitDepth(bitDepth); });
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetRenderBitDepth(BitDepth* bitDepth) {
    return ReadLocked(bitDepthLock_, renderBitDepth_, bitDepth);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetRenderColorSpace(ColorSpace colorSpace) {
    // An invalid renderer skips this check on purpose of order: StoreWhileStopped then answers
    // ERROR_INVALID_OBJECT, whatever the colour space was.
    if (valid_ && !IsRenderColorSpace(colorSpace))
        return ERROR_INVALID_ARG;
    // The converter must produce what router A compares with.
    return StoreWhileStopped(colorSpaceLock_, renderColorSpace_, colorSpace,
                             [&] { converter_->SetDstColorSpace(colorSpace); });
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetRenderColorSpace(ColorSpace* colorSpace) {
    return ReadLocked(colorSpaceLock_, renderColorSpace_, colorSpace);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetVideoImportColorSpace(ColorSpace colorSpace) {
    if (valid_ && !IsVideoImportColorSpace(colorSpace))
        return ERROR_INVALID_ARG;
    return StoreWhileStopped(colorSpaceLock_, videoImportColorSpace_, colorSpace);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetVideoImportColorSpace(ColorSpace* colorSpace) {
    return ReadLocked(colorSpaceLock_, videoImportColorSpace_, colorSpace);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetVideoImportColorSpaceGPU(ColorSpace colorSpace) {
    if (valid_ && !IsVideoImportColorSpace(colorSpace))
        return ERROR_INVALID_ARG;
    return StoreWhileStopped(colorSpaceLock_, videoImportColorSpaceGPU_, colorSpace);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetVideoImportColorSpaceGPU(ColorSpace* colorSpace) {
    return ReadLocked(colorSpaceLock_, videoImportColorSpaceGPU_, colorSpace);
}

// Stores the pointer without taking ownership and sets how many render times the automatic
// resolution averages. The playlist can be changed only while the pipeline is stopped, hence the
// start lock throughout.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetPlayList(SXMediaPlayerPlayList* playlist) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> start(startLock_);
    if (running_)
        return ERROR_ALREADY_ASYNC;
    unsigned int window = 0;
    {
        std::lock_guard<std::mutex> guard(playListLock_);
        playList_ = playlist;
        unsigned int rate = 0, scale = 0;
        // Two seconds of frames; a rate or scale of 0 has no such window.
        if (playlist != nullptr && playlist->GetPlayRateAndScale(&rate, &scale) == ERROR_OKAY && rate != 0 &&
            scale != 0) {
            // A frame lasts rate / scale seconds, so two seconds hold 2 * scale / rate frames:
            // with a rate of 1001 and a scale of 30000 that is 59.94, rounded to 60. The cap keeps
            // the conversion to unsigned int within range.
            const double frames = std::round(2.0 * scale / rate);
            window = frames >= 4294967295.0 ? UINT_MAX : static_cast<unsigned int>(frames);
        }
    }
    std::lock_guard<std::mutex> guard(renderSpeedLock_);
    // Times measured with the previous playlist say nothing about the new one, so the samples and
    // their sum are dropped together.
    renderSpeeds_.clear();
    renderSpeedSum_ = 0;
    renderSpeedWindow_ = window;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::RemovePlayList() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    {
        std::lock_guard<std::mutex> start(startLock_);
        if (running_)
            return ERROR_ALREADY_ASYNC;
        std::lock_guard<std::mutex> guard(playListLock_);
        playList_ = nullptr;
    }
    // Called after the block above has released its locks, because ClearTitles takes both of them
    // again and std::mutex cannot be locked twice by one thread.
    return ClearTitles();
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetPlaySpeed(int speed) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The exchange stores the new speed and compares the old one in a single step, so the stages
    // hear only of real changes. Of the two calls below, only the telemetry stage's result is
    // returned.
    if (playSpeed_.exchange(speed) == speed)
        return ERROR_OKAY;
    importerManager_->SetPlaySpeed(speed);
    return telemetry_->SetPlaySpeed(speed);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PrepareTitles() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (IsRunning())
        return ERROR_ALREADY_ASYNC;
    return titles_->PrepareTitles();
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ClearTitles() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (IsRunning())
        return ERROR_ALREADY_ASYNC;
    // IsRunning has released the start lock by now, so the title stage is used under the playlist
    // lock alone. The following title calls work the same way.
    std::lock_guard<std::mutex> guard(playListLock_);
    return titles_->ClearTitles();
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ClearTitle(const std::string& guid) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (IsRunning())
        return ERROR_ALREADY_ASYNC;
    std::lock_guard<std::mutex> guard(playListLock_);
    return titles_->ClearTitle(guid);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetMaxPrerenderedTitles(unsigned int count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (IsRunning())
        return ERROR_ALREADY_ASYNC;
    std::lock_guard<std::mutex> guard(playListLock_);
    return titles_->SetMaxPrerenderedTitles(count);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetMaxPrerenderedTitles(unsigned int* count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (IsRunning())
        return ERROR_ALREADY_ASYNC;
    std::lock_guard<std::mutex> guard(playListLock_);
    return titles_->GetMaxPrerenderedTitles(count);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetSwapChannels(bool swap) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return finisher_->SetSwapChannels(swap);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetSwapChannels(bool* swap) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return finisher_->GetSwapChannels(swap);
}

// Sets how many misses in a row start a catch-up in GetImageSetAsync. With 3, the first two misses
// pump one frame each and the third jumps ahead; 0 and 1 both jump on the first miss.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetAsyncFailureCancelThreshold(unsigned int threshold) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    failureThreshold_ = threshold;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::CloseAllFiles() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return importerManager_->CloseAllFiles();
}

// Asynchronous pipeline.

bool SXMediaPlayerRendererVisual::IsRunning() {
    // The answer can be out of date once the lock is released. Code that needs it to hold keeps
    // startLock_ itself, as StoreWhileStopped and InsertCompletedImage do. Calling this with
    // startLock_ held would deadlock.
    std::lock_guard<std::mutex> start(startLock_);
    return running_;
}

// Readies the frame counters before a stage runs. The playlist lock is held throughout, with the
// dispatch lock taken inside it; GetNextAsyncRenderInfoVisual takes the two one after the other,
// so they cannot block each other.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PrepareStart(unsigned int startFrame, unsigned int depth) {
    unsigned int count = 0, tracks = 0;
    std::lock_guard<std::mutex> guard(playListLock_);
    if (playList_ == nullptr)
        return ERROR_OP_FAILED;
    Status result = playList_->GetTotalNumPlayableNontrivialVideoFrames(&count);
    if (result == ERROR_OKAY)
        result = playList_->GetNumVisualTracks(&tracks);
    if (result != ERROR_OKAY)
        return result;
    importerManager_->SetVisualTrackCount(tracks);
    startFrame_ = startFrame;
    {
        std::lock_guard<std::mutex> dispatch(dispatchLock_);
        nextFrameToDispatch_ = startFrame;
    }
    frameCount_ = count;
    // Depth is the number of frames kept under way, raised to kMinimumDepth if the caller asks for
    // less. A catch-up jumps ahead by the same number.
    depth_ = std::max(depth, kMinimumDepth);
    catchUpSkip_ = depth_.load();
    catchingUp_ = false;
    // The cadence pass: each video entry notes the source frames that
    // the current playback cadence uses.
    for (unsigned int index = 0; index < count; ++index) {
        // The record is thrown away: the pass is made for the notes that the playlist's entries
        // keep. It visits every playable frame, so its cost grows with the length of the playlist.
        SXMediaPlayerPlayListRenderInfoVisual scratch;
        playList_->GetFrameIndexRenderInfo(index, &scratch, true, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    }
    return ERROR_OKAY;
}

// Starts the stages and asks for the first frames. If preparing, starting or pumping fails, the
// stages that may have started are shut down and running_ is reset, so a later start can succeed.
// lifecycleLock_ is held to the end, so a stop from another thread waits for the whole start, the
// preroll included.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::StartUpAsync(unsigned int startFrame, unsigned int depth,
                                                                   unsigned int prerollTimeoutMs) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> lifecycle(lifecycleLock_);
    {
        std::lock_guard<std::mutex> start(startLock_);
        if (running_)
            return ERROR_ALREADY_ASYNC;
        // Set before any stage starts, because GetNextAsyncRenderInfoVisual and
        // InsertCompletedImage turn the stages away with ERROR_NOT_ASYNC while it is false. It
        // also shuts out a change of settings from here on.
        running_ = true;
    }
    auto stopped = [this](Status result) {
        std::lock_guard<std::mutex> start(startLock_);
        running_ = false;
        return result;
    };

    // The start lock comes before the playlist lock (as in the settings), so
    // a failure here is answered once the playlist lock is released.
    const Status prepared = PrepareStart(startFrame, depth);
    if (prepared != ERROR_OKAY)
        return stopped(prepared);

    SXMediaPlayerAsyncManager* const stages[] = {dispatcher_.get(), importerManager_.get(), solidColors_.get(),
                                                 titles_.get(),     telemetry_.get(),       originator_.get(),
                                                 converter_.get(),  effects_.get(),         scaler_.get(),
                                                 compositor_.get(), finisher_.get(),        cancelManager_.get()};
    bool failed = false;
    // StartUpAsync stands left of the || so that it runs for every stage, even after one has
    // failed. The shutdown can then treat all of them alike.
    for (SXMediaPlayerAsyncManager* stage : stages)
        failed = stage->StartUpAsync() != ERROR_OKAY || failed;
    auto shutAll = [&] {
        for (SXMediaPlayerAsyncManager* stage : stages)
            stage->ShutDownAsync(true);
    };
    if (failed) {
        shutAll();
        return stopped(ERROR_OP_FAILED);
    }
    // One unit of work for each frame of the depth fills the pipeline for the first time.
    const Status pumped = dispatcher_->Pump(depth_);
    if (pumped != ERROR_OKAY) {
        shutAll();
        return stopped(pumped);
    }

    if (prerollTimeoutMs != 0) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(prerollTimeoutMs);
        std::unique_lock<std::mutex> completed(completedLock_);
        // Waits until depth_ sets are finished or the time is up, and the start succeeds either
        // way. InsertCompletedImage does the waking. A timeout of 0 skips the wait.
        completedFiled_.wait_until(completed, deadline, [&] { return completed_.size() >= depth_; });
    }
    // Drops the render times gathered so far, so that the slower first frames after a start do not
    // count in the mean for the automatic resolution.
    ClearRenderSpeedQueue();
    return ERROR_OKAY;
}

void SXMediaPlayerRendererVisual::StopStages() {
    // The dispatcher stops first, so that no new frames enter while the stages behind it come to
    // an end. The cancel manager is last, since its thread calls into the others.
    SXMediaPlayerAsyncManager* const stages[] = {dispatcher_.get(), importerManager_.get(), solidColors_.get(),
                                                 titles_.get(),     telemetry_.get(),       converter_.get(),
                                                 originator_.get(), effects_.get(),         scaler_.get(),
                                                 compositor_.get(), finisher_.get(),        cancelManager_.get()};
    for (SXMediaPlayerAsyncManager* stage : stages)
        stage->ShutDownAsync(true);
}

// Stops the stages, then releases the finished sets. A renderer that is not running answers
// ERROR_NOT_ASYNC, which also holds for a second stop. The flag is ignored.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ShutDownAsync(bool) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> lifecycle(lifecycleLock_);
    if (!IsRunning())
        return ERROR_NOT_ASYNC;
    // The start lock must not be held here: the stage threads take it through IsRunning and
    // InsertCompletedImage, and the stop waits for those threads.
    StopStages();
    {
        std::lock_guard<std::mutex> start(startLock_);
        running_ = false;
    }
    // Comes after running_ is false, because InsertCompletedImage then refuses new sets and the
    // map stays empty.
    ReleaseCompletedSets();
    return ERROR_OKAY;
}

void SXMediaPlayerRendererVisual::ReleaseCompletedSets() {
    std::lock_guard<std::mutex> completed(completedLock_);
    for (auto& entry : completed_) {
        // The image manager can be missing when the destructor runs after a failed Init.
        if (imageManager_)
            imageManager_->ReleaseImages(entry.second);
        delete entry.second;
    }
    completed_.clear();
}

unsigned int SXMediaPlayerRendererVisual::NumCompletedImageSets() {
    std::lock_guard<std::mutex> completed(completedLock_);
    return static_cast<unsigned int>(completed_.size());
}

unsigned int SXMediaPlayerRendererVisual::GetNextFrameToDispatch() {
    std::lock_guard<std::mutex> dispatch(dispatchLock_);
    return nextFrameToDispatch_;
}

// Hands out the finished set for a frame, or says why there is none. The images move into the
// caller's empty set, which then has to be released with ReleaseImages. A miss may trigger more
// than an error code: depending on the options and the number of misses it pumps another frame or
// starts a catch-up.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetImageSetAsync(unsigned int frame, SXMediaPlayerImageSet* out,
                                                                       AsyncFailureOptions options) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (out == nullptr || options > ASYNC_FAILURE_PRESENTATION || !out->Empty())
        return ERROR_INVALID_ARG;
    if (!IsRunning())
        return ERROR_NOT_ASYNC;
    // After a jump, frames below the target were cancelled and cannot arrive, so asking for them
    // is not counted as a miss. The first request at or past the target ends the catch-up and
    // starts the count of misses anew.
    if (catchingUp_) {
        if (frame < catchUpTarget_)
            return ERROR_ASYNC_RENDERER_CATCHING_UP_FRAME_NOT_AVAILABLE;
        catchingUp_ = false;
        consecutiveMisses_ = 0;
    }
    if (frame >= frameCount_)
        return ERROR_REQUESTED_VIDEO_FRAME_IS_TRIVIAL;

    // With frames 10, 11 and 12 finished and 12 requested, 12 is handed out, 10 and 11 are
    // released and passed becomes 2. The dispatcher is then pumped 3 times, which keeps the number
    // of frames under way constant.
    unsigned int passed = 0;
    bool found = false;
    {
        std::lock_guard<std::mutex> completed(completedLock_);
        auto filed = completed_.find(frame);
        if (filed != completed_.end()) {
            found = true;
            filed->second->TransferImagesToImageSet(out);
            // Only the emptied container is deleted; its images now belong to the caller's set.
            delete filed->second;
            completed_.erase(filed);
            // Everything older than the frame handed out is of no more use.
            while (!completed_.empty() && completed_.begin()->first <= frame) {
                imageManager_->ReleaseImages(completed_.begin()->second);
                delete completed_.begin()->second;
                completed_.erase(completed_.begin());
                ++passed;
            }
            consecutiveMisses_ = 0;
        }
    }
    if (found) {
        // One new frame for each handed out or discarded.
        dispatcher_->Pump(passed + 1);
        return ERROR_OKAY;
    }

    // The miss is counted before the options are looked at, so a caller that wants reports only
    // also adds to the count, although for it nothing is pumped and no catch-up starts.
    const unsigned int misses = ++consecutiveMisses_;
    if (options == ASYNC_FAILURE_REPORT_ONLY)
        return ERROR_ASYNC_FRAME_NOT_AVAILABLE;
    if (misses < failureThreshold_) {
        dispatcher_->Pump(1);
        return ERROR_ASYNC_FRAME_NOT_AVAILABLE;
    }
    BeginCatchUp();
    return ERROR_ASYNC_FRAME_NOT_AVAILABLE;
}

// Jumps past the frames that come too late and cancels those still under way. If the next frame is
// 40, the skip 8 and the oldest frame under way 30, the target becomes 48, frames 30 to 47 are
// cancelled and the dispatcher goes on with 48.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::BeginCatchUp() {
    unsigned int lowestListed = 0, listed = 0;
    // A failed query counts as an empty list, so the catch-up goes on with what the finished sets
    // show.
    if (dispatcher_->GetLowestOrderedPlayListFrameIndex(&lowestListed) != ERROR_OKAY)
        lowestListed = 0;
    if (dispatcher_->GetAsyncRenderListCount(&listed) != ERROR_OKAY)
        listed = 0;
    unsigned int lowestFiled = 0, filed = 0;
    {
        std::lock_guard<std::mutex> completed(completedLock_);
        if (!completed_.empty())
            lowestFiled = completed_.begin()->first;
        filed = static_cast<unsigned int>(completed_.size());
    }
    // A lowest frame of 0 counts as none.
    unsigned int firstToCancel = lowestListed == 0 ? lowestFiled : lowestListed;
    if (lowestListed != 0 && lowestFiled != 0)
        firstToCancel = std::min(lowestListed, lowestFiled);

    bool cancelQueued = false;
    {
        // Under the dispatch lock the dispatcher cannot prepare a frame
        // between the jump and the queueing of the cancel.
        std::lock_guard<std::mutex> dispatch(dispatchLock_);
        const unsigned int target = nextFrameToDispatch_ + catchUpSkip_;
        // The jump and the target are set together under the dispatch lock, so a frame number
        // drawn after this is never below the target.
        nextFrameToDispatch_ = target;
        catchUpTarget_ = target;
        catchingUp_ = true;
        if (filed != 0 || listed != 0) {
            std::set<unsigned int> frames;
            // The numbers rise, so the end is the right hint for each insertion and spares the set
            // a search.
            for (unsigned int index = firstToCancel; index < target; ++index)
                frames.insert(frames.end(), index);
            cancelQueued = cancelManager_->QueueCancelSet(frames) == ERROR_OKAY;
        }
    }
    // The pumps come after the dispatch lock: a stage's stop joins its
    // thread under the stage's own locks, and the dispatcher's thread takes
    // the dispatch lock.
    if (filed != 0 || listed != 0) {
        // The cancel thread is woken only if there is a set for it to take.
        if (cancelQueued)
            cancelManager_->Pump(1);
        // The cancelled frames will not be handed out, and so will not cause pumps of their own.
        // The pipeline is therefore filled again to its full depth.
        return dispatcher_->Pump(depth_);
    }
    // With nothing listed or finished there is nothing to cancel, and a single frame gets the
    // dispatcher going again.
    return dispatcher_->Pump(1);
}

// Called from the cancel manager's thread. Stages that handle single images know them by guid, so
// the dispatcher must come first: it turns the frame numbers into the guids that the others need.
// The compositor takes both, since it goes from images to frames, and the finisher takes frames
// alone.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::Cancel(const std::set<unsigned int>& frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::set<std::string> guids;
    dispatcher_->InitiateCancel(frames, &guids);
    importerManager_->Cancel(guids);
    solidColors_->Cancel(guids);
    titles_->Cancel(guids);
    originator_->Cancel(guids);
    scaler_->Cancel(guids);
    effects_->Cancel(guids);
    compositor_->Cancel(frames, guids);
    finisher_->Cancel(frames);
    // The finished sets are searched last, so that a frame that got through the stages before its
    // cancel reached them is still found and its images return to the pool.
    std::lock_guard<std::mutex> completed(completedLock_);
    for (unsigned int frame : frames) {
        auto filed = completed_.find(frame);
        if (filed == completed_.end())
            continue;
        imageManager_->ReleaseImages(filed->second);
        delete filed->second;
        completed_.erase(filed);
    }
    return ERROR_OKAY;
}

// Services for the stages.

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetNextAsyncRenderInfoVisual(
    SXMediaPlayerPlayListRenderInfoVisual* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    if (!IsRunning())
        return ERROR_NOT_ASYNC;
    unsigned int frame = 0;
    {
        std::lock_guard<std::mutex> dispatch(dispatchLock_);
        // Read and advanced under one lock, so no frame is given out twice and a catch-up's jump
        // falls between two frames.
        frame = nextFrameToDispatch_++;
    }
    Resolution resolution, jpegResolution;
    // Done before the playlist lock is taken, because the automatic choice locks the playlist
    // itself. Its status counts only when there is no playlist; otherwise the playlist's answer
    // replaces it, and the frame goes on at half resolution.
    Status result = CurrentResolutions(&resolution, &jpegResolution);
    {
        std::lock_guard<std::mutex> guard(playListLock_);
        if (playList_ != nullptr)
            result =
                playList_->GetFrameIndexRenderInfo(frame, record, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    }
    // Written after the playlist has filled the record, and also when that failed.
    WriteRecordRenderSettings(record, resolution, jpegResolution);
    return result;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::CurrentResolutions(Resolution* resolution,
                                                                         Resolution* jpegResolution) {
    {
        std::lock_guard<std::mutex> guard(resolutionLock_);
        *resolution = renderResolution_;
        *jpegResolution = jpegImportResolution_;
    }
    if (*resolution != SXMediaPlayerEnums::RESOLUTION_AUTOMATIC)
        return ERROR_OKAY;
    // The block above has ended by now, since GetAutodeterminedResolution takes the resolution
    // lock again. True tells it to lock the playlist, so callers must not hold that lock.
    const Status result = GetAutodeterminedResolution(resolution, true);
    if (result != ERROR_OKAY)
        *resolution = SXMediaPlayerEnums::RESOLUTION_HALF;
    return result;
}

void SXMediaPlayerRendererVisual::ReadImportSettings(ColorSpace* import, ColorSpace* importGPU, BitDepth* bitDepth) {
    {
        std::lock_guard<std::mutex> guard(colorSpaceLock_);
        *import = videoImportColorSpace_;
        *importGPU = videoImportColorSpaceGPU_;
    }
    // The colour space lock is already released here; the two are never held together, so their
    // order cannot matter.
    std::lock_guard<std::mutex> guard(bitDepthLock_);
    *bitDepth = renderBitDepth_;
}

void SXMediaPlayerRendererVisual::WriteRecordRenderSettings(SXMediaPlayerPlayListRenderInfoVisual* record,
                                                            Resolution resolution, Resolution jpegResolution) {
    ColorSpace import, importGPU;
    BitDepth bitDepth;
    ReadImportSettings(&import, &importGPU, &bitDepth);
    record->SetVideoImportColorSpace(import);
    record->SetVideoImportColorSpaceGPU(importGPU);
    record->SetBitDepth(bitDepth);
    // The quality is fixed when the renderer is constructed, so it is read without a lock.
    record->SetRenderQuality(renderQuality_);
    record->SetResolution(resolution);
    record->SetJPEGImportResolution(jpegResolution);
}

// Files a finished set under its frame number. On ERROR_OKAY the map owns the set until it is
// handed out, cancelled or released by a stop; after any other answer it is still the caller's.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::InsertCompletedImage(unsigned int frame,
                                                                           SXMediaPlayerImageSetAsyncPipeline* set) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (set == nullptr)
        return ERROR_INVALID_ARG;
    {
        // The start lock keeps a stop from releasing the filed sets between
        // the running check and the filing.
        std::lock_guard<std::mutex> start(startLock_);
        if (!running_)
            return ERROR_NOT_ASYNC;
        SXMediaPlayerOSUtilities::Time began = 0, now = 0;
        set->GetTime(&began);
        SXMediaPlayerOSUtilities::GetTime(&now);
        // Both times are in microseconds, so 45700 between them counts as 45 milliseconds. A clock
        // that has gone backwards gives 0 and not a huge unsigned number.
        const uint64_t milliseconds = now > began ? (now - began) / 1000 : 0;
        AddRenderSpeedToRenderSpeedQueue(static_cast<unsigned int>(std::min<uint64_t>(milliseconds, UINT_MAX)));
        std::lock_guard<std::mutex> completed(completedLock_);
        // emplace does not replace an existing entry, so a second set for the same frame is
        // refused and stays with the caller.
        if (!completed_.emplace(frame, set).second)
            return ERROR_OP_FAILED;
    }
    // Wakes a start that is waiting for its preroll. Both locks are free by now, so the waiter can
    // go on at once.
    completedFiled_.notify_all();
    return ERROR_OKAY;
}

// From here on come the calls by which one stage reaches another without knowing it. Work is
// handed over in two steps: the queue call files it, and the matching pump call lets the stage's
// thread do that many units.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueImporterManagerImportRequests(
    std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties>& requests) {
    return valid_ ? importerManager_->QueueImportRequests(requests) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueImporterManagerImportRequests(
    std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties>& requests) {
    return valid_ ? importerManager_->QueueImportRequests(requests) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpImporterManager(unsigned int count) {
    return valid_ ? importerManager_->Pump(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueSolidColorGeneratorManagerGenerationRequests(
    const std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>& requests) {
    return valid_ ? solidColors_->QueueGenerationRequests(requests) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpSolidColorGeneratorManager(unsigned int count) {
    return valid_ ? solidColors_->Pump(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueTitleGeneratorManagerGenerationRequests(
    const std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>& requests) {
    return valid_ ? titles_->QueueGenerationRequests(requests) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpTitleGeneratorManager(unsigned int count) {
    return valid_ ? titles_->Pump(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueTelemetryRendererManagerGenerationRequests(
    const std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay::RenderProperties>& requests) {
    return valid_ ? telemetry_->QueueGenerationRequests(requests) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpTelemetryRendererManager(unsigned int count) {
    return valid_ ? telemetry_->Pump(count) : ERROR_INVALID_OBJECT;
}

// On success the originator stamps the image with its playlist placement and sends it on through
// ImageRouterA. It accepts pipeline images only.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueImageOnRenderPipelineImageOriginator(
    SXMediaPlayerImage* image) {
    return valid_ ? originator_->QueueImage(image) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpRenderPipelineImageOriginator(unsigned int count) {
    return valid_ ? originator_->Pump(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueImageOnImageScaler(SXMediaPlayerImage* image) {
    return valid_ ? scaler_->QueueImage(image) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpImageScaler(unsigned int count) {
    return valid_ ? scaler_->Pump(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueImageOnCompositorManager(SXMediaPlayerImage* image) {
    return valid_ ? compositor_->QueueImage(image) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpCompositorManager(unsigned int count) {
    return valid_ ? compositor_->Pump(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueImageSetOnFinisherManager(
    unsigned int frame, SXMediaPlayerImageSetAsyncPipeline* set) {
    return valid_ ? finisher_->QueueImageSet(frame, set) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpFinisherManager(unsigned int count) {
    return valid_ ? finisher_->Pump(count) : ERROR_INVALID_OBJECT;
}

// Takes frame numbers and not guids; Cancel has the dispatcher translate them once the set's turn
// comes.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueCancelSetOnRenderPipelineCancelManager(
    const std::set<unsigned int>& frames) {
    return valid_ ? cancelManager_->QueueCancelSet(frames) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpRenderPipelineCancelManager(unsigned int count) {
    return valid_ ? cancelManager_->Pump(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetPartialCopyOfRenderInfoVisualForCompositing(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual* record) {
    // The dispatcher keeps the records of the frames under way, so the stages fetch their view of
    // a frame from it by number.
    return valid_ ? dispatcher_->GetPartialCopyOfRenderInfoVisualForCompositing(frame, record) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PullRenderInfoVisual(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual** record) {
    return valid_ ? dispatcher_->PullRenderInfoVisual(frame, record) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::UpdateScalingFactorsInDispatcher(const std::string& guid,
                                                                                       double horizontal,
                                                                                       double vertical) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The node is listed only while the dispatcher runs and the frame is
    // not yet composited; the recorded factors stay either way.
    dispatcher_->UpdateImageScalingFactors(guid, horizontal, vertical);
    // This second call supplies the answer; the status of the first is dropped, because an
    // unlisted node is normal.
    return dispatcher_->UpdateScalingFactors(guid, horizontal, vertical);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetRenderInfoVisualNodeImageInfo(
    const std::string& guid, unsigned int* frame, unsigned int* entryFrame,
    std::vector<SXMediaPlayerEffectProperty*>* effects, double* sx, double* sy,
    SXMediaPlayerEnums::CardinalRotation* rotation, SXMediaPlayerCrossPlatformGUID* entryGuid,
    SXMediaPlayerPlayListRenderInfoTimeMapper* timeMapper) {
    return valid_ ? dispatcher_->GetRenderInfoVisualNodeImageInfo(guid, frame, entryFrame, effects, sx, sy, rotation,
                                                                  entryGuid, timeMapper)
                  : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetScalingFactorsInDispatcher(const std::string& guid,
                                                                                    double* horizontal,
                                                                                    double* vertical) {
    return valid_ ? dispatcher_->GetScalingFactors(guid, horizontal, vertical) : ERROR_INVALID_OBJECT;
}

// Routers.

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ImageRouterA(SXMediaPlayerImage* image) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image) == nullptr)
        return ERROR_INVALID_ARG;
    ColorSpace colorSpace;
    BitDepth bitDepth;
    // An image whose format cannot be read stays with the caller.
    Status result = image->GetColorSpace(&colorSpace);
    if (result == ERROR_OKAY)
        result = image->GetBitDepth(&bitDepth);
    if (result != ERROR_OKAY)
        return result;
    ColorSpace renderColorSpace;
    BitDepth renderBitDepth;
    {
        // The settings are copied out one after the other, so that no lock is held while the image
        // is routed on.
        std::lock_guard<std::mutex> guard(colorSpaceLock_);
        renderColorSpace = renderColorSpace_;
    }
    {
        std::lock_guard<std::mutex> guard(bitDepthLock_);
        renderBitDepth = renderBitDepth_;
    }
    if (colorSpace == renderColorSpace && bitDepth == renderBitDepth)
        return ImageRouterB(image);
    result = converter_->QueueImage(image);
    if (result != ERROR_OKAY)
        return result;
    // The pump's status is dropped on purpose of ownership: the converter already holds the image,
    // and an error returned now would make the caller give back an image that is no longer its
    // own.
    converter_->Pump(1);
    return ERROR_OKAY;
}

// Sends images that need scaling or turning to the scaler, the others on to router C. A quarter
// turn needs the scaler even when both factors are 1.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ImageRouterB(SXMediaPlayerImage* image) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    double horizontal = 1.0, vertical = 1.0;
    Status result = image->GetScalingFactors(&horizontal, &vertical);
    if (result != ERROR_OKAY)
        return result;
    SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    // Only pipeline images know a rotation; any other image is taken as not rotated.
    if (auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image)) {
        result = pipeline->GetCardinalRotation(&rotation);
        if (result != ERROR_OKAY)
            return result;
    }
    auto trivial = [](double factor) { return factor > kTrivialScaleLow && factor < kTrivialScaleHigh; };
    // A factor of 1.0000000005 lies inside the tolerance and counts as 1, while 0.5 in either
    // direction is enough to queue the image.
    if (trivial(horizontal) && rotation == SXMediaPlayerEnums::CARDINALROTATION_NONE && trivial(vertical))
        return ImageRouterC(image);
    result = scaler_->QueueImage(image);
    if (result != ERROR_OKAY)
        return result;
    scaler_->Pump(1);
    return ERROR_OKAY;
}

// Sends images that carry effects to the effect stage. The effects were moved into the image when
// the originator stamped it, so their number is all that is needed here.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ImageRouterC(SXMediaPlayerImage* image) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    if (pipeline == nullptr)
        return ERROR_INVALID_ARG;
    if (pipeline->NumEffectProperties() == 0)
        return ImageRouterD(image);
    const Status result = effects_->QueueImage(image);
    if (result != ERROR_OKAY)
        return result;
    effects_->Pump(1);
    return ERROR_OKAY;
}

// End of the chain: there is no condition left, and each image goes to the compositor.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ImageRouterD(SXMediaPlayerImage* image) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    const Status result = compositor_->QueueImage(image);
    if (result != ERROR_OKAY)
        return result;
    compositor_->Pump(1);
    return ERROR_OKAY;
}

// Image pool.

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::AcquireAvailableImage(SXMediaPlayerImage** image,
                                                                            unsigned int width, unsigned int height) {
    // The pool calls pass straight through to the image manager, which answers for their checks
    // and statuses. The three counters below return 0 for an invalid renderer, since they have no
    // status to report.
    return valid_ ? imageManager_->AcquireAvailableImage(image, width, height) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ReleaseImage(SXMediaPlayerImage* image) {
    return valid_ ? imageManager_->ReleaseImage(image) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::AcquireAvailableImages(const std::set<ImageTypes>& types,
                                                                             SXMediaPlayerImageSet* set,
                                                                             unsigned int width, unsigned int height) {
    return valid_ ? imageManager_->AcquireAvailableImages(types, set, width, height) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ReleaseImages(SXMediaPlayerImageSet* set) {
    return valid_ ? imageManager_->ReleaseImages(set) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetImageManagerTargetImageQuantity(unsigned int count) {
    return valid_ ? imageManager_->SetTargetImageQuantity(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetImageManagerTargetImageQuantity(unsigned int* count) {
    return valid_ ? imageManager_->GetTargetImageQuantity(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetRecommendedImageManagerTargetImageQuantity(
    unsigned int* count) {
    return valid_ ? imageManager_->GetRecommendedTargetImageQuantity(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::FlushAllAvailableImages() {
    return valid_ ? imageManager_->FlushAllAvailableImages() : ERROR_INVALID_OBJECT;
}

unsigned int SXMediaPlayerRendererVisual::NumTrackedImages() {
    return valid_ ? imageManager_->NumTrackedImages() : 0;
}

unsigned int SXMediaPlayerRendererVisual::NumAvailableImages() {
    return valid_ ? imageManager_->NumAvailableImages() : 0;
}

unsigned int SXMediaPlayerRendererVisual::NumAcquiredImages() {
    return valid_ ? imageManager_->NumAcquiredImages() : 0;
}

// Compressed-sample pool.

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer) {
    // The sample buffer pool comes from an installed importer module. Init fails without it, so a
    // valid renderer has one.
    return valid_ ? sampleBuffers_->AcquireAvailableSampleBuffer(buffer) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer) {
    return valid_ ? sampleBuffers_->ReleaseSampleBuffer(buffer) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetSampleBufferManagerTargetSampleBufferQuantity(
    unsigned int count) {
    return valid_ ? sampleBuffers_->SetTargetSampleBufferQuantity(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetSampleBuffermanagerTargetSampleBufferQuantity(
    unsigned int* count) {
    return valid_ ? sampleBuffers_->GetTargetSampleBufferQuantity(count) : ERROR_INVALID_OBJECT;
}

unsigned int SXMediaPlayerRendererVisual::NumTrackedSampleBuffers() {
    return valid_ ? sampleBuffers_->NumTrackedSampleBuffers() : 0;
}

// Automatic resolution and image types.

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::AddRenderSpeedToRenderSpeedQueue(unsigned int milliseconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(renderSpeedLock_);
    // A time more than three times the current mean is an outlier.
    if (renderSpeeds_.empty() ||
        3.0 * static_cast<double>(renderSpeedSum_) / static_cast<double>(renderSpeeds_.size()) >= milliseconds) {
        renderSpeeds_.push_back(milliseconds);
        renderSpeedSum_ += milliseconds;
    }
    // Drops the oldest times beyond the window. A window of 0, as without a playlist, leaves the
    // queue empty.
    while (renderSpeeds_.size() > renderSpeedWindow_) {
        // Taking at most the whole sum keeps the unsigned value from wrapping below zero.
        renderSpeedSum_ -= std::min<uint64_t>(renderSpeedSum_, renderSpeeds_.front());
        renderSpeeds_.pop_front();
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ClearRenderSpeedQueue() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(renderSpeedLock_);
    // The queue and its sum have to be cleared together, or the next mean would be wrong.
    renderSpeeds_.clear();
    renderSpeedSum_ = 0;
    return ERROR_OKAY;
}

unsigned int SXMediaPlayerRendererVisual::GetRenderSpeedWindow() {
    std::lock_guard<std::mutex> guard(renderSpeedLock_);
    return renderSpeedWindow_;
}

unsigned int SXMediaPlayerRendererVisual::NumRenderSpeedSamples() {
    std::lock_guard<std::mutex> guard(renderSpeedLock_);
    return static_cast<unsigned int>(renderSpeeds_.size());
}

bool SXMediaPlayerRendererVisual::AsyncCatchupUnderwayHandled() {
    return asyncCatchupUnderwayHandled;
}

int SXMediaPlayerRendererVisual::AsyncCatchupUnderWayInstances() {
    return asyncCatchupUnderWayInstances;
}

// Chooses full, half or quarter resolution from the size at which the pictures are shown and from
// how fast recent frames were rendered. It works only with a player, a playlist and the automatic
// setting; otherwise it answers ERROR_INVALID_OP. The choice is remembered, and the next call
// starts from it, so the resolution moves in steps and does not jump with each measurement.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetAutodeterminedResolution(Resolution* out, bool lockPlayList) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (out == nullptr)
        return ERROR_INVALID_ARG;
    if (player_ == nullptr)
        return ERROR_INVALID_OP;
    {
        std::lock_guard<std::mutex> guard(resolutionLock_);
        if (renderResolution_ != SXMediaPlayerEnums::RESOLUTION_AUTOMATIC)
            return ERROR_INVALID_OP;
    }
    // Locked only on request: a caller that already holds the playlist lock passes false, since
    // locking it twice would deadlock.
    std::unique_lock<std::mutex> playList(playListLock_, std::defer_lock);
    if (lockPlayList)
        playList.lock();
    if (playList_ == nullptr)
        return ERROR_INVALID_OP;
    unsigned int width = 0, height = 0, frameWidth = 0, frameHeight = 0, rate = 0, scale = 0;
    Status result = player_->GetLargestVisualizerRenderedImageDimensions(&width, &height, false, true);
    if (result == ERROR_OKAY)
        result = playList_->GetFrameDimensions(&frameWidth, &frameHeight);
    if (result == ERROR_OKAY)
        result = playList_->GetPlayRateAndScale(&rate, &scale);
    if (result != ERROR_OKAY)
        return result;

    using R = SXMediaPlayerEnums::Resolution;
    const R full = SXMediaPlayerEnums::RESOLUTION_FULL, half = SXMediaPlayerEnums::RESOLUTION_HALF,
            quarter = SXMediaPlayerEnums::RESOLUTION_QUARTER;
    // The size the visualizers show.
    R d = half;
    // For a playlist of 1920 by 1080, a picture shown at 1000 by 500 asks for full, because 1000
    // is above 960. One of 800 by 450 asks for half, and one of 480 by 270 for quarter. One side
    // is enough for full, but quarter needs both to be small.
    if (width > frameWidth / 2 || height > frameHeight / 2)
        d = full;
    else if (width <= frameWidth / 4 && height <= frameHeight / 4)
        d = quarter;
    const R g = lastAutoResolution_;
    R f = SXMediaPlayerEnums::RESOLUTION_NONE;
    const bool catchingUp = catchingUp_;
    // The exchange lets only the first call during a catch-up count it. Outside a catch-up the &&
    // stops before the exchange, so the flag is not touched.
    if (catchingUp && !asyncCatchupUnderwayHandled.exchange(true)) {
        // Every third catch-up in a row without a change steps down.
        const int instances = ++asyncCatchupUnderWayInstances;
        // The counter starts again at 0 whenever the resolution changes, so after a step down
        // three more catch-ups are needed for the next. A negative number means that the atomic
        // counter has wrapped and is still treated as many.
        if (instances >= 3 || instances < 0)
            f = (g == SXMediaPlayerEnums::RESOLUTION_NONE || g == full) ? half : quarter;
    } else {
        std::lock_guard<std::mutex> guard(renderSpeedLock_);
        const size_t measured = renderSpeeds_.size();
        // Until a full window of times has been gathered, the previous choice stands. The checks
        // for 0 also protect the two divisions below.
        if (measured < renderSpeedWindow_ || measured == 0 || scale == 0) {
            f = g;
        } else {
            // Both values are in seconds: the mean render time and the duration of a frame, which
            // is 0.0334 for a rate of 1001 and a scale of 30000.
            const double mean = static_cast<double>(renderSpeedSum_) / static_cast<double>(measured) / 1000.0;
            const double frame = static_cast<double>(rate) / static_cast<double>(scale);
            // If the shown size asks for what is already in use, it stays as long as the mean is
            // below 1.25 frame durations, about 41.7 ms in the example; a mean of 50 ms steps
            // down. If the size asks for something else, there must be time to spare: a mean below
            // an eighth of the duration, about 4.2 ms, goes to full, and one below half of it,
            // about 16.7 ms, goes up one step. Otherwise nothing changes.
            if (d == g)
                f = 1.25 * frame > mean ? g : (g == full ? half : quarter);
            else if (frame > 8.0 * mean)
                f = full;
            else if (frame > 2.0 * mean)
                f = (g == full || g == half) ? full : half;
            else
                f = g;
        }
    }
    // Rearms the flag once the catch-up is over, so that the next one is counted.
    if (!catchingUp)
        asyncCatchupUnderwayHandled = false;
    // NONE means that no rule has decided. The previous choice then stays, and on the very first
    // call, when there is none, the shown size decides.
    if (f == SXMediaPlayerEnums::RESOLUTION_NONE)
        f = g == SXMediaPlayerEnums::RESOLUTION_NONE ? d : g;
    if (f != g)
        asyncCatchupUnderWayInstances = 0;
    *out = f;
    lastAutoResolution_ = f;
    return ERROR_OKAY;
}

// Turns a bit field into the set of required image types, replacing the earlier one. Bit 2 stands
// for the pair FIRST and SECOND, and bit 4 for the type 32768; the bits from 8 to 131072 are types
// themselves. Flags of 10, which is 2 + 8, give FIRST, SECOND and the type 8. Bit 1 is ignored.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetExplicitRenderRequirementsFlagField(unsigned int flags) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(requirementsLock_);
    requiredImageTypes_.clear();
    if (flags & 2u) {
        requiredImageTypes_.insert(SXMediaPlayerEnums::IMAGETYPE_FIRST);
        requiredImageTypes_.insert(SXMediaPlayerEnums::IMAGETYPE_SECOND);
    }
    if (flags & 4u)
        requiredImageTypes_.insert(static_cast<ImageTypes>(32768));
    for (unsigned int bit = 8; bit <= 131072; bit <<= 1) {
        if (flags & bit)
            requiredImageTypes_.insert(static_cast<ImageTypes>(bit));
    }
    return ERROR_OKAY;
}

unsigned int SXMediaPlayerRendererVisual::Query3DDisplayType() {
    return SXMediaPlayerSorvexCodec3DDisplayTypeUtilities::Get3DDisplayType();
}

// Returns the display type, asking the system again only when the last answer is older than the
// refresh period. A period of 0 therefore asks on each call.
unsigned int SXMediaPlayerRendererVisual::Cached3DDisplayType() {
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> guard(refreshLock_);
        if (displayTypeQueried_ && now - lastDisplayTypeQuery_ < std::chrono::microseconds(refreshPeriodMicroseconds_))
            return displayType_;
    }
    unsigned int type;
    {
        // Queries run one at a time under a lock of their own. The refresh lock is free meanwhile,
        // so the period can still be read or set during a slow query.
        std::lock_guard<std::mutex> query(displayTypeQueryLock_);
        type = Query3DDisplayType();
    }
    std::lock_guard<std::mutex> guard(refreshLock_);
    displayType_ = type;
    // The time from before the query is stored, so the period also covers the time that the query
    // took.
    lastDisplayTypeQuery_ = now;
    displayTypeQueried_ = true;
    return type;
}

// Decides whether more than a single plain view is needed. Explicit requirements are checked
// first: FIRST together with SECOND, or any other type, is enough. With FIRST alone or nothing
// required, the answer is yes only if the display type differs from the default.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetStereoImageGenerationRequired(bool* required) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (required == nullptr)
        return ERROR_INVALID_ARG;
    {
        std::lock_guard<std::mutex> guard(requirementsLock_);
        // The set holds each type once, so subtracting the two flags from its size leaves the
        // number of other types.
        const bool first = requiredImageTypes_.count(SXMediaPlayerEnums::IMAGETYPE_FIRST) != 0;
        const bool second = requiredImageTypes_.count(SXMediaPlayerEnums::IMAGETYPE_SECOND) != 0;
        const size_t others = requiredImageTypes_.size() - (first ? 1 : 0) - (second ? 1 : 0);
        if ((first && second) || others != 0) {
            *required = true;
            return ERROR_OKAY;
        }
    }
    *required = Cached3DDisplayType() != kDefault3DDisplayType;
    return ERROR_OKAY;
}

// Combines the explicitly required types with the one that the display needs. The result always
// contains FIRST, the basic view. displayType is optional and may be null.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetImageTypesRequired(std::set<ImageTypes>* types,
                                                                            ImageTypes* displayType) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (types == nullptr)
        return ERROR_INVALID_ARG;
    {
        std::lock_guard<std::mutex> guard(requirementsLock_);
        *types = requiredImageTypes_;
    }
    // Asked for after the requirements lock is released, so a slow display query does not hold up
    // a change of the requirements.
    const auto type = static_cast<ImageTypes>(Cached3DDisplayType());
    types->insert(type);
    // A set that has FIRST gets SECOND as soon as another type is in it, because that type needs
    // both views. With FIRST alone it stays a single view.
    if (types->count(SXMediaPlayerEnums::IMAGETYPE_FIRST) == 0) {
        const bool any = !types->empty();
        types->insert(SXMediaPlayerEnums::IMAGETYPE_FIRST);
        if (any)
            types->insert(SXMediaPlayerEnums::IMAGETYPE_SECOND);
    } else if (types->size() >= 2) {
        types->insert(SXMediaPlayerEnums::IMAGETYPE_SECOND);
    }
    if (displayType != nullptr)
        *displayType = type;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::SetCodecImageTypeRefreshPeriod(double seconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // A negative or non-finite period has no microsecond count.
    if (!(seconds >= 0.0) || std::isinf(seconds))
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(refreshLock_);
    // Stored in whole microseconds, so reading it back may give a rounded value: 0.1234567 seconds
    // become 123457 and return as 0.123457. The next look at the cached display type already uses
    // the new period.
    refreshPeriodMicroseconds_ = Microseconds(seconds);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetCodecImageTypeRefreshPeriod(double* seconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (seconds == nullptr)
        return ERROR_INVALID_ARG;
    // The same lock as in the setter and in Cached3DDisplayType, so the period is never read while
    // it is being written.
    std::lock_guard<std::mutex> guard(refreshLock_);
    *seconds = static_cast<double>(refreshPeriodMicroseconds_) / 1000000.0;
    return ERROR_OKAY;
}
