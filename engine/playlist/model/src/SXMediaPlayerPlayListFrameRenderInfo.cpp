// The render record of one output frame: for every visual track, bottom
// first, the layers of the entry under the frame and of its neighbours inside
// a transition, each with its source frame, geometry and opacity.
#include <cmath>
#include <limits>
#include <memory>

#include "PlayListRenderNodes.h"
#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using EntryVisual = SXMediaPlayerPlayListEntryVisual;
using namespace playlist_nodes;

namespace {

// Status of a source frame beyond the source, resolved by the entry's
// undefined-source-frame handling.
constexpr Type kBeyondSource = static_cast<Type>(44);
// An absolute tolerance, compared both with speeds and with differences between frame durations
// (scale over rate), so that rounding in a division does not pass for a different speed or rate.
constexpr double kUnityTolerance = 1e-9;

// Both bounds are exclusive: 1.0000000005 counts as unity, 1.00000001 does not. It is used for
// transition factors as well as speeds.
bool Unity(double speed) {
    return speed > 1.0 - kUnityTolerance && speed < 1.0 + kUnityTolerance;
}

// The roles of an element at the frame.
enum class Role { Outgoing, Current, Incoming };

// What building one entry's layers gave.
enum class Built { Layers, Cadence, Failed };

}  // namespace

// The walk over the tracks for one frame: the playlist's values it reads and
// the record it fills.
struct PlayListFrameWalk {
    // The playlist is held by reference and the record by plain pointer, so the walk must not
    // outlive either. GetFrameIndexRenderInfo fills this struct from a brace list in declaration
    // order; reordering the fields means reordering that list too.
    PlayList& list;
    Record* record;
    unsigned int frame;
    unsigned int recordType;
    // When set, a video entry adds its source frame index to its cadence set and builds no node.
    bool cadenceOnly;
    bool opticalFlow;
    unsigned int pr, ps;  // the playlist's rate and scale

    // The two factors of the transition that the entry of `a` holds into
    // `b` at the frame; both stay 1 without a transition.
    void TransitionFactors(const SXMediaPlayerTrackFastSearchEntry& a, const SXMediaPlayerTrackFastSearchEntry& b,
                           double* front, double* back) const {
        // The sum is done in signed 64 bits, so it cannot wrap and a gap between the elements
        // gives a negative overlap. With a at 0 for 100 frames and b starting at 80, the overlap
        // is 20 and frame 90 lies at position 0.5. Without an overlap the position is 0.
        const long long overlap = static_cast<long long>(a.actualStart) + a.actualDuration - b.actualStart;
        const double position =
            overlap > 0 ? static_cast<double>(static_cast<long long>(frame) - b.actualStart) / overlap : 0.0;
        // The cast is unchecked: callers must have tested a.entry with IsVisualEntry. Nothing is
        // asked of b's entry, since just its start is read.
        auto* entry = static_cast<EntryVisual*>(a.entry);
        if (entry->LockTransition() != ERROR_OKAY)
            return;
        // The transition is read while its lock is held, so a return added in this block would
        // have to unlock first. The results go through locals and are copied out on success, which
        // keeps the caller's factors at 1 when the transition cannot give them.
        if (entry->HasTransition() && entry->GetTransition()) {
            bool flag = false;
            double f = 1.0, k = 1.0;
            if (entry->GetTransition()->GetEntryOpacityAndAlphas(position, &f, &k, nullptr, nullptr, &flag) ==
                ERROR_OKAY) {
                *front = f;
                *back = k;
            }
        }
        entry->UnlockTransition();
    }

    // The source frame of a video or still-image set at the playback index,
    // with the undefined-source-frame handling. At its own speed a source
    // at another rate than the playlist's shows the frame nearest the
    // index's time (a half going to the later one), as a file saved at the
    // playlist's rate holds it; a retimed one, or one whose frames have
    // their own uneven times, the frame its entry maps the index to.
    // Returns 0 or the failure.
    Type SourceFrame(EntryVisual* entry, unsigned int playbackIndex, unsigned int* index) const {
        // This status carries both plain failures and kBeyondSource. The latter is settled below
        // into a frame or ERROR_OP_FAILED; other statuses go back to the caller unchanged.
        Type status = ERROR_OKAY;
        if (entry->RampedSpeedIsConstantUnitySpeed() && !entry->HasUnevenFrameTimes()) {
            double position = 0.0;
            status = entry->MapPlaybackFrameIndexToSourceFrameIndexReal(pr, ps, 0.0, 1.0, playbackIndex, &position);
            if (status == ERROR_OKAY)
                *index = SXMediaPlayerMath::RoundToFrameIndex(position);
        } else {
            status = entry->MapPlaybackFrameIndexToSourceFrameIndex(pr, ps, 0.0, 1.0, playbackIndex, index);
        }
        // For a source of 120 frames, last-frame handling gives index 119. Other handlings except
        // Nothing give the first frame, as does a source of one frame or none, where frames - 1
        // would be 0 or would wrap.
        if (status == kBeyondSource) {
            unsigned int frames = 0;
            EntryVisual::UndefinedSourceFrameHandling handling{};
            // The assignments replace kBeyondSource on purpose: if either query fails, the caller
            // gets that query's own status.
            if ((status = entry->GetOriginalNumFrames(&frames)) != ERROR_OKAY ||
                (status = entry->GetUndefinedSourceFrameHandling(&handling)) != ERROR_OKAY)
                return status;
            if (handling == EntryVisual::UndefinedSourceFrameHandlingNothing)
                return ERROR_OP_FAILED;
            *index = handling == EntryVisual::UndefinedSourceFrameHandlingLastFrame && frames >= 2 ? frames - 1 : 0;
            return ERROR_OKAY;
        }
        return status;
    }

    // The entry of e must be visual. total is its length in playlist frames, used to normalise the
    // position for ramps and fades. incomingFactor is the factor by which the entry fades in and
    // drives just the plate behind a title; transitionFactor is the full transition share and
    // multiplies the layer's opacity.
    Built BuildLayers(Role role, const SXMediaPlayerTrackFastSearchEntry& e, unsigned int track, unsigned int position,
                      unsigned int total, double incomingFactor, double transitionFactor);
};

// Works in stages: make the node for the entry's type, wrap it in a generator if in-between frames
// are wanted, then set opacity, geometry and time mapper on whatever layer has become. Nodes stay
// in local owners until the pushes at the end, so a failure before that point adds nothing to the
// record and frees what was built.
Built PlayListFrameWalk::BuildLayers(Role role, const SXMediaPlayerTrackFastSearchEntry& e, unsigned int track,
                                     unsigned int position, unsigned int total, double incomingFactor,
                                     double transitionFactor) {
    auto* entry = static_cast<EntryVisual*>(e.entry);
    const Entry::Type type = entry->GetType();
    // Frames counted from the beginning of the untrimmed source, signed:
    // a frame before the element's start does not wrap.
    const long long fromSource = static_cast<long long>(frame) - e.start + e.startInSource;
    // Clamped to the unsigned range before the cast, so a negative offset becomes frame 0 instead
    // of a huge index.
    const unsigned int playbackIndex = static_cast<unsigned int>(
        std::min<long long>(std::max<long long>(fromSource, 0), std::numeric_limits<unsigned int>::max()));
    // With start 100, startInSource 10 and total 60, frame 105 is 15 frames into the source, which
    // gives location 0.25. The result is kept within 0 to 1, and an empty entry counts as being at
    // its end, which avoids dividing by zero.
    const double location = total == 0 ? 1.0 : std::min(1.0, std::max(0.0, static_cast<double>(fromSource) / total));

    std::unique_ptr<Node> layer;
    std::unique_ptr<NodeColour> explicitPlate;
    std::unique_ptr<NodeTelemetry> telemetry;
    // These stay 0 for titles and solid colours. A source may report 0 as well, hence the tests
    // before they are used as divisors.
    unsigned int entryRate = 0, entryScale = 0;
    bool hasUserData = false;
    auto failed = [](Type status) { return status != ERROR_OKAY; };

    if (type == Entry::TypeVisualVideo) {
        auto* video = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(entry);
        unsigned int index = 0, frames = 0;
        if (failed(SourceFrame(entry, playbackIndex, &index)) || failed(entry->GetOriginalNumFrames(&frames)) ||
            frames == 0)
            return Built::Failed;
        // The mapped index can still lie past the last frame, so it is capped. The check for zero
        // frames above has to come first, or frames - 1 would wrap and the cap would do nothing.
        index = std::min(index, frames - 1);
        // This leaves before any node exists, yet after the index is resolved and capped, so the
        // cadence set gets the same index that a render would store in its node.
        if (cadenceOnly) {
            video->AddToSourceFrameIndexForCurrentPlaybackCadenceSet(index);
            return Built::Cadence;
        }
        auto node = MakeNode<NodeVideo>(recordType, entry);
        if (!node)
            return Built::Failed;
        node->sourceFrameIndex = index;
        node->originalNumFrames = frames;
        node->visualTrackIndex = track;
        node->trackPosition = position;
        if (failed(FillVideoSource(video, node.get())) || failed(entry->GetFrameRateAndScale(&entryRate, &entryScale)))
            return Built::Failed;
        layer = std::move(node);
    } else if (type == Entry::TypeVisualStillImageSet) {
        auto* still = static_cast<SXMediaPlayerPlayListEntryVisualStillImageSet*>(entry);
        unsigned int index = 0, frames = 0;
        if (failed(SourceFrame(entry, playbackIndex, &index)) || failed(entry->GetOriginalNumFrames(&frames)))
            return Built::Failed;
        auto node = MakeNode<NodeStill>(recordType, entry);
        if (!node)
            return Built::Failed;
        // If the set has no file for the index, the name of its last frame is used instead. An
        // empty set fails here, because frames - 1 would wrap.
        if (failed(still->GetFileNameUsingSourceFrameIndex(index, &node->fileName, &node->imageFourCC)) &&
            (frames == 0 ||
             failed(still->GetFileNameUsingSourceFrameIndex(frames - 1, &node->fileName, &node->imageFourCC))))
            return Built::Failed;
        node->numImages = frames;
        if (failed(entry->GetFrameDimensions(&node->sourceFrameWidth, &node->sourceFrameHeight)) ||
            failed(still->GetScreennailFrameDimensions(&node->screennailWidth, &node->screennailHeight)) ||
            failed(entry->GetFrameRateAndScale(&entryRate, &entryScale)))
            return Built::Failed;
        layer = std::move(node);
    } else if (type == Entry::TypeVisualTitle) {
        auto* title = static_cast<SXMediaPlayerPlayListEntryVisualTitle*>(entry);
        auto node = MakeNode<NodeTitle>(recordType, entry);
        if (!node || failed(title->GetTitleString(&node->titleText)) ||
            failed(title->GetStringAttribute(&node->attributes)) ||
            failed(entry->GetOrigin(&node->originX, &node->originY)) || failed(entry->GetParallax(&node->parallax)) ||
            failed(entry->GetScalingFactors(&node->scaleX, &node->scaleY)))
            return Built::Failed;
        node->ignoreParallax = true;
        node->ignoreOrigin = true;
        // The backplate is a node of its own. It is pushed before the title, so it lies
        // underneath, and it later takes the title's scale and opacity.
        if (title->GetRenderExplicitColorBackplate()) {
            double colour[4] = {0, 0, 0, 0};
            if (failed(title->GetExplicitColorBackplateColor(&colour[0], &colour[1], &colour[2], &colour[3])))
                return Built::Failed;
            explicitPlate = MakePlate(recordType, colour);
            if (!explicitPlate)
                return Built::Failed;
        }
        layer = std::move(node);
    } else if (type == Entry::TypeVisualSolidColor) {
        auto node = MakeNode<NodeColour>(recordType, entry);
        if (!node || failed(static_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(entry)->GetColor(
                         &node->red, &node->green, &node->blue, &node->alpha)))
            return Built::Failed;
        layer = std::move(node);
    } else {
        return Built::Failed;
    }
    // Set before the optical-flow step, because the generator copies the common Node part and
    // thereby receives the GUID.
    layer->entryGUID = entry->GetGUID();

    const bool sourced = type == Entry::TypeVisualVideo || type == Entry::TypeVisualStillImageSet;
    if (sourced) {
        // The entry must offer the effects interface even when no optical flow is asked for;
        // otherwise the whole build fails.
        auto* effects = dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(entry);
        if (!effects)
            return Built::Failed;
        // Speed class.
        bool unity = false, retimed = false;
        double speed = 0.0, multiplier = 1.0;
        // If the entry gives no single speed, it counts as retimed and its ramp decides about
        // unity. Since the generator needs retimed and not unity, a ramp that is constantly 1 does
        // not ask for in-between frames by this route.
        if (entry->GetSpeed(&speed) != ERROR_OKAY) {
            unity = entry->RampedSpeedIsConstantUnitySpeed();
            retimed = true;
        } else {
            entry->GetSpeedMultiplier(&multiplier);
            const double s = speed * multiplier;
            unity = Unity(s);
            retimed = !unity && entryRate != 0 &&
                      std::fabs(s * entryScale / entryRate - static_cast<double>(ps) / pr) > kUnityTolerance;
        }
        // Importer user data.
        auto* video = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(entry);
        // A reference to the pointer inside the node, so the copy lands there directly. The casts
        // hold just as long as layer is still the video or still node; this must therefore stay
        // ahead of the swap to a generator below.
        SXMediaPlayerImporterUserData*& held = video ? static_cast<NodeVideo*>(layer.get())->importerUserData
                                                     : static_cast<NodeStill*>(layer.get())->importerUserData;
        if (failed(CopyImporterUserData(entry, &held, &hasUserData)))
            return Built::Failed;
        // Real source position and the optical-flow in-between frame.
        double realPosition = 0.0;
        const Type mapped =
            entry->MapPlaybackFrameIndexToSourceFrameIndexReal(pr, ps, 0.0, 1.0, playbackIndex, &realPosition);
        // A position beyond the source is no failure here: SourceFrame has already chosen a frame
        // to show. It does rule out the generator below, which needs a valid real position.
        if (mapped != ERROR_OKAY && mapped != kBeyondSource)
            return Built::Failed;
        // Conforming concerns the rates alone, not the speed. A source at 24/1 in a playlist at
        // 25/1 differs by 1/24 - 1/25, about 0.0017 seconds a frame, far above the tolerance, so
        // it gets a generator even at speed 1 and without Kronos engaged.
        const bool conform =
            list.opticallyFlowConform_ && entryRate != 0 &&
            std::fabs(static_cast<double>(entryScale) / entryRate - static_cast<double>(ps) / pr) > kUnityTolerance;
        if (mapped == ERROR_OKAY && opticalFlow && ((retimed && !unity && effects->KronosIsEngaged()) || conform)) {
            if (!video && failed(static_cast<SXMediaPlayerPlayListEntryVisualStillImageSet*>(entry)->GetFilePathSet(
                              &static_cast<NodeStill*>(layer.get())->filePathSet)))
                return Built::Failed;
            auto generator = MakeNode<NodeGenerator>(recordType, entry);
            if (!generator)
                return Built::Failed;
            double scale = 0, strength = 0, shutter = 0, samples = 0;
            bool autoShutter = false;
            if (failed(effects->GetKronosScale(&scale)) || failed(effects->GetKronosStrength(&strength)) ||
                failed(effects->GetKronosShutterTime(&shutter)) || failed(effects->GetKronosShutterSamples(&samples)) ||
                failed(effects->GetKronosAutoShutterTime(&autoShutter)))
                return Built::Failed;
            // First the common Node part is copied, then the full source node is nested inside the
            // generator. Opacity and geometry are set further down through layer, so they reach
            // the generator and not the nested copy, which keeps its earlier values.
            static_cast<Node&>(*generator) = *layer;
            if (video) {
                generator->videoNode = *static_cast<NodeVideo*>(layer.get());
                generator->sourceKind = Node::TypeVideo;
            } else {
                generator->stillImageSetNode = *static_cast<NodeStill*>(layer.get());
                generator->sourceKind = Node::TypeStillImageSet;
            }
            generator->generatorKind = NodeGenerator::GeneratorKindOpticalFlowRetiming;
            generator->sourcePosition = static_cast<float>(realPosition);
            generator->retimingScale = static_cast<float>(scale);
            generator->retimingStrength = static_cast<float>(strength);
            generator->shutterTime = static_cast<float>(shutter);
            generator->shutterSamples = static_cast<float>(samples);
            generator->automaticShutterTime = autoShutter ? 1 : 0;
            // This frees the original source node. From here on layer points to a NodeGenerator,
            // and casting it to NodeVideo or NodeStill would be wrong.
            layer = std::move(generator);
        }
        // Telemetry overlay.
        // (A source without a time scale has no render point: no overlay.)
        if (video && entryScale != 0 && video->TelemetryRenderingIsEnabled()) {
            telemetry = MakeNode<NodeTelemetry>(recordType, entry);
            if (!telemetry)
                return Built::Failed;
            telemetry->SetTelemetryEntry(video->TelemetryEntryDeepCopy(false, false));
            telemetry->telemetryRenderPointMilliseconds =
                NodeTelemetry::RenderPointMilliseconds(entryRate, entryScale, realPosition);
            telemetry->useImplicitAlpha = true;
            telemetry->premultipliedAlpha = true;
            telemetry->entryGUID = entry->GetGUID();
        }
    }

    // Opacity: the entry's own, ramped and faded, times its transition
    // factors.
    double opacity = 1.0, value = 1.0;
    // A getter that fails leaves its factor out, which amounts to 1. An own opacity of 0.8, a ramp
    // at 0.5, no fade and a transition factor of 0.5 give 0.8 * 0.5 * 0.5 = 0.2.
    if (entry->GetOpacity(&value) == ERROR_OKAY)
        opacity *= value;
    if (entry->GetRampedOpacityValue(location, &value) == ERROR_OKAY)
        opacity *= value;
    if (entry->GetFadeValue(pr, ps, location, &value) == ERROR_OKAY)
        opacity *= value;
    opacity *= transitionFactor;
    layer->opacity = opacity;

    bool implicitAlpha = false;
    entry->GetUseImplicitAlphaForCompositing(&implicitAlpha);
    std::unique_ptr<NodeColour> backgroundPlate;
    double titleScaleX = 1.0, titleScaleY = 1.0;
    if (type == Entry::TypeVisualTitle) {
        entry->GetScalingFactors(&titleScaleX, &titleScaleY);
        // A title that is fading in gets a plate in the playlist's background colour beneath it.
        // The outgoing side gets none, and neither does a factor of 1, where the title is not in a
        // fade.
        if (role != Role::Outgoing && !Unity(incomingFactor)) {
            backgroundPlate = MakePlate(recordType, list.backgroundColor_);
            if (!backgroundPlate)
                return Built::Failed;
            // Just the fade-in factor: the title's own opacity, ramp and fade do not thin this
            // plate.
            backgroundPlate->opacity = incomingFactor;
        }
    }
    for (NodeColour* plate : {explicitPlate.get(), backgroundPlate.get()}) {
        if (!plate)
            continue;
        // A plate takes the title's plain scaling factors, read above, and not the auto-fit scale
        // that the title layer may receive below.
        plate->scaleX = titleScaleX;
        plate->scaleY = titleScaleY;
        plate->entryGUID = entry->GetGUID();
        plate->useImplicitAlpha = implicitAlpha;
        plate->playListFrameIndex = frame;
    }
    if (explicitPlate)
        explicitPlate->opacity = opacity;

    // Geometry.
    SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    entry->GetCardinalRotation(&rotation);
    layer->cardinalRotation = rotation;
    // At 90 or 270 degrees the picture's width and height trade places, which matters for the fit
    // and for the scales.
    const bool quarterTurn =
        rotation == SXMediaPlayerEnums::CARDINALROTATION_90 || rotation == SXMediaPlayerEnums::CARDINALROTATION_270;
    EntryVisual::AutoFit autoFit{};
    entry->GetAutoFit(&autoFit);
    bool fitted = false;
    if (autoFit != 0) {
        unsigned int width = 0, height = 0;
        if (failed(entry->GetFrameDimensions(&width, &height)))
            return Built::Failed;
        // The fit is worked out on the picture as it appears after rotation: 1920x1080 turned by
        // 90 degrees is fitted as 1080x1920.
        if (quarterTurn)
            std::swap(width, height);
        if (width && height) {
            double a = 1.0, b = 1.0;
            if (EntryVisual::GetAutoFitImageProperties(autoFit, width, height, list.frameWidth_, list.frameHeight_, &a,
                                                       &b, &layer->originX, &layer->originY) == ERROR_OKAY) {
                // The fit's factors refer to the turned picture while the layer's scales belong to
                // the unturned one, so a quarter turn swaps them back.
                layer->scaleX = quarterTurn ? b : a;
                layer->scaleY = quarterTurn ? a : b;
                fitted = true;
            }
        }
    }
    // Reached without auto-fit, with a zero dimension or after a failed fit. The entry's own
    // origin is then read over anything the failed fit may have left in the layer.
    if (!fitted) {
        entry->GetScalingFactors(&layer->scaleX, &layer->scaleY);
        if (autoFit != 0 && quarterTurn)
            std::swap(layer->scaleX, layer->scaleY);
        entry->GetOrigin(&layer->originX, &layer->originY);
    }
    layer->useImplicitAlpha = implicitAlpha;
    layer->playListFrameIndex = frame;

    // Time mapper for a layer with a look.
    if (hasUserData) {
        // hasUserData can be true just for video and still-image sets, so the source queries here
        // do not run for titles or solid colours.
        unsigned int frames = 0;
        double in = 0.0, out = 1.0;
        SXMediaPlayerNormalizedBidirectionalSpeedRamp ramp;
        if (failed(entry->GetFrameRateAndScale(&entryRate, &entryScale)) ||
            failed(entry->GetOriginalNumFrames(&frames)) || failed(entry->GetNormalizedPointIn(&in)) ||
            failed(entry->GetNormalizedPointOut(&out)) || failed(entry->GetSpeedRamp(&ramp)))
            return Built::Failed;
        layer->timeMapper = SXMediaPlayerPlayListRenderInfoTimeMapper::Create(
            pr, ps, frame, list.totalNumPlayableFrames_.load(), e.actualStart, entryRate, entryScale, frames, in, out,
            ramp, SXMediaPlayerEnums::RESOLUTION_FULL);
    }
    if (telemetry) {
        // The overlay fades with its layer but is neither scaled nor moved with it.
        telemetry->opacity = layer->opacity;
        telemetry->playListFrameIndex = frame;
        telemetry->scaleX = telemetry->scaleY = 1.0;
        telemetry->originX = telemetry->originY = 0.0;
    }

    // Everything built: push in layering order.
    if (failed(Push(record, explicitPlate)) || failed(Push(record, backgroundPlate)) || failed(Push(record, layer)) ||
        failed(Push(record, telemetry)))
        return Built::Failed;
    // Reached after all pushes succeeded; the caller goes on to further tracks on this value
    // alone.
    return Built::Layers;
}

// Sets the record's background and size, then either answers a frame past the end at once or walks
// the tracks under the lock. A track whose layers cannot be built does not make the call fail: if
// the record ends up without nodes, it gets a background plate and the result is still ERROR_OKAY.
Type PlayList::GetFrameIndexRenderInfo(unsigned int frameIndex, SXMediaPlayerPlayListRenderInfoVisual* record,
                                       bool cadenceOnly, SXMediaPlayerEnums::RenderQuality quality) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!record)
        return ERROR_INVALID_ARG;
    const unsigned int recordType = record->GetType();
    if (recordType < 1 || recordType > 3)
        return ERROR_INVALID_ARG;
    // Done before the range check, so a record for a frame past the end carries these values too.
    record->SetBackgroundColor(backgroundColor_[0], backgroundColor_[1], backgroundColor_[2], backgroundColor_[3]);
    record->SetFrameDimensions(frameWidth_, frameHeight_);

    if (frameIndex >= totalNumPlayableFrames_.load()) {
        if (recordType == 3)
            return ERROR_MEM_ALLOC;
        auto background = MakePlate(recordType, backgroundColor_);
        if (background)
            background->playListFrameIndex = frameIndex;
        Push(record, background);
        record->SetPlayListFrameIndex(frameIndex);
        return ERROR_OKAY;
    }

    record->SetPlayListFrameIndex(frameIndex);
    // No optical flow in an asset-editing playlist, whatever the quality.
    const bool assetEditing = dynamic_cast<SXMediaPlayerPlayListAssetEditing*>(this) != nullptr;
    // The values must follow the field order of PlayListFrameWalk. Optical flow is on for export
    // quality alone.
    PlayListFrameWalk walk{*this,       record,
                           frameIndex,  recordType,
                           cadenceOnly, quality == SXMediaPlayerEnums::RENDERQUALITY_EXPORT && !assetEditing,
                           playRate_,   playScale_};
    {
        // Held for the whole walk, because the iterators and entry pointers below come from
        // visualFastSearch_. The scope ends before the fallback plate, which needs no track data.
        PosixLock guard(&visualTracksMapLock_.mutex);
        // Stale layouts may name entries that are gone: while a parse is
        // pending no track is walked.
        const bool stale = ParseRequired();
        for (auto track = visualFastSearch_.begin(); !stale && track != visualFastSearch_.end(); ++track) {
            auto& entries = track->second.entries;
            auto c = FindVisualEntryFastSearchIterator(track, frameIndex);
            unsigned int total = 0;
            // A track is skipped, and the walk goes on, when nothing lies under the frame, the
            // entry is not visual, or its length is unavailable. A cadence pass also skips tracks
            // whose current entry is not a video. The visual test must precede the cast in the
            // last condition.
            if (c == entries.end() || !Entry::IsVisualEntry(c->entry) ||
                (cadenceOnly && c->entry->GetType() != Entry::TypeVisualVideo) ||
                static_cast<EntryVisual*>(c->entry)->GetTotalNumFrames(playRate_, playScale_, &total) != ERROR_OKAY)
                continue;
            // pFront and pBack belong to the transition from the previous element into the current
            // one, cFront and cBack to that from the current into the next. All start at 1, so a
            // missing neighbour leaves the opacity unchanged.
            double pFront = 1.0, pBack = 1.0, cFront = 1.0, cBack = 1.0;
            const auto position = [&](std::vector<SXMediaPlayerTrackFastSearchEntry>::iterator it) {
                return static_cast<unsigned int>(it - entries.begin());
            };
            // Outgoing: the element before, still playing inside its transition.
            if (c != entries.begin()) {
                auto p = c - 1;
                unsigned int pTotal = 0;
                // Widened to 64 bits so that start plus duration cannot wrap for an element near
                // the end of the unsigned range.
                if (frameIndex < static_cast<unsigned long long>(p->actualStart) + p->actualDuration &&
                    Entry::IsVisualEntry(p->entry) &&
                    static_cast<EntryVisual*>(p->entry)->GetTotalNumFrames(playRate_, playScale_, &pTotal) ==
                        ERROR_OKAY) {
                    walk.TransitionFactors(*p, *c, &pFront, &pBack);
                    // Built before the current element so that it lies beneath it. The result is
                    // not looked at, so a neighbour that fails costs its own layers and not the
                    // track.
                    walk.BuildLayers(Role::Outgoing, *p, track->first, position(p), pTotal, 1.0, pFront);
                }
            }
            // Current.
            auto n = c + 1;
            const bool incoming = n != entries.end() && frameIndex >= n->actualStart;
            if (incoming)
                walk.TransitionFactors(*c, *n, &cFront, &cBack);
            // Both factors apply when the frame lies in two transitions at once: 0.5 from the one
            // behind and 0.8 into the next give 0.4. Any result but Layers ends the walk over all
            // tracks, not just this one; in a cadence pass that happens at the first video
            // recorded.
            if (walk.BuildLayers(Role::Current, *c, track->first, position(c), total, pBack, pBack * cFront) !=
                Built::Layers)
                break;
            // Incoming: the next element, begun inside this one's transition.
            unsigned int nTotal = 0;
            // Pushed last, so the next element lies above the current one. Its fade-in factor is
            // also its whole transition factor.
            if (incoming && Entry::IsVisualEntry(n->entry) &&
                static_cast<EntryVisual*>(n->entry)->GetTotalNumFrames(playRate_, playScale_, &nTotal) == ERROR_OKAY)
                walk.BuildLayers(Role::Incoming, *n, track->first, position(n), nTotal, cBack, cBack);
        }
    }

    unsigned int count = 0;
    // Covers an empty timeline position, a pending parse and a walk that stopped before pushing
    // anything, so that the renderer still gets a background to draw.
    if (!record->initialised || record->GetNumberOfNodes(&count, true) != ERROR_OKAY || count == 0) {
        auto background = MakePlate(recordType, backgroundColor_);
        if (!background)
            return ERROR_OP_FAILED;
        background->opacity = 1.0;
        background->playListFrameIndex = 0;
        Push(record, background);
    }
    // A cadence pass is wanted for the indexes stored in the video entries. An outgoing title or
    // the fallback plate may still have been pushed, so the record is cleared at the end.
    if (cadenceOnly)
        record->Clear(true);
    return ERROR_OKAY;
}
