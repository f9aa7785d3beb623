// The visual renderer's synchronous path: one frame rendered on the caller's
// thread by pulling its sync record through every stage's synchronous
// operation, the records filled without rendering, and the one-shot renders
// of a frame of any playlist.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <new>

#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerCompositorManager.h"
#include "kavro/render/SXMediaPlayerConverterManager.h"
#include "kavro/render/SXMediaPlayerEffectManager.h"
#include "kavro/render/SXMediaPlayerFinisherManager.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerImageScaler.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerPixelGeneratorManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

namespace {

// The importer manager's white-balance frame: the largest signed 32-bit
// value asks for 16-bit samples.
constexpr E::ColorSpace kWhiteBalanceColorSpace = E::COLORSPACE_RGB_ALPHA_LAST;
constexpr E::BitDepth kWhiteBalanceBitDepth = static_cast<E::BitDepth>(2147483647);
constexpr E::Resolution kWhiteBalanceResolution = E::RESOLUTION_HALF;

// Requirement bit 20 is let through by the one-shot renders' check but not
// cleared for the image look-up.
constexpr unsigned int kRequirementExtraBit = 1048576;

// Whether a one-shot requirement (bit 20 aside) names one image: 2 or a
// single bit from 8 to 131072.
bool IsOneShotRequirement(unsigned int requirement) {
    // Taking bit 20 out first means 1048578 (1048576 + 2) is judged as 2, so the extra bit alone
    // never makes a requirement pass or fail.
    const unsigned int bits = requirement & ~kRequirementExtraBit;
    // 2 lies below the range tested next, so it needs its own case; 1 and 4 are refused.
    if (bits == 2)
        return true;
    // A single bit leaves nothing when ANDed with itself minus one: 16 & 15 is 0 and passes, while
    // 24 & 23 is 16 and fails. The lower bound also turns away 0, which the bit test alone would
    // let through.
    return bits >= 8 && bits <= 131072 && (bits & (bits - 1)) == 0;
}

// Null counts as not empty, so a caller testing !IsEmptySet(set) refuses both a missing set and
// one that still holds images.
bool IsEmptySet(const SXMediaPlayerImageSet* set) {
    return set != nullptr && set->Empty();
}

}  // namespace

// Runs fill on the current playlist with playListLock_ held throughout, so fill must not take that
// lock again: std::mutex is not recursive. The caller picks the status for having no playlist, and
// the choices differ: ERROR_OP_FAILED for renders, ERROR_INVALID_OP for GetRenderInfoVisual and
// ERROR_OKAY for GetPrerenderInfoVisual.
template <typename Fill>
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::WithPlayList(Status missing, Fill&& fill) {
    std::lock_guard<std::mutex> guard(playListLock_);
    if (playList_ == nullptr)
        return missing;
    return fill(playList_);
}

// Both callers hold syncRenderLock_ while this stamps the renderer's current settings on the
// record. The record therefore gets its settings just before the stages see it, not when the
// playlist fills it.
void SXMediaPlayerRendererVisual::WriteSyncRenderSettings(SXMediaPlayerPlayListRenderInfoVisual* record) {
    Resolution resolution, jpegResolution;
    CurrentResolutions(&resolution, &jpegResolution);
    bool stereo = false;
    GetStereoImageGenerationRequired(&stereo);
    record->SetStereo(stereo);
    WriteRecordRenderSettings(record, resolution, jpegResolution);
}

// Passes the record through the stages in a fixed order, each working on what earlier ones left in
// it. Only the last two steps receive the set, so the compositor must come before the finisher.
// The caller holds syncRenderLock_ and gives images back, because a failure part-way returns at
// once and cleans up nothing here.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::RunSyncStages(SXMediaPlayerPlayListRenderInfoVisualSync* record,
                                                                    SXMediaPlayerImageSet* set) {
    const std::function<Status()> steps[] = {
        [&] { return importerManager_->GetImagesSync(record); },
        [&] { return pixelGenerators_->GetImagesSync(record); },
        [&] { return solidColors_->GetImagesSync(record); },
        [&] { return titles_->GetImagesSync(record); },
        [&] { return telemetry_->GetImagesSync(record); },
        [&] { return converter_->ConvertImagesSync(record); },
        [&] { return scaler_->ScaleImagesSync(record); },
        [&] { return effects_->FilterImagesSync(record); },
        [&] { return compositor_->GetImageSetSync(record, set); },
        [&] { return finisher_->FinishImageSetSync(record, set); },
    };
    // The array holds callables, not results, so a stage starts only when the loop reaches it and
    // the stages after a failure never run.
    for (const auto& step : steps) {
        const Status result = step();
        if (result != ERROR_OKAY)
            return result;
    }
    return ERROR_OKAY;
}

// Renders a record that is already filled. The record's images are released whatever the outcome,
// while the set's are released only on failure; after success they stay with the caller, who has
// to hand them back.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetImageSetSync(SXMediaPlayerPlayListRenderInfoVisualSync* record,
                                                                      SXMediaPlayerImageSet* set) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr || !IsEmptySet(set))
        return ERROR_INVALID_ARG;
    // The clock starts before the lock is requested, so waiting for another synchronous render
    // counts: 5 ms of waiting and 20 ms of work are recorded as 25.
    const Clock::time_point started = Clock::now();
    Status result;
    {
        std::lock_guard<std::mutex> guard(syncRenderLock_);
        WriteSyncRenderSettings(record);
        result = RunSyncStages(record, set);
        if (result == ERROR_OKAY) {
            // Only successful renders are measured, and the cast drops fractions: 16.9 ms is
            // queued as 16, anything under 1 ms as 0.
            const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            AddRenderSpeedToRenderSpeedQueue(static_cast<unsigned int>(taken.count()));
        }
    }
    imageManager_->ReleaseImages(record);
    // A late stage may fail after the compositor has already put images into the set, so they are
    // given back here.
    if (result != ERROR_OKAY)
        ReleaseImages(set);
    return result;
}

// Shared path of the frame, cut-point slip and subframe renders, which differ only in the fill
// callback. WithPlayList has let go of playListLock_ by the time rendering begins, so a slow
// render does not keep other users of the playlist pointer waiting.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::RenderFilledRecord(
    SXMediaPlayerPlayListRenderInfoVisualSync* record, SXMediaPlayerImageSet* set,
    const std::function<Status(SXMediaPlayerPlayList*)>& fill) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!IsEmptySet(set))
        return ERROR_INVALID_ARG;
    // Set ahead of the fill, so the playlist already finds the flag in the record it is given.
    record->effectsEnabled = syncEffects_;
    const Status result = WithPlayList(ERROR_OP_FAILED, fill);
    if (result != ERROR_OKAY)
        return result;
    return GetImageSetSync(record, set);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetImageSetSync(unsigned int frame, SXMediaPlayerImageSet* set,
                                                                      unsigned int futureFrames) {
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    Status result = RenderFilledRecord(&record, set, [&](SXMediaPlayerPlayList* playlist) {
        return playlist->GetFrameIndexRenderInfo(frame, &record, false, renderQuality_);
    });
    if (result != ERROR_OKAY)
        return result;
    // The requested frame is finished at this point; the rest only prepares for coming frames, and
    // a speed of 0 needs none. An error from here on is returned while the set keeps its rendered
    // images.
    if (futureFrames == 0 || playSpeed_ == 0)
        return ERROR_OKAY;
    // The future-state query runs without the playlist lock: the playlist
    // guards its tracks itself.
    SXMediaPlayerPlayList* playlist = nullptr;
    {
        std::lock_guard<std::mutex> guard(playListLock_);
        playlist = playList_;
    }
    // Checked again because the playlist may have been taken away since the fill released the
    // lock.
    if (playlist == nullptr)
        return ERROR_OP_FAILED;
    SXMediaPlayerPlayListRenderInfoVisual future;
    result = playlist->GetFutureStateRenderInfo(frame, futureFrames, &future, renderQuality_);
    if (result != ERROR_OKAY)
        return result;
    return PrepareFutureState(&future);
}

// Gets a later stretch of the playlist ready through the importer alone; no other stage runs and
// no image set is produced. A record that is uninitialised or has no nodes counts as success,
// since there is nothing to prepare.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PrepareFutureState(
    SXMediaPlayerPlayListRenderInfoVisual* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    if (!record->initialised)
        return ERROR_OKAY;
    {
        SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
        if (record->nodes.empty())
            return ERROR_OKAY;
    }
    // The same lock as a synchronous render, so preparing and rendering never use the importer at
    // the same time through these paths. The record's own lock has already been dropped.
    std::lock_guard<std::mutex> guard(syncRenderLock_);
    WriteSyncRenderSettings(record);
    return importerManager_->PrepareSync(record);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetImageSetSyncForCutPointSlip(unsigned int frame,
                                                                                     SXMediaPlayerImageSet* set,
                                                                                     unsigned int track) {
    SXMediaPlayerPlayListRenderInfoVisualCutPointSlip record;
    // Must come before the fill, which is passed only the frame and the record and so can learn
    // the track from nowhere else.
    record.SetTrackIndex(track);
    return RenderFilledRecord(&record, set, [&](SXMediaPlayerPlayList* playlist) {
        return playlist->GetFrameIndexRenderInfoSpecial(frame, &record);
    });
}

// The position is handed to the playlist unchecked; GetSubframe tests its 0 to 1 range before
// coming here.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetSubframeImageSetSync(double position,
                                                                              SXMediaPlayerImageSet* set) {
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    return RenderFilledRecord(&record, set, [&](SXMediaPlayerPlayList* playlist) {
        return playlist->GetNormalizedRenderInfo(position, &record);
    });
}

// Skips the stage pipeline: the playlist fills a record, one video node is picked from it, and the
// importer delivers the image directly with the fixed white-balance format.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetImageForWhiteBalance(unsigned int frame,
                                                                              SXMediaPlayerImage* image,
                                                                              ImageTypes type, bool neutral) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (image == nullptr)
        return ERROR_INVALID_ARG;
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    const Status result = WithPlayList(ERROR_OP_FAILED, [&](SXMediaPlayerPlayList* playlist) {
        return playlist->GetFrameIndexRenderInfo(frame, &record, false, E::RENDERQUALITY_PLAYBACK);
    });
    if (result != ERROR_OKAY)
        return result;
    SXMediaPlayerPlayListRenderInfoVisualNodeVideo* video = nullptr;
    {
        SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(&record);
        // Walks from the back, so the last video node wins: for video A, title, video B, the
        // result is B. The cast gives null for other node kinds, which keeps the loop going.
        for (auto node = record.nodes.rbegin(); node != record.nodes.rend() && video == nullptr; ++node)
            video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(*node);
    }
    // A frame made up only of other node kinds has nothing to balance against.
    if (video == nullptr)
        return ERROR_OP_FAILED;
    return importerManager_->GetImageForWhiteBalance(video, kWhiteBalanceColorSpace, kWhiteBalanceBitDepth,
                                                     kWhiteBalanceResolution, image, type, neutral);
}

// With no playlist this still succeeds, and the record receives the import settings all the same.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetPrerenderInfoVisual(
    SXMediaPlayerPlayListEntry::Type type, SXMediaPlayerPlayListRenderInfoVisual* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    Status result = WithPlayList(
        ERROR_OKAY, [&](SXMediaPlayerPlayList* playlist) { return playlist->GetPrerenderInfoVisual(type, record); });
    if (result != ERROR_OKAY)
        return result;
    ColorSpace import, importGPU;
    BitDepth bitDepth;
    ReadImportSettings(&import, &importGPU, &bitDepth);
    // Unlike the step lists of callables, this array holds statuses, so all four setters have run
    // before the loop looks for the first error.
    const Status steps[] = {record->SetVideoImportColorSpace(import), record->SetVideoImportColorSpaceGPU(importGPU),
                            record->SetBitDepth(bitDepth), record->SetResolution(E::RESOLUTION_FULL)};
    for (const Status step : steps)
        if (step != ERROR_OKAY)
            return step;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetRenderInfoVisual(
    unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    return WithPlayList(ERROR_INVALID_OP, [&](SXMediaPlayerPlayList* playlist) {
        return playlist->GetFrameIndexRenderInfo(frame, record, false, E::RENDERQUALITY_PLAYBACK);
    });
}

// Builds a whole renderer for one image and destroys it on return, leaving any existing renderer's
// playlist and settings alone. Callers have already checked the playlist, image and requirement.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::RenderOneShot(
    SXMediaPlayerPlayList* playlist, E::RenderRequirements requirement, SXMediaPlayerImage* image,
    const std::function<Status(SXMediaPlayerRendererVisual&, SXMediaPlayerImageSet*)>& render) {
    std::unique_ptr<SXMediaPlayerRendererVisual> renderer(
        new (std::nothrow) SXMediaPlayerRendererVisual(E::RENDERQUALITY_EXPORT, true));
    if (!renderer)
        return ERROR_MEM_ALLOC;
    if (!renderer->IsValid())
        return ERROR_OP_FAILED;
    // Declared after the renderer and before giveBack, because locals are destroyed in reverse:
    // giveBack needs both still alive.
    SXMediaPlayerImageSet set;
    // The set's images go back to the temporary renderer's pool on every
    // path, before the renderer (and its stages' threads) goes.
    struct GiveBack {
        SXMediaPlayerRendererVisual& renderer;
        SXMediaPlayerImageSet& set;
        ~GiveBack() { renderer.ReleaseImages(&set); }
    } giveBack{*renderer, set};
    // Every setting has to be in place before the last step renders, and a failed setter stops the
    // render from happening.
    const std::function<Status()> steps[] = {
        [&] { return renderer->SetPlayList(playlist); },
        [&] { return renderer->SetExplicitRenderRequirementsFlagField(requirement); },
        [&] { return renderer->SetRenderResolution(E::RESOLUTION_FULL); },
        [&] { return renderer->SetRenderBitDepth(E::BITDEPTH_8); },
        [&] { return renderer->SetRenderColorSpace(E::COLORSPACE_BGRA); },
        [&] { return render(*renderer, &set); },
    };
    for (const auto& step : steps) {
        const Status result = step();
        if (result != ERROR_OKAY)
            return result;
    }
    // The requirement's number doubles as the image type, so requirement 8 fetches the image of
    // type 8.
    const SXMediaPlayerImage* found = set.GetImage(static_cast<ImageTypes>(static_cast<unsigned int>(requirement)));
    if (found == nullptr)
        return ERROR_OP_FAILED;
    // The copy is made before giveBack's destructor runs, while the source image is still held by
    // the set.
    return image->Copy(found);
}

// The format arguments are only checked, not passed on, since RenderOneShot sets BGRA and 8 bits
// itself; supporting another format means changing both places.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetFrame(SXMediaPlayerPlayList* playlist, unsigned int frame,
                                                               ColorSpace colorSpace, BitDepth bitDepth,
                                                               E::RenderRequirements requirement,
                                                               SXMediaPlayerImage* image) {
    if (colorSpace != E::COLORSPACE_BGRA || bitDepth != E::BITDEPTH_8 || playlist == nullptr || image == nullptr ||
        !IsOneShotRequirement(requirement))
        return ERROR_INVALID_ARG;
    unsigned int frames = 0;
    const Status result = playlist->GetTotalNumPlayableFrames(&frames);
    if (result != ERROR_OKAY)
        return result;
    // With 100 playable frames, 0 to 99 are accepted; with none, every frame is refused.
    if (frame >= frames)
        return ERROR_INVALID_ARG;
    return RenderOneShot(playlist, requirement, image,
                         [frame](SXMediaPlayerRendererVisual& renderer, SXMediaPlayerImageSet* set) {
                             // Zero future frames, as the renderer is gone before it could use any
                             // preparation.
                             return renderer.GetImageSetSync(frame, set, 0);
                         });
}

// The position is tested before the format, so 1.5 with an unsupported colour space still returns
// ERROR_OKAY. The image is then untouched, and the status alone does not tell a caller that
// something was rendered. Both 0.0 and 1.0 are rendered.
SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetSubframe(SXMediaPlayerPlayList* playlist, double position,
                                                                  ColorSpace colorSpace, BitDepth bitDepth,
                                                                  E::RenderRequirements requirement,
                                                                  SXMediaPlayerImage* image) {
    if (playlist == nullptr || image == nullptr)
        return ERROR_INVALID_ARG;
    // Outside the playlist (or not a number) nothing is rendered.
    if (!(position >= 0.0 && position <= 1.0))
        return ERROR_OKAY;
    if (colorSpace != E::COLORSPACE_BGRA || bitDepth != E::BITDEPTH_8 || !IsOneShotRequirement(requirement))
        return ERROR_INVALID_ARG;
    return RenderOneShot(playlist, requirement, image,
                         [position](SXMediaPlayerRendererVisual& renderer, SXMediaPlayerImageSet* set) {
                             return renderer.GetSubframeImageSetSync(position, set);
                         });
}
