#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"

SXMediaPlayerPlayListRenderInfoAudible::SXMediaPlayerPlayListRenderInfoAudible() {
    lockReady = pthread_mutex_init(&lock, nullptr) == 0;
    initialised = lockReady;
}

SXMediaPlayerPlayListRenderInfoAudible::~SXMediaPlayerPlayListRenderInfoAudible() {
    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : nodes)
        delete node;
    if (lockReady)
        pthread_mutex_destroy(&lock);
}
