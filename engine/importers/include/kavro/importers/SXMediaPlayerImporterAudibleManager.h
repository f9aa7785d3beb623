// The import stage of the audio chain: one importer per clip (keyed by the
// text of the clip's GUID), chosen by the clip's audio data format. PCM
// ('lpcm', 'sowt', 'twos' and 0) goes to the LPCM importer over the engine's
// movie and AVI readers; everything else to the default importer over the
// platform's extended audio files. An importer left unused for
// 2 × (audible tracks) + 1 node imports is closed.
//
// The class-level part describes a file's audio tracks (sample rate, length
// in sample frames and data format of each): MOV and MP4 files whose audio
// tracks all run at 48000 Hz track by track through the engine's movie
// reader, AVI files through the AVI reader, anything else through the
// header parser as one track of data format 'deft'.
//
// Ownership: owns its importers; the renderer is borrowed.
// Threading: one mutex guards the importer map and is held across the
// import of a node; the renderer's pool lock is taken inside. The
// class-level functions hold no state and take no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/entries/SXMediaPlayerFileInfoAudio.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

class SXMediaPlayerImporterAudible;
class SXMediaPlayerPlayListRenderInfoAudible;
class SXMediaPlayerPlayListRenderInfoAudibleNode;
class SXMediaPlayerRendererAudible;

class SXMediaPlayerImporterAudibleManager : public SXMediaPlayerRenderAudibleImportStage {
public:
    using Type = SXMediaPlayerError::Type;

    // Data formats, first character in the most significant byte.
    static constexpr unsigned int kDataFormatLPCM = 0x6C70636D;     // "lpcm"
    static constexpr unsigned int kDataFormatSowt = 0x736F7774;     // "sowt"
    static constexpr unsigned int kDataFormatTwos = 0x74776F73;     // "twos"
    static constexpr unsigned int kDataFormatDefault = 0x64656674;  // "deft"
    // The rate at which the movie reader's own description is trusted.
    static constexpr unsigned int kReaderSampleRate = 48000;

    explicit SXMediaPlayerImporterAudibleManager(SXMediaPlayerRendererAudible* renderer);
    SXMediaPlayerImporterAudibleManager(const SXMediaPlayerImporterAudibleManager&) = delete;
    SXMediaPlayerImporterAudibleManager& operator=(const SXMediaPlayerImporterAudibleManager&) = delete;
    // Runs CloseAllFiles.
    ~SXMediaPlayerImporterAudibleManager() override;

    bool IsValid() const { return valid_; }

    // Every operation: 1 when not valid, 2 for a null argument.

    // Gives every node of the record a chunk: silence (mono float) for a
    // node without a file, else the clip's import with the renderer's bit
    // depth and endianness and the file's channels. Returns the status of
    // the last node; 24 at a null node.
    Type GetAudioChunksSync(SXMediaPlayerPlayListRenderInfoAudible* record, bool unbuffered) override;
    // Imports one node through its clip's importer into a fresh chunk from
    // the pool, which replaces the node's chunk. Returns the importer's
    // status; 42 for a node without a clip GUID; 0 when the importer cannot
    // be kept.
    Type GetAudioChunkSync(SXMediaPlayerPlayListRenderInfoAudibleNode* node, bool unbuffered) override;
    // The number of audible tracks of the playlist (sets the idle limit).
    Type SetNumAudibleTracksInPlayList(uint32_t tracks) override;
    // Destroys every importer (closing its files). Returns 0.
    Type CloseAllFiles() override;
    Type ShutDownSyncImporters();
    // The number of open importers.
    size_t NumImporters();

    // Empties the record's track list and appends one track per audio track
    // of the file. Returns 0 (an empty list when the file has no audio
    // track); 2 for a null record; the header parser's failure (5 when the
    // file cannot be opened, or is not a regular file: a FIFO is never
    // opened; the list is then empty).
    static Type GetFileInfo(const std::string& fileName, SXMediaPlayerFileInfoAudio* info);
    // True for every format.
    static bool SupportsDataFormat(unsigned int format);
    // Nothing to set up or tear down. Return 0.
    static Type AcquireStatics();
    static Type ReleaseStatics();

private:
    SXMediaPlayerRendererAudible* renderer_;
    std::map<std::string, std::unique_ptr<SXMediaPlayerImporterAudible>> importers_;  // guarded by mutex_
    std::mutex mutex_;
    bool valid_ = true;
    uint32_t numAudibleTracks_ = 1;  // guarded by mutex_
};
