// The image set of one output frame as the finisher files it and the
// presentation thread takes it: an SXMediaPlayerImageSet that is also a
// keyed-queue entry, keyed by the playlist frame index, and stamped with the
// time it was made (or set).
//
// Ownership: like the plain set, the images are borrowed; the destructor
// empties the map without releasing them. Threading: no lock; the keyed
// queues serialize the hand-over.
#pragma once

#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

class SXMediaPlayerImageSetAsyncPipeline : public SXMediaPlayerImageSet,
                                           public SXMediaPlayerKeyedQueueEntry<unsigned int> {
public:
    // An empty set for frame 0, stamped with the current time.
    SXMediaPlayerImageSetAsyncPipeline();
    ~SXMediaPlayerImageSetAsyncPipeline() override = default;

    // The playlist frame index.
    unsigned int GetKey() const override { return playListFrameIndex_; }

    // Returns: 0; 1 invalid; the getter 2 for a null out.
    SXMediaPlayerError::Type SetPlayListFrameIndex(unsigned int index);
    SXMediaPlayerError::Type GetPlayListFrameIndex(unsigned int* index) const;
    // Microseconds since the epoch (SXMediaPlayerOSUtilities::GetTime).
    // Returns: 0; 1 invalid; 2 for a null argument.
    SXMediaPlayerError::Type SetTime(const SXMediaPlayerOSUtilities::Time* time);
    SXMediaPlayerError::Type GetTime(SXMediaPlayerOSUtilities::Time* time) const;

private:
    unsigned int playListFrameIndex_ = 0;
    SXMediaPlayerOSUtilities::Time time_ = 0;
};
