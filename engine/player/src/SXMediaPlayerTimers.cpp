// The clock of a playback. The frame timer, the audio-master clock and the
// presentation, audio-queueing and notifier threads are not built yet: a
// non-zero speed is stored and handed to the visual renderer, but no frame
// advances by itself.
#include "kavro/player/SXMediaPlayer.h"

using namespace SXMediaPlayerError;

SXMediaPlayer::Status SXMediaPlayer::StartTimers() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayer::Status SXMediaPlayer::KillTimers() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    return ERROR_OKAY;
}

SXMediaPlayer::Status SXMediaPlayer::CallPlayHeadLocationCallbacksAsync() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    notifierEvent_.Signal();
    return ERROR_OKAY;
}
