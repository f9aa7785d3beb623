// The base of the per-frame render records: the playlist frame index of the
// output frame the record describes, which is also its key in the render
// pipeline's keyed queues.
//
// Not synchronized: the derived records guard their own contents.
#pragma once

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"

class SXMediaPlayerPlayListRenderInfo : public SXMediaPlayerKeyedQueueEntry<unsigned int> {
public:
    SXMediaPlayerPlayListRenderInfo() = default;
    ~SXMediaPlayerPlayListRenderInfo() override = default;

    unsigned int GetKey() const override { return playListFrameIndex_; }

    // Returns 0.
    SXMediaPlayerError::Type SetPlayListFrameIndex(unsigned int index) {
        playListFrameIndex_ = index;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    // Returns 0; 2 for a null output.
    SXMediaPlayerError::Type GetPlayListFrameIndex(unsigned int* index) const {
        return SXMediaPlayerError::GiveValue(true, index, playListFrameIndex_);
    }

private:
    unsigned int playListFrameIndex_ = 0;
};
