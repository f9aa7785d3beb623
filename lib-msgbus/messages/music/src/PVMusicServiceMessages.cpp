/*
 * Defines the music topic stem, the ready topic and the member keys that the header declares
 * extern; its include gives these const pointers external linkage.
 */
#include "kavro/messages/music/PVMusicServiceMessages.h"

#include "kavro/messages/music/MusicTopics.h"

namespace PVMessageBus {
namespace MusicService {

// Initialised from constant addresses, so the pointers hold before any dynamic initialiser runs.
const char* const kMusicTopicPrefix = kavro::topics::music::kCommandStem;
const char* const kMusicReadyTopic = kavro::topics::music::kReady;

const char* const kMusicCatalogKey = "MusicCatalog";
const char* const kSongTemplateKey = "SongTemplate";
const char* const kSongIdKey = "SongId";
const char* const kSongFilePathKey = "SongFilePath";
const char* const kDefaultSongKey = "DefaultSong";
const char* const kDurationSecsKey = "DurationSecs";
const char* const kSongInfoJSONKey = "SongInfoJSON";
const char* const kNumSamplesKey = "NumSamples";
// The "Key" ending is part of the wire text here, unlike "SongId"; peers match it exactly.
const char* const kWaveformDataKey = "WaveformDataKey";
const char* const kOffsetStartKey = "OffsetStartKey";
const char* const kOffsetDurationKey = "OffsetDurationKey";
const char* const kVideoCatalogKey = "VideoCatalogKey";

}  // namespace MusicService
}  // namespace PVMessageBus
