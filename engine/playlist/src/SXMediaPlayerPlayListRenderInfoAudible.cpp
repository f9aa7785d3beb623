/*
 * Holds the audio nodes of one playlist frame in order and owns them, under a mutex. Pushing takes
 * a node over from the caller; popping, clearing and destruction delete nodes. Each takeLock
 * argument lets a caller that already holds the mutex pass false.
 */
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"

#include "kavro/playlist/PosixLock.h"

using Record = SXMediaPlayerPlayListRenderInfoAudible;

Record::SXMediaPlayerPlayListRenderInfoAudible() {
    lockReady = pthread_mutex_init(&lock, nullptr) == 0;
    initialised = lockReady;
}

Record::~SXMediaPlayerPlayListRenderInfoAudible() {
    Clear(true);
    // An uninitialised record still owns what was pushed into it.
    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : nodes)
        delete node;
    if (lockReady)
        pthread_mutex_destroy(&lock);
}

// Does nothing if the mutex could not be initialised, which is why the destructor has its own
// delete loop.
void Record::Clear(bool takeLock) {
    if (!initialised)
        return;
    PosixLock guard(&lock, takeLock);
    SetPlayListFrameIndex(0);
    numAudioSamples = 0;
    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : nodes)
        delete node;
    nodes.clear();
}

// On success the caller's pointer becomes null, as the record now owns the node. On
// ERROR_INVALID_ARG nothing has changed hands.
SXMediaPlayerError::Type Record::PushBackRenderInfoAudibleNode(SXMediaPlayerPlayListRenderInfoAudibleNode** node,
                                                               bool takeLock) {
    if (!node || !*node)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    PosixLock guard(&lock, takeLock && lockReady);
    nodes.push_back(*node);
    *node = nullptr;
    return SXMediaPlayerError::ERROR_OKAY;
}

SXMediaPlayerError::Type Record::PopFrontRenderInfoAudibleNode(bool takeLock) {
    PosixLock guard(&lock, takeLock && lockReady);
    if (nodes.empty())
        return SXMediaPlayerError::ERROR_OP_FAILED;
    delete nodes.front();
    nodes.erase(nodes.begin());
    return SXMediaPlayerError::ERROR_OKAY;
}
