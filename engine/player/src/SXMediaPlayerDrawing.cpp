// Drawing on request: the frame at the play head on every output, a cleared
// output, a single frame handed out, and the audio refresh.
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/player/SXMediaPlayerVisualizationThread.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;

namespace {

// Playlist kinds whose first clip may be drawn between frames: 3, and 10 (a
// storyboard's video source).
bool MayRenderSubframes(SXMediaPlayerPlayList* playlist) {
    const unsigned int type = playlist->GetType();
    return (type == 3 || type == 10) && playlist->SupportsSubframeRendering();
}

// Whether the first clip of the first visual track is retimed, so that the
// play head falls between its frames.
bool FirstClipIsRetimed(SXMediaPlayerPlayList* playlist) {
    playlist->LockVisualTracksMapLock();
    SXMediaPlayerPlayListEntryVisual* entry = playlist->GetPlayListEntryVisual(0, 0);
    const bool retimed = entry && !entry->RampedSpeedIsConstantUnitySpeed();
    playlist->UnlockVisualTracksMapLock();
    return retimed;
}

// A frame at or past the end of the playlist becomes its last frame (an
// empty playlist leaves it as it is). Returns: 0; the playlist's failure.
SXMediaPlayerError::Type ClampToLastFrame(SXMediaPlayerPlayList* playlist, unsigned int* frame) {
    unsigned int total = 0;
    const SXMediaPlayerError::Type result = playlist->GetTotalNumPlayableFrames(&total);
    if (result != ERROR_OKAY)
        return result;
    if (total != 0 && *frame >= total)
        *frame = total - 1;
    return ERROR_OKAY;
}

}  // namespace

SXMediaPlayer::Status SXMediaPlayer::ClampedPlayHeadLocked(unsigned int* frame) {
    SXMediaPlayerPlayList* playlist = playList_;
    if (!playlist)
        return ERROR_OP_FAILED;
    const Status result = playlist->GetFrameIndexPlayHeadLocation(frame);
    return result == ERROR_OKAY ? ClampToLastFrame(playlist, frame) : result;
}

SXMediaPlayer::Status SXMediaPlayer::Refresh(bool onlyWhenStopped,
                                             const std::function<bool(SXMediaPlayerImageSet*)>& render) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (onlyWhenStopped && playSpeed_ != 0)
        return ERROR_PLAYER_RUNNING;
    SXMediaPlayerImageSet set;
    Status result = ERROR_OKAY;
    {
        std::lock_guard<std::mutex> speedGuard(speedLock_);
        if (!onlyWhenStopped || playSpeed_ == 0) {
            bool clear = false;
            {
                std::lock_guard<std::mutex> playListGuard(playListLock_);
                clear = !playList_ || render(&set);
            }
            result = clear || DrawProc(&set) != ERROR_OKAY ? ClearVideo() : ERROR_OKAY;
        }
    }
    rendererVisual_->ReleaseImages(&set);
    return result;
}

SXMediaPlayer::Status SXMediaPlayer::RefreshVideo(bool onlyWhenStopped) {
    return Refresh(onlyWhenStopped, [this](SXMediaPlayerImageSet* set) {
        SXMediaPlayerPlayList* playlist = playList_;
        if (MayRenderSubframes(playlist) && FirstClipIsRetimed(playlist)) {
            double normalized = 0.0;
            return playlist->GetNormalizedPlayHeadLocation(&normalized) != ERROR_OKAY ||
                   rendererVisual_->GetSubframeImageSetSync(normalized, set) != ERROR_OKAY;
        }
        unsigned int frame = 0;
        return ClampedPlayHeadLocked(&frame) != ERROR_OKAY ||
               rendererVisual_->GetImageSetSync(frame, set, 0) != ERROR_OKAY;
    });
}

SXMediaPlayer::Status SXMediaPlayer::RefreshVideoForCutPointSlip(unsigned int track, bool onlyWhenStopped) {
    return Refresh(onlyWhenStopped, [&](SXMediaPlayerImageSet* set) {
        unsigned int frame = 0;
        if (ClampedPlayHeadLocked(&frame) != ERROR_OKAY)
            return true;
        // A slip that cannot be rendered still draws what the set holds:
        // the outputs then show nothing new.
        rendererVisual_->GetImageSetSyncForCutPointSlip(frame, set, track);
        return false;
    });
}

SXMediaPlayer::Status SXMediaPlayer::ClearVideo() {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(visualizerLock_);
    return SXMediaPlayerVisualizationThread::ClearAll(visualizers_);
}

SXMediaPlayer::Status SXMediaPlayer::DrawProc(SXMediaPlayerImageSet* set) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (!set)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(visualizerLock_);
    return SXMediaPlayerVisualizationThread::DrawProc(visualizers_, set);
}

SXMediaPlayer::Status SXMediaPlayer::RefreshAudio(bool onlyWhenStopped) {
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    if (onlyWhenStopped && playSpeed_ != 0)
        return ERROR_PLAYER_RUNNING;
    {
        std::lock_guard<std::mutex> guard(audiblizerLock_);
        if (!audiblizer_)
            return ERROR_OKAY;
    }
    unsigned int frame = 0;
    {
        std::lock_guard<std::mutex> speedGuard(speedLock_);
        if (!onlyWhenStopped || playSpeed_ == 0) {
            std::lock_guard<std::mutex> playListGuard(playListLock_);
            if (SXMediaPlayerPlayList* playlist = playList_)
                playlist->GetFrameIndexPlayHeadLocation(&frame);
        }
    }
    // Without a chunk set the audible renderer refuses the request, so
    // nothing that is heard changes.
    return rendererAudible_->GetAudioChunkSetSync(frame, nullptr, true);
}

SXMediaPlayerImage* SXMediaPlayer::GetFrame(unsigned int frameIndex) {
    // Past the end the last frame is handed out, as RefreshVideo draws it.
    {
        std::lock_guard<std::mutex> guard(playListLock_);
        if (SXMediaPlayerPlayList* playlist = playList_)
            ClampToLastFrame(playlist, &frameIndex);
    }
    SXMediaPlayerImageSet set;
    rendererVisual_->GetImageSetSync(frameIndex, &set, 0);
    SXMediaPlayerImage* image = set.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST);
    set.images.erase(SXMediaPlayerEnums::IMAGETYPE_FIRST);
    rendererVisual_->ReleaseImages(&set);
    if (image && image->getTexture())
        image->downloadTexture();
    return image;
}
