// The images of one output frame, keyed by image type
// (SXMediaPlayerEnums::ImageTypes: 8 the first or only image, 16 the
// right-eye image, larger bits the combined stereo display images), with a
// primary image type (8 for a new set) that says which image a single
// output shows.
//
// Ownership: the set borrows its images; they go back to the pool they came
// from, and the destructor only empties the map. Threading: no lock; a set
// belongs to one thread at a time, or is lent read-only to the drawing
// threads while its owner waits for them.
#pragma once

#include <cstdint>
#include <map>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage;

class SXMediaPlayerImageSet {
public:
    using ImageTypes = SXMediaPlayerEnums::ImageTypes;

    SXMediaPlayerImageSet() = default;
    SXMediaPlayerImageSet(const SXMediaPlayerImageSet&) = delete;
    SXMediaPlayerImageSet& operator=(const SXMediaPlayerImageSet&) = delete;
    virtual ~SXMediaPlayerImageSet() { images.clear(); }

    bool IsValid() const { return valid_; }

    // Files an image under a type, in place of any image filed there before
    // (which stays with whoever holds it). Returns 0; 1 when not valid; 2
    // for a null image.
    SXMediaPlayerError::Type SetImage(ImageTypes type, SXMediaPlayerImage* image);
    // The image filed under a type, or null.
    SXMediaPlayerImage* GetImage(ImageTypes type) const {
        auto it = images.find(type);
        return it == images.end() ? nullptr : it->second;
    }
    SXMediaPlayerEnums::ImageTypes GetPrimaryImageType() const { return primaryType_; }
    void SetPrimaryImageType(ImageTypes type) { primaryType_ = type; }
    bool Empty() const { return images.empty(); }
    // A value the set's user may keep with it (0 for a new set); it stays
    // with the set when the images are transferred.
    int32_t GetValue() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }

    // Moves every (type, image) pair and the primary type into an empty
    // destination and leaves this set empty; nothing is copied or released.
    // Returns: false for a null destination or one that holds images.
    bool TransferImagesToImageSet(SXMediaPlayerImageSet* destination);

    std::map<ImageTypes, SXMediaPlayerImage*> images;  // ascending type, not owned

private:
    ImageTypes primaryType_ = SXMediaPlayerEnums::IMAGETYPE_FIRST;
    int32_t value_ = 0;
    bool valid_ = true;
};
