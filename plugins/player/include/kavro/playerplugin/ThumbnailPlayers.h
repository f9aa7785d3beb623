// Thumbnail players: one process-wide engine player renders every thumbnail,
// and each thumbnail source (a file or a playlist document) keeps a playlist
// of its own in a PlayerThumbnailStruct. A frame grab puts the source's
// playlist into the shared player when it is not the one loaded there.
//
// Ownership: a PlayerThumbnailStruct owns its playlist and belongs to its
// caller (the thumbnail thread), who frees it with deallocThumbnailPlayer.
// The shared player is made on first use and destroyed by
// deallocAllThumbnailPlayers.
// Threading: any thread; the shared player and the record of its playlist
// are guarded by a lock of this module, so that several thumbnail threads of
// one process (the player's and the storyteller's) do not race on them.
#pragma once

#include <QtCore/QString>

class QImage;
class SXMediaPlayer;
class SXMediaPlayerImage;
class SXMediaPlayerPlayList;

struct PlayerThumbnailStruct {
    SXMediaPlayer* player = nullptr;            // the shared player when made
    SXMediaPlayerPlayList* playlist = nullptr;  // owned
};

// A thumbnail player of one file: a one-entry document that shows the
// file's first 1000000 s, built with the JSON layer (the path as given,
// escaped). Returns: as allocThumbnailPlayerWithPlaylist.
PlayerThumbnailStruct* allocThumbnailPlayer(const QString& path, int width, int height);
// A thumbnail player of a playlist document, built at width x height and
// rebuilt at the engine's suggested playback size for the material. Returns:
// a new record, or null when the shared player cannot be made or stopped,
// the document is refused or a playlist cannot be built. Failures print
// their line on standard output.
PlayerThumbnailStruct* allocThumbnailPlayerWithPlaylist(const QString& playlistText, int width, int height);
// Renders a frame of the thumbnail's playlist into image (32-bit RGB of the
// frame's size). Returns: false for a null record or image, a playlist the
// shared player refuses, or a frame that cannot be rendered or copied.
bool getImageFrameFromThumbnailPlayer(PlayerThumbnailStruct* thumbnail, int frameIndex, QImage* image);
// Stops the shared player, takes its playlist away and frees the record with
// its playlist; null is ignored.
void deallocThumbnailPlayer(PlayerThumbnailStruct* thumbnail);
// Stops and destroys the shared player.
void deallocAllThumbnailPlayers();

// An engine image copied into image as 32-bit RGB: 8-bit images with four
// channels in blue-green-red-alpha order are copied row by row as their
// pitch holds them; other layouts are converted to that in place first when
// the engine can (8-bit RGB orders and YUV forms), else refused, and so is an
// image whose buffer does not hold its rows. Returns: true when image holds
// the frame; image is left alone otherwise.
bool CopyEngineImage(SXMediaPlayerImage* frame, QImage* image);
// The frame grab both the facade and the thumbnail players use: the engine
// player's rendered frame, copied by CopyEngineImage and handed back.
// Returns: true when image holds the frame.
bool GrabEngineFrame(SXMediaPlayer* player, unsigned int frameIndex, QImage* image);
