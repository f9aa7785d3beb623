// The audio importers: each fills a chunk with the PCM samples of one
// audible render node (a clip's audio for one video frame).
//
// SXMediaPlayerImporterAudibleLPCM reads uncompressed PCM through the
// engine's movie and AVI readers, one reader per file, closed after
// 2 × (track count) + 1 reads without use. Where it cannot deliver (file
// type, format, a failed read) it gives the node silence of its frame count
// and still returns 0, so that no stale pool audio is mixed.
//
// SXMediaPlayerImporterAudibleDefaultCoreAudioSupport decodes any other
// format through the platform's extended audio files (libavformat,
// libavcodec and libswresample here), converting to the node's rate,
// 16-bit samples and channel count, and keeps the last half second it
// decoded, so that consecutive frames cost one decode every half second.
//
// Ownership: the importer manager owns the importers; each owns its open
// files. Threading: none of their own; the manager's mutex serializes every
// call, and the LPCM importer guards its readers with its own mutex too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/compat/audiotoolbox/ExtAudioFile.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerRendererAudibleMember.h"

class SXMediaPlayerFileReader;
class SXMediaPlayerPlayListRenderInfoAudibleNode;

class SXMediaPlayerImporterAudible : public SXMediaPlayerRendererAudibleMember {
public:
    using Type = SXMediaPlayerError::Type;
    using Node = SXMediaPlayerPlayListRenderInfoAudibleNode;

    explicit SXMediaPlayerImporterAudible(SXMediaPlayerRendererAudible* renderer, uint32_t tracks = 1)
        : SXMediaPlayerRendererAudibleMember(renderer), numAudibleTracks_(tracks) {}
    ~SXMediaPlayerImporterAudible() override = default;

    virtual uint32_t NumberOfAudioChunksRequestedForPrivateCache() { return 0; }
    virtual uint32_t NumberOfSampleBuffersRequestedForPrivateCache() { return 0; }
    // Fills the chunk with the node's audio. Returns 0; 1 when not valid;
    // 2 for a null node or chunk; an importer's own failure.
    virtual Type GetAudioChunkSync(Node* node, SXMediaPlayerAudioChunk* chunk) = 0;
    virtual Type GetAudioChunkSyncUnbuffered(Node* node, SXMediaPlayerAudioChunk* chunk) {
        return GetAudioChunkSync(node, chunk);
    }
    // Stores the count. Returns 0.
    virtual Type SetNumAudibleTracksInPlayList(uint32_t tracks) {
        numAudibleTracks_ = tracks;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    uint32_t idleCount = 0;  // imports by the manager since this importer was used

protected:
    uint32_t numAudibleTracks_;
};

class SXMediaPlayerImporterAudibleLPCM : public SXMediaPlayerImporterAudible {
public:
    explicit SXMediaPlayerImporterAudibleLPCM(SXMediaPlayerRendererAudible* renderer);
    ~SXMediaPlayerImporterAudibleLPCM() override;

    // Returns 1 when not valid, 2 for a null node or chunk, else 0: a
    // refusal or failed read leaves a silent chunk of the node's frame count.
    Type GetAudioChunkSync(Node* node, SXMediaPlayerAudioChunk* chunk) override;
    // Closes and destroys every reader. Returns 0; 1 when not valid.
    virtual Type CloseAllFiles();
    // 'lpcm', 'sowt', 'twos' and 0.
    static bool SupportsDataFormat(uint32_t format);
    static uint32_t GetKeyDataFormat();
    size_t NumOpenReaders();

private:
    struct Reader;
    // Reads the node into the chunk; false when nothing was delivered.
    bool Read(Node& node, SXMediaPlayerAudioChunk& chunk);

    std::map<std::string, std::unique_ptr<Reader>> readers_;  // guarded by mutex_
    std::mutex mutex_;
    bool valid_ = true;
};

// The layer between the importer base and the platform-specific default
// importer.
class SXMediaPlayerImporterAudibleDefault : public SXMediaPlayerImporterAudible {
public:
    using SXMediaPlayerImporterAudible::SXMediaPlayerImporterAudible;
};

class SXMediaPlayerImporterAudibleDefaultCoreAudioSupport : public SXMediaPlayerImporterAudibleDefault {
public:
    using Description = kavro::audiotoolbox::AudioStreamBasicDescription;

    // Opens the node's file and sets the client format: the node's rate,
    // its requested channel count (the file's for 0) and bit depth. Not
    // valid when any of it fails.
    SXMediaPlayerImporterAudibleDefaultCoreAudioSupport(SXMediaPlayerRendererAudible* renderer, Node* node);
    ~SXMediaPlayerImporterAudibleDefaultCoreAudioSupport() override;

    bool IsValid() const { return valid_; }
    // Allocates the chunk (node's frames, channels, rate and bit depth,
    // interleaved, the channel count's layout), silent, then fills it.
    // Returns 0; 1 when not valid; 2 for a null node or chunk, a channel
    // count of 0 or a requested endianness other than 1; FillDstAudioChunk's
    // failure (the chunk then stays silent where it was not filled).
    Type GetAudioChunkSync(Node* node, SXMediaPlayerAudioChunk* chunk) override;
    // Copies `count` client frames from frame `start` into the chunk through
    // the half-second block cache. Returns 0; 2 for a null chunk, a count of
    // 0, a client bit depth other than 16 or 24, a file or client rate of 0,
    // or frames past the file's end; 5 when seeking or decoding fails or the
    // file delivers fewer frames than its length promised.
    Type FillDstAudioChunk(SXMediaPlayerAudioChunk* chunk, uint32_t start, uint32_t count);
    // Whether the client format equals the description field by field.
    bool Matches(const Description& description) const;
    static bool SupportsDataFormat() { return true; }
    static uint32_t GetKeyDataFormat();

private:
    kavro::audiotoolbox::ExtAudioFileRef file_ = nullptr;
    Description client_{};
    std::string fileName_;
    SXMediaPlayerAudioChunk cache_;  // the last block read
    uint32_t cacheFirst_ = 0;        // client frame of the block's first frame
    uint32_t cacheEnd_ = 0;          // one past its last frame
    uint32_t fileRate_ = 0;
    uint64_t fileLength_ = 0;  // frames at the file's rate
    uint32_t fileChannels_ = 0;
    uint32_t blockLength_ = 0;  // half a second at the client rate
    bool valid_ = false;
};
