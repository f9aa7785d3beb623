#include "kavro/importers/SXMediaPlayerImporterAudible.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudibleNode.h"
#include "kavro/render/AudioWorkerSweep.h"

using namespace SXMediaPlayerError;
namespace at = kavro::audiotoolbox;
using Manager = SXMediaPlayerImporterAudibleManager;

namespace {

// Silence of the node's frame count in the node's requested shape (stereo
// when the request leaves the channels open).
void GiveSilence(SXMediaPlayerPlayListRenderInfoAudibleNode& node, SXMediaPlayerAudioChunk& chunk) {
    const uint32_t channels = node.requestedNumChannels == 1 ? 1 : 2;
    auto depth = static_cast<SXMediaPlayerEnums::BitDepth>(node.requestedBitDepth);
    uint32_t size = 0;
    if (SXMediaPlayerAudioChunk::GetDatumSizeForBitDepth(depth, &size) != ERROR_OKAY)
        depth = SXMediaPlayerEnums::BITDEPTH_16;
    if (chunk.Alloc(
            node.numFrames, channels, node.sampleRate, depth, SXMediaPlayerEnums::ENDIAN_LITTLE,
            channels == 1 ? SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO : SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO,
            true) == ERROR_OKAY)
        chunk.FillWithSilence();
}

// The layout the default importer gives a channel count.
SXMediaPlayerEnums::AudioChannelLayout LayoutForChannels(uint32_t channels) {
    switch (channels) {
        case 1:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO;
        case 2:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
        case 4:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_FOA;
        case 6:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1;
        case 8:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_7_1;
        case 9:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_SOA;
        case 16:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA;
        default:
            return SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_NONE;
    }
}

}  // namespace

// ---- LPCM

struct SXMediaPlayerImporterAudibleLPCM::Reader {
    std::unique_ptr<SXMediaPlayerFileReader> file;
    SXMediaPlayerFileReaderCounterExtender* counter = nullptr;
    uint32_t idleCount = 0;
};

SXMediaPlayerImporterAudibleLPCM::SXMediaPlayerImporterAudibleLPCM(SXMediaPlayerRendererAudible* renderer)
    : SXMediaPlayerImporterAudible(renderer, 2) {}

SXMediaPlayerImporterAudibleLPCM::~SXMediaPlayerImporterAudibleLPCM() {
    CloseAllFiles();
}

bool SXMediaPlayerImporterAudibleLPCM::SupportsDataFormat(uint32_t format) {
    return format == 0 || format == Manager::kDataFormatLPCM || format == Manager::kDataFormatSowt ||
           format == Manager::kDataFormatTwos;
}

uint32_t SXMediaPlayerImporterAudibleLPCM::GetKeyDataFormat() {
    return Manager::kDataFormatLPCM;
}

SXMediaPlayerError::Type SXMediaPlayerImporterAudibleLPCM::CloseAllFiles() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto& entry : readers_)
        entry.second->file->Close();
    readers_.clear();
    return ERROR_OKAY;
}

size_t SXMediaPlayerImporterAudibleLPCM::NumOpenReaders() {
    std::lock_guard<std::mutex> guard(mutex_);
    return readers_.size();
}

SXMediaPlayerError::Type SXMediaPlayerImporterAudibleLPCM::GetAudioChunkSync(Node* node,
                                                                             SXMediaPlayerAudioChunk* chunk) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!node || !chunk)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(mutex_);
    // A refusal is not the frame's failure, but the chunk must not keep the
    // audio of whichever frame the pool gave it for before.
    if (!Read(*node, *chunk))
        GiveSilence(*node, *chunk);
    return ERROR_OKAY;
}

bool SXMediaPlayerImporterAudibleLPCM::Read(Node& node, SXMediaPlayerAudioChunk& chunk) {
    auto it = readers_.find(node.fileName);
    if (it == readers_.end()) {
        SXMediaPlayerEnums::FileType type = SXMediaPlayerEnums::FILETYPE_NONE;
        if (SXMediaPlayerImporterManager::GetFileType(node.fileName, &type) != ERROR_OKAY)
            return false;
        auto reader = std::make_unique<Reader>();
        if (type == SXMediaPlayerEnums::FILETYPE_MOV || type == SXMediaPlayerEnums::FILETYPE_MP4) {
            auto file = std::make_unique<SXMediaPlayerMOVFileReaderWithCounter>();
            reader->counter = file.get();
            reader->file = std::move(file);
        } else if (type == SXMediaPlayerEnums::FILETYPE_AVI) {
            auto file = std::make_unique<SXMediaPlayerAVIFileReaderWithCounter>();
            reader->counter = file.get();
            reader->file = std::move(file);
        } else {
            return false;
        }
        if (reader->file->Open(node.fileName) != ERROR_OKAY)
            return false;
        it = readers_.emplace(node.fileName, std::move(reader)).first;
    }
    Reader& reader = *it->second;
    reader.counter->SetUseCounter(0);
    reader.idleCount = 0;
    SXMediaPlayerFileReader& file = *reader.file;

    bool ok = true;
    uint16_t bits = 0;
    SXMediaPlayerFilePropertyAccesserAudible::AudioEndian endian{};
    unsigned int channels = 0, rate = 0;
    ok = file.GetAudioBitsPerSample(node.audioTrack, &bits) == ERROR_OKAY &&
         file.GetAudioEndian(node.audioTrack, &endian) == ERROR_OKAY &&
         file.GetAudioNumberOfChannels(node.audioTrack, &channels) == ERROR_OKAY &&
         file.GetAudioSampleRate(node.audioTrack, &rate) == ERROR_OKAY;
    ok = ok && node.sampleRate == rate && node.requestedBitDepth == bits &&
         node.requestedEndian == static_cast<uint32_t>(endian) &&
         (node.requestedNumChannels == channels || node.requestedNumChannels == 0 ||
          (node.requestedNumChannels == 2 && channels == 1));
    ok = ok && node.startFrame >= 0 &&
         file.ReadAudioFramesAtFrameIndex(node.audioTrack, node.startFrame, node.numFrames, chunk) == ERROR_OKAY;
    ok = ok && chunk.ConvertToChannelLayout(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO) == ERROR_OKAY;

    // Readers unused for 2 × tracks + 1 reads are closed.
    audio_chain::SweepIdleWorkers(readers_, 2ull * numAudibleTracks_ + 1);
    for (auto& entry : readers_)
        entry.second->counter->SetUseCounter(entry.second->idleCount);
    return ok;
}

// ---- default (platform audio files)

SXMediaPlayerImporterAudibleDefaultCoreAudioSupport::SXMediaPlayerImporterAudibleDefaultCoreAudioSupport(
    SXMediaPlayerRendererAudible* renderer, Node* node)
    : SXMediaPlayerImporterAudibleDefault(renderer, 2) {
    if (!node)
        return;
    fileName_ = node->fileName;
    if (at::ExtAudioFileOpenURL(fileName_.c_str(), &file_) != at::kNoErr) {
        file_ = nullptr;
        return;
    }
    int64_t length = 0;
    uint32_t size = sizeof(length);
    Description fileFormat{};
    uint32_t formatSize = sizeof(fileFormat);
    bool ok =
        at::ExtAudioFileGetProperty(file_, at::kExtAudioFileProperty_FileLengthFrames, &size, &length) == at::kNoErr &&
        at::ExtAudioFileGetProperty(file_, at::kExtAudioFileProperty_FileDataFormat, &formatSize, &fileFormat) ==
            at::kNoErr;
    if (ok) {
        fileLength_ = length > 0 ? static_cast<uint64_t>(length) : 0;
        fileRate_ = fileFormat.mSampleRate >= 1 && fileFormat.mSampleRate < 4294967296.0
                        ? static_cast<uint32_t>(fileFormat.mSampleRate)
                        : 0;
        fileChannels_ = fileFormat.mChannelsPerFrame;
        const uint32_t bits = node->requestedBitDepth;
        const uint32_t sampleSize = bits == 8 ? 1 : (bits == 10 || bits == 12 || bits == 13 || bits == 16) ? 2 : 0;
        client_.mSampleRate = node->sampleRate;
        client_.mFormatID = at::kAudioFormatLinearPCM;
        client_.mFormatFlags = at::kAudioFormatFlagIsSignedInteger | at::kAudioFormatFlagIsPacked;
        client_.mChannelsPerFrame = node->requestedNumChannels ? node->requestedNumChannels : fileChannels_;
        client_.mBitsPerChannel = bits;
        client_.mBytesPerFrame = client_.mChannelsPerFrame * sampleSize;
        client_.mBytesPerPacket = client_.mBytesPerFrame;
        client_.mFramesPerPacket = 1;
        client_.mReserved = 0;
        blockLength_ = static_cast<uint32_t>(std::trunc(node->sampleRate * 0.5 + 0.5));
        ok = at::ExtAudioFileSetProperty(file_, at::kExtAudioFileProperty_ClientDataFormat, sizeof(client_),
                                         &client_) == at::kNoErr;
    }
    if (!ok) {
        at::ExtAudioFileDispose(file_);
        file_ = nullptr;
        return;
    }
    valid_ = true;
}

SXMediaPlayerImporterAudibleDefaultCoreAudioSupport::~SXMediaPlayerImporterAudibleDefaultCoreAudioSupport() {
    if (file_)
        at::ExtAudioFileDispose(file_);
}

uint32_t SXMediaPlayerImporterAudibleDefaultCoreAudioSupport::GetKeyDataFormat() {
    return Manager::kDataFormatDefault;
}

bool SXMediaPlayerImporterAudibleDefaultCoreAudioSupport::Matches(const Description& d) const {
    return d.mSampleRate == client_.mSampleRate && d.mFormatID == client_.mFormatID &&
           d.mFormatFlags == client_.mFormatFlags && d.mBytesPerPacket == client_.mBytesPerPacket &&
           d.mFramesPerPacket == client_.mFramesPerPacket && d.mBytesPerFrame == client_.mBytesPerFrame &&
           d.mChannelsPerFrame == client_.mChannelsPerFrame && d.mBitsPerChannel == client_.mBitsPerChannel &&
           d.mReserved == client_.mReserved;
}

SXMediaPlayerError::Type SXMediaPlayerImporterAudibleDefaultCoreAudioSupport::GetAudioChunkSync(
    Node* node, SXMediaPlayerAudioChunk* chunk) {
    if (!node || !chunk)
        return ERROR_INVALID_ARG;
    if (!valid_) {
        // A file that did not open still owes the node silence of its length.
        GiveSilence(*node, *chunk);
        return ERROR_INVALID_OBJECT;
    }
    if (node->requestedNumChannels == 0)
        node->requestedNumChannels = client_.mChannelsPerFrame;
    if (node->requestedNumChannels == 0 || node->requestedEndian != SXMediaPlayerEnums::ENDIAN_LITTLE) {
        GiveSilence(*node, *chunk);
        return ERROR_INVALID_ARG;
    }
    const uint32_t channels = node->requestedNumChannels;
    Type status = chunk->Alloc(node->numFrames, channels, node->sampleRate,
                               static_cast<SXMediaPlayerEnums::BitDepth>(node->requestedBitDepth),
                               SXMediaPlayerEnums::ENDIAN_LITTLE, LayoutForChannels(channels), true);
    if (status != ERROR_OKAY) {
        GiveSilence(*node, *chunk);
        return status;
    }
    chunk->FillWithSilence();
    if (node->startFrame < 0)
        return ERROR_INVALID_ARG;
    return FillDstAudioChunk(chunk, static_cast<uint32_t>(node->startFrame), node->numFrames);
}

SXMediaPlayerError::Type SXMediaPlayerImporterAudibleDefaultCoreAudioSupport::FillDstAudioChunk(
    SXMediaPlayerAudioChunk* chunk, uint32_t start, uint32_t count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!chunk || count == 0 || (client_.mBitsPerChannel != 16 && client_.mBitsPerChannel != 24))
        return ERROR_INVALID_ARG;
    const uint32_t clientRate = static_cast<uint32_t>(client_.mSampleRate);
    // Both rates divide below.
    if (fileRate_ == 0 || clientRate == 0)
        return ERROR_INVALID_ARG;
    const uint64_t length =
        static_cast<uint64_t>(std::trunc(static_cast<double>(clientRate) / fileRate_ * fileLength_ + 0.5));
    if (static_cast<uint64_t>(start) + count > length)
        return ERROR_INVALID_ARG;
    const uint32_t block = static_cast<uint32_t>(std::min<uint64_t>(blockLength_, length));
    uint32_t destinationFrame = 0, channels = 0, frameBytes = 0, cacheFrames = 0;
    SXMediaPlayerEnums::AudioChannelLayout layout{};
    if (chunk->GetChannelLayout(&layout) != ERROR_OKAY || chunk->GetNumChannels(&channels) != ERROR_OKAY ||
        chunk->GetBytesPerFrame(&frameBytes) != ERROR_OKAY || channels != client_.mChannelsPerFrame ||
        frameBytes != client_.mBytesPerFrame)
        return ERROR_INVALID_ARG;
    cache_.GetNumFrames(&cacheFrames);
    while (destinationFrame < count) {
        const uint32_t p = start + destinationFrame;
        if (cacheFrames == 0 || p < cacheFirst_ || p >= cacheEnd_) {
            const bool sequential = cacheFrames != 0 && p >= cacheFirst_ && p < cacheFirst_ + 2ull * block;
            if (cache_.Alloc(block, client_.mChannelsPerFrame, clientRate,
                             static_cast<SXMediaPlayerEnums::BitDepth>(client_.mBitsPerChannel),
                             SXMediaPlayerEnums::ENDIAN_LITTLE, layout, true) != ERROR_OKAY)
                return ERROR_OP_FAILED;
            uint32_t newFirst = cacheEnd_;
            if (!sequential) {
                // The stand-in seeks by client frame, so a block of another
                // rate starts exactly where it is labelled.
                if (at::ExtAudioFileSeekClientFrame(file_, start) != at::kNoErr) {
                    cacheFrames = 0;
                    cache_.SetActualNumFrames(0);
                    return ERROR_OP_FAILED;
                }
                newFirst = start;
            }
            at::AudioBufferList list{};
            list.mNumberBuffers = 1;
            list.mBuffers[0].mNumberChannels = client_.mChannelsPerFrame;
            list.mBuffers[0].mDataByteSize = block * client_.mBytesPerFrame;
            list.mBuffers[0].mData = cache_.Buffer();
            uint32_t frames = block;
            if (at::ExtAudioFileRead(file_, &frames, &list) != at::kNoErr) {
                cache_.SetActualNumFrames(0);
                cacheFrames = 0;
                cacheFirst_ = cacheEnd_ = 0;
                return ERROR_OP_FAILED;
            }
            cache_.SetActualNumFrames(frames);
            cacheFrames = frames;
            cacheFirst_ = newFirst;
            cacheEnd_ = newFirst + frames;
        }
        if (p < cacheFirst_ || p >= cacheEnd_) {
            std::fputs("Audio Chunk Count mismatch. Corrupted File?\n", stderr);
            return ERROR_OP_FAILED;
        }
        const uint32_t n = std::min(cacheEnd_ - p, count - destinationFrame);
        std::memcpy(chunk->Buffer() + static_cast<size_t>(destinationFrame) * frameBytes,
                    cache_.Buffer() + static_cast<size_t>(p - cacheFirst_) * frameBytes,
                    static_cast<size_t>(n) * frameBytes);
        destinationFrame += n;
    }
    return ERROR_OKAY;
}
