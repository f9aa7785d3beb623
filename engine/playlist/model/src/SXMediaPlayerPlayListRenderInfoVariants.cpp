// The relatives of the frame render info: the files the next entries of each
// track will need, the layers at a fractional position of a single clip, the
// two frames on either side of a cut, which title lies under a point of the
// output frame, and every title of the playlist for drawing ahead.
#include <cmath>
#include <limits>
#include <memory>

#include "PlayListRenderNodes.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerTextLayout.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"

using namespace SXMediaPlayerError;
using namespace playlist_nodes;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using EntryVisual = SXMediaPlayerPlayListEntryVisual;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Title = SXMediaPlayerPlayListEntryVisualTitle;

namespace {

// Status of a playback frame beyond the source.
constexpr Type kBeyondSource = static_cast<Type>(44);
// The playlist kind of a storyboard's video source, the one kind that
// renders between frames.
constexpr unsigned int kStoryboardSourceVisualVideo = 10;
// In and out points this close to 0 and 1 still count as the ends of the clip, so a rounding error
// in a point doesn't make an untrimmed clip look trimmed.
constexpr double kPointTolerance = 1e-9;

// The frame of a normalized position: trunc(total x position) for a
// position in 0..1 or a finite one above whose frame is representable;
// otherwise (negative, not a number, infinite or too large) the first frame
// past the end, which shows the background as any position outside 0..1
// does.
unsigned int FrameAtPosition(unsigned int total, double position, bool* outside) {
    *outside = !(position >= 0.0 && position <= 1.0);
    // With 100 frames, position 0.257 gives 25.7 and so frame 25. Position 1.0 gives 100, one past
    // the last frame, although `*outside` is false for it.
    const double frame = std::trunc(static_cast<double>(total) * position);
    // Both tests are negated comparisons because a comparison with a NaN is false: written this
    // way, a NaN takes the early return. They must precede the cast, which is undefined for a
    // value that doesn't fit.
    if (!(position >= 0.0) || !(frame <= static_cast<double>(std::numeric_limits<unsigned int>::max())))
        return total;
    return static_cast<unsigned int>(frame);
}

// Whether the requirements are one of the single image bits the hit test
// knows: 2 (either eye), 8 (the left or only image), 16 (the right image)
// or one of the further image types 32 .. 16384.
bool HitTestRequirementsAccepted(unsigned int requirements) {
    // Clearing the lowest set bit leaves zero only for a single bit: 32 & 31 is 0 and passes,
    // while 24 (8 and 16 together) gives 24 & 23 = 16 and is refused. 2 lies below the range and
    // is tested by itself; 4 is refused.
    return requirements == 2 ||
           (requirements >= 8 && requirements <= 16384 && (requirements & (requirements - 1)) == 0);
}

// Pushes the background node of a record that holds no node yet: a plate of
// `colour` at frame 0. Returns `status` when the record already holds a
// node, 5 for a record kind without plates, else `status` once pushed.
Type FinishWithBackground(Record* record, unsigned int recordType, const double colour[4], Type status) {
    // A record that isn't initialised, or whose count can't be read, is treated as empty and gets
    // the plate.
    unsigned int count = 0;
    if (record->initialised && record->GetNumberOfNodes(&count, true) == ERROR_OKAY && count > 0)
        return status;
    auto background = MakePlate(recordType, colour);
    if (!background)
        return ERROR_OP_FAILED;
    background->opacity = 1.0;
    background->playListFrameIndex = 0;
    // The result of the push is not looked at: the caller is told how building the layers went,
    // even when there is now a plate to draw.
    Push(record, background);
    return status;
}

// One side of a cut: its entry, source frame and the frame size it is
// fitted by.
struct CutSide {
    EntryVisual* entry = nullptr;
    Entry::Type type = Entry::TypeNone;
    // For a video this is a frame of its source; for a title it is the frame count up to its
    // point, as there is no source to map into.
    unsigned int sourceIndex = 0;
    unsigned int frames = 0;  // the source's frame count (videos)
    // A title first gets the output frame's size and then takes over the size of the other side.
    unsigned int width = 0, height = 0;
};

}  // namespace

// Walks the visual tracks, finds the entry under `frameIndex` in each and adds a node for every
// readable video among the `count` entries after it. Having nothing to add is no error: the answer
// is then ERROR_OKAY with no new nodes.
Type PlayList::GetFutureStateRenderInfo(unsigned int frameIndex, unsigned int count,
                                        SXMediaPlayerPlayListRenderInfoVisual* record,
                                        SXMediaPlayerEnums::RenderQuality) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!record)
        return ERROR_INVALID_ARG;
    if (frameIndex >= totalNumPlayableFrames_.load())
        return ERROR_OKAY;
    // Set before the checks below, so a record that gets no nodes still tells which frame it was
    // asked for.
    record->SetPlayListFrameIndex(frameIndex);
    // Held to the end of the walk, since the iterators and entry pointers belong to the layouts
    // this lock guards.
    PosixLock guard(&visualTracksMapLock_.mutex);
    // Stale layouts may name entries that are gone: nothing is looked at
    // while a parse is pending.
    if (count == 0 || ParseRequired())
        return ERROR_OKAY;
    for (auto track = visualFastSearch_.begin(); track != visualFastSearch_.end(); ++track) {
        auto& entries = track->second.entries;
        auto c = FindVisualEntryFastSearchIterator(track, frameIndex);
        // The next files are reported only once a quarter of the current entry has played: an
        // entry that starts at 100 and lasts 40 frames reports nothing before frame 110.
        if (c == entries.end() || frameIndex < c->actualStart + 0.25 * c->actualDuration)
            continue;
        // The distance to the end is compared first, so that no iterator past the end is ever
        // formed. With five entries and the current one at index 1, three follow: a count of 2
        // takes indices 2 and 3, a count of 3 or more takes all three.
        const auto last = entries.end() - c - 1 > count ? c + 1 + count : entries.end();
        for (auto n = c + 1; n != last; ++n) {
            // Entries of other kinds are passed over but still use up one of the `count` places.
            if (n->entry->GetType() != Entry::TypeVisualVideo)
                continue;
            auto* video = static_cast<Video*>(n->entry);
            auto node = std::make_unique<NodeVideo>();
            unsigned int rate = 0, scale = 0;
            // A clip whose source details can't be read is left out; the remaining entries are
            // still reported.
            if (FillVideoSource(video, node.get()) != ERROR_OKAY ||
                video->GetFrameRateAndScale(&rate, &scale) != ERROR_OKAY ||
                video->GetOriginalNumFrames(&node->originalNumFrames) != ERROR_OKAY)
                continue;
            node->entryGUID = video->GetGUID();
            // One frame ahead of the first one needed, so 25 becomes 24. Zero is kept, because the
            // unsigned subtraction would wrap around.
            node->sourceFrameIndex = n->sourceFrameAtStart == 0 ? 0 : n->sourceFrameAtStart - 1;
            // The frame at which the coming entry begins, not the frame the caller asked about.
            node->playListFrameIndex = n->actualStart;
            node->visualTrackIndex = track->first;
            node->trackPosition = static_cast<unsigned int>(n - entries.begin());
            Push(record, node);
        }
    }
    return ERROR_OKAY;
}

// Most playlist kinds are answered with the whole frame at the position. A storyboard's video
// source hands the unrounded position on to its clip instead, but only if it consists of one
// untrimmed video on track 0; other contents give ERROR_UNIMPLEMENTED and the background.
Type PlayList::GetNormalizedRenderInfo(double position, SXMediaPlayerPlayListRenderInfoVisual* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!record)
        return ERROR_INVALID_ARG;
    const unsigned int recordType = record->GetType();
    if (recordType < kRecordPlain || recordType > kRecordCollisionDetection)
        return ERROR_INVALID_ARG;
    bool outside = false;
    const unsigned int total = totalNumPlayableFrames_.load();
    const unsigned int frame = FrameAtPosition(total, position, &outside);
    if (GetType() != kStoryboardSourceVisualVideo)
        return GetFrameIndexRenderInfo(frame, record, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);

    // This status stands when the playlist turns out not to be a single untrimmed video.
    Type status = ERROR_UNIMPLEMENTED;
    {
        // The lock covers both the check of the tracks and the use of the clip found. It is
        // released at the end of this block, before the background is added.
        PosixLock guard(&visualTracksMapLock_.mutex);
        Video* video = nullptr;
        double in = -1.0, out = -1.0;
        if (visualTracks_.size() == 1 && visualTracks_.begin()->first == 0 &&
            visualTracks_.begin()->second.size() == 1) {
            // Track 0 at frame 0: with a single entry on the track, this is the clip whose points
            // are then checked.
            EntryVisual* entry = FindVisualEntry(0, 0);
            if (entry && entry->GetType() == Entry::TypeVisualVideo && entry->GetNormalizedPointIn(&in) == ERROR_OKAY &&
                entry->GetNormalizedPointOut(&out) == ERROR_OKAY && in > -kPointTolerance && in < kPointTolerance &&
                out > 1.0 - kPointTolerance && out < 1.0 + kPointTolerance)
                video = static_cast<Video*>(entry);
        }
        if (video) {
            record->SetBackgroundColor(backgroundColor_[0], backgroundColor_[1], backgroundColor_[2],
                                       backgroundColor_[3]);
            record->SetFrameDimensions(frameWidth_, frameHeight_);
            record->SetPlayListFrameIndex(frame);
            if (outside) {
                // The background alone; a hit test has nothing to find there.
                if (recordType == kRecordCollisionDetection) {
                    status = ERROR_OP_FAILED;
                } else {
                    auto background = MakePlate(recordType, backgroundColor_);
                    if (!background)
                        return ERROR_MEM_ALLOC;
                    // The plate is made here, not left to FinishWithBackground, so that it carries
                    // this frame index and not 0.
                    background->playListFrameIndex = frame;
                    status = Push(record, background);
                }
            } else {
                status = NormalizedVideoLayer(video, position, frame, record);
            }
        }
    }
    // A layer that was pushed is left alone. After a failure the record gets a plate if its kind
    // has one, and the caller still receives the error.
    return FinishWithBackground(record, recordType, backgroundColor_, status);
}

// Builds the clip's single layer; the caller holds the visual tracks-map lock. The node is pushed
// as the last step, so a failure on the way never leaves a half-filled node in the record.
Type PlayList::NormalizedVideoLayer(SXMediaPlayerPlayListEntryVisualVideo* video, double position, unsigned int frame,
                                    SXMediaPlayerPlayListRenderInfoVisual* record) {
    auto node = MakeNode<NodeVideo>(record->GetType(), video);
    if (!node)
        return ERROR_MEM_ALLOC;
    node->entryGUID = video->GetGUID();
    Type status;
    // These are all required: the chain stops at the first getter that fails and returns its
    // status, and the node is freed.
    if ((status = video->MapPlaybackLocationToSourceFrameIndexAllowingSubframes(
             playRate_, playScale_, position, &node->sourceFrameIndex)) != ERROR_OKAY ||
        (status = video->GetFileName(&node->fileName)) != ERROR_OKAY ||
        (status = video->GetCodecFourCC(&node->codecFourCC)) != ERROR_OKAY ||
        (status = video->GetSwapChannels(&node->swapEyes)) != ERROR_OKAY ||
        (status = CopyImporterUserData(video, &node->importerUserData)) != ERROR_OKAY)
        return status;
    // The clip's opacity, its ramp and its fade multiply: 0.5, 0.8 and 0.5 give 0.2. A factor that
    // can't be read counts as 1, because `value` is used only after a successful call.
    double opacity = 1.0, value = 1.0;
    if (video->GetOpacity(&value) == ERROR_OKAY)
        opacity *= value;
    if (video->GetRampedOpacityValue(position, &value) == ERROR_OKAY)
        opacity *= value;
    if (video->GetFadeValue(playRate_, playScale_, position, &value) == ERROR_OKAY)
        opacity *= value;
    node->opacity = opacity;

    EntryVisual::AutoFit autoFit{};
    video->GetAutoFit(&autoFit);
    bool fitted = false;
    if (autoFit != 0) {
        unsigned int width = 0, height = 0;
        // Unlike a missing opacity, an unknown frame size ends the call once fitting is asked for.
        if ((status = video->GetFrameDimensions(&width, &height)) != ERROR_OKAY)
            return status;
        fitted =
            width && height &&
            EntryVisual::GetAutoFitImageProperties(autoFit, width, height, frameWidth_, frameHeight_, &node->scaleX,
                                                   &node->scaleY, &node->originX, &node->originY) == ERROR_OKAY;
    }
    // Reached without auto fit and also when the fit was impossible, for instance with a width or
    // height of zero: the clip's own scale and origin then apply.
    if (!fitted) {
        video->GetScalingFactors(&node->scaleX, &node->scaleY);
        video->GetOrigin(&node->originX, &node->originY);
    }
    video->GetUseImplicitAlphaForCompositing(&node->useImplicitAlpha);
    node->playListFrameIndex = frame;
    return Push(record, node);
}

// Fills a cut point record with two frames side by side. The checks and the answer past the end
// are handled here; the pair itself comes from CutPointSlipLayers.
Type PlayList::GetFrameIndexRenderInfoSpecial(unsigned int frameIndex, SXMediaPlayerPlayListRenderInfoVisual* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // A dynamic_cast of a null pointer gives null, so it may come before the null check on the
    // next line.
    auto* slip = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualCutPointSlip*>(record);
    if (!record || record->GetType() != kRecordCutPointSlip || !slip)
        return ERROR_INVALID_ARG;
    static constexpr double kOpaqueBlack[4] = {0.0, 0.0, 0.0, 1.0};
    record->SetBackgroundColor(0.0, 0.0, 0.0, 1.0);
    record->SetFrameDimensions(frameWidth_, frameHeight_);
    // A frame past the end is no error: it shows opaque black, whatever the playlist's own
    // background colour is.
    if (frameIndex >= totalNumPlayableFrames_.load()) {
        auto black = MakePlate(kRecordCutPointSlip, kOpaqueBlack);
        if (!black)
            return ERROR_MEM_ALLOC;
        black->playListFrameIndex = frameIndex;
        // The record takes the node over only when the push succeeds. Until then the unique_ptr
        // owns it, so a refused plate is deleted.
        Node* raw = black.get();
        if (slip->PushBackRenderInfoVisualNode(&raw) == ERROR_OKAY)
            black.release();
        record->SetPlayListFrameIndex(frameIndex);
        return ERROR_OKAY;
    }
    record->SetPlayListFrameIndex(frameIndex);
    Type status;
    {
        PosixLock guard(&visualTracksMapLock_.mutex);
        status = CutPointSlipLayers(frameIndex, slip);
    }
    // A frame without a usable cut gets the playlist's background colour here, together with the
    // status that tells why.
    return FinishWithBackground(record, kRecordCutPointSlip, backgroundColor_, status);
}

// Takes the entry under `frameIndex` as the right side and its predecessor on the track as the
// left. The source frames come from the entries' points, so every frame of the right entry shows
// the same pair. The caller holds the visual tracks-map lock.
Type PlayList::CutPointSlipLayers(unsigned int frameIndex, SXMediaPlayerPlayListRenderInfoVisualCutPointSlip* record) {
    const unsigned int track = record->GetTrackIndex();
    CutSide a, b;
    unsigned int bIndex = 0;
    b.entry = FindVisualEntry(track, frameIndex);
    // The first entry of a track has no cut before it, and the subtraction below needs an index of
    // at least 1.
    if (!b.entry || GetEntryIndexVisual(track, frameIndex, &bIndex, false) != ERROR_OKAY || bIndex == 0)
        return ERROR_OP_FAILED;
    a.entry = GetPlayListEntryVisual(track, bIndex - 1);
    if (!a.entry)
        return ERROR_OP_FAILED;
    Type status;
    unsigned int start = 0, duration = 0;
    // Only the statuses count: both entries must have a readable place in the layout, but the
    // numbers themselves aren't used.
    if ((status = GetEntryStartAndDurationActualVisual(track, bIndex - 1, &start, &duration, false)) != ERROR_OKAY ||
        (status = GetEntryStartAndDurationActualVisual(track, bIndex, &start, &duration, false)) != ERROR_OKAY)
        return status;

    // The last frame before the cut and the first one after it.
    for (CutSide* side : {&a, &b}) {
        const bool before = side == &a;
        unsigned int total = 0;
        double point = 0.0;
        if ((status = side->entry->GetTotalNumFrames(playRate_, playScale_, &total)) != ERROR_OKAY ||
            (status = before ? side->entry->GetNormalizedPointOut(&point)
                             : side->entry->GetNormalizedPointIn(&point)) != ERROR_OKAY)
            return status;
        // The point as a frame count from the entry's untrimmed start, rounded up: 100 frames with
        // a point of 0.255 give 26.
        const double k = std::ceil(total * point);
        // Catches a NaN, a negative and a too large value before the casts below.
        if (!(k >= 0.0 && k <= std::numeric_limits<unsigned int>::max()))
            return ERROR_INVALID_ARG;
        side->type = side->entry->GetType();
        if (side->type == Entry::TypeVisualTitle) {
            side->sourceIndex = static_cast<unsigned int>(k);
            side->width = frameWidth_;
            side->height = frameHeight_;
            continue;
        }
        if (side->type != Entry::TypeVisualVideo)
            return ERROR_OP_FAILED;
        // The range 0 to 1 stands for the whole entry. `k` already includes the trim, so passing
        // the real points would apply it twice.
        status = side->entry->MapPlaybackFrameIndexToSourceFrameIndex(playRate_, playScale_, 0.0, 1.0,
                                                                      static_cast<unsigned int>(k), &side->sourceIndex);
        // An untrimmed clip ends on its last frame: one frame more lies
        // beyond the source, and the index is limited below just so.
        if (status == kBeyondSource && before)
            side->sourceIndex = std::numeric_limits<unsigned int>::max();
        else if (status != ERROR_OKAY)
            return status;
        if ((status = side->entry->GetFrameDimensions(&side->width, &side->height)) != ERROR_OKAY)
            return status;
        // The width becomes a divisor when the scale is worked out below.
        if (side->width == 0 || side->height == 0)
            return ERROR_OP_FAILED;
        if (before) {
            if ((status = side->entry->GetOriginalNumFrames(&side->frames)) != ERROR_OKAY)
                return status;
            // Signed: a source of no frames shows its frame 0.
            const long long lastFrame = static_cast<long long>(side->frames) - 1;
            // With 100 frames, the maximum set above becomes 99. With 0 frames the last index is
            // -1, and the outer limit brings it back to 0.
            if (static_cast<long long>(side->sourceIndex) > lastFrame)
                side->sourceIndex = static_cast<unsigned int>(std::max(lastFrame, 0LL));
        } else {
            // The right side's index isn't limited, so its frame count is only passed on and a
            // failure here doesn't matter.
            side->entry->GetOriginalNumFrames(&side->frames);
        }
    }
    // A title beside a video takes the video's size, so both halves are scaled alike. Of two
    // titles, both keep the output frame's size.
    if (a.type == Entry::TypeVisualTitle) {
        a.width = b.width;
        a.height = b.height;
    }
    if (b.type == Entry::TypeVisualTitle) {
        b.width = a.width;
        b.height = a.height;
    }

    // Side by side: the left half shows the frame before the cut, the right
    // half the one after it, each fitted to the half's width and centred
    // vertically.
    const unsigned int half = frameWidth_ / 2;
    // Both nodes are complete before either is pushed, so a failure while building adds neither to
    // the record.
    std::unique_ptr<Node> nodes[2];
    for (int i = 0; i < 2; ++i) {
        const CutSide& side = i == 0 ? a : b;
        // For an output of 1920 by 1080 a half is 960 wide. A source of 1280 by 720 then gets the
        // scale 0.75 and a height of 540, which leaves an origin of 270 from the top.
        const double s = static_cast<double>(half) / side.width;
        const double originX = i == 0 ? 0.0 : half;
        const double originY = (static_cast<double>(frameHeight_) - std::trunc(side.height * s)) * 0.5;
        if (side.type == Entry::TypeVisualVideo) {
            auto node = MakeNode<NodeVideo>(kRecordCutPointSlip, side.entry);
            if (!node)
                return ERROR_MEM_ALLOC;
            node->sourceFrameIndex = side.sourceIndex;
            node->originalNumFrames = side.frames;
            if ((status = FillVideoSource(static_cast<Video*>(side.entry), node.get())) != ERROR_OKAY ||
                (status = CopyImporterUserData(side.entry, &node->importerUserData)) != ERROR_OKAY)
                return status;
            node->scaleX = node->scaleY = s;
            node->originX = originX;
            node->originY = originY;
            node->useImplicitAlpha = false;
            nodes[i] = std::move(node);
        } else {
            auto* title = static_cast<Title*>(side.entry);
            auto node = MakeNode<NodeTitle>(kRecordCutPointSlip, side.entry);
            if (!node)
                return ERROR_MEM_ALLOC;
            SXMediaPlayerStringAttribute attribute;
            double parallax = 0.0, x = 0.0, y = 0.0;
            if ((status = title->GetTitleString(&node->titleText)) != ERROR_OKAY ||
                (status = title->GetStringAttribute(&attribute)) != ERROR_OKAY ||
                (status = title->GetParallax(&parallax)) != ERROR_OKAY ||
                (status = title->GetOrigin(&x, &y)) != ERROR_OKAY ||
                (status = title->GetScalingFactors(&node->scaleX, &node->scaleY)) != ERROR_OKAY)
                return status;
            // The text shrinks through its attributes, while parallax and origin are multiplied by
            // the same scale. At 0.75 in the right half of a 1920 wide frame, a title at x = 100
            // lands at 960 + 75 = 1035.
            node->attributes = attribute.AtScalingFactor(s);
            node->parallax = parallax * s;
            node->originX = originX + x * s;
            node->originY = originY + y * s;
            node->ignoreParallax = true;
            node->ignoreOrigin = true;
            node->useImplicitAlpha = true;
            nodes[i] = std::move(node);
        }
        nodes[i]->opacity = 1.0;
        nodes[i]->entryGUID = side.entry->GetGUID();
        nodes[i]->playListFrameIndex = frameIndex;
    }
    for (auto& node : nodes) {
        Node* raw = node.get();
        // Ownership passes on success only. If the second push fails, the first node stays in the
        // record, and no background is added by the caller because the record is no longer empty.
        if ((status = record->PushBackRenderInfoVisualNode(&raw)) != ERROR_OKAY)
            return status;
        node.release();
    }
    return ERROR_OKAY;
}

// Renders the play head's frame into a local collision record and tests its titles against the
// point. Passing the previous answer as `startAfter` steps on to the next title beneath it.
// `*picked` is left alone on the early errors and becomes null when nothing is hit.
Type PlayList::GetClickSelectableEntryVisual(double x, double y, SXMediaPlayerEnums::RenderRequirements requirements,
                                             SXMediaPlayerPlayListEntryVisual* startAfter,
                                             SXMediaPlayerPlayListEntryVisual** picked) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!picked || !HitTestRequirementsAccepted(requirements) || !std::isfinite(x) || !std::isfinite(y))
        return ERROR_INVALID_ARG;
    SXMediaPlayerPlayListRenderInfoVisualCollisionDetection record;
    const std::unique_ptr<SXMediaPlayerTextLayout> renderer =
        SXMediaPlayerTextLayout::Create(SXMediaPlayerStringAttribute());
    if (!renderer)
        return ERROR_INVALID_OP;
    unsigned int playHead = 0;
    Type status = GetFrameIndexPlayHeadLocation(&playHead);
    if (status == ERROR_OKAY)
        status = GetFrameIndexRenderInfo(playHead, &record, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    if (status != ERROR_OKAY)
        return status;

    SXMediaPlayerPlayListEntryVisual* answer = nullptr;
    if (record.initialised) {
        // Whole output pixels, kept as reals: no conversion can overflow.
        const double px = std::trunc(frameWidth_ * x), py = std::trunc(frameHeight_ * y);
        // Without a `startAfter` the first title hit is the answer.
        bool passedStartAfter = startAfter == nullptr;
        PosixLock guard(&record.lock);
        // Goes from the last node to the first, so that where titles overlap, the one pushed
        // latest wins.
        for (auto it = record.nodes.rbegin(); it != record.nodes.rend() && !answer; ++it) {
            auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection*>(*it);
            if (!node || node->GetType() != Node::TypeTitle)
                continue;
            // The one layout object serves all titles, so each title's attributes must be set
            // before its box is measured.
            renderer->SetStringAttribute(node->attributes.AtRes(SXMediaPlayerEnums::RESOLUTION_FULL));
            unsigned int w = 0, h = 0;
            int o1 = 0, o2 = 0;
            // A title that can't be measured can't be hit, but the search goes on.
            if (renderer->ComputeBoundingBox(node->titleText, &w, &h, nullptr, nullptr, &o1, nullptr, &o2, nullptr) !=
                ERROR_OKAY)
                continue;
            // The conversion comes first, so the sum is made in doubles and can't overflow an int.
            const double base = static_cast<double>(o2) + o1 + node->originX;
            const double width = w * node->scaleX;
            const auto within = [&](double left) { return px >= left && px <= left + width; };
            bool horizontally;
            // The two eyes see the title shifted in opposite directions: a base of 100 and a
            // parallax of 5 put the left edge at 95 for the first and at 105 for the second. For
            // the other accepted requirements, either place counts as a hit.
            if (requirements == SXMediaPlayerEnums::RENDERREQUIREMENTS_FIRST)
                horizontally = within(base - node->parallax);
            else if (requirements == SXMediaPlayerEnums::RENDERREQUIREMENTS_SECOND)
                horizontally = within(base + node->parallax);
            else
                horizontally = within(base - node->parallax) || within(base + node->parallax);
            const bool vertically = node->originY <= py && py <= node->originY + h * node->scaleY;
            if (!horizontally || !vertically)
                continue;
            // Only titles under the point get this far. A `startAfter` that isn't itself hit is
            // therefore never passed, and the search ends without an answer.
            if (passedStartAfter)
                answer = node->entry;
            else if (node->entry == startAfter)
                passedStartAfter = true;
        }
    }
    *picked = answer;
    return answer ? ERROR_OKAY : ERROR_OP_FAILED;
}

// Adds one node for each readable title on any visual track, wherever it lies in time. Other entry
// types are refused.
Type PlayList::GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::Type type,
                                      SXMediaPlayerPlayListRenderInfoVisual* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (type != Entry::TypeVisualTitle || !record)
        return ERROR_INVALID_ARG;
    // Nodes from an earlier use are dropped first, so the record ends up with this call's titles
    // only.
    record->Clear(true);
    // The tracks' own entry sets, not their layouts: this works while a
    // parse is pending.
    PosixLock guard(&visualTracksMapLock_.mutex);
    for (auto& track : visualTracks_) {
        for (EntryVisual* entry : track.second) {
            if (entry->GetType() != Entry::TypeVisualTitle)
                continue;
            auto* title = static_cast<Title*>(entry);
            // The node gets just the text, its attributes and the GUID of its entry; no position,
            // frame or opacity is filled in here.
            auto node = std::make_unique<NodeTitle>();
            if (title->GetTitleString(&node->titleText) != ERROR_OKAY ||
                title->GetStringAttribute(&node->attributes) != ERROR_OKAY)
                continue;
            node->entryGUID = entry->GetGUID();
            // A failed push ends the walk, and the titles pushed before it stay in the record. An
            // unreadable title, by contrast, is merely skipped.
            if (Type status = Push(record, node); status != ERROR_OKAY)
                return status;
        }
    }
    return ERROR_OKAY;
}
