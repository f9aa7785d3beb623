// A visual entry whose source frames are separate still-image files, one
// file per source frame in order: a time-lapse or burst of photos played as
// a clip. Like the video entry it carries importer user data and the
// retiming settings through the effects interface. It is not persisted and
// makes no thumbnail.
//
// Ownership: made by the factories, owned by the caller (or the playlist).
// Threading: the user data behind its lock (taken this entry's first, then
// the other's); paths, settings and the preview size are not locked.
#pragma once

#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"

class SXMediaPlayerPlayListEntryVisualStillImageSet : public SXMediaPlayerPlayListEntryVisual,
                                                      public SXMediaPlayerPlayListEntryVisualEffectsHolder {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryVisualStillImageSet";
    // The file formats of GetFileNameUsingSourceFrameIndex.
    static constexpr unsigned int kFormatJPEG = 0x6A706567;     // "jpeg"
    static constexpr unsigned int kFormatPNG = 0x706E6720;      // "png "
    static constexpr unsigned int kFormatUnknown = 0x756E6B6E;  // "unkn"

    // An empty set, valid once Init has run.
    SXMediaPlayerPlayListEntryVisualStillImageSet();
    // Valid only when the source is valid and this entry's lock was made.
    SXMediaPlayerPlayListEntryVisualStillImageSet(const SXMediaPlayerPlayListEntryVisualStillImageSet& other);
    // Nothing happens for itself or an invalid source.
    SXMediaPlayerPlayListEntryVisualStillImageSet& operator=(
        const SXMediaPlayerPlayListEntryVisualStillImageSet& other);
    // False when either is invalid or either holds user data.
    bool operator==(const SXMediaPlayerPlayListEntryVisualStillImageSet& other) const;
    ~SXMediaPlayerPlayListEntryVisualStillImageSet() override;

    // One file per source frame at `frameRate` time units per frame and
    // `frameScale` per second, sized by the first file; null for an empty
    // list, a zero number or a first file whose information cannot be read.
    static SXMediaPlayerPlayListEntryVisualStillImageSet* Create(const std::vector<std::string>& paths,
                                                                 unsigned int frameRate, unsigned int frameScale);
    // Each image lasting `secondsPerImage` (as a fraction of five
    // significant digits); null when the value cannot be made a fraction
    // (negative, not finite, too large) or as above.
    static SXMediaPlayerPlayListEntryVisualStillImageSet* Create(const std::vector<std::string>& paths,
                                                                 double secondsPerImage);
    // A new set of files in the place of `templateEntry`, taking its time
    // base, length, placement, edit, identity, settings, transition and user
    // data; null for an invalid template or as above.
    static SXMediaPlayerPlayListEntryVisualStillImageSet* Create(
        const std::vector<std::string>& paths, unsigned int frameRate, unsigned int frameScale,
        const SXMediaPlayerPlayListEntryVisualStillImageSet& templateEntry);

    // Sets the defaults. Returns 0; 8 when already done; 5 when the lock
    // could not be made.
    SXMediaPlayerError::Type Init();

    Type GetType() const override { return TypeVisualStillImageSet; }

    // Returns 21: a still-image set is not persisted.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 21 (1 when invalid): there is no thumbnail.
    SXMediaPlayerError::Type LoadThumbnail(unsigned int width, unsigned int height,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                           bool takeLock) override;
    SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                          SXMediaPlayerEnums::ColorSpace colorSpace,
                                          SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                          SXMediaPlayerImage* image, bool takeLock) override;

    // Returns 0; 1 when invalid; 2 when either is 0 (nothing changes).
    virtual SXMediaPlayerError::Type SetFrameRateAndScale(unsigned int rate, unsigned int scale);
    // Size of the first file's embedded preview; each output optional.
    virtual SXMediaPlayerError::Type GetScreennailFrameDimensions(unsigned int* width, unsigned int* height);
    // True when the first file has an embedded preview.
    virtual bool ScreennailImagesExist();
    // The file of a source frame and its format (each output optional).
    // Returns 0; 1 when invalid; 2 for an index past the list; the file-type
    // query's failure (format "unkn").
    virtual SXMediaPlayerError::Type GetFileNameUsingSourceFrameIndex(unsigned int index, std::string* path,
                                                                      unsigned int* format);
    // The same for a playback frame, mapped at the entry's own time base;
    // the mapping's failure.
    virtual SXMediaPlayerError::Type GetFileNameUsingPlaybackFrameIndex(unsigned int frame, std::string* path,
                                                                        unsigned int* format);
    // Returns 0; 1 when invalid; 2 for null.
    virtual SXMediaPlayerError::Type GetFilePathSet(std::vector<std::string>* paths);

protected:
    bool EffectsEntryIsValid() const override { return valid_; }
    void EffectsUserDataChanged() override { InvalidateThumbnail(true); }

private:
    std::vector<std::string> paths_;
    unsigned int screennailWidth_ = 0;
    unsigned int screennailHeight_ = 0;
    bool initialised_ = false;
};
