// The ring buffer: slots, the per-GOP decode thread, the decoder's output
// callback, retrieval, responsible frames and shutdown.
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "H264SharedContext.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/importers/SXVideoToolboxLog.h"

namespace {

// Both waits of the decode thread and the wait in shutdownThread go through here, so the unit is
// microseconds everywhere: 10000 is ten milliseconds.
void SleepMicroseconds(unsigned us) {
    usleep(us);
}

// Makes a context current for a scope and clears the current context after.
class ContextCurrent {
public:
    // A failed switch is only recorded, so a user of this class must ask ok() before making GL
    // calls.
    explicit ContextCurrent(kgl_context* context) { ok_ = kgl_set_current_context(context) == KGL_OK; }
    // Leaves no context current instead of restoring the one before, so these scopes must not be
    // nested: the inner one would strip the outer one of its context.
    ~ContextCurrent() { kgl_set_current_context(nullptr); }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Whether the first picture slice of a sample (NAL units behind length
// fields of lengthSize bytes) is that of an IDR picture. A sample that ends
// before its first picture slice is no IDR sample.
bool StartsWithIdrPicture(const uint8_t* data, size_t size, int lengthSize) {
    constexpr uint8_t kSliceNonIdr = 1, kSliceIdr = 5;
    if (!data || lengthSize < 1 || lengthSize > 4)
        return false;
    const size_t lengthBytes = static_cast<size_t>(lengthSize);
    // `at` never passes `size`, because each length is checked against what is left, so the
    // unsigned subtraction cannot wrap. The loop needs at least one byte behind the length field.
    for (size_t at = 0; size - at > lengthBytes;) {
        size_t length = 0;
        // The length is big-endian: with lengthSize 4, the bytes 00 00 01 2C give 300.
        for (size_t i = 0; i < lengthBytes; ++i)
            length = (length << 8) | data[at + i];
        at += lengthBytes;
        if (length == 0 || length > size - at)
            return false;
        // The low five bits of the first byte are the NAL unit type. 0x67 gives 7, a parameter
        // set, and is stepped over; 0x65 gives 5, an IDR slice, and 0x41 gives 1, a slice of
        // another picture. Either of the last two settles the answer.
        const uint8_t type = data[at] & 0x1F;
        if (type >= kSliceNonIdr && type <= kSliceIdr)
            return type == kSliceIdr;
        at += length;
    }
    return false;
}

}  // namespace

// Builds only the texture cache; session, slots and thread come with the create functions. Without
// a shared context it returns with no cache, and fillTexture then turns every image down.
SXVideoToolboxRingBuffer::SXVideoToolboxRingBuffer() {
    kgl_context* shared = H264SharedContext();
    if (!shared)
        return;
    // Order of locks: the cache lock, then the engine lock, then the context. fillTexture and
    // releaseTextureCache keep the same order, so they cannot block each other. The scopes unwind
    // in reverse, which clears the context while the engine lock is still held.
    std::lock_guard<std::mutex> lock(textCacheLock);
    H264SharedContextLock engineLock;
    ContextCurrent current(shared);
    const kvt::OSStatus status =
        current.ok() ? kvt::TextureCache::Create(shared, &videoTextureCache) : kvt::kErrorTexture;
    if (status != kvt::kNoError) {
        SXVideoToolboxLog("Error at CVOpenGLTextureCacheCreate %d", status);
        videoTextureCache.reset();
        errorCreatingTextureCache = true;
        return;
    }
    videoTextureCache->Flush();
}

// The thread and the decoder's callback reach this object through a raw pointer, so both must have
// ended before the members go. A std::thread destroyed while joinable would also end the program.
SXVideoToolboxRingBuffer::~SXVideoToolboxRingBuffer() {
    shutdownThread(true);
    if (decodeThread.joinable())
        decodeThread.join();
}

// The callback reads this flag for each frame it stores, to choose between copying pixels and
// making a texture. After a failed cache creation a request for the GPU is turned into the CPU
// path.
void SXVideoToolboxRingBuffer::setProcessRingBufDataOnGPU(bool onGPU) {
    if (onGPU && errorCreatingTextureCache) {
        SXVideoToolboxLog("WARNING: Problem creating the Texture Cache, switch to the CPU");
        onGPU = false;
    }
    processRingBufDataOnGPU = onGPU;
}

// ----- responsible frames ------------------------------------------------------

void SXVideoToolboxRingBuffer::setValuesForSetOfResponsibleRingFrames(const NumberList& frames) {
    // Keeps the frames that lie in this ring's range, both ends included. The input must be
    // ascending, because the loop stops at the first frame past the end: for the range 10 to 19,
    // the list 5, 12, 25, 14 keeps only 12. A list that leaves nothing still counts as set.
    std::lock_guard<std::mutex> lock(responsibleArrayLocker);
    setOfResponsibleRingFrames.clear();
    for (int64_t frame : frames) {
        if (frame > endReadingFrame)
            break;
        if (frame >= startReadingFrame)
            setOfResponsibleRingFrames.push_back(frame);
    }
    hasSetOfResponsibleRingBufferFrames = true;
}

// Without a list the ring answers for every frame; with a list that is empty it answers for none.
// The flag tells these two states apart.
bool SXVideoToolboxRingBuffer::amIResponsibleForThisFrame(int32_t frame) {
    std::lock_guard<std::mutex> lock(responsibleArrayLocker);
    return !hasSetOfResponsibleRingBufferFrames ||
           std::find(setOfResponsibleRingFrames.begin(), setOfResponsibleRingFrames.end(), frame) !=
               setOfResponsibleRingFrames.end();
}

// Both ends are included: from 3, 5, 8 the call (0, 5) leaves 8. The flag stays set when the list
// runs empty, so from then on no frame is this ring's responsibility.
void SXVideoToolboxRingBuffer::removeAllValuesInResponsibleFrameArray(int32_t start, int32_t endPos) {
    std::lock_guard<std::mutex> lock(responsibleArrayLocker);
    if (setOfResponsibleRingFrames.empty())
        return;
    const int64_t from = std::max<int64_t>(start, setOfResponsibleRingFrames.front());
    auto& set = setOfResponsibleRingFrames;
    set.erase(std::remove_if(set.begin(), set.end(), [&](int64_t f) { return f >= from && f <= endPos; }), set.end());
}

// Returns a copy, so the caller can walk it without holding the lock.
SXVideoToolboxRingBuffer::NumberList SXVideoToolboxRingBuffer::responsibleFrames() {
    std::lock_guard<std::mutex> lock(responsibleArrayLocker);
    return setOfResponsibleRingFrames;
}

// ----- session --------------------------------------------------------------

void SXVideoToolboxRingBuffer::setUpDecompressionSession() {
    // The parameter sets are described with 4-byte NAL length fields, the size the samples are
    // then expected to carry. A failure here is only logged, and the session is still requested
    // with whatever formatDesc holds.
    const uint8_t* sets[2] = {SPSBuf, PPSBuf};
    const size_t sizes[2] = {SPSBufLength, PPSBufLength};
    if (kvt::FormatDescription::CreateFromH264ParameterSets(2, sets, sizes, 4, &formatDesc) != kvt::kNoError)
        SXVideoToolboxLog(
            "Warning: the call to CMVideoFormatDescriptionCreateFromH264ParameterSets failed to return 0.");
    kvt::DestinationImageAttributes attributes;
    attributes.openGLCompatible = true;
    attributes.pixelFormat = static_cast<uint32_t>(pixelRingBufferFormat);
    kvt::DecoderOptions decoderOptions;
    decoderOptions.enableHardwareAcceleratedDecoder = true;
    std::unique_ptr<kvt::DecompressionSession> session;
    kvt::DecompressionSession::Create(formatDesc, decoderOptions, attributes, DecodedFrameCallbackRingBuffer, this,
                                      &session);
    {
        // The session is built in a local and moved in under the lock, so currentSession sees
        // either the old one or a finished new one. The invalidated flag is cleared only
        // afterwards, since threadLoop feeds samples when the session exists and that flag is
        // down.
        std::lock_guard<std::mutex> lock(sessionLock);
        decompression_14_Session = std::move(session);
    }
    decompSessHasBeenCreated = true;
    decompSessHasBeenInvalidated = false;
}

// Acts only in GPU mode. In CPU mode it returns at once, and shutdownThread ends the session
// itself.
void SXVideoToolboxRingBuffer::shutdownDecompressionSession(bool invalidate) {
    if (!processRingBufDataOnGPU || !decompression_14_Session)
        return;
    if (invalidate)
        decompression_14_Session->Invalidate();
    {
        std::lock_guard<std::mutex> lock(sessionLock);
        decompression_14_Session.reset();
    }
    decompSessHasBeenInvalidated = true;
}

// The lock covers only the reading of the pointer. The ring keeps ownership, so the pointer must
// not be used after the session has been shut down or replaced.
kvt::DecompressionSession* SXVideoToolboxRingBuffer::currentSession() {
    std::lock_guard<std::mutex> lock(sessionLock);
    return decompression_14_Session.get();
}

// ----- start ----------------------------------------------------------------

void SXVideoToolboxRingBuffer::createRingBufferThread(const std::string& path) {
    // While this is false the decode loop idles and the retrieval functions that test it report
    // nothing. The session setup must still come before the launch, because decodeStart reads the
    // length size from formatDesc before the loop first looks at this flag.
    threadIsReady = false;
    setUpDecompressionSession();
    createTheRingBuffer();
    launchThread(path);
    threadIsReady = true;
}

// Makes a session and remembers the path, but creates no slots and starts no thread.
void SXVideoToolboxRingBuffer::createLiteRingBufferThread(const std::string& path) {
    threadIsReady = false;
    setUpDecompressionSession();
    assetNameForLiteRingBuffer = path;
    threadIsReady = true;
}

void SXVideoToolboxRingBuffer::launchThread(const std::string& path) {
    // Assigning to a joinable std::thread ends the program, so an earlier thread is joined first.
    // That join blocks until the earlier loop has been told to stop.
    if (decodeThread.joinable())
        decodeThread.join();
    continueRunningThread = true;
    isThreadRunning = true;  // set before the thread exists, so a shutdown waits for it
    decodeThread = std::thread(&SXVideoToolboxRingBuffer::threadLoop, this, path);
}

void SXVideoToolboxRingBuffer::threadLoop(std::string path) {
    isThreadRunning = true;
    SXMediaPlayerMOVFileReader file;
    unsigned int frameCount = 0;
    // When this turns false the loop is skipped but the cleanup below still runs. It has to,
    // because a waiting shutdownThread spins until isThreadRunning drops.
    bool usable = true;
    const bool opened = file.Open(path) == 0;
    if (!opened) {
        SXVideoToolboxLog("ERROR: Was unable to open file in ring buffer array 3.");
        continueRunningThread = false;
        usable = false;
    } else if (file.GetVideoNumberOfFrames(&frameCount) != 0) {
        SXVideoToolboxLog("ERROR: Was unable to get number of frames 4.");
        usable = false;
    }

    // Frames before the read-through end are decoded without output; with
    // reordering, move the end back to the last frame shown late.
    if (usable && hasOutOfOrderCompositionTimes && hasReadThroughFrames) {
        // Walks back from the read-through end to the nearest sample with a composition offset.
        // With start 30, end 36 and offsets 0, 2, 0, 0, 2, 0, 0 it stops at k = 4 and sets the end
        // to 34, so samples 34 and 35 are decoded with output. Positions past the table are
        // skipped, and if no offset is found the end stays.
        for (int64_t k = static_cast<int64_t>(readThroughToFrameIndex) - startReadingFrame; k >= 0; --k) {
            if (k < static_cast<int64_t>(cttsTableForIDRValue.size()) && cttsTableForIDRValue[k] != 0) {
                readThroughToFrameIndex = startReadingFrame + static_cast<int32_t>(k);
                break;
            }
        }
    }

    // This can be earlier than startReadingFrame; the samples in between are decoded for reference
    // and take no slot.
    const int64_t first = usable ? decodeStart(file) : startReadingFrame;
    int64_t i = first;
    bool drained = false;
    while (usable && continueRunningThread) {
        // A second pass starts again at `first`, not at startReadingFrame, so the reference
        // pictures are decoded anew. Clearing `drained` lets the decoder be drained at the end of
        // this pass too.
        if (resetRingDataOnce) {
            i = first;
            drained = false;
            clearAllDataBuffers();
            resetRingDataOnce = false;
        }
        SleepMicroseconds(100);
        // Slots and session may still be under construction, so neither is touched yet.
        if (!threadIsReady)
            continue;
        if (ringHasBeenShutdown) {
            continueRunningThread = false;
            break;
        }
        if (i < frameCount && i <= endReadingFrame) {
            // Holds the feeding back: `i` stays where it is until another thread frees a slot. A
            // ring without slots counts as full, so nothing is fed to it.
            if (areAllBuffersInRingFull()) {
                SleepMicroseconds(10000);
                continue;
            }
            if (!decompression_14_Session || decompSessHasBeenInvalidated)
                continue;  // fed again once the session exists
            feedSample(file, static_cast<int32_t>(i));
            // Moves on even if the sample was bad. feedSample reports such a sample through the
            // callback, and it is not tried again.
            ++i;
        } else if (!drained && decompression_14_Session) {
            // The group is fed: let the decoder finish its delayed frames.
            decompression_14_Session->Drain();
            drained = true;
        }
    }

    // The session goes before the slots, since its callback writes into them.
    if (decompression_14_Session) {
        decompression_14_Session->Invalidate();
        decompSessHasBeenInvalidated = true;
        decompression_14_Session.reset();
    }
    {
        // Queries from other threads take the same lock, and after this they find an empty ring.
        std::lock_guard<std::mutex> lock(threadLocker);
        for (auto& record : theRing)
            clearAndDeleteRingBufferStruct(&record, 0, 0);
        theRing.clear();
        ringSize = 0;
    }
    if (opened)
        file.Close();
    // Must stay the last step: shutdownThread(true) goes on as soon as this drops and relies on
    // slots, session and file being released.
    isThreadRunning = false;
}

// A key frame of an open group is a recovery point, no IDR picture: the
// decoder has kept no reference pictures of the group before, which the key
// frame's own reference marking and any leading pictures (decoded after it,
// shown before it) refer to, and it may leave out pictures of the group.
// Decoding begins at the key frame before, as ffmpeg does when it plays on;
// the trailing pictures of that group refer to nothing before its key frame.
int32_t SXVideoToolboxRingBuffer::decodeStart(SXMediaPlayerMOVFileReader& file) const {
    // Nothing comes before the first sample, so there is no earlier group to begin in.
    if (startReadingFrame <= 0)
        return startReadingFrame;
    bool fromGroupBefore = false;
    // The table holds display positions in decode order, with the key frame first. For 30, 28, 29,
    // 33 the key is 30, and 28 is shown before it, so the group has leading pictures and decoding
    // must begin earlier. Negative entries are ignored.
    if (hasOutOfOrderCompositionTimes && framePositionArray.size() >= 2 && framePositionArray.front() >= 0) {
        const int64_t key = framePositionArray.front();
        fromGroupBefore = std::any_of(framePositionArray.begin() + 1, framePositionArray.end(),
                                      [key](int64_t shown) { return shown >= 0 && shown < key; });
    }
    // A group without leading pictures can still begin with a key frame that is no IDR picture, so
    // the sample itself is looked at.
    if (!fromGroupBefore) {
        SXMediaPlayerSampleBuffer sample;
        int64_t size = 0;
        if (file.ReadVideoSampleAtSampleIndex(static_cast<uint64_t>(startReadingFrame), sample) != 0 ||
            sample.GetByteCount(&size) != 0 || size <= 0)
            return startReadingFrame;  // feeding it tells what is wrong with it
        // Falls back to 4, the length size that setUpDecompressionSession asks for.
        const int lengthSize = formatDesc ? formatDesc->NalUnitLengthSize() : 4;
        fromGroupBefore = !StartsWithIdrPicture(sample.Buffer(), static_cast<size_t>(size), lengthSize);
    }
    std::set<unsigned int> syncs;
    if (!fromGroupBefore || file.GetVideoSyncFrameIndices(&syncs) != 0)
        return startReadingFrame;
    // lower_bound finds the first key frame at or after the start, so the entry before it is
    // strictly earlier. With key frames 0, 30, 60 and start 30 the result is 0. If there is no
    // earlier key frame, decoding begins at the start itself.
    const auto after = syncs.lower_bound(static_cast<unsigned int>(startReadingFrame));
    return after == syncs.begin() ? startReadingFrame : static_cast<int32_t>(*std::prev(after));
}

// Reads one sample, claims a slot for it and hands it to the decoder. Errors on the way do not
// return early: they leave `buffer` null, and the sample then reaches the callback as bad data.
// Its slot is thereby marked as an error frame instead of staying claimed and empty for good.
void SXVideoToolboxRingBuffer::feedSample(SXMediaPlayerMOVFileReader& file, int32_t i) {
    SXMediaPlayerSampleBuffer sample;
    if (file.ReadVideoSampleAtSampleIndex(static_cast<uint64_t>(i), sample) != 0)
        SXVideoToolboxLog("Error Getting the Video Sample.");
    int64_t size = 0;
    sample.GetByteCount(&size);
    std::unique_ptr<kvt::BlockBuffer> block;
    std::unique_ptr<kvt::SampleBuffer> buffer;
    if (kvt::BlockBuffer::CreateWithMemoryBlock(sample.Buffer(), static_cast<size_t>(std::max<int64_t>(size, 0)),
                                                &block) != kvt::kNoError)
        SXVideoToolboxLog("Error creating Block Buffer.");
    else if (kvt::SampleBuffer::Create(block.get(), formatDesc, static_cast<size_t>(size), &buffer) != kvt::kNoError)
        SXVideoToolboxLog("Error creating CMSampleBuffer.");

    // A sample before the group is decoded for reference only, in no slot.
    const bool beforeStart = i < startReadingFrame;
    int32_t identifier = -1;
    if (!beforeStart) {
        // Claiming the slot and reading back its identifier happen under one lock, so the
        // identifier belongs to the slot just claimed.
        std::lock_guard<std::mutex> lock(threadLocker);
        findAvalibleRingBufferStruct(i);
        identifier = currentIndexForFrame;
    }
    // The responsible list is asked about the display position, while the read-through test below
    // compares the decode position `i`. With reordering the two differ.
    bool outputSuppressed = hasSetOfResponsibleRingBufferFrames && !amIResponsibleForThisFrame(identifier);
    if (hasReadThroughFrames && i < readThroughToFrameIndex)
        outputSuppressed = true;
    // The order of these tests decides: the override lifts both suppressions above, but a sample
    // before the group stays suppressed whatever the override says, as it has no slot.
    if (DecodeWithNoReadThroughOverride)
        outputSuppressed = false;
    outputSuppressed = outputSuppressed || beforeStart;
    processBufferOnly = outputSuppressed;
    // Tested before the context is allocated, so a stop at this point leaves nothing to free.
    if (!continueRunningThread)
        return;

    auto* context = new FrameContext{identifier, i, false, 0, beforeStart, beforeStart};
    const uint32_t flags =
        kvt::kDecodeFlagEnableAsynchronousDecompression | (outputSuppressed ? kvt::kDecodeFlagDoNotOutputFrame : 0u);
    // The callback owns the context from here on and deletes it. The branch for a missing buffer
    // calls it directly for that reason, with the same context.
    if (buffer)
        decompression_14_Session->DecodeFrame(*buffer, flags, context, nullptr);
    else
        DecodedFrameCallbackRingBuffer(this, context, kvt::kErrorBadData, 0, nullptr);
    // Only a frame whose output is wanted is waited for; samples decoded for reference are handed
    // over one after the other.
    if (!outputSuppressed)
        decompression_14_Session->WaitForAsynchronousFrames();
}

// ----- slots ----------------------------------------------------------------

void SXVideoToolboxRingBuffer::createTheRingBuffer() {
    // The asset reader may already query the slots from its own thread.
    std::lock_guard<std::mutex> lock(threadLocker);
    // One slot for each frame of the group. A negative count becomes zero slots.
    ringSize = std::max(numFramesInIDR, 0);
    theRing.clear();
    for (int32_t k = 0; k < ringSize; ++k) {
        auto record = std::make_unique<ringBufferData>();
        record->width = width;
        record->height = height;
        theRing.push_back(std::move(record));
    }
}

// Claims the first free slot, one whose frameID is -1, and labels it with the display position, so
// readers can ask in display order while samples arrive in decode order. The caller must hold
// threadLocker. If no slot is free nothing changes, and currentIndexForFrame keeps its last value.
void SXVideoToolboxRingBuffer::findAvalibleRingBufferStruct(int32_t i) {
    for (size_t k = 0; k < theRing.size(); ++k) {
        ringBufferData* slot = theRing[k].get();
        if (!slot || slot->frameID != -1)
            continue;
        // Without reordering, or past the end of the table, the decode position is used as it is.
        // With start 30 and positions 30, 33, 31, 32, sample 31 has position 1 and is labelled 33.
        int32_t display = i;
        const int64_t position = static_cast<int64_t>(i) - startReadingFrame;
        if (hasOutOfOrderCompositionTimes && position >= 0 &&
            position < static_cast<int64_t>(framePositionArray.size()))
            display = static_cast<int32_t>(framePositionArray[static_cast<size_t>(position)]);
        slot->frameID = display;
        // A claimed slot holds nothing until its frame arrives.
        slot->pixelData.clear();
        slot->isErrorFrame = false;
        slot->isDataATexture = 0;
        slot->hasBeenReturned = false;
        slot->textureRef.reset();
        currentRingIndex = static_cast<int32_t>(k);
        currentIndexForFrame = display;
        return;
    }
}

// Frees all slots and gives their pixel memory back, which clear() alone would not do. A texture
// reference stays in its slot until the slot is claimed again.
void SXVideoToolboxRingBuffer::clearAllDataBuffers() {
    std::lock_guard<std::mutex> lock(threadLocker);
    for (auto& slot : theRing) {
        if (!slot)
            continue;
        slot->frameID = -1;
        slot->pixelData.clear();
        slot->pixelData.shrink_to_fit();
    }
}

// Full means that each slot is claimed, not that its picture has arrived. With no slots at all,
// both this and IsRingEmpty are true.
bool SXVideoToolboxRingBuffer::areAllBuffersInRingFull() {
    std::lock_guard<std::mutex> lock(threadLocker);
    return std::none_of(theRing.begin(), theRing.end(), [](const auto& s) { return s && s->frameID == -1; });
}

bool SXVideoToolboxRingBuffer::IsRingEmpty() {
    std::lock_guard<std::mutex> lock(threadLocker);
    return std::all_of(theRing.begin(), theRing.end(), [](const auto& s) { return !s || s->frameID == -1; });
}

int32_t SXVideoToolboxRingBuffer::getNumberOfFullBuffersInRing() {
    std::lock_guard<std::mutex> lock(threadLocker);
    return static_cast<int32_t>(
        std::count_if(theRing.begin(), theRing.end(), [](const auto& s) { return s && s->frameID != -1; }));
}

// Frees every slot, but only if none is free yet; a partly claimed ring is left alone. The pixels
// stay in memory until a slot is claimed again.
void SXVideoToolboxRingBuffer::ifRingIsFullInvalidateBuffers() {
    std::lock_guard<std::mutex> lock(threadLocker);
    if (std::any_of(theRing.begin(), theRing.end(), [](const auto& s) { return s && s->frameID == -1; }))
        return;
    for (auto& slot : theRing)
        if (slot)
            slot->frameID = -1;
}

// Frees the slots below `frame` and keeps `frame` itself: of 4, 5, 6 the call with 5 frees only 4.
void SXVideoToolboxRingBuffer::invalidateEverythingWhichIsSmaller(int32_t frame) {
    std::lock_guard<std::mutex> lock(threadLocker);
    for (auto& slot : theRing)
        if (slot && slot->frameID < frame)
            slot->frameID = -1;
}

// Acts only if exactly this frame is held, and then frees it together with all lower ones: of 4,
// 5, 6 the call with 5 leaves 6, while a call with 9 changes nothing and returns false.
bool SXVideoToolboxRingBuffer::invalidateBufferFromRing(int32_t frame) {
    SXVideoToolboxLog("Start invalidating Ring buffer.");
    const bool held =
        std::any_of(theRing.begin(), theRing.end(), [&](const auto& s) { return s && s->frameID == frame; });
    if (!held) {
        SXVideoToolboxLog("End invalidating Ring buffer.");
        SXVideoToolboxLog("WARNING: Could not invalidate frame index: %d", frame);
        return false;
    }
    for (auto& slot : theRing)
        if (slot && slot->frameID <= frame)
            slot->frameID = -1;
    return true;
}

// The test is really that no slot holds a higher frame, so an equal one passes: with 3 and 5 held,
// 5 gives true. An empty ring gives true as well.
bool SXVideoToolboxRingBuffer::areAllFrameIndexesSmallerThanThisFrameIndex(int32_t frame) {
    std::lock_guard<std::mutex> lock(threadLocker);
    return std::none_of(theRing.begin(), theRing.end(), [&](const auto& s) { return s && s->frameID > frame; });
}

// Free slots must be left out by name here, because their -1 is lower than any real frame. An
// equal frame passes, and so does an empty ring.
bool SXVideoToolboxRingBuffer::areAllFrameIndexesLargerThanThisFrameIndex(int32_t frame) {
    std::lock_guard<std::mutex> lock(threadLocker);
    return std::none_of(theRing.begin(), theRing.end(),
                        [&](const auto& s) { return s && s->frameID != -1 && s->frameID < frame; });
}

// True if held frames lie on both sides of `frame`, which need not be held itself: 2 and 9 give
// true for 5.
bool SXVideoToolboxRingBuffer::isThereAFrameWhichIsSmallerAndLager(int32_t frame) {
    std::lock_guard<std::mutex> lock(threadLocker);
    const bool smaller = std::any_of(theRing.begin(), theRing.end(),
                                     [&](const auto& s) { return s && s->frameID != -1 && s->frameID < frame; });
    const bool larger =
        std::any_of(theRing.begin(), theRing.end(), [&](const auto& s) { return s && s->frameID > frame; });
    return smaller && larger;
}

// Negative numbers are refused first, since -1 would match a free slot. The caller must hold
// threadLocker; the mutex is not recursive, so this function cannot take it again. The pointer
// belongs to the ring.
ringBufferData* SXVideoToolboxRingBuffer::slotForFrame(int32_t frameID) {
    if (frameID < 0)
        return nullptr;
    for (auto& slot : theRing)
        if (slot && slot->frameID == frameID)
            return slot.get();
    return nullptr;
}

// ----- retrieval and recovery -------------------------------------------------

void SXVideoToolboxRingBuffer::GiveRecord(ringBufferData& record, uint8_t** pixelData, int32_t* bytesPerRow,
                                          int32_t* width, int32_t* height, int32_t* totalBufferSize, bool* isDataPlanar,
                                          uint8_t* hasTimeForDecode, double* decodeTime, double* memoryAllocationTime,
                                          uint8_t* isDataATexture) {
    // Each output is optional: a null pointer is skipped. The pixels are handed out as a pointer,
    // with no copy made here.
    auto give = [](auto* out, auto value) {
        if (out)
            *out = value;
    };
    give(pixelData, record.pixels());
    give(bytesPerRow, record.bytesPerRow);
    give(width, record.width);
    give(height, record.height);
    give(totalBufferSize, record.totalBufferSize);
    give(isDataPlanar, record.isDataPlanar);
    give(hasTimeForDecode, record.hasTimeForDecode);
    give(decodeTime, record.decodeTime);
    give(memoryAllocationTime, record.memoryAllocationTime);
    give(isDataATexture, record.isDataATexture);
}

bool SXVideoToolboxRingBuffer::getFrameFromRingBuffer(uint8_t** pixelData, int32_t indexOfFrame,
                                                      int32_t* bytesPerRowOut, int32_t* widthOut, int32_t* heightOut,
                                                      int32_t* totalBufferSize, bool* isDataPlanarOut,
                                                      uint8_t* hasTimeForDecode, double* decodeTime,
                                                      double* memoryAllocationTime, uint8_t* isDataATexture,
                                                      uint32_t* globalContextTexture, int /*PrintWhatIsHappening*/,
                                                      int /*masterThreadType*/, int readDirection) {
    if (!threadIsReady)
        return false;
    for (auto& slot : theRing) {
        if (!slot || slot->frameID != indexOfFrame)
            continue;
        // A claimed slot whose picture has not arrived counts as not there. A recorded decoding
        // error lets it through, because an error frame brings neither pixels nor a texture.
        if (!(slot->isDataATexture == 1 || !slot->pixelData.empty() || errorDecodingFrame))
            continue;
        GiveRecord(*slot, pixelData, bytesPerRowOut, widthOut, heightOut, totalBufferSize, isDataPlanarOut,
                   hasTimeForDecode, decodeTime, memoryAllocationTime, isDataATexture);
        if (globalContextTexture && processRingBufDataOnGPU)
            *globalContextTexture = slot->textureName;
        // Only marks the slot as read. It stays claimed until one of the invalidating functions
        // frees it.
        slot->hasBeenReturned = true;
        return true;
    }
    // Not there: when reading forward, the frames before it will not be
    // asked for; they are then decoded without output.
    if (readDirection == 1 && didNotFindFrameForceReadThrough && hasSetOfResponsibleRingBufferFrames) {
        // The range ends just below the requested frame, so that frame stays on the list: a
        // request for 12 removes 0 to 11.
        if (indexOfFrame >= 2)
            removeAllValuesInResponsibleFrameArray(0, indexOfFrame - 1);
        // Works once: later misses leave the list alone until the flag is set again.
        didNotFindFrameForceReadThrough = false;
    }
    return false;
}

bool SXVideoToolboxRingBuffer::isFrameInRingBuffer(int32_t frame) {
    if (!threadIsReady)
        return false;
    std::lock_guard<std::mutex> lock(threadLocker);
    return std::any_of(theRing.begin(), theRing.end(),
                       [&](const auto& s) { return s && s->frameID == frame && !s->pixelData.empty(); });
}

// The result is also 0 when no slot holds pixels, so 0 alone does not prove that frame 0 is there.
int32_t SXVideoToolboxRingBuffer::getHighestFrameFromRingBuffer() {
    std::lock_guard<std::mutex> lock(threadLocker);
    int32_t highest = 0;
    for (const auto& slot : theRing)
        if (slot && !slot->pixelData.empty())
            highest = std::max(highest, slot->frameID);
    return highest;
}

// Looks only at whether every slot is claimed, not at the pixels, so the last frames may still be
// on their way. Unlike areAllBuffersInRingFull it gives false for a ring without slots.
bool SXVideoToolboxRingBuffer::haveAllOfTheFramesBeenDecoded() {
    if (!threadIsReady)
        return false;
    std::lock_guard<std::mutex> lock(threadLocker);
    return !theRing.empty() &&
           std::all_of(theRing.begin(), theRing.end(), [](const auto& s) { return s && s->frameID != -1; });
}

// The decision is true if a slot is claimed for the frame but holds no pixels. Each output is
// written on one path only, and none is written before the thread is ready, so the caller must set
// starting values for all three.
void SXVideoToolboxRingBuffer::theFrameHasBeenDecodedButDoesNotHaveData(int32_t frame, bool* doIHaveADecision,
                                                                        bool* whatIsTheDecision,
                                                                        bool* isTheFrameCompletelyMissing) {
    if (!threadIsReady)
        return;
    std::lock_guard<std::mutex> lock(threadLocker);
    const ringBufferData* slot = slotForFrame(frame);
    if (slot) {
        if (doIHaveADecision)
            *doIHaveADecision = true;
        if (whatIsTheDecision)
            *whatIsTheDecision = slot->pixelData.empty();
    } else if (isTheFrameCompletelyMissing) {
        *isTheFrameCompletelyMissing = true;
    }
}

void SXVideoToolboxRingBuffer::redecodeTheWholeRingBufferAndReturnAllFrames() {
    std::lock_guard<std::mutex> lock(threadLocker);
    // Set before the reset flag, because the decode loop reads both without this lock: once it
    // sees the reset it starts feeding, and the override must hold by then. The decoding itself
    // happens on the decode thread, not here.
    DecodeWithNoReadThroughOverride = true;
    resetRingDataOnce = true;
}

// ----- decoder output ---------------------------------------------------------

void SXVideoToolboxRingBuffer::DecodedFrameCallbackRingBuffer(void* ringBuffer, void* frameContext,
                                                              kvt::OSStatus status, uint32_t infoFlags,
                                                              kvt::PixelBuffer* imageBuffer) {
    auto* self = static_cast<SXVideoToolboxRingBuffer*>(ringBuffer);
    int32_t identifier = -1;
    int32_t decodeIndex = -1;
    uint64_t generation = 0;
    bool outputSuppressed = false;
    if (frameContext) {
        // Takes ownership at once, so that every return below frees the context.
        std::unique_ptr<FrameContext> context(static_cast<FrameContext*>(frameContext));
        identifier = context->identifier;
        generation = context->generation;
        outputSuppressed = context->outputSuppressed;
        // Lost or not, a sample fed before the group has no slot to fill
        // (the leading pictures of the group before among them).
        if (context->beforeStart)
            return;
        // The synchronous importer's identifiers are decode positions already.
        const bool byDecodePosition = self && self->masterTypeThread == 2;
        // -1 stands for an unknown decode position: with timing tables the identifier is a display
        // position, except in the case just named.
        decodeIndex = context->hasSttsAndCtts && !byDecodePosition ? -1 : identifier;
    }
    if (!self || status == kvt::kErrorInvalidSession)
        return;  // the session is going away
    // Handing the frame over is not the decoder's time (see the class
    // comment).
    struct HandOver {
        // Ends the interval on each of the returns below. It holds a reference to the ring, so it
        // may only be made after the null test above.
        SXVideoToolboxRingBuffer& ring;
        explicit HandOver(SXVideoToolboxRingBuffer& r) : ring(r) { ring.beginHandOver(); }
        ~HandOver() { ring.endHandOver(); }
    } handOver(*self);
    // Generation 0, which feedSample passes, belongs to no run and is never dropped here. A frame
    // of generation 7 that arrives when the ring is at 8 is discarded.
    if (self->runModeLatencyHiding && generation != 0 && generation != self->latencyGeneration)
        return;  // a frame of a run that was stopped or abandoned
    // Handled before threadLocker is taken below, because the called function locks it itself and
    // would otherwise block forever.
    if (status != kvt::kNoError) {
        CreateBlackFrameAndAddToLatencyArray(self, identifier, generation);
        return;
    }
    if (!imageBuffer) {
        if (infoFlags & kvt::kDecodeInfoFrameDropped) {
            if (!outputSuppressed)
                SXVideoToolboxLog("WARNING: Frame: %d, was dropped, status: %d, infoFlags: %u.", identifier, status,
                                  infoFlags);
            // A frame fed for reference only was not lost: it gets no
            // error record, which would stand in for its real image.
            if (self->runModeLatencyHiding && !outputSuppressed) {
                SXVideoToolboxLog("Create and add Error data structure for frame: %d", identifier);
                auto record = std::make_unique<ringBufferData>();
                record->frameID = identifier;
                record->isErrorFrame = true;
                self->addStructToLatencyVector(std::move(record), 1, generation);
            }
        } else if ((infoFlags & kvt::kDecodeInfoImageBufferModifiable) && !(infoFlags & kvt::kDecodeInfoAsynchronous)) {
            SXVideoToolboxLog(
                "WARNING: Frame: %d, has no image buffer, but was not dropped, there is another issue, status: %d, "
                "infoFlags: %u, kVTDecodeInfo_ImageBufferModifiable.",
                identifier, status, infoFlags);
        }
        return;
    }

    self->errorDecodingFrame = false;
    // Held to the end, so no reader that takes this lock sees a half-filled slot. fillTexture
    // takes the cache lock inside it; code that holds the cache lock must therefore not ask for
    // this one.
    std::lock_guard<std::mutex> lock(self->threadLocker);
    std::unique_ptr<ringBufferData> fresh;
    ringBufferData* target = nullptr;
    // In latency mode each picture gets a record of its own, which is passed on when filled.
    // Otherwise it goes into a slot that feedSample has claimed.
    if (self->runModeLatencyHiding) {
        fresh = std::make_unique<ringBufferData>();
        fresh->frameID = identifier;
        fresh->decodeIndex = decodeIndex;
        target = fresh.get();
    } else {
        // Frames come out in display order: each goes to the slot claimed
        // for its own identifier.
        target = self->slotForFrame(identifier);
    }
    // The slot may have been freed while the picture was being decoded; the picture is then
    // dropped.
    if (!target)
        return;
    target->isErrorFrame = false;
    target->hasTimeForDecode = 0;
    target->decodeTime = 0.0;
    target->memoryAllocationTime = 0.0;
    // slotForFrame never returns a free slot, so this concerns a fresh record without an
    // identifier, which is deleted here.
    if (target->frameID == -1)
        return;

    if (!self->processRingBufDataOnGPU) {
        imageBuffer->LockBaseAddress();
        self->fillFromImage(*target, *imageBuffer);
        imageBuffer->UnlockBaseAddress();
        if (fresh)
            self->addStructToLatencyVector(std::move(fresh), 2, generation);
        return;
    }
    // fillTexture also returns true for an error frame, so the reader still learns of it. Only
    // without a usable cache is the fresh record thrown away.
    if (self->fillTexture(*target, *imageBuffer) && fresh)
        self->addStructToLatencyVector(std::move(fresh), 3, generation);
}

// Stores an image in one of four ways: planes copied as one block, rows copied without their
// extended pixels, the image itself kept, or the rows copied whole. The caller holds threadLocker
// and has locked the base address.
void SXVideoToolboxRingBuffer::fillFromImage(ringBufferData& record, kvt::PixelBuffer& image) {
    const size_t available = image.DataSize();
    // Asked for only where the pixels are copied: a kept image is converted
    // when its pixels are first read.
    const auto base = [&image] { return static_cast<const uint8_t*>(image.BaseAddress()); };
    record.width = image.Width();
    record.height = image.Height();
    size_t left = 0, right = 0;
    image.GetExtendedPixels(&left, &right, nullptr, nullptr);
    // Decides whether the image can be kept as it is. The null test after it asks for the base
    // address, which would force the conversion, so it is skipped for a kept image.
    const bool keep = runModeLatencyHiding && !image.IsPlanar() && left == 0 && right == 0;
    if (!keep && base() == nullptr) {
        markErrorFrame(record);  // its memory could not be had
        return;
    }
    if (image.IsPlanar()) {
        size_t total = 0;
        // The planes are taken to lie one behind the other from plane 0. For 640 by 480 with
        // half-size chroma and rows of 640, 320 and 320 bytes, the total is 307200 + 76800 + 76800
        // = 460800.
        for (size_t p = 0; p < 3; ++p)
            total += image.PlaneBytesPerRow(p) * image.PlaneHeight(p);
        const uint8_t* first = image.PlaneBaseAddress(0);
        // Subtracts the offset of the first plane from the available size, so the copy ends within
        // the image.
        total = std::min(total, available - static_cast<size_t>(first - base()));
        record.isDataPlanar = true;
        // The planes have rows of different lengths, so no single value would be right.
        record.bytesPerRow = 0;
        record.pixelData.assign(first, first + total);
        record.totalBufferSize = static_cast<int32_t>(total);
    } else {
        const size_t rowBytes = image.BytesPerRow();
        const size_t w = static_cast<size_t>(image.Width()), h = static_cast<size_t>(image.Height());
        record.isDataPlanar = false;
        if (left || right) {
            // Drop the extended pixels: keep `width` pixels of every row.
            const size_t e = right ? right : left;
            // Example: a width of 1920 with 16 extended pixels on the right and rows of 7744 bytes
            // gives 7744 / 1936 = 4 bytes per pixel. Each row then keeps 7680 bytes, and the next
            // one starts 7744 further on.
            const size_t bpp = rowBytes / (w + e);
            const size_t kept = w * bpp;
            const size_t stride = (w + e) * bpp;
            record.pixelData.clear();
            record.pixelData.reserve(kept * h);
            for (size_t y = 0; y < h; ++y) {
                const size_t start = left * bpp + y * stride;
                if (start + kept > available)
                    break;  // never past the image
                record.pixelData.insert(record.pixelData.end(), base() + start, base() + start + kept);
            }
            record.bytesPerRow = static_cast<int32_t>(kept);
        } else if (auto kept = runModeLatencyHiding ? image.weak_from_this().lock() : nullptr) {
            // The decoder hands out a new image for every frame: keep it.
            record.pixelData.clear();
            // Shared ownership keeps the image alive as long as the record. pixelData stays empty,
            // so the size is set here and not taken from the vector below. An image that no
            // shared_ptr owns gives a null `kept` and is copied in the next branch.
            record.image = std::move(kept);
            record.bytesPerRow = static_cast<int32_t>(rowBytes);
            record.totalBufferSize = static_cast<int32_t>(std::min(rowBytes * h, available));
        } else {
            const size_t total = std::min(rowBytes * h, available);
            record.pixelData.assign(base(), base() + total);
            record.bytesPerRow = static_cast<int32_t>(rowBytes);
        }
        if (!record.image)
            record.totalBufferSize = static_cast<int32_t>(record.pixelData.size());
    }
    // The ring remembers the layout of the last picture. CreateBlackFrameAndAddToLatencyArray
    // takes width and height from here, so a fresh error record gets the size of the last picture
    // stored.
    width = record.width;
    height = record.height;
    bytesPerRow = record.bytesPerRow;
    isDataPlanar = record.isDataPlanar;
    totalDataBytesSize = record.totalBufferSize;
}

// False means that there is no usable cache and the record is untouched. True means that the
// record is settled, either as a texture or as an error frame.
bool SXVideoToolboxRingBuffer::fillTexture(ringBufferData& record, kvt::PixelBuffer& image) {
    std::lock_guard<std::mutex> cacheLock(textCacheLock);
    if (!videoTextureCache || releasingTextureCache)
        return false;
    H264SharedContextLock engineLock;
    ContextCurrent current(videoTextureCache->Context());
    if (record.textureRef)
        SXVideoToolboxLog("WARNING: mac Texture Ref is not null. Over writing ref ptr.");
    videoTextureCache->Flush();
    std::shared_ptr<kvt::Texture> texture;
    if (!current.ok() || videoTextureCache->CreateTextureFromImage(image, &texture) != kvt::kNoError) {
        SXVideoToolboxLog("WARNING: Texture cache error, creating Texture from Image.");
        markErrorFrame(record);
        return true;
    }
    float lowerLeft[2], lowerRight[2], upperRight[2], upperLeft[2];
    texture->GetCleanTexCoords(lowerLeft, lowerRight, upperRight, upperLeft);
    // The texture coordinates are taken as pixels, so the lower right corner is the size: (1920,
    // 1080) gives 1920 by 1080.
    record.width = static_cast<int32_t>(lowerRight[0]);
    record.height = static_cast<int32_t>(lowerRight[1]);
    width = record.width;
    height = record.height;
    record.textureName = texture->Name();
    record.textureRef = std::move(texture);
    // Waits until the GL commands are done before the record is marked as a texture, since
    // getFrameFromRingBuffer takes that mark as the sign that the picture can be handed out.
    glFinish();
    record.isDataATexture = 1;
    return true;
}

// Writes no pixels; it only describes a frame of 4 bytes per pixel. The record's width and height
// must be set before: 1920 by 1080 gives rows of 7680 and a size of 8294400 bytes. The ring's own
// error flag is what lets getFrameFromRingBuffer return the slot.
void SXVideoToolboxRingBuffer::markErrorFrame(ringBufferData& record) {
    errorDecodingFrame = true;
    record.isErrorFrame = true;
    record.isDataPlanar = false;
    record.isDataATexture = 0;
    record.hasTimeForDecode = 0;
    record.decodeTime = 0.0;
    record.memoryAllocationTime = 0.0;
    record.bytesPerRow = 4 * record.width;
    record.totalBufferSize = record.bytesPerRow * record.height;
    isDataPlanar = false;
    bytesPerRow = record.bytesPerRow;
    totalDataBytesSize = record.totalBufferSize;
}

void SXVideoToolboxRingBuffer::CreateBlackFrameAndAddToLatencyArray(SXVideoToolboxRingBuffer* ringBuffer,
                                                                    int32_t identifier, uint64_t generation) {
    if (!ringBuffer)
        return;
    SXVideoToolboxRingBuffer& self = *ringBuffer;
    self.errorDecodingFrame = true;
    // Taken here, so the caller must not hold it already.
    std::lock_guard<std::mutex> lock(self.threadLocker);
    if (!self.runModeLatencyHiding) {
        // The slot claimed for the frame, or without an identifier the
        // slot claimed last.
        ringBufferData* slot =
            identifier >= 0 ? self.slotForFrame(identifier)
            : self.currentRingIndex >= 0 && static_cast<size_t>(self.currentRingIndex) < self.theRing.size()
                ? self.slotForFrame(self.currentIndexForFrame)
                : nullptr;
        if (slot)
            self.markErrorFrame(*slot);
        return;
    }
    auto record = std::make_unique<ringBufferData>();
    // Without an identifier the error is booked on the frame index last noted as returned. If that
    // is -1 too, there is no frame to attach it to and the record is dropped.
    record->frameID = identifier >= 0 ? identifier : self.returnedLatencyFrameIndex.load();
    record->width = self.width;
    record->height = self.height;
    if (record->frameID == -1)
        return;
    self.markErrorFrame(*record);
    self.addStructToLatencyVector(std::move(record), 4, generation);
}

// Moves the first matching record out and leaves its place empty; the caller then owns it. Null
// means that the frame is not waiting there.
std::unique_ptr<ringBufferData> SXVideoToolboxRingBuffer::takeStructFromLatencyVector(int32_t frameID) {
    std::lock_guard<std::mutex> lock(latencyLock);
    for (auto& place : latencyModeFrameVector)
        if (place && place->frameID == frameID)
            return std::move(place);
    return nullptr;
}

// Counts the occupied places only, since taking a record out leaves a null behind.
int32_t SXVideoToolboxRingBuffer::getSizeOfLatencyVector() {
    std::lock_guard<std::mutex> lock(latencyLock);
    return static_cast<int32_t>(std::count_if(std::begin(latencyModeFrameVector), std::end(latencyModeFrameVector),
                                              [](const auto& p) { return p != nullptr; }));
}

void SXVideoToolboxRingBuffer::clearAndDeleteRingBufferStruct(std::unique_ptr<ringBufferData>* record, int, int) {
    if (!record || !*record)
        return;
    ringBufferData& r = **record;
    if (r.textureRef) {
        // A texture handed out stays alive through the reader's reference.
        H264SharedContextLock engineLock;
        r.textureRef.reset();  // the texture deletes itself on its own context
        // Deleting the texture can leave its own context current on this thread. A caller that
        // needs a context must therefore make it current again after this call.
        kgl_set_current_context(nullptr);
    }
    record->reset();
}

void SXVideoToolboxRingBuffer::releaseTextureCache() {
    std::lock_guard<std::mutex> lock(textCacheLock);
    if (!videoTextureCache || errorCreatingTextureCache)
        return;
    // fillTexture tests this flag and the cache under the same lock, so a picture that arrives
    // late is turned down instead of using a cache that is being taken apart.
    releasingTextureCache = true;
    H264SharedContextLock engineLock;
    // The scope ends after the cache is gone, which is fine because its destructor only sets a
    // null context and does not go back to the cache.
    ContextCurrent current(videoTextureCache->Context());
    videoTextureCache->Flush();
    videoTextureCache.reset();
}

// Asks the thread to stop and then releases everything. With `wait` false and the thread still
// running it returns false after the request alone; nothing has been freed then, and it has to be
// called again. True means that the release is complete.
bool SXVideoToolboxRingBuffer::shutdownThread(bool wait) {
    continueRunningThread = false;
    ringHasBeenShutdown = true;
    if (wait) {
        while (isThreadRunning)
            SleepMicroseconds(100);
    } else if (isThreadRunning) {
        return false;
    }
    // Even with the running flag down the thread may still be returning, and it must be gone
    // before the tables it reads are cleared.
    if (decodeThread.joinable())
        decodeThread.join();
    if (runModeLatencyHiding) {
        // The latency thread is stopped before its file reader is closed and its records are
        // cleared further down.
        shutdownLatencyThread(1, 1);
        latencyDecodeCloseFileReader();
        ringBufferMediaAssetReader = nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(frameErrorArrayLocker);
        frameErrorPtrArray.clear();
        frameErrorIDR.clear();
        haveFrameErrorIDR = false;
    }
    for (auto& record : frameCacheVTBVector)
        clearAndDeleteRingBufferStruct(&record, 0, 0);
    frameCacheVTBVector.clear();
    fileLiteSampleReader.reset();
    {
        std::lock_guard<std::mutex> lock(responsibleArrayLocker);
        setOfResponsibleRingFrames.clear();
        hasSetOfResponsibleRingBufferFrames = false;
    }
    clearLatencyVector(9);
    cttsTableForIDRValue.clear();
    sttsTableForIDRValue.clear();
    framePositionArray.clear();
    frameOffsetArray.clear();
    deleteFramePosInitArray();
    releaseTextureCache();
    // Does nothing in CPU mode, so the block below also ends a session left over in that mode.
    shutdownDecompressionSession(true);
    // A session left by a ring buffer that never ran its thread.
    if (decompression_14_Session) {
        decompression_14_Session->Invalidate();
        decompression_14_Session.reset();
        decompSessHasBeenInvalidated = true;
    }
    formatDesc.reset();
    assetNameForLiteRingBuffer.clear();
    {
        std::lock_guard<std::mutex> lock(threadLocker);
        // After a normal run the decode thread has already emptied the ring. This releases the
        // slots of a ring whose thread never ran.
        for (auto& record : theRing)
            clearAndDeleteRingBufferStruct(&record, 0, 0);
        theRing.clear();
    }
    return true;
}
