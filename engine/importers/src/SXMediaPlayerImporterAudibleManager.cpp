#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"

#include "kavro/avireader/AVIReader.h"
#include "kavro/importers/SXMediaPlayerFileHeaderParserAudible.h"
#include "kavro/importers/SXMediaPlayerImporterAudible.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/quicktime/QuickTimeReader.h"
#include "kavro/render/AudioWorkerSweep.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"

using namespace SXMediaPlayerError;
using Manager = SXMediaPlayerImporterAudibleManager;
using Track = SXMediaPlayerFileInfoAudio::Track;

namespace {

using MovieReader = QuickTimeReader<SyncFileReader>;

// The media time at which the first non-empty edit of an audio track starts:
// the encoder's priming samples that playback skips (0 without an edit list).
uint32_t PrimingSamples(SorvexQuickTime64Atom::MovieAtom& movie, uint32_t audioIndex) {
    uint32_t index = 0;
    if (movie.MapAudioTrackIndexToGlobalTrackIndex(audioIndex, &index) != 0 || index >= movie.tracks.size())
        return 0;
    const auto& edit = movie.tracks[index].edit;
    if (!edit || !edit->editList)
        return 0;
    for (const auto& entry : edit->editList->editListTable) {
        if (entry.mediaTime >= 0)
            return static_cast<uint32_t>(entry.mediaTime);
    }
    return 0;
}

// The audio tracks of a movie file as the movie reader gives them. False
// when the file does not open or a track cannot be read.
bool ReadMovieTracks(const std::string& fileName, std::vector<Track>* tracks) {
    MovieReader reader;
    if (reader.Open(fileName.c_str()) != 0)
        return false;
    uint32_t count = 0;
    bool ok = reader.movieAtom.GetNumAudioTracks(&count) == 0;
    for (uint32_t i = 0; ok && i < count; ++i) {
        Track track;
        double rate = 0;
        ok = reader.movieAtom.GetAudioDataFormat(i, &track.dataFormat) == 0 &&
             reader.movieAtom.GetAudioDuration(i, &track.duration) == 0 &&
             reader.movieAtom.GetAudioSampleRate(i, &rate) == 0 && rate >= 0 && rate <= 4294967295.0;
        track.sampleRate = ok ? static_cast<unsigned int>(rate) : 0;
        // The length that plays: without the priming samples of a
        // compressed track.
        const uint32_t priming = ok ? PrimingSamples(reader.movieAtom, i) : 0;
        if (priming < track.duration)
            track.duration -= priming;
        if (ok)
            tracks->push_back(track);
    }
    reader.Close();
    return ok;
}

// The audio track of an AVI file. False when the file does not open or has
// no readable audio stream.
bool ReadAviTracks(const std::string& fileName, std::vector<Track>* tracks) {
    AVIFileReader reader;
    if (reader.OpenFile(fileName.c_str()) != AVI_S_OK)
        return false;
    int format = 0, duration = 0, rate = 0;
    const bool ok = reader.GetAudioFormat(&format, nullptr) == kAVIGetterOk &&
                    reader.GetAudioDuration(&duration) == kAVIGetterOk &&
                    reader.GetAudioSampleRate(&rate) == kAVIGetterOk && rate > 0;
    if (ok) {
        Track track;
        track.dataFormat = static_cast<unsigned int>(format);
        track.duration = duration < 0 ? 0u : static_cast<unsigned int>(duration);
        track.sampleRate = static_cast<unsigned int>(rate);
        tracks->push_back(track);
    }
    reader.Destroy();
    return ok;
}

}  // namespace

Manager::SXMediaPlayerImporterAudibleManager(SXMediaPlayerRendererAudible* renderer) : renderer_(renderer) {}

Manager::~SXMediaPlayerImporterAudibleManager() {
    CloseAllFiles();
}

SXMediaPlayerError::Type Manager::GetAudioChunksSync(SXMediaPlayerPlayListRenderInfoAudible* record, bool unbuffered) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!record || !renderer_)
        return ERROR_INVALID_ARG;
    SXMediaPlayerError::Type status = ERROR_OKAY;
    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record->nodes) {
        if (!node)
            return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        if (node->fileName.empty()) {
            SXMediaPlayerAudioChunk* chunk = nullptr;
            if ((status = renderer_->AcquireAvailableAudioChunk(&chunk)) != ERROR_OKAY)
                continue;
            status = chunk->Alloc(node->numFrames, 1, node->sampleRate, SXMediaPlayerEnums::BITDEPTH_32,
                                  SXMediaPlayerEnums::ENDIAN_LITTLE, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO, true);
            if (status == ERROR_OKAY)
                chunk->FillWithSilence();
            if (node->chunk)
                renderer_->ReleaseAudioChunk(node->chunk);
            node->chunk = chunk;
            continue;
        }
        SXMediaPlayerEnums::BitDepth depth = SXMediaPlayerEnums::BITDEPTH_16;
        SXMediaPlayerEnums::Endian endian = SXMediaPlayerEnums::ENDIAN_LITTLE;
        renderer_->GetBitDepth(&depth);
        renderer_->GetEndian(&endian);
        node->requestedBitDepth = depth;
        node->requestedEndian = endian;
        node->requestedNumChannels = 0;
        status = GetAudioChunkSync(node, unbuffered);
    }
    return status;
}

SXMediaPlayerError::Type Manager::GetAudioChunkSync(SXMediaPlayerPlayListRenderInfoAudibleNode* node, bool unbuffered) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!node || !renderer_)
        return ERROR_INVALID_ARG;
    // The null GUID names no clip either.
    const std::string key = node->clipGUID.Get();
    if (key.empty() || node->clipGUID == SXMediaPlayerCrossPlatformGUID::NULLGUID)
        return ERROR_GET_PROPERTY_FAILED;
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = importers_.find(key);
    if (it == importers_.end()) {
        std::unique_ptr<SXMediaPlayerImporterAudible> importer;
        if (SXMediaPlayerImporterAudibleLPCM::SupportsDataFormat(node->dataFormat))
            importer = std::make_unique<SXMediaPlayerImporterAudibleLPCM>(renderer_);
        else
            importer = std::make_unique<SXMediaPlayerImporterAudibleDefaultCoreAudioSupport>(renderer_, node);
        it = importers_.emplace(key, std::move(importer)).first;
    }
    SXMediaPlayerImporterAudible& importer = *it->second;
    if (SXMediaPlayerError::Type status = importer.SetNumAudibleTracksInPlayList(numAudibleTracks_);
        status != ERROR_OKAY)
        return status;
    importer.idleCount = 0;
    SXMediaPlayerAudioChunk* chunk = nullptr;
    if (SXMediaPlayerError::Type status = renderer_->AcquireAvailableAudioChunk(&chunk); status != ERROR_OKAY)
        return status;
    const SXMediaPlayerError::Type status =
        unbuffered ? importer.GetAudioChunkSyncUnbuffered(node, chunk) : importer.GetAudioChunkSync(node, chunk);
    if (node->chunk)
        renderer_->ReleaseAudioChunk(node->chunk);
    node->chunk = chunk;
    audio_chain::SweepIdleWorkers(importers_, 2ull * numAudibleTracks_ + 1);
    return status;
}

SXMediaPlayerError::Type Manager::SetNumAudibleTracksInPlayList(uint32_t tracks) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    numAudibleTracks_ = tracks;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Manager::CloseAllFiles() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    importers_.clear();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Manager::ShutDownSyncImporters() {
    return CloseAllFiles();
}

size_t Manager::NumImporters() {
    std::lock_guard<std::mutex> guard(mutex_);
    return importers_.size();
}

SXMediaPlayerError::Type Manager::GetFileInfo(const std::string& fileName, SXMediaPlayerFileInfoAudio* info) {
    if (!info)
        return ERROR_INVALID_ARG;
    info->tracks.clear();
    // A FIFO or a device would block every reader below in its open.
    if (!SXMediaPlayerOSUtilities::IsRegularFile(fileName))
        return ERROR_OP_FAILED;
    SXMediaPlayerEnums::FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
    SXMediaPlayerImporterManager::GetFileType(fileName, &type);
    std::vector<Track> tracks;
    bool read = false;
    if (type == SXMediaPlayerEnums::FILETYPE_MOV || type == SXMediaPlayerEnums::FILETYPE_MP4)
        read = ReadMovieTracks(fileName, &tracks);
    else if (type == SXMediaPlayerEnums::FILETYPE_AVI)
        read = ReadAviTracks(fileName, &tracks);
    if (read) {
        bool allAtReaderRate = true;
        for (const Track& track : tracks)
            allAtReaderRate = allAtReaderRate && track.sampleRate == kReaderSampleRate;
        if (tracks.empty() || allAtReaderRate) {
            info->tracks = std::move(tracks);
            return ERROR_OKAY;
        }
    }

    SXMediaPlayerFileHeaderParserAudibleDefaultCoreAudioSupport parser;
    if (SXMediaPlayerError::Type status = parser.Open(fileName); status != ERROR_OKAY)
        return status;
    Track track;
    track.dataFormat = kDataFormatDefault;
    SXMediaPlayerError::Type status = parser.GetAudioSampleRate(0, &track.sampleRate);
    if (status == ERROR_OKAY)
        status = parser.GetAudioDuration(0, &track.duration);
    parser.Close();
    if (status == ERROR_OKAY)
        info->tracks.push_back(track);
    return status;
}

bool Manager::SupportsDataFormat(unsigned int) {
    return true;
}

SXMediaPlayerError::Type Manager::AcquireStatics() {
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Manager::ReleaseStatics() {
    return ERROR_OKAY;
}
