// The audible render record of one video frame: its playlist frame index,
// the number of audio sample frames that belong to it, and one node per
// audible source that covers it.
//
// Ownership: the record owns its nodes and destroys them with itself.
// Threading: `lock` guards the node list; the audible renderer holds it
// while it walks the nodes. Operations with a `lock` flag take it when the
// flag is set (a caller that holds it passes false). Usable once the mutex exists (`initialised`).
#pragma once

#include <pthread.h>

#include <cstdint>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfo.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudibleNode.h"

class SXMediaPlayerPlayListRenderInfoAudible : public SXMediaPlayerPlayListRenderInfo {
public:
    SXMediaPlayerPlayListRenderInfoAudible();
    SXMediaPlayerPlayListRenderInfoAudible(const SXMediaPlayerPlayListRenderInfoAudible&) = delete;
    SXMediaPlayerPlayListRenderInfoAudible& operator=(const SXMediaPlayerPlayListRenderInfoAudible&) = delete;
    // Clear(true), then the mutex is destroyed.
    ~SXMediaPlayerPlayListRenderInfoAudible() override;

    // Resets the record for reuse: frame index and sample count 0, every
    // node deleted. Nothing when not initialised.
    virtual void Clear(bool lock);
    // Appends the node; the record owns it and *node becomes null. Returns
    // 0; 2 for a null pointer or node.
    SXMediaPlayerError::Type PushBackRenderInfoAudibleNode(SXMediaPlayerPlayListRenderInfoAudibleNode** node,
                                                           bool lock);
    // Deletes the first node. Returns 0; 5 when the record has no node.
    SXMediaPlayerError::Type PopFrontRenderInfoAudibleNode(bool lock);

    std::vector<SXMediaPlayerPlayListRenderInfoAudibleNode*> nodes;  // owned; guarded by lock
    uint32_t numAudioSamples = 0;                                    // sample frames of this video frame
    pthread_mutex_t lock;
    bool lockReady = false;
    bool initialised = false;
};
