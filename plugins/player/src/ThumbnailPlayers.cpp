#include "kavro/playerplugin/ThumbnailPlayers.h"

#include <QtCore/QDebug>
#include <QtGui/QImage>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playerplugin/PlayListDocument.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

namespace {

// The shared player and the playlist it was last given (null after a clear).
std::mutex sharedLock;
std::unique_ptr<SXMediaPlayer> sharedPlayer;      // guarded by sharedLock
SXMediaPlayerPlayList* sharedPlayList = nullptr;  // guarded by sharedLock

struct JSONDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JSONPtr = std::unique_ptr<cJSON, JSONDeleter>;

// Made, set to full video and screennail still resolution, and stopped;
// null when any step fails. Called with sharedLock held.
SXMediaPlayer* SharedPlayer() {
    if (!sharedPlayer) {
        auto made = std::make_unique<SXMediaPlayer>();
        if (!made->IsValid())
            return nullptr;
        made->SetResolution(E::RESOLUTION_FULL);
        made->SetJPEGImportResolution(E::RESOLUTION_SCREENNAIL);
        sharedPlayer = std::move(made);
        sharedPlayList = nullptr;
    }
    if (sharedPlayer->SetPlaySpeed(0) != ERROR_OKAY)
        return nullptr;
    return sharedPlayer.get();
}

// Takes the playlist out of the shared player and forgets it. Called with
// sharedLock held.
void ClearSharedPlayList() {
    if (sharedPlayer)
        sharedPlayer->SetPlayList(nullptr);
    sharedPlayList = nullptr;
}

// The frame size of the video entry at track 0, entry 0, as the aspect;
// false when there is none or it has no size.
bool FirstVideoAspect(SXMediaPlayerPlayList* list, unsigned int* width, unsigned int* height) {
    if (list->LockVisualTracksMapLock() != ERROR_OKAY)
        return false;
    auto* video = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(list->GetPlayListEntryVisual(0, 0));
    const bool found = video && video->GetFrameDimensions(width, height) == ERROR_OKAY && *width && *height;
    list->UnlockVisualTracksMapLock();
    return found;
}

}  // namespace

bool CopyEngineImage(SXMediaPlayerImage* frame, QImage* image) {
    if (!frame || !image)
        return false;
    unsigned int width = 0, height = 0;
    if (!frame->IsAllocated() || frame->GetDimensions(&width, &height) != ERROR_OKAY || !width || !height)
        return false;
    auto isCopyable = [frame] {
        E::ColorSpace space = E::COLORSPACE_NONE;
        E::BitDepth depth = E::BITDEPTH_NONE;
        unsigned int alpha = 0;
        return frame->GetColorSpace(&space) == ERROR_OKAY && frame->GetBitDepth(&depth) == ERROR_OKAY &&
               frame->GetNumAC(&alpha) == ERROR_OKAY && space == E::COLORSPACE_BGRA && depth == E::BITDEPTH_8 &&
               alpha == 1;
    };
    if (!isCopyable() && (frame->Convert(E::COLORSPACE_BGRA, E::BITDEPTH_8) != ERROR_OKAY || !isCopyable()))
        return false;
    unsigned int pitch = 0;
    const uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    const size_t rowBytes = size_t(width) * 4;
    if (frame->GetPitch(&pitch) != ERROR_OKAY || pitch < rowBytes ||
        frame->GetPixelsPtrImmutable(&pixels, &capacity) != ERROR_OKAY || !pixels ||
        capacity < uint64_t(pitch) * (height - 1) + rowBytes)
        return false;
    QImage copy(int(width), int(height), QImage::Format_RGB32);
    if (copy.isNull())
        return false;
    for (unsigned int y = 0; y < height; ++y)
        std::memcpy(copy.scanLine(int(y)), pixels + size_t(y) * pitch, rowBytes);
    *image = std::move(copy);
    return true;
}

bool GrabEngineFrame(SXMediaPlayer* player, unsigned int frameIndex, QImage* image) {
    if (!player || !image)
        return false;
    SXMediaPlayerImage* frame = player->GetFrame(frameIndex);
    if (!frame)
        return false;
    const bool copied = CopyEngineImage(frame, image);
    player->GetRendererVisual()->ReleaseImage(frame);
    return copied;
}

PlayerThumbnailStruct* allocThumbnailPlayer(const QString& path, int width, int height) {
    JSONPtr root(cJSON_CreateObject());
    cJSON_AddNumberToObject(root.get(), "version", 1);
    cJSON_AddStringToObject(root.get(), "playlist_interpretation_method", "reinterpret");
    cJSON* playlist = cJSON_CreateObject();
    cJSON_AddItemToObject(root.get(), "playlist", playlist);
    cJSON_AddNumberToObject(playlist, "version", 1);
    cJSON_AddNumberToObject(playlist, "playhead_location_normalized", 0.0);
    cJSON* background = cJSON_CreateArray();
    for (int value : {0, 0, 0, 1})
        cJSON_AddItemToArray(background, cJSON_CreateNumber(value));
    cJSON_AddItemToObject(playlist, "background_color_normalized", background);
    cJSON* tracks = cJSON_CreateObject();
    cJSON_AddItemToObject(playlist, "video_tracks", tracks);
    cJSON* track = cJSON_CreateObject();
    cJSON_AddItemToObject(tracks, "0", track);
    cJSON_AddNumberToObject(track, "version", 1);
    cJSON_AddStringToObject(track, "has_attached_audio_track", "true");
    cJSON* entries = cJSON_CreateArray();
    cJSON_AddItemToObject(track, "entries", entries);
    cJSON* entry = cJSON_CreateObject();
    cJSON_AddItemToArray(entries, entry);
    cJSON_AddNumberToObject(entry, "version", 1);
    cJSON_AddStringToObject(entry, "type", "video");
    const QByteArray file = path.toUtf8();
    cJSON_AddStringToObject(entry, "file_path", file.constData());
    cJSON_AddNumberToObject(entry, "point_in_seconds", 0);
    cJSON_AddNumberToObject(entry, "playback_duration_seconds", 1000000);
    cJSON_AddStringToObject(entry, "terminal_point_edge_behavior", "clip");
    char* printed = cJSON_PrintUnformatted(root.get());
    if (!printed)
        return nullptr;
    const QString text = QString::fromUtf8(printed);
    cJSON_free(printed);
    return allocThumbnailPlayerWithPlaylist(text, width, height);
}

PlayerThumbnailStruct* allocThumbnailPlayerWithPlaylist(const QString& playlistText, int width, int height) {
    std::lock_guard<std::mutex> guard(sharedLock);
    SXMediaPlayer* player = SharedPlayer();
    if (!player)
        return nullptr;
    using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
    PlayListPtr built;
    auto fail = [&]() -> PlayerThumbnailStruct* {
        ClearSharedPlayList();
        return nullptr;
    };
    PlayListDocument document;
    if (document.Read(playlistText.toStdString(), true) != ERROR_OKAY)
        return fail();
    auto build = [&](unsigned int w, unsigned int h, unsigned int rate, unsigned int scale, unsigned int audio,
                     double pixelAspect) {
        return PlayListPtr(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
            document.playList(), nullptr, document.method().c_str(), w, h, rate, scale, audio, pixelAspect, true));
    };
    const unsigned int w = width > 0 ? unsigned(width) : 0, h = height > 0 ? unsigned(height) : 0;
    built = build(w, h, 1001, 30000, 48000, 1.0);
    if (!built)
        return fail();
    unsigned int aspectWidth = 0, aspectHeight = 0;
    if (!FirstVideoAspect(built.get(), &aspectWidth, &aspectHeight)) {
        const bool square = h && w / h == 1;
        aspectWidth = square ? 4 : 16;
        aspectHeight = square ? 3 : 9;
    }
    unsigned int sw = 0, sh = 0, rate = 0, scale = 0, audio = 0;
    double pixelAspect = 1.0;
    bool changed = false;
    E::ResolutionSet set;
    set.videoResolution = E::RESOLUTION_FULL;
    set.stillImageImportResolution = E::RESOLUTION_SCREENNAIL;
    if (built->SuggestOptimalProperties(aspectWidth, aspectHeight, 0, 0, 0, 0, 0, 0, 0, 0, &sw, &sh, &rate, &scale,
                                        &audio, &pixelAspect, &changed, set) != ERROR_OKAY) {
        qDebug() << "SuggestOptimalProperties FAILED";
        return fail();
    }
    if (changed) {
        PlayListPtr rebuilt = build(sw, sh, rate, scale, audio, pixelAspect);
        if (!rebuilt) {
            std::printf("Error - playlist parsing\n");
            return fail();
        }
        built = std::move(rebuilt);
    }
    sharedPlayList = built.get();
    if (player->SetPlayList(built.get()) != ERROR_OKAY)
        return fail();
    auto* thumbnail = new PlayerThumbnailStruct;
    thumbnail->player = player;
    thumbnail->playlist = built.release();
    return thumbnail;
}

bool getImageFrameFromThumbnailPlayer(PlayerThumbnailStruct* thumbnail, int frameIndex, QImage* image) {
    if (!thumbnail || !thumbnail->playlist || !image || frameIndex < 0)
        return false;
    std::lock_guard<std::mutex> guard(sharedLock);
    SXMediaPlayer* player = SharedPlayer();
    if (!player)
        return false;
    thumbnail->player = player;
    if (sharedPlayList != thumbnail->playlist) {
        if (player->SetPlayList(thumbnail->playlist) != ERROR_OKAY) {
            ClearSharedPlayList();
            return false;
        }
        sharedPlayList = thumbnail->playlist;
    }
    return GrabEngineFrame(player, unsigned(frameIndex), image);
}

void deallocThumbnailPlayer(PlayerThumbnailStruct* thumbnail) {
    if (!thumbnail)
        return;
    {
        std::lock_guard<std::mutex> guard(sharedLock);
        if (sharedPlayer)
            sharedPlayer->SetPlaySpeed(0);
        ClearSharedPlayList();
    }
    delete thumbnail->playlist;
    delete thumbnail;
}

void deallocAllThumbnailPlayers() {
    std::lock_guard<std::mutex> guard(sharedLock);
    if (sharedPlayer) {
        sharedPlayer->SetPlaySpeed(0);
        sharedPlayer->SetPlayList(nullptr);
    }
    sharedPlayer.reset();
    sharedPlayList = nullptr;
}
