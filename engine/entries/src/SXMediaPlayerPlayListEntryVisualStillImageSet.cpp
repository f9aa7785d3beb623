/*
 * Implements a visual entry that plays a list of image files, one source frame per path. The
 * factories probe the first file for the frame dimensions and build the entry from the path list
 * and a time base; a third form takes its timing, placement and effects from an existing set. File
 * lookups go from playback frame to source frame to path, with the range check made at the last
 * step. Effects settings and user data live in the inherited holder, whose mutex must exist for a
 * set to be valid. Saving, loading and thumbnails report ERROR_UNIMPLEMENTED.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"

#include <memory>

#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/entries/SXMediaPlayerMediaProbe.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"

using namespace SXMediaPlayerError;
using StillImageSet = SXMediaPlayerPlayListEntryVisualStillImageSet;
using Holder = SXMediaPlayerPlayListEntryVisualEffectsHolder;

StillImageSet::SXMediaPlayerPlayListEntryVisualStillImageSet() {
    // Init fails when the holder has no mutex, and the set is then marked invalid so that later
    // calls refuse to work on it.
    if (valid_ && Init() != ERROR_OKAY)
        valid_ = false;
}

StillImageSet::SXMediaPlayerPlayListEntryVisualStillImageSet(const SXMediaPlayerPlayListEntryVisualStillImageSet& other)
    : SXMediaPlayerPlayListEntryVisual(other), Holder(other) {
    // The holder copied the settings and, under the source's lock, its user
    // data.
    initialised_ = EffectsLockReady();
    // An invalid source gives an invalid copy with no paths, so callers must test the copy before
    // using it.
    if (!valid_ || !other.valid_ || !initialised_) {
        valid_ = false;
        return;
    }
    paths_ = other.paths_;
    screennailWidth_ = other.screennailWidth_;
    screennailHeight_ = other.screennailHeight_;
}

StillImageSet& StillImageSet::operator=(const SXMediaPlayerPlayListEntryVisualStillImageSet& other) {
    // An invalid source is ignored and the target keeps all it had.
    if (this == &other || !other.valid_)
        return *this;
    SXMediaPlayerPlayListEntryVisual::operator=(other);
    Holder::operator=(other);
    paths_ = other.paths_;
    screennailWidth_ = other.screennailWidth_;
    screennailHeight_ = other.screennailHeight_;
    return *this;
}

bool StillImageSet::operator==(const SXMediaPlayerPlayListEntryVisualStillImageSet& other) const {
    if (!valid_ || !other.valid_ || !SXMediaPlayerPlayListEntryVisual::operator==(other) || paths_ != other.paths_)
        return false;
    // SameEffects is false when either side holds importer user data, so such a set does not even
    // equal itself.
    return SameEffects(other) && screennailWidth_ == other.screennailWidth_ &&
           screennailHeight_ == other.screennailHeight_;
}

StillImageSet::~SXMediaPlayerPlayListEntryVisualStillImageSet() = default;

SXMediaPlayerError::Type StillImageSet::Init() {
    // Init works once per object. The constructor already runs it, so a later call on a valid set
    // returns ERROR_IMMUTABLE and resets nothing.
    if (initialised_)
        return ERROR_IMMUTABLE;
    // Has to precede ReplaceUserData, which locks the mutex.
    if (!EffectsLockReady())
        return ERROR_OP_FAILED;
    ReplaceUserData(nullptr);
    importerUserDataIsTrivial_ = true;
    kronosEngaged_ = true;
    kronosScale_ = 0.2;
    kronosStrength_ = 1.0;
    kronosShutterTime_ = 0.0;
    kronosShutterSamples_ = 1.0;
    kronosAutoShutterTime_ = 0;
    screennailWidth_ = 0;
    screennailHeight_ = 0;
    initialised_ = true;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Factories

StillImageSet* StillImageSet::Create(const std::vector<std::string>& paths, unsigned int frameRate,
                                     unsigned int frameScale) {
    // These checks cost nothing and come before the probe. They also make paths.front() legal, as
    // it must not be called on an empty vector.
    if (frameRate == 0 || frameScale == 0 || paths.empty())
        return nullptr;
    SXMediaPlayerFileInfoVideoEx info;
    // Only the first file is probed, and its dimensions stand for the whole set. A later file that
    // is missing or of another size is not noticed here.
    if (SXMediaPlayerMediaProbe::GetVideoFileInfo(paths.front(), &info) != ERROR_OKAY)
        return nullptr;
    auto entry = std::make_unique<StillImageSet>();
    // numFrames_ is an unsigned int, so a longer list would be cut short by the cast below.
    if (!entry->IsValid() || paths.size() > 0xFFFFFFFFu)
        return nullptr;
    entry->paths_ = paths;
    entry->frameRate_ = frameRate;
    entry->frameScale_ = frameScale;
    entry->numFrames_ = static_cast<unsigned int>(paths.size());
    entry->frameWidth_ = info.frameWidth;
    entry->frameHeight_ = info.frameHeight;
    entry->screennailWidth_ = info.screennailWidth;
    entry->screennailHeight_ = info.screennailHeight;
    entry->pointIn_ = 0;
    entry->pointOut_ = 1;
    return entry.release();
}

// The ratio is seconds per image, with its numerator used as the rate and its denominator as the
// scale. If 2.5 seconds becomes 5 over 2, the rate is 5 and the scale 2. A zero on either side is
// refused by the factory called below.
StillImageSet* StillImageSet::Create(const std::vector<std::string>& paths, double secondsPerImage) {
    unsigned int numerator = 0, denominator = 0;
    if (SXMediaPlayerMath::RationalizeDouble(secondsPerImage, &numerator, &denominator, 5) != ERROR_OKAY)
        return nullptr;
    return Create(paths, numerator, denominator);
}

StillImageSet* StillImageSet::Create(const std::vector<std::string>& paths, unsigned int frameRate,
                                     unsigned int frameScale, const SXMediaPlayerPlayListEntryVisualStillImageSet& t) {
    if (!t.valid_)
        return nullptr;
    // The rate and scale arguments must still be nonzero to get through this call, although the
    // template's values replace them just below. The paths and frame dimensions remain those of
    // the new files.
    std::unique_ptr<StillImageSet> entry(Create(paths, frameRate, frameScale));
    if (!entry)
        return nullptr;
    entry->numFrames_ = t.numFrames_;
    entry->frameRate_ = t.frameRate_;
    entry->frameScale_ = t.frameScale_;
    entry->TakeTemplatedPlacement(t);
    entry->CopyEffectsSettings(t);
    entry->screennailWidth_ = t.screennailWidth_;
    entry->screennailHeight_ = t.screennailHeight_;
    if (t.transition_)
        entry->transition_ = SXMediaPlayerPlayListEntryTransitionVisual::Copy(t.transition_);
    // Needed besides CopyEffectsSettings, which leaves user data out. The new entry gets its own
    // copy, made under the template's mutex.
    entry->ReplaceUserData(CopyUserDataOf(t));
    return entry.release();
}

// ---------------------------------------------------------------------------
// Files, time base, preview

SXMediaPlayerError::Type StillImageSet::SetFrameRateAndScale(unsigned int rate, unsigned int scale) {
    return StoreFrameRateAndScale(rate, scale);
}

SXMediaPlayerError::Type StillImageSet::GetScreennailFrameDimensions(unsigned int* width, unsigned int* height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (width)
        *width = screennailWidth_;
    if (height)
        *height = screennailHeight_;
    return ERROR_OKAY;
}

bool StillImageSet::ScreennailImagesExist() {
    // Zero in either dimension means there are no screennails, which is also the state Init sets
    // up.
    return screennailWidth_ != 0 && screennailHeight_ != 0;
}

SXMediaPlayerError::Type StillImageSet::GetFileNameUsingSourceFrameIndex(unsigned int index, std::string* path,
                                                                         unsigned int* format) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Indexes start at zero: with three paths, 2 is the last one accepted and 3 gives
    // ERROR_INVALID_ARG.
    if (index >= paths_.size())
        return ERROR_INVALID_ARG;
    if (path)
        *path = paths_[index];
    // Passing no format skips the file type probe, so looking up just the path cannot fail on it.
    if (!format)
        return ERROR_OKAY;
    SXMediaPlayerEnums::FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
    const SXMediaPlayerError::Type status = SXMediaPlayerMediaProbe::GetFileType(paths_[index], &type);
    // The path has already been written by now, so a caller still receives it when the probe
    // fails. kFormatUnknown comes with an error here, but with ERROR_OKAY when the probe works and
    // finds neither JPEG nor PNG.
    if (status != ERROR_OKAY) {
        *format = kFormatUnknown;
        return status;
    }
    *format = type == SXMediaPlayerEnums::FILETYPE_JPEG  ? kFormatJPEG
              : type == SXMediaPlayerEnums::FILETYPE_PNG ? kFormatPNG
                                                         : kFormatUnknown;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type StillImageSet::GetFileNameUsingPlaybackFrameIndex(unsigned int frame, std::string* path,
                                                                           unsigned int* format) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int source = 0;
    const SXMediaPlayerError::Type status =
        MapPlaybackFrameIndexToSourceFrameIndex(frameRate_, frameScale_, frame, &source);
    if (status != ERROR_OKAY)
        return status;
    return GetFileNameUsingSourceFrameIndex(source, path, format);
}

SXMediaPlayerError::Type StillImageSet::GetFilePathSet(std::vector<std::string>* paths) {
    return GiveValue(valid_, paths, paths_);
}

// ---------------------------------------------------------------------------
// Not persisted, no thumbnail

SXMediaPlayerError::Type StillImageSet::Serialize(SXMediaPlayerSerializationObject*) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type StillImageSet::Deserialize(SXMediaPlayerSerializationObject*) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type StillImageSet::LoadThumbnail(unsigned int, unsigned int, SXMediaPlayerEnums::ColorSpace,
                                                      SXMediaPlayerEnums::BitDepth, unsigned int, bool) {
    // An invalid entry is reported first, so ERROR_UNIMPLEMENTED also tells the caller that the
    // entry itself is valid.
    return valid_ ? ERROR_UNIMPLEMENTED : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type StillImageSet::GetThumbnail(unsigned int, unsigned int, SXMediaPlayerEnums::ColorSpace,
                                                     SXMediaPlayerEnums::BitDepth, unsigned int, SXMediaPlayerImage*,
                                                     bool) {
    return valid_ ? ERROR_UNIMPLEMENTED : ERROR_INVALID_OBJECT;
}
