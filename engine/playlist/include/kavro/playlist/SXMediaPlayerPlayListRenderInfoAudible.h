// The audible render record of one video frame: its playlist frame index,
// the number of audio sample frames that belong to it, and one node per
// audible source that covers it.
//
// Ownership: the record owns its nodes and destroys them with itself.
// Threading: `lock` guards the node list; the audible renderer holds it
// while it walks the nodes. Usable once the mutex exists (`initialised`).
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
    ~SXMediaPlayerPlayListRenderInfoAudible() override;

    std::vector<SXMediaPlayerPlayListRenderInfoAudibleNode*> nodes;  // owned; guarded by lock
    uint32_t numAudioSamples = 0;                                    // sample frames of this video frame
    pthread_mutex_t lock;
    bool lockReady = false;
    bool initialised = false;
};
