/*
 * Plays 8-bit and 16-bit audio chunks and silence through one OpenAL source, and lets callers wait
 * until a marked stretch of audio has been played. Buffers come from a fixed pool or, while a time
 * delta is open, from a growing stock of extras recorded under that delta's id. Queuing takes a
 * buffer, fills it, queues it and starts the source if it has stopped; reclaiming and waiting
 * unqueue played buffers and sort them back by origin. Lock() guards the source and the buffer
 * lists between threads. Playing, queuing and waiting need valid_, which Create sets once the pool
 * exists.
 */
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>

#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"

using namespace SXMediaPlayerError;
using Audiblizer = SXMediaPlayerAudiblizerOpenAL;

namespace {

constexpr unsigned kSilenceRate = 48000;
constexpr unsigned kSilenceBytesPerFrame = 4;  // 16-bit stereo
// How long a wait polls before it gives up.
constexpr std::chrono::microseconds kWaitLimit(10000999);

ALCdevice* Device(void* device) {
    return static_cast<ALCdevice*>(device);
}
ALCcontext* Context(void* context) {
    return static_cast<ALCcontext*>(context);
}

// Reading the error also clears it, so a call to alGetError() before an operation drops a stale
// error that this check would otherwise blame on the operation.
bool NoALError() {
    return alGetError() == AL_NO_ERROR;
}

using Clock = std::chrono::steady_clock;

void SleepBetweenPolls() {
    SXMediaPlayerOSUtilities::SleepMicroseconds(1);
}

}  // namespace

// Builds the object in stages and returns nullptr if one fails; the unique_ptr then runs the
// destructor, which copes with a missing device or context. The caller owns the returned object.
Audiblizer* Audiblizer::Create(unsigned bufferCount, RenderRequirementsAudible req) {
    if (bufferCount == 0)
        return nullptr;
    std::unique_ptr<Audiblizer> a(new Audiblizer);
    a->device_ = alcOpenDevice(nullptr);
    if (!a->device_)
        return nullptr;
    unsigned mask = a->GetRenderRequirementsMask();
    // A request the device can't meet at all falls back to stereo: 5.1 asked of a device that
    // offers mono and stereo becomes stereo. If stereo is missing too, creation fails.
    if ((req & mask) == 0) {
        if (!(mask & SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO))
            return nullptr;
        req = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    }
    a->context_ = alcCreateContext(Device(a->device_), nullptr);
    if (!a->context_)
        return nullptr;
    // Binaural wins when both bits are set. A request that matched the mask through another layout
    // alone, such as mono, ends here with nullptr.
    if (req & SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL)
        a->dstLayout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL;
    else if (req & SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO)
        a->dstLayout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    else
        return nullptr;
    if (!alcMakeContextCurrent(Context(a->context_)) || !NoALError())
        return nullptr;
    alListener3f(AL_POSITION, 0, 0, 0);
    alListener3f(AL_VELOCITY, 0, 0, 0);
    const ALfloat orientation[] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    a->pool_.assign(bufferCount, 0);
    alGenBuffers(ALsizei(bufferCount), a->pool_.data());
    if (!NoALError()) {
        // No names were generated, so the list is emptied to keep the destructor from deleting or
        // regenerating buffers that don't exist.
        a->pool_.clear();
        return nullptr;
    }
    a->freeBuffers_.insert(a->pool_.begin(), a->pool_.end());
    a->silenceFormat_ = AL_FORMAT_STEREO16;
    a->silence_.assign(size_t(kSilenceRate) * kSilenceBytesPerFrame, 0);
    // Must come before CreateSource, which refuses to run on an object that isn't valid.
    a->valid_ = true;
    if (a->CreateSource() != ERROR_OKAY)
        return nullptr;
    return a.release();
}

Audiblizer::~SXMediaPlayerAudiblizerOpenAL() {
    if (context_) {
        // Runs before the lock is taken because it locks for itself and the mutex isn't recursive.
        // The source has to go first: OpenAL won't delete a buffer that is still attached to one.
        DestroySource();
        auto guard = Lock();
        if (!pool_.empty())
            alDeleteBuffers(ALsizei(pool_.size()), pool_.data());
        pool_.clear();
        freeBuffers_.clear();
        DeleteExtraBuffers();
        // The context is released before it is destroyed, and the device is closed last, since it
        // can't be closed while it still has a context.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(Context(context_));
    }
    if (device_)
        alcCloseDevice(Device(device_));
}

// Takes the mutex and makes this object's context current, because OpenAL calls act on whichever
// context the process has current. The lock lasts as long as the returned guard, so a method
// holding it must not call another method that locks.
std::unique_lock<std::mutex> Audiblizer::Lock() {
    std::unique_lock<std::mutex> guard(lock_);
    if (context_ && alcGetCurrentContext() != Context(context_))
        alcMakeContextCurrent(Context(context_));
    return guard;
}

unsigned Audiblizer::GetRenderRequirementsMask() {
    struct Known {
        const char* name;
        unsigned bits;
    };
    // Two-channel 16-bit support counts for both stereo and binaural, as both are played as plain
    // stereo buffers.
    static const Known kFormats[] = {
        {"AL_FORMAT_MONO16", SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO},
        {"AL_FORMAT_STEREO16",
         SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO | SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL},
        {"AL_FORMAT_51CHN16", SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1},
        {"AL_FORMAT_71CHN16", SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_7_1},
    };
    unsigned mask = 0;
    for (const Known& f : kFormats)
        if (alGetEnumValue(f.name) != 0)
            mask |= f.bits;
    return mask;
}

// Makes a fresh source at the origin with the stored volume, so the volume survives a ClearStream.
// It overwrites source_, so an earlier source must have been destroyed before the call.
Type Audiblizer::CreateSource() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    auto guard = Lock();
    alGetError();
    alGenSources(1, &source_);
    if (!NoALError())
        return ERROR_OP_FAILED;
    alSourcef(source_, AL_PITCH, 1.0f);
    alSourcef(source_, AL_GAIN, float(volume_.load()));
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    alSource3f(source_, AL_VELOCITY, 0, 0, 0);
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    if (!NoALError()) {
        // The half-configured source is removed and sourceExists_ stays false, so later calls
        // don't use its name.
        alDeleteSources(1, &source_);
        alGetError();
        return ERROR_OP_FAILED;
    }
    sourceExists_ = true;
    return ERROR_OKAY;
}

// Deletes the source and with it the queue, then replaces the whole pool, so buffers that were
// still queued become free again. Recorded deltas are dropped as well, because the extras they
// name are deleted.
Type Audiblizer::DestroySource() {
    auto guard = Lock();
    alGetError();
    if (sourceExists_) {
        alSourceStop(source_);
        alDeleteSources(1, &source_);
        sourceExists_ = false;
        if (!NoALError())
            return ERROR_OP_FAILED;
    }
    if (!pool_.empty()) {
        alDeleteBuffers(ALsizei(pool_.size()), pool_.data());
        alGenBuffers(ALsizei(pool_.size()), pool_.data());
        // The old names are dropped before the error check, so a failed regeneration leaves no
        // free buffer to hand out instead of dead names.
        freeBuffers_.clear();
        if (!NoALError())
            return ERROR_OP_FAILED;
        freeBuffers_.insert(pool_.begin(), pool_.end());
    }
    DeleteExtraBuffers();
    timeDeltas_.clear();
    currentDeltaBuffers_.clear();
    return ERROR_OKAY;
}

// Needs the lock held and the source already deleted. The three lists are merged into a set so
// that a name is deleted once even if it is in more than one of them.
void Audiblizer::DeleteExtraBuffers() {
    std::set<unsigned> all(extraBuffers_);
    all.insert(processedExtras_.begin(), processedExtras_.end());
    all.insert(recycledExtras_.begin(), recycledExtras_.end());
    for (unsigned buffer : all)
        alDeleteBuffers(1, &buffer);
    alGetError();
    extraBuffers_.clear();
    processedExtras_.clear();
    recycledExtras_.clear();
}

Type Audiblizer::ClearStream() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Both steps run even if the first fails, so that the stream can get a new source; the first
    // error is the one reported. Each of them locks for itself, so the guard is taken after they
    // return.
    Type rc = DestroySource();
    Type created = CreateSource();
    if (rc == ERROR_OKAY)
        rc = created;
    auto guard = Lock();
    openTimeDelta_ = -1;
    // Ids start again from 0 after a clear, so an id from before it no longer stands for the same
    // delta.
    nextTimeDeltaId_ = 0;
    currentDeltaBuffers_.clear();
    return rc;
}

Type Audiblizer::SetNormalizedVolume(double volume) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(volume >= 0.0 && volume <= 1.0))
        return ERROR_INVALID_ARG;
    auto guard = Lock();
    // Stored even when there is no source; CreateSource applies it to the next one.
    volume_ = volume;
    if (sourceExists_) {
        alGetError();
        alSourcef(source_, AL_GAIN, float(volume));
        if (!NoALError())
            return ERROR_OP_FAILED;
    }
    return ERROR_OKAY;
}

Type Audiblizer::GetNormalizedVolume(double* volume) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!volume)
        return ERROR_INVALID_ARG;
    *volume = volume_;
    return ERROR_OKAY;
}

Type Audiblizer::SetDstLayout(SXMediaPlayerEnums::AudioChannelLayout layout) {
    if (layout & SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL)
        dstLayout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL;
    else if (layout & SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO)
        dstLayout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    else {
        // A layout with neither bit doesn't keep the earlier choice: the destination becomes NONE
        // as well as the call failing.
        dstLayout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_NONE;
        return ERROR_INVALID_ARG;
    }
    return ERROR_OKAY;
}

Type Audiblizer::GetDstLayout(SXMediaPlayerEnums::AudioChannelLayout* layout) {
    if (!layout)
        return ERROR_INVALID_ARG;
    *layout = dstLayout_;
    return ERROR_OKAY;
}

// Gathers what is needed to hand a chunk to OpenAL and refuses what can't be played as it stands:
// a null chunk, a bit depth other than 8 or 16, more than two channels, big-endian samples, or no
// audio. Callers rely on the null test and pass on whatever their layout search gave them.
Type Audiblizer::ReadChunkFormat(SXMediaPlayerAudioChunk* chunk, ChunkFormat* f) {
    if (!chunk)
        return ERROR_INVALID_ARG;
    int64_t bytes = 0;
    SXMediaPlayerEnums::Endian endian{};
    if (chunk->GetActualSizeOfContainedAudio(&bytes) != ERROR_OKAY || chunk->GetNumFrames(&f->frames) != ERROR_OKAY ||
        chunk->GetNumChannels(&f->channels) != ERROR_OKAY || chunk->GetSampleRate(&f->sampleRate) != ERROR_OKAY ||
        chunk->GetBitDepth(&f->bitDepth) != ERROR_OKAY || chunk->GetEndian(&endian) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    static const int kFormats[2][2] = {{AL_FORMAT_MONO8, AL_FORMAT_MONO16}, {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16}};
    bool eight = f->bitDepth == SXMediaPlayerEnums::BITDEPTH_8;
    if ((!eight && f->bitDepth != SXMediaPlayerEnums::BITDEPTH_16) || f->channels < 1 || f->channels > 2)
        return ERROR_INVALID_ARG;
    // The channel check above keeps the index in range. Stereo at 16 bits reads kFormats[1][1],
    // AL_FORMAT_STEREO16; mono at 8 bits reads kFormats[0][0], AL_FORMAT_MONO8.
    f->format = kFormats[f->channels - 1][eight ? 0 : 1];
    f->bytesPerSample = eight ? 1 : 2;
    // OpenAL takes a buffer's size as an int.
    if (endian != SXMediaPlayerEnums::ENDIAN_LITTLE || bytes <= 0 || bytes > INT_MAX || f->frames == 0 ||
        f->sampleRate == 0 || f->sampleRate > INT_MAX || !chunk->Buffer())
        return ERROR_INVALID_ARG;
    return ERROR_OKAY;
}

// Picks a buffer for the next piece of audio; the lock must be held. Outside a delta an empty pool
// means failure. Inside one the pool isn't touched: a recycled extra is used if there is one,
// otherwise a new buffer is generated.
bool Audiblizer::TakeBuffer(unsigned* buffer) {
    if (openTimeDelta_ < 0) {
        if (freeBuffers_.empty())
            return false;
        *buffer = *freeBuffers_.begin();
        freeBuffers_.erase(freeBuffers_.begin());
        return true;
    }
    if (!recycledExtras_.empty()) {
        *buffer = recycledExtras_.front();
        recycledExtras_.pop_front();
    } else {
        alGetError();
        alGenBuffers(1, buffer);
        if (!NoALError())
            return false;
    }
    currentDeltaBuffers_.insert(*buffer);
    // Membership in extraBuffers_ is what later tells a played buffer from a pool buffer, so it
    // must be recorded before the buffer is queued.
    extraBuffers_.insert(*buffer);
    return true;
}

Type Audiblizer::FillAndQueue(unsigned buffer, int format, const void* data, int bytes, unsigned sampleRate) {
    alGetError();
    // OpenAL copies the samples here, so the caller may reuse or free its data once this returns.
    alBufferData(buffer, format, data, bytes, ALsizei(sampleRate));
    if (NoALError()) {
        alSourceQueueBuffers(source_, 1, &buffer);
        if (NoALError())
            return ERROR_OKAY;
    }
    // Not queued: the buffer goes back where it came from.
    if (extraBuffers_.erase(buffer)) {
        // Without this the delta would list a buffer that is never played, and a wait on it
        // couldn't find the delta complete.
        currentDeltaBuffers_.erase(buffer);
        recycledExtras_.push_back(buffer);
    } else {
        freeBuffers_.insert(buffer);
    }
    return ERROR_OP_FAILED;
}

bool Audiblizer::SourcePlaying() {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// A source stops by itself when its queue runs dry, so it has to be started again after new audio
// is queued. One that is still playing is left alone, because alSourcePlay would restart it from
// the beginning of its queue.
Type Audiblizer::StartIfNotPlaying() {
    alGetError();
    if (!SourcePlaying())
        alSourcePlay(source_);
    return NoALError() ? ERROR_OKAY : ERROR_OP_FAILED;
}

namespace {

// The bytes OpenAL plays for a chunk: its own samples, or for 8-bit chunks
// (signed samples in the engine, unsigned in OpenAL) a converted copy.
const uint8_t* PlayableBytes(SXMediaPlayerAudioChunk* chunk, size_t bytes, bool eightBit,
                             std::vector<uint8_t>* converted) {
    if (!eightBit)
        return chunk->Buffer();
    converted->assign(chunk->Buffer(), chunk->Buffer() + bytes);
    // Flipping the top bit adds 128 to a signed sample: 0 becomes 128, the unsigned midpoint, -128
    // becomes 0 and 127 becomes 255.
    for (uint8_t& sample : *converted)
        sample ^= 0x80;
    // The pointer is into the caller's vector, so it holds until that vector is next changed.
    return converted->data();
}

}  // namespace

Type Audiblizer::QueueAudioChunks(std::vector<SXMediaPlayerAudioChunkSet*>* sets, bool clearFirst) {
    if (!sets || sets->empty())
        return ERROR_INVALID_ARG;
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (clearFirst)
        ClearStream();
    auto guard = Lock();
    if (!sourceExists_)
        return ERROR_INVALID_OBJECT;
    // Buffers are taken straight from the pool below and aren't recorded in a delta, so this call
    // can't serve an open one.
    if (openTimeDelta_ >= 0)
        return ERROR_UNIMPLEMENTED;
    // Each set takes one pool buffer, whatever its length.
    if (freeBuffers_.size() < sets->size())
        return ERROR_INVALID_ARG;

    // Every set is checked before a buffer is taken, so that a refused list
    // leaves the pool whole.
    std::vector<SXMediaPlayerAudioChunk*> chunks;
    ChunkFormat first;
    for (SXMediaPlayerAudioChunkSet* set : *sets) {
        SXMediaPlayerAudioChunk* chunk = nullptr;
        if (set) {
            chunk = set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL);
            if (!chunk)
                chunk = set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO);
        }
        ChunkFormat f;
        if (ReadChunkFormat(chunk, &f) != ERROR_OKAY)
            return ERROR_INVALID_ARG;
        // The first chunk's format, channel count and rate are used to fill all the buffers, so a
        // list that mixes them is refused.
        if (chunks.empty())
            first = f;
        else if (f.format != first.format || f.channels != first.channels || f.sampleRate != first.sampleRate)
            return ERROR_INVALID_ARG;
        chunks.push_back(chunk);
    }

    std::vector<unsigned> filled;
    // Puts back the buffers already taken from the pool when a later step fails.
    auto giveBack = [&] { freeBuffers_.insert(filled.begin(), filled.end()); };
    std::vector<uint8_t> converted;
    for (SXMediaPlayerAudioChunk* chunk : chunks) {
        uint32_t frames = 0;
        chunk->GetNumFrames(&frames);
        // For 1024 frames of 16-bit stereo this is 2 * 1024 * 2 = 4096 bytes.
        size_t bytes = size_t(first.channels) * frames * first.bytesPerSample;
        unsigned buffer = *freeBuffers_.begin();
        alGetError();
        alBufferData(buffer, first.format, PlayableBytes(chunk, bytes, first.bytesPerSample == 1, &converted),
                     ALsizei(bytes), ALsizei(first.sampleRate));
        if (!NoALError()) {
            giveBack();
            return ERROR_OP_FAILED;
        }
        // The name leaves the pool after its fill has succeeded. If the fill fails it is still in
        // freeBuffers_, and giveBack has just the earlier ones to return.
        freeBuffers_.erase(freeBuffers_.begin());
        filled.push_back(buffer);
    }
    // The list is queued in one call, so a refusal leaves none of it queued and all the buffers
    // can go back to the pool.
    alSourceQueueBuffers(source_, ALsizei(filled.size()), filled.data());
    if (!NoALError()) {
        giveBack();
        return ERROR_OP_FAILED;
    }
    return StartIfNotPlaying();
}

Type Audiblizer::QueueAudioChunk(SXMediaPlayerAudioChunkSet* set, bool clearFirst) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerAudioChunk* chunk = nullptr;
    if (set) {
        chunk = set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO);
        if (!chunk)
            chunk = set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL);
    }
    ChunkFormat f;
    // Checked before the clear, so a chunk that can't be played leaves the current stream running.
    if (ReadChunkFormat(chunk, &f) != ERROR_OKAY)
        return ERROR_INVALID_ARG;
    if (clearFirst)
        ClearStream();
    auto guard = Lock();
    if (!sourceExists_)
        return ERROR_INVALID_OBJECT;
    const size_t frameBytes = size_t(f.channels) * f.bytesPerSample;
    std::vector<uint8_t> converted;
    const uint8_t* samples = PlayableBytes(chunk, frameBytes * f.frames, f.bytesPerSample == 1, &converted);
    for (uint32_t done = 0; done < f.frames;) {
        // A buffer holds at most one second, so a long chunk takes several: 100000 frames at 48000
        // Hz go out as 48000, 48000 and 4000. Pieces queued before a failure stay queued.
        uint32_t piece = std::min(f.frames - done, f.sampleRate);
        unsigned buffer = 0;
        if (!TakeBuffer(&buffer))
            return ERROR_OP_FAILED;
        Type rc = FillAndQueue(buffer, f.format, samples + frameBytes * done, int(frameBytes * piece), f.sampleRate);
        if (rc != ERROR_OKAY)
            return rc;
        done += piece;
    }
    return StartIfNotPlaying();
}

Type Audiblizer::PlaySilence(unsigned sampleRate, unsigned frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (sampleRate == 0)
        return ERROR_INVALID_ARG;
    // The length is rounded to the nearest millisecond and then turned into frames at
    // kSilenceRate. 1000 frames at 44100 Hz give 23 ms, which is 1104 frames at 48000 Hz; less
    // than half a millisecond gives none. The 64-bit arithmetic keeps the product from
    // overflowing.
    uint64_t ms = (uint64_t(frames) * 1000 + sampleRate / 2) / sampleRate;
    uint64_t remaining = ms * kSilenceRate / 1000;
    auto guard = Lock();
    if (!sourceExists_)
        return ERROR_INVALID_OBJECT;
    while (remaining > 0) {
        // silence_ holds exactly one second, so a piece must not be longer than kSilenceRate
        // frames.
        uint64_t piece = std::min<uint64_t>(remaining, kSilenceRate);
        unsigned buffer = 0;
        // Silence is best effort: if no buffer can be had or queued, what was queued so far is
        // played and the call still succeeds.
        if (!TakeBuffer(&buffer) || FillAndQueue(buffer, silenceFormat_, silence_.data(),
                                                 int(piece * kSilenceBytesPerFrame), kSilenceRate) != ERROR_OKAY)
            break;
        remaining -= piece;
    }
    StartIfNotPlaying();
    return ERROR_OKAY;
}

Type Audiblizer::GetNumChunksQueued(unsigned* count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    auto guard = Lock();
    if (!sourceExists_)
        return ERROR_INVALID_OBJECT;
    ALint queued = 0;
    alGetError();
    // OpenAL's count includes buffers already played but not yet unqueued, and a chunk longer than
    // a second counts once per piece.
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    if (!NoALError())
        return ERROR_OP_FAILED;
    *count = queued < 0 ? 0 : unsigned(queued);
    return ERROR_OKAY;
}

// Counts free pool buffers. Played ones are added when a reclaim or a wait unqueues them, and
// extras aren't included.
Type Audiblizer::GetNumChunksAvailable(unsigned* count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    auto guard = Lock();
    if (!sourceExists_)
        return ERROR_INVALID_OBJECT;
    *count = unsigned(freeBuffers_.size());
    return ERROR_OKAY;
}

Type Audiblizer::TimeDeltaStart(uint64_t* id) {
    if (!id)
        return ERROR_INVALID_ARG;
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    auto guard = Lock();
    // Deltas can't nest or overlap: the open one has to be ended first. -1 marks none open, so 0
    // is a valid id.
    if (openTimeDelta_ >= 0)
        return ERROR_INVALID_OP;
    *id = nextTimeDeltaId_++;
    openTimeDelta_ = int64_t(*id);
    currentDeltaBuffers_.clear();
    return ERROR_OKAY;
}

Type Audiblizer::TimeDeltaEnd(uint64_t id) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    auto guard = Lock();
    if (openTimeDelta_ < 0 || uint64_t(openTimeDelta_) != id)
        return ERROR_INVALID_OP;
    // The buffers queued since TimeDeltaStart are kept under the id until a wait finds them all
    // played or the stream is cleared. A delta with no buffers is recorded too, and a wait on it
    // returns at once.
    timeDeltas_.emplace(id, currentDeltaBuffers_);
    openTimeDelta_ = -1;
    currentDeltaBuffers_.clear();
    return ERROR_OKAY;
}

bool Audiblizer::InRecordedDelta(unsigned buffer) const {
    if (currentDeltaBuffers_.count(buffer))
        return true;
    for (const auto& delta : timeDeltas_)
        if (delta.second.count(buffer))
            return true;
    return false;
}

// Unqueues the played buffers and sorts them back: pool buffers become free, extras are kept for a
// wait or recycled. The caller must hold the lock; ReclaimProcessedBuffers takes it first.
Type Audiblizer::ReclaimProcessedBuffersUnsynced(unsigned* count) {
    if (!valid_ || !count)
        return ERROR_INVALID_ARG;
    ALint processed = 0;
    alGetError();
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    std::vector<ALuint> done(processed > 0 ? size_t(processed) : 0);
    if (!done.empty()) {
        alSourceUnqueueBuffers(source_, ALsizei(done.size()), done.data());
        if (!NoALError())
            return ERROR_OP_FAILED;
    }
    for (ALuint buffer : done) {
        if (!extraBuffers_.erase(buffer))
            freeBuffers_.insert(buffer);
        else if (InRecordedDelta(buffer))
            processedExtras_.insert(buffer);  // a wait on its delta still looks for it
        else
            recycledExtras_.push_back(buffer);
    }
    *count = unsigned(done.size());
    return ERROR_OKAY;
}

Type Audiblizer::ReclaimProcessedBuffers(unsigned* count) {
    if (!valid_)
        return ERROR_INVALID_ARG;
    auto guard = Lock();
    return ReclaimProcessedBuffersUnsynced(count);
}

Type Audiblizer::ShortCircuitCurrentWait(bool shortCircuit) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Takes no lock, so it can reach a wait between two polls. The flag stays down until a wait
    // sees it, raises it again and returns ERROR_AUDIBLIZER_WAIT_SHORT_CIRCUITED.
    waitsArmed_ = !shortCircuit;
    return ERROR_OKAY;
}

// The waits' own reclaim, called with the lock held. All played extras go to processedExtras_,
// where TakeCompletedDelta looks for them. Returns false on an OpenAL error, which the waits
// report once the delta is done.
bool Audiblizer::CollectProcessed() {
    ALint processed = 0;
    alGetError();
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return NoALError();
    std::vector<ALuint> done(static_cast<size_t>(processed));
    alSourceUnqueueBuffers(source_, processed, done.data());
    if (!NoALError())
        return false;
    for (ALuint buffer : done) {
        if (extraBuffers_.erase(buffer))
            processedExtras_.insert(buffer);
        else
            freeBuffers_.insert(buffer);
    }
    return true;
}

bool Audiblizer::TakeCompletedDelta(const std::set<unsigned>& buffers) {
    // Checks the whole delta before moving anything, so a partly played one stays as it is for the
    // next poll.
    for (unsigned buffer : buffers)
        if (!processedExtras_.count(buffer))
            return false;
    for (unsigned buffer : buffers) {
        processedExtras_.erase(buffer);
        recycledExtras_.push_back(buffer);
    }
    return true;
}

Type Audiblizer::WaitOnCompletionOfTimeDelta(uint64_t id) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    {
        auto guard = Lock();
        auto delta = timeDeltas_.find(id);
        // A source that isn't playing will not get through its queue, so there is nothing to wait
        // for; an unknown or empty delta counts as done.
        if (!sourceExists_ || !SourcePlaying() || delta == timeDeltas_.end() || delta->second.empty())
            return ERROR_OKAY;
    }
    const Clock::time_point giveUp = Clock::now() + kWaitLimit;
    while (waitsArmed_) {
        if (Clock::now() > giveUp) {
            // Reads and re-arms the flag in one step, so a short circuit that comes in just now is
            // reported and doesn't carry over to the next wait.
            bool armed = waitsArmed_.exchange(true);
            return armed ? ERROR_OKAY : ERROR_AUDIBLIZER_WAIT_SHORT_CIRCUITED;
        }
        {
            // Locked for one poll at a time, so other threads can queue or clear in between. The
            // delta is therefore looked up afresh: a clear may have removed it.
            auto guard = Lock();
            bool ok = CollectProcessed();
            auto delta = timeDeltas_.find(id);
            if (delta == timeDeltas_.end() || delta->second.empty() || TakeCompletedDelta(delta->second)) {
                if (delta != timeDeltas_.end())
                    timeDeltas_.erase(delta);
                return ok ? ERROR_OKAY : ERROR_OP_FAILED;
            }
        }
        SleepBetweenPolls();
    }
    waitsArmed_ = true;
    return ERROR_AUDIBLIZER_WAIT_SHORT_CIRCUITED;
}

Type Audiblizer::WaitOnCompletionOfTimeDeltaSet(std::set<uint64_t>* ids, SXMediaPlayerOSUtilities::Time* limit) {
    if (!ids || ids->empty())
        return ERROR_INVALID_ARG;
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    {
        auto guard = Lock();
        if (!sourceExists_ || !SourcePlaying())
            return ERROR_OKAY;
    }
    const Clock::time_point start = Clock::now();
    // Finished ids are erased from *ids on the way, so the loop runs over a copy. What remains in
    // *ids on an early return hasn't been seen to finish.
    const std::set<uint64_t> order(*ids);
    for (uint64_t id : order) {
        for (;;) {
            auto elapsed = Clock::now() - start;
            if (elapsed > kWaitLimit)
                return ERROR_OP_FAILED;
            // The limit is in microseconds and covers the whole set, not each id: 1500000 allows
            // 1500 ms in all. Reaching it isn't an error.
            if (limit && std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() >
                             static_cast<int64_t>(*limit / 1000))
                return ERROR_OKAY;
            if (!waitsArmed_) {
                waitsArmed_ = true;
                return ERROR_AUDIBLIZER_WAIT_SHORT_CIRCUITED;
            }
            {
                auto guard = Lock();
                bool ok = CollectProcessed();
                auto delta = timeDeltas_.find(id);
                if (delta == timeDeltas_.end() || delta->second.empty())
                    return ERROR_OKAY;
                if (TakeCompletedDelta(delta->second)) {
                    timeDeltas_.erase(delta);
                    ids->erase(id);
                    if (ids->empty())
                        return ok ? ERROR_OKAY : ERROR_OP_FAILED;
                    break;
                }
            }
            SleepBetweenPolls();
        }
    }
    return ERROR_OKAY;
}
