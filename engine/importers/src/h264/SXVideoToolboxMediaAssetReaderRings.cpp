// The asset reader's ring buffers: configuration, creation, placement and
// retirement, retrieval in lite and per-GOP mode, the four-frame cache with
// its release threads, and shutdown.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "H264SharedContext.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"

namespace {

using Ring = SXVideoToolboxRingBuffer;

void SleepMicroseconds(unsigned us) {
    usleep(us);
}

// Read from the steady clock, so that a change of the wall-clock time neither stretches nor cuts
// short the time-outs measured with it.
double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Attempts at making a ring buffer that holds a frame before giving up.
constexpr int kRingAttempts = 3;

}  // namespace

// ----- configuration ------------------------------------------------------------

void SXVideoToolboxMediaAssetReader::setProcessDataOnGPU(char onGPU) {
    // A change of mode drops the rings at hand and sizes the slots anew. A GPU ring covers the
    // whole clip, so one slot is enough; otherwise there are two, so that per-GOP mode can hold
    // the group being read and a neighbouring one.
    processDataOnGPU = onGPU;
    // Has to come before clear(): it joins the starter threads and moves the rings to
    // shuttingDownRingBuffers, where their decode threads can wind down.
    removeAllRingBuffers();
    ringBuffers.clear();
    ringBuffers.resize(onGPU == 1 ? 1 : 2);
}

// The list is made on first use. Until then the pointer is null, and the creation calls pass that
// null on, which leaves a new ring without a list of responsible frames.
SXVideoToolboxMediaAssetReader::NumberList& SXVideoToolboxMediaAssetReader::GetArrayOfResponsibleFrames() {
    if (!SetOfResponsibleFrames)
        SetOfResponsibleFrames = std::make_unique<NumberList>();
    return *SetOfResponsibleFrames;
}

// Linear search that skips empty slots. The pointer is good until ringBuffers is cleared or
// resized, so callers keep the id and look the slot up again.
SXVideoToolboxMediaAssetReader::RingSlot* SXVideoToolboxMediaAssetReader::slotWithID(int32_t id) {
    for (auto& slot : ringBuffers)
        if (slot.ring && slot.ring->getRingBufferID() == id)
            return &slot;
    return nullptr;
}

// The reader keeps ownership. Null means that no slot holds this id; rings already moved to
// shuttingDownRingBuffers are not searched.
SXVideoToolboxRingBuffer* SXVideoToolboxMediaAssetReader::getRingBuffer(int32_t id) {
    RingSlot* slot = slotWithID(id);
    return slot ? slot->ring.get() : nullptr;
}

// One entry per slot, in slot order, with -1 for an empty slot, so a position in the result is
// also a slot index.
std::vector<int32_t> SXVideoToolboxMediaAssetReader::getRingBufferIDs() const {
    std::vector<int32_t> ids;
    for (const auto& slot : ringBuffers)
        ids.push_back(slot.ring ? slot.ring->getRingBufferID() : -1);
    return ids;
}

// An unknown id is ignored. Lock and unlock each look the ring up by id, so the ring has to stay
// in its slot between the two calls.
void SXVideoToolboxMediaAssetReader::lockRingBuffer(int32_t id) {
    if (RingSlot* slot = slotWithID(id))
        slot->ring->lockRingBuffer();
}

void SXVideoToolboxMediaAssetReader::unlockRingBuffer(int32_t id) {
    if (RingSlot* slot = slotWithID(id))
        slot->ring->unlockRingBuffer();
}

// ----- group look-ups --------------------------------------------------------------

bool SXVideoToolboxMediaAssetReader::findPreviousIDRFramesForIndex(int32_t frame, int32_t* previousIDRFrame) {
    // Finds the start of the group before the one that holds the frame. With IDR frames at 0, 30
    // and 60, frame 42 lies in group 1 and the result is 0. One group alone has no predecessor,
    // hence the early return, and the output is written only on success.
    if (SetOfIDRs.size() < 2)
        return false;
    int32_t group = -1;
    const bool last = findIDRFramesForIndex_1(frame, nullptr, nullptr, &group);
    if (last || group <= 0)
        return false;
    if (previousIDRFrame)
        *previousIDRFrame = static_cast<int32_t>(SetOfIDRs[static_cast<size_t>(group) - 1]);
    return true;
}

// The length is the distance between two group starts: with IDR frames at 30 and 60, frame 42
// gives 60 - 30 = 30. indexOfIDR receives the group's position in SetOfIDRs.
int32_t SXVideoToolboxMediaAssetReader::determineHowManyFramesInAnIDR(int32_t frame, int32_t* indexOfIDR) {
    int32_t first = 0, next = 0;
    findIDRFramesForIndex_1(frame, &first, &next, indexOfIDR);
    return next - first;
}

// Reads the IDR list from the named file on each call instead of using SetOfIDRs, while the frame
// count still comes from this reader's numFrames.
bool SXVideoToolboxMediaAssetReader::findIDRFramesForIndexLite(int32_t frame, const std::string& nameOfFile,
                                                               int32_t* firstIDRFrame, int32_t* nextIDRFrame) {
    NumberList idrs;
    int32_t frames = 0, largest = 0;
    SXVideoToolboxRingBuffer::QueryAsset(nameOfFile, &frames, &idrs, &largest);
    return SXVideoToolboxRingBuffer::FindGroupOfFrame(idrs, frame, static_cast<int32_t>(numFrames), firstIDRFrame,
                                                      nextIDRFrame, nullptr);
}

// Decoding can only begin at an IDR frame, so frames ahead of the first one are refused as well:
// with SetOfIDRs starting at 2, frames 0 and 1 are out. The sign is tested before the cast, which
// would turn -1 into a huge unsigned number.
bool SXVideoToolboxMediaAssetReader::frameIsInTheClip(int32_t frame) const {
    return frame >= 0 && static_cast<uint32_t>(frame) < numFrames && !SetOfIDRs.empty() && frame >= SetOfIDRs.front();
}

// First frame a ring hands out, as opposed to the first it decodes. A ring over frames 30 to 59
// that reads through to 42 decodes from 30 but delivers from 42, so choices by position have to
// compare against 42.
int32_t SXVideoToolboxMediaAssetReader::deliveryStart(SXVideoToolboxRingBuffer& ring) {
    return ring.getHasReadThroughFrames() ? ring.getReadThroughToFrameIndex() : ring.getStartReadingFrame();
}

// ----- creation -------------------------------------------------------------------

int SXVideoToolboxMediaAssetReader::CreateAndLaunchRingBuffers(const std::string& path, int32_t StartIDRFrameIndex) {
    // Returns 0 once the launch has been attempted and 1 when the file cannot be used. The path
    // and the sample tables are stored first, because the checks and the ring creation below work
    // from them.
    fileNameForAssetReader = path;
    readSampleTablesOnce(path);
    if (SXVideoToolboxRingBuffer::TestFile(path) == 1) {
        SXVideoToolboxLog("WARNING: File failed test.");
        return 1;
    }
    if (SetOfIDRs.empty() || numFrames == 0) {
        SXVideoToolboxLog("WARNING: File has no IDR frame to start decoding from.");
        return 1;
    }
    // The slots exist already if setProcessDataOnGPU was called; otherwise they are sized here by
    // the same rule.
    if (ringBuffers.empty())
        ringBuffers.resize(processDataOnGPU == 1 ? 1 : 2);
    // The GPU and latency-hiding modes share one lite ring that starts at frame 0 whatever the
    // start index is. The other mode starts at the group of StartIDRFrameIndex and fills the
    // remaining slots with the groups after it.
    if (processDataOnGPU == 1 || runInLatencyHidingMode == 1)
        CreateLiteRingBufferForThisIndex(StartIDRFrameIndex, 1, largestGOPSize);
    else
        CreateAllAvaliableRingBuffersGreaterThanThisIndex(StartIDRFrameIndex);
    return 0;
}

// May change the reader's mode: if the texture cache cannot be made, processDataOnGPU drops to 0.
// The two builders below therefore call this before they copy processDataOnGPU into the ring.
std::unique_ptr<SXVideoToolboxRingBuffer> SXVideoToolboxMediaAssetReader::NewRingBuffer() {
    auto ring = std::make_unique<Ring>();
    if (ring->getErrorCreatingTextureCache()) {
        SXVideoToolboxLog("WARNING: Error creating the texture cache, switch to CPU.");
        processDataOnGPU = 0;
    }
    return ring;
}

// Builds a ring for one group without starting it; PlaceRingBuffer does that. start has to be the
// group's IDR frame, since the end frame and the table ranges are counted from it.
std::unique_ptr<SXVideoToolboxRingBuffer> SXVideoToolboxMediaAssetReader::CreateSingleRingBuffer(
    const std::string& /*path*/, int32_t start, bool doAReadThrough, int32_t readThroughEndFrame,
    const NumberList* responsible) {
    int32_t group = -1;
    const int32_t length = determineHowManyFramesInAnIDR(start, &group);
    auto ring = NewRingBuffer();
    ring->setProcessRingBufDataOnGPU(processDataOnGPU == 1);
    ring->setMasterTypeThread(masterThreadType);
    ring->setRunModeLatencyHiding(runInLatencyHidingMode == 1);
    ring->setRunModeForPlayBack(playBackRunMode);
    ring->setRingBufferCounter(ringBufferCounter);
    ring->setNumFramesInIDR(length);
    ring->setStartReadingFrame(start);
    // The end frame is inclusive: a group of 30 frames starting at 30 ends at 59. The range checks
    // in the ring choice rely on this.
    ring->setEndReadingFrame(start + length - 1);
    ring->setWidth(static_cast<int32_t>(width));
    ring->setHeight(static_cast<int32_t>(height));
    ring->setNumFrames(static_cast<int32_t>(numFrames));
    ring->setRate(static_cast<int32_t>(rate));
    ring->setScale(static_cast<int32_t>(scale));
    ring->setPixelFormatTypeForRing(pixelForRingFormat);
    ring->setHasReadThroughFrames(doAReadThrough);
    ring->setReadThroughToFrameIndex(readThroughEndFrame);
    // The first SPS and PPS are used, and only as a pair; if either list is empty the ring gets
    // neither.
    if (!SPSArrayOfBuffers.empty() && !PPSArrayOfBuffers.empty()) {
        ring->setSPSData(SPSArrayOfBuffers[0].data(), SPSArrayOfBuffers[0].size());
        ring->setPPSData(PPSArrayOfBuffers[0].data(), PPSArrayOfBuffers[0].size());
    }
    // The timing tables are indexed by frame number over the whole clip, so the group's part runs
    // from start to start + length, here 30 to 60 for the group ending at 59.
    ring->setCttsTableForIDR(&SetOfCtts_SampleDelta, start, start + length);
    ring->setSttsTableForIDR(&SetOfStts_SampleDuration, start, start + length);
    NumberList positions, offsets;
    // Positions and offsets are worked out for this group alone, which is why they are handed over
    // from index 0 and not from start.
    CalculateOutOfOrderFrameArrayForAnyIDR(group, ring.get(), &positions, &offsets);
    ring->setFramePositionArrayForIDR(&positions, 0, static_cast<int32_t>(positions.size()));
    ring->setFrameOffsetArrayForIDR(&offsets, 0, static_cast<int32_t>(offsets.size()));
    if (responsible)
        ring->setValuesForSetOfResponsibleRingFrames(*responsible);
    return ring;
}

// Builds the one ring that serves the entire clip. The start and read-through arguments are
// ignored, and the timing tables are copied whole instead of cut to a group.
std::unique_ptr<SXVideoToolboxRingBuffer>
SXVideoToolboxMediaAssetReader::CreateSingleLiteRingBufferSimpleDecodeImplementation(const std::string& /*path*/,
                                                                                     int32_t /*start*/,
                                                                                     bool /*doAReadThrough*/,
                                                                                     int32_t /*readThroughEndFrame*/,
                                                                                     const NumberList* responsible) {
    auto ring = NewRingBuffer();
    ring->setProcessRingBufDataOnGPU(processDataOnGPU == 1);
    ring->setMasterTypeThread(masterThreadType);
    ring->setRunModeLatencyHiding(runInLatencyHidingMode == 1);
    // In latency-hiding mode the ring holds a pointer back to this reader, so the reader has to
    // outlive the ring's threads. shutdown() stops the rings before it clears the tables for that
    // reason.
    if (runInLatencyHidingMode == 1)
        ring->setRingBufferMediaAssetReader(this);
    ring->setRunModeForPlayBack(playBackRunMode);
    ring->setRingBufferCounter(ringBufferCounter);
    ring->setNumFramesInIDR(static_cast<int32_t>(numFrames));
    ring->setStartReadingFrame(0);
    ring->setEndReadingFrame(static_cast<int32_t>(numFrames));
    ring->setWidth(static_cast<int32_t>(width));
    ring->setHeight(static_cast<int32_t>(height));
    ring->setNumFrames(static_cast<int32_t>(numFrames));
    ring->setRate(static_cast<int32_t>(rate));
    ring->setScale(static_cast<int32_t>(scale));
    ring->setPixelFormatTypeForRing(pixelForRingFormat);
    ring->setHasReadThroughFrames(false);
    // -1 goes with the false flag above: deliveryStart then uses the start frame, not this value.
    ring->setReadThroughToFrameIndex(-1);
    if (!SPSArrayOfBuffers.empty() && !PPSArrayOfBuffers.empty()) {
        ring->setSPSData(SPSArrayOfBuffers[0].data(), SPSArrayOfBuffers[0].size());
        ring->setPPSData(PPSArrayOfBuffers[0].data(), PPSArrayOfBuffers[0].size());
    }
    ring->makeCopyOfCttsTableForIDR(&SetOfCtts_SampleDelta);
    ring->makeCopyOfSttsTableForIDR(&SetOfStts_SampleDuration);
    ring->initFramePosInitArray(static_cast<int32_t>(numFrames));
    // Every group is mapped before the decode thread can run: the thread and
    // the retrieval then only read the maps.
    for (size_t g = 0; g < SetOfIDRs.size(); ++g)
        ProcessGPUOutOfOrderFrames(static_cast<int32_t>(SetOfIDRs[g]), ring.get());
    if (responsible)
        ring->setValuesForSetOfResponsibleRingFrames(*responsible);
    return ring;
}

// Puts the ring into the first empty slot and starts it there. The return value is its id, or -1
// if there was no room, in which case the ring is destroyed without having been started.
int32_t SXVideoToolboxMediaAssetReader::PlaceRingBuffer(std::unique_ptr<SXVideoToolboxRingBuffer> ring, bool lite) {
    // Read before the move below, which leaves the ring pointer null.
    const int32_t id = ring->getRingBufferID();
    // Counted up even when no slot is free, so the next ring is built with a new counter value.
    ++ringBufferCounter;
    for (auto& slot : ringBuffers) {
        if (slot.ring)
            continue;
        slot.ring = std::move(ring);
        // The thread gets the ring's own address and a copy of the path, so it depends neither on
        // the slot's place in the vector nor on fileNameForAssetReader, which can change. The ring
        // stays alive long enough because RemoveSingleRingBuffer joins the starter before it moves
        // the ring on.
        Ring* started = slot.ring.get();
        const std::string path = fileNameForAssetReader;
        slot.starter = std::thread([started, path, lite] {
            if (lite)
                started->createLiteRingBufferThread(path);
            else
                started->createRingBufferThread(path);
        });
        return id;
    }
    return -1;  // every slot is taken: the ring buffer is not kept
}

// frame has no effect on what is decoded, since the lite ring spans the clip. A GOP size of zero
// or less leaves the ring's own maximum in place.
int32_t SXVideoToolboxMediaAssetReader::CreateLiteRingBufferForThisIndex(int32_t frame, int32_t /*readDirection*/,
                                                                         int32_t maxSizeForGOP) {
    auto ring = CreateSingleLiteRingBufferSimpleDecodeImplementation(fileNameForAssetReader, frame, false, -1,
                                                                     SetOfResponsibleFrames.get());
    if (maxSizeForGOP > 0)
        ring->setMaxGOPDelt(maxSizeForGOP);
    return PlaceRingBuffer(std::move(ring), true);
}

// Turns a frame and a read direction into a ring for the frame's whole group. With IDR frames at
// 30 and 60 and frame 42, direction 1 decodes from 30 and delivers from 42, while 0 and 2 deliver
// from 30 on. Returns -1 if no group is found or no slot is free.
int32_t SXVideoToolboxMediaAssetReader::CreateRingBufferForThisIndex(int32_t frame, int32_t readDirection) {
    int32_t first = -1, next = -1;
    findIDRFramesForIndex_1(frame, &first, &next, nullptr);
    if (first < 0)
        return -1;
    bool readThrough = false;
    int32_t end = 0;
    if (readDirection == 1) {
        // A frame that is itself the IDR frame has nothing ahead of it to skip, so no read-through
        // is needed.
        readThrough = frame != first;
        end = readThrough ? frame : 0;
    } else if (readDirection == 0 || readDirection == 2) {
        // When reading backwards the earlier frames of the group are wanted next, so none of them
        // may be skipped.
        end = first;
    }
    return PlaceRingBuffer(
        CreateSingleRingBuffer(fileNameForAssetReader, first, readThrough, end, SetOfResponsibleFrames.get()), false);
}

// Fills the slots with the frame's group and the ones after it. With IDR frames at 0, 30, 60 and
// 90, two empty slots and frame 42, the rings cover 30 to 59 and 60 to 89. The id returned belongs
// to the first of them.
int32_t SXVideoToolboxMediaAssetReader::CreateAllAvaliableRingBuffersGreaterThanThisIndex(int32_t frame) {
    RemoveAllRingBuffersSmallerThanFrameIndex(frame);
    const int32_t id = CreateRingBufferForThisIndex(frame, 1);
    int32_t lastStart = frame;
    for (auto& slot : ringBuffers) {
        if (slot.ring)
            continue;
        int32_t first = -1, next = -1;
        // True from the look-up means the last group has been reached, so there is no following
        // group to prepare.
        if (findIDRFramesForIndex_1(lastStart, &first, &next, nullptr) || first < 0)
            break;
        CreateRingBufferForThisIndex(next, 1);
        lastStart = next;
    }
    return id;
}

// ----- retirement -------------------------------------------------------------------

void SXVideoToolboxMediaAssetReader::RemoveSingleRingBuffer(size_t slot) {
    // Moves the ring out of its slot so that the slot can be used again while the decode thread is
    // still ending. If every place in shuttingDownRingBuffers is taken, the ring stays in its
    // slot.
    if (slot >= ringBuffers.size() || !ringBuffers[slot].ring)
        return;
    for (auto& place : shuttingDownRingBuffers) {
        if (place.ring)
            continue;
        // The starter thread works on the ring through a raw pointer and has to be done before the
        // ring moves on. It also has to be joined before the slot takes a new one, as assigning to
        // a joinable std::thread ends the program.
        ringBuffers[slot].joinStarter();
        place.ring = std::move(ringBuffers[slot].ring);
        // Asks for the end without waiting for it. CheckNonBlockingRingBuffersShutdown repeats the
        // call later and destroys the ring once it reports true.
        place.ring->shutdownThread(false);
        return;
    }
}

// Destroys the retired rings whose threads have ended and so frees their places. Returns true when
// none is left waiting; shutdown() polls it until then.
bool SXVideoToolboxMediaAssetReader::CheckNonBlockingRingBuffersShutdown() {
    bool none = true;
    for (auto& place : shuttingDownRingBuffers) {
        if (!place.ring)
            continue;
        if (place.ring->shutdownThread(false))
            place.ring.reset();
        else
            none = false;
    }
    return none;
}

bool SXVideoToolboxMediaAssetReader::RemoveAllRingBuffersSmallerThanFrameIndex(int32_t frame) {
    bool any = false;
    for (size_t s = 0; s < ringBuffers.size(); ++s) {
        Ring* ring = ringBuffers[s].ring.get();
        // The end frame is inclusive, so a ring that ends exactly at frame is kept.
        if (!ring || ring->getEndReadingFrame() >= frame)
            continue;
        SXVideoToolboxLog("Removing Ring Buffer id: %d, thread id: %lu", ring->getRingBufferID(),
                          SXVideoToolboxThreadId());
        RemoveSingleRingBuffer(s);
        any = true;
    }
    return any;
}

void SXVideoToolboxMediaAssetReader::removeAllRingBuffers() {
    for (size_t s = 0; s < ringBuffers.size(); ++s)
        RemoveSingleRingBuffer(s);
}

// ----- per-GOP choice --------------------------------------------------------------------

int32_t SXVideoToolboxMediaAssetReader::RingIndexWhichContainsThisFrameIndex(int32_t frame) {
    // Tests the decoded range, not the delivery start, so a ring that reads through to 42 also
    // matches frame 35 of its group. -1 means that no ring covers the frame.
    for (size_t s = 0; s < ringBuffers.size(); ++s) {
        Ring* ring = ringBuffers[s].ring.get();
        if (ring && frame >= ring->getStartReadingFrame() && frame <= ring->getEndReadingFrame())
            return static_cast<int32_t>(s);
    }
    return -1;
}

// Keeps the rings ahead of a forward reader. With IDR frames at 0, 30, 60 and 90, rings on 0 to 29
// and 30 to 59 and a request for 31, the first ring is retired and its slot gets the group 60 to
// 89.
void SXVideoToolboxMediaAssetReader::removeUsedRingsForwardReads(int32_t frame, int /*masterThreadType*/) {
    int32_t after = 0;
    for (auto& slot : ringBuffers)
        if (slot.ring && deliveryStart(*slot.ring) > frame)
            ++after;
    // Holds only if every slot has a ring and each delivers from after the frame, so none of them
    // can supply it. An empty slot keeps the count below the total.
    if (after == static_cast<int32_t>(ringBuffers.size()))
        removeAllRingBuffers();
    for (size_t s = 0; s < ringBuffers.size(); ++s)
        if (ringBuffers[s].ring && ringBuffers[s].ring->getEndReadingFrame() < frame)
            RemoveSingleRingBuffer(s);
    // After a jump no ring may be left. The frame's own group has to come first, because the loop
    // below adds groups after the highest one present.
    if (std::none_of(ringBuffers.begin(), ringBuffers.end(), [](const RingSlot& s) { return s.ring != nullptr; }))
        CreateRingBufferForThisIndex(frame, 1);
    for (auto& slot : ringBuffers) {
        if (slot.ring)
            continue;
        int32_t highest = -1;
        for (auto& other : ringBuffers)
            if (other.ring)
                highest = std::max(highest, other.ring->getStartReadingFrame());
        int32_t first = -1, next = -1;
        // Stops when no ring could be placed or the highest one already holds the last group; an
        // empty slot is normal near the end of the clip.
        if (highest < 0 || findIDRFramesForIndex_1(highest, &first, &next, nullptr) || first < 0)
            break;
        CreateRingBufferForThisIndex(next, 1);
    }
}

// Mirror image of the forward case. With rings on 30 to 59 and 60 to 89 and a request for 58, the
// second ring is retired and its slot gets the group before the lowest one, 0 to 29.
void SXVideoToolboxMediaAssetReader::removeUsedRingsBackwardReads(int32_t frame, int /*masterThreadType*/) {
    const bool allBefore = std::all_of(ringBuffers.begin(), ringBuffers.end(), [&](const RingSlot& s) {
        return s.ring && s.ring->getEndReadingFrame() < frame;
    });
    if (allBefore) {
        SXVideoToolboxLog("backward read, Removing All Ring Buffer, thread id: %lu", SXVideoToolboxThreadId());
        removeAllRingBuffers();
    }
    // Compares with the delivery start: a ring that reads through to 42 cannot give frame 41,
    // although it covers the group, and has to be replaced.
    for (size_t s = 0; s < ringBuffers.size(); ++s)
        if (ringBuffers[s].ring && deliveryStart(*ringBuffers[s].ring) > frame)
            RemoveSingleRingBuffer(s);
    if (std::none_of(ringBuffers.begin(), ringBuffers.end(), [](const RingSlot& s) { return s.ring != nullptr; }))
        CreateRingBufferForThisIndex(frame, 2);
    for (auto& slot : ringBuffers) {
        if (slot.ring)
            continue;
        int32_t lowest = -1;
        for (auto& other : ringBuffers)
            if (other.ring)
                lowest = lowest < 0 ? deliveryStart(*other.ring) : std::min(lowest, deliveryStart(*other.ring));
        int32_t previous = -1;
        // Starting a group with direction 2 keeps all its frames available, since a backward
        // reader enters it at the end.
        if (lowest < 0 || !findPreviousIDRFramesForIndex(lowest, &previous))
            break;
        CreateRingBufferForThisIndex(previous, 2);
    }
}

// Brings the rings in line with the direction of reading, found by comparing with the last
// request. The first request (-1) and a repeated frame leave the direction at 0 and skip the
// clean-up.
void SXVideoToolboxMediaAssetReader::ringLogicPoint(int32_t frame, int masterThreadType) {
    requestedFrameDirection = 0;
    if (lastReadFrameIndex != -1) {
        if (frame > lastReadFrameIndex) {
            requestedFrameDirection = 1;
            removeUsedRingsForwardReads(frame, masterThreadType);
        } else if (frame < lastReadFrameIndex) {
            requestedFrameDirection = 2;
            removeUsedRingsBackwardReads(frame, masterThreadType);
        }
    }
    for (size_t s = 0; s < ringBuffers.size(); ++s) {
        Ring* ring = ringBuffers[s].ring.get();
        if (!ring || frame < deliveryStart(*ring) || frame > ring->getEndReadingFrame())
            continue;
        // The ring has gone past this frame and no longer holds it, so waiting would not bring it
        // back. A frame above the highest one is merely not decoded yet and is left alone.
        if (frame < ring->getHighestFrameFromRingBuffer() && !ring->isFrameInRingBuffer(frame)) {
            // Passed over: decode the group again from the frame on.
            RemoveSingleRingBuffer(s);
            CreateRingBufferForThisIndex(frame, 1);
            break;
        }
    }
    // Stored last, because the comparison above needs the previous request.
    lastReadFrameIndex = frame;
}

// Returns the id to pass to getFrameForIndexFromTheRingBuffers, which looks the ring up again.
// Per-GOP mode may retire and create rings here; lite mode just waits for its ring to get ready.
int32_t SXVideoToolboxMediaAssetReader::FindRingBufferToReadFrameFrom(int32_t frame, int masterThreadType) {
    if (!frameIsInTheClip(frame)) {
        SXVideoToolboxLog("WARNING: Frame: %d cannot be decoded from this clip.", frame);
        return -1;
    }
    const bool lite = processDataOnGPU == 1 || runInLatencyHidingMode == 1;
    if (lite) {
        for (auto& slot : ringBuffers) {
            if (!slot.ring)
                continue;
            const double start = NowSeconds();
            // Polls every 10 ms and gives up with -1 once the time-out has passed.
            while (!slot.ring->getThreadIsReady()) {
                if (NowSeconds() - start > SXVideoToolboxRingBuffer::RetrievalTimeOutSeconds())
                    return -1;
                SleepMicroseconds(10000);
            }
            return slot.ring->getRingBufferID();
        }
        return 0;
    }
    // Done first to free places in shuttingDownRingBuffers; without a free place the removals in
    // ringLogicPoint would leave the old rings in their slots.
    CheckNonBlockingRingBuffersShutdown();
    ringLogicPoint(frame, masterThreadType);
    for (int attempt = 0; attempt < kRingAttempts; ++attempt) {
        const int32_t s = RingIndexWhichContainsThisFrameIndex(frame);
        if (s >= 0)
            return ringBuffers[static_cast<size_t>(s)].ring->getRingBufferID();
        // No ring covers the frame, so all are retired to make room. Direction 0 then decodes the
        // frame's group without skipping any of it, and the next pass looks for it again.
        removeAllRingBuffers();
        CreateRingBufferForThisIndex(frame, 0);
    }
    return -1;
}

// ----- retrieval -----------------------------------------------------------------------

bool SXVideoToolboxMediaAssetReader::getFramePerGOP(uint8_t** pixelData, int32_t ringBufferIndex, int32_t frame,
                                                    int32_t* bytesPerRow, int32_t* widthOut, int32_t* heightOut,
                                                    int32_t* totalBytesSize, bool* isTheDataPlanar,
                                                    int masterThreadType, uint8_t* hasTimeForDecode, double* decodeTime,
                                                    double* memoryAllocationTime, int32_t* ringBufferPos,
                                                    int32_t lastFrameRequestedValue, uint8_t* isDataATexture,
                                                    uint32_t* globalContextTexture, bool* errorDecodingFrame) {
    // Blocks until the frame arrives or the time-out passes. True means that the request was
    // answered, possibly with errorDecodingFrame set; false means there was no ring to ask.
    RingSlot* slot = slotWithID(ringBufferIndex);
    // The id may belong to a ring that has been retired since, so the first slot serves as a
    // fallback.
    if (!slot && !ringBuffers.empty())
        slot = &ringBuffers[0];
    if (!slot || !slot->ring)
        return false;
    Ring& ring = *slot->ring;
    // One attempt under the ring's lock. The pixels are copied before the unlock, and the pointer
    // handed out refers to perGOPFrameCopy, so it is good until the next successful fetch
    // overwrites that buffer.
    auto fetch = [&](int print) {
        ring.lockRingBuffer();
        const bool found = ring.getFrameFromRingBuffer(pixelData, frame, bytesPerRow, widthOut, heightOut,
                                                       totalBytesSize, isTheDataPlanar, hasTimeForDecode, decodeTime,
                                                       memoryAllocationTime, isDataATexture, globalContextTexture,
                                                       print, masterThreadType, requestedFrameDirection);
        // The decode thread may empty the slot once the lock is gone (a
        // group decoded again): the caller gets a copy of the reader's.
        if (found && *pixelData) {
            // Planar data uses the total size, other data row bytes times height: 7680 bytes by
            // 1080 rows make 8,294,400. Negative values are raised to 0, as they would turn into
            // huge sizes in the cast.
            const size_t size = *isTheDataPlanar ? static_cast<size_t>(std::max(*totalBytesSize, 0))
                                                 : static_cast<size_t>(std::max(*bytesPerRow, 0)) *
                                                       static_cast<size_t>(std::max(*heightOut, 0));
            perGOPFrameCopy.assign(*pixelData, *pixelData + size);
            *pixelData = perGOPFrameCopy.data();
        }
        ring.unlockRingBuffer();
        return found;
    };
    const int32_t highest = ring.getHighestFrameFromRingBuffer();
    if (ringBufferPos)
        *ringBufferPos = highest;
    // The caller has jumped at least three frames ahead of what has been decoded. With 10 as the
    // last request, 12 as the highest frame and 20 wanted, the entries 13 to 19 are dropped from
    // the ring's responsible frames.
    if (highest < frame && frame >= lastFrameRequestedValue + 3 && highest >= lastFrameRequestedValue && frame != 0 &&
        ring.getHasSetOfResponsibleFrames())
        ring.removeAllValuesInResponsibleFrameArray(highest + 1, frame - 1);
    if (fetch(0)) {
        if (ring.getErrorDecodingFrame())
            *errorDecodingFrame = true;
        return true;
    }
    // Set once the first attempt has failed, before the polling starts.
    ring.setDidNotFindFrameForceReadThrough(true);
    const double start = NowSeconds();
    bool missingLogged = false;
    for (;;) {
        if (fetch(1)) {
            if (ring.getErrorDecodingFrame())
                *errorDecodingFrame = true;
            return true;
        }
        // Checked after a fetch, so a frame that arrives at the last moment is still returned. The
        // time-out counts as an answer with an error, which is why the result is true.
        if (NowSeconds() - start > SXVideoToolboxRingBuffer::RetrievalTimeOutSeconds()) {
            SXVideoToolboxLog("WARNING: Time out of getting frame: %d from Ring Buffer IDR.", frame);
            *errorDecodingFrame = true;
            return true;
        }
        SleepMicroseconds(100);
        // While decoding goes on, an absent frame may just be late. Whether it is missing can be
        // judged only when the whole group is done.
        if (!ring.haveAllOfTheFramesBeenDecoded())
            continue;
        bool decision = false, redecode = false, missing = false;
        ring.theFrameHasBeenDecodedButDoesNotHaveData(frame, &decision, &redecode, &missing);
        // Decoding the group again can empty slots that were already filled, which is what the
        // copy in fetch guards against.
        if (decision && redecode)
            ring.redecodeTheWholeRingBufferAndReturnAllFrames();
        // The loop comes round about every 100 microseconds, so the warning is limited to one per
        // request. The wait itself goes on until the time-out.
        if (missing && !missingLogged) {
            SXVideoToolboxLog("WARNING: Frame: %d is missing from Ring Buffer IDR.", frame);
            missingLogged = true;
        }
    }
}

bool SXVideoToolboxMediaAssetReader::getFrameForIndexFromTheRingBuffers(
    uint8_t** pixelData, int32_t ringBufferIndex, int32_t frame, int32_t* bytesPerRow, int32_t* widthOut,
    int32_t* heightOut, int32_t* totalBytesSize, bool* isTheDataPlanar, int masterThreadTypeArg,
    uint8_t* hasTimeForDecode, double* decodeTime, double* memoryAllocationTime, int32_t* ringBufferPos,
    int32_t lastFrameRequestedValue, uint8_t* isDataATexture, uint32_t* globalContextTexture,
    std::shared_ptr<kvt::Texture>* textCacheRef, bool* errorDecodingFrame, double frameRate, int decodeMode,
    int decodeRetry, bool* deleteCPUBuffer, int frameReqModeVal, bool* returnForPrepRender, bool* errorExitThread) {
    // These outputs are written without further checks below, so a null one is refused here. The
    // other pointers on the lite path are optional and tested before use.
    if (!pixelData || !bytesPerRow || !widthOut || !heightOut || !totalBytesSize || !isTheDataPlanar ||
        !errorDecodingFrame)
        return false;
    *errorDecodingFrame = false;
    if (deleteCPUBuffer)
        *deleteCPUBuffer = false;
    if (!frameIsInTheClip(frame)) {
        SXVideoToolboxLog("WARNING: Frame: %d cannot be decoded from this clip.", frame);
        *errorDecodingFrame = true;
        // True together with the error flag: the request has been dealt with, but there is no
        // picture.
        return true;
    }
    const bool lite = processDataOnGPU == 1 || runInLatencyHidingMode == 1;
    if (!lite)
        return getFramePerGOP(pixelData, ringBufferIndex, frame, bytesPerRow, widthOut, heightOut, totalBytesSize,
                              isTheDataPlanar, masterThreadTypeArg, hasTimeForDecode, decodeTime, memoryAllocationTime,
                              ringBufferPos, lastFrameRequestedValue, isDataATexture, globalContextTexture,
                              errorDecodingFrame);

    RingSlot* slot = slotWithID(ringBufferIndex);
    if (!slot) {
        // No ring buffer got ready for the request.
        *errorDecodingFrame = true;
        return true;
    }
    Ring& ring = *slot->ring;
    ProcessGPUOutOfOrderFrames(frame, &ring);
    // Wakes a paused decoder when the latency queue has run down to 9 entries or fewer, so that it
    // fills up again before the frames run out.
    if (runInLatencyHidingMode == 1 && ring.getSizeOfLatencyVector() <= 9 && ring.getPausePuttingFramesIntoDecoder())
        ring.setPausePuttingFramesIntoDecoder(false, 1);

    // A recently delivered frame is answered from the cache without asking the ring. The record
    // stays in the cache, so the outputs share its texture or receive a copy of its pixels.
    if (const decodedFrameDataStruct* cached = FindFrameStructDataPtr(frame)) {
        if (textCacheRef)
            *textCacheRef = cached->textureRef;
        if (isDataATexture)
            *isDataATexture = cached->isTextureValue;
        if (hasTimeForDecode)
            *hasTimeForDecode = cached->hasTimeValue;
        if (decodeTime)
            *decodeTime = cached->decTime;
        if (memoryAllocationTime)
            *memoryAllocationTime = cached->allocTime;
        *widthOut = cached->width;
        *heightOut = cached->height;
        if (cached->isTextureValue == 1) {
            *bytesPerRow = 0;
            *totalBytesSize = 0;
            *isTheDataPlanar = false;
            // The name is taken from the shared texture if the record has one; the stored number
            // is the fallback.
            if (globalContextTexture)
                *globalContextTexture = cached->textureRef ? cached->textureRef->Name() : cached->finalTexture;
        } else if (const uint8_t* pixels = cached->pixels()) {
            *bytesPerRow = cached->bytesPerDataRow;
            *totalBytesSize = cached->totalDataBytes;
            *isTheDataPlanar = cached->isDataPlanar != 0;
            // Becomes 4294967295 in the unsigned output and marks a frame in CPU memory, with no
            // texture.
            if (globalContextTexture)
                *globalContextTexture = static_cast<uint32_t>(-1);
            const size_t size = cached->pixelBytes();
            // Filled in only if the caller passed a null pixel pointer. The copy is made with
            // new[] and belongs to the caller, which deleteCPUBuffer reports.
            if (!*pixelData && size > 0) {
                auto* copy = new uint8_t[size];
                std::memcpy(copy, pixels, size);
                *pixelData = copy;
                if (deleteCPUBuffer)
                    *deleteCPUBuffer = true;
            }
        }
        return true;
    }

    bool error = false;
    const bool answered = ring.getFrameFromLiteRingBuffer(
        pixelData, frame, bytesPerRow, widthOut, heightOut, totalBytesSize, isTheDataPlanar, hasTimeForDecode,
        decodeTime, memoryAllocationTime, isDataATexture, globalContextTexture, 0, masterThreadTypeArg,
        requestedFrameDirection, textCacheRef, &SetOfIDRs, frameRate, decodeMode, decodeRetry, &error, frameReqModeVal,
        returnForPrepRender, errorExitThread);
    // The exits from here on come before the caching below, so an error, a prepared render, an
    // unanswered request or a stopping thread puts nothing into the cache.
    if (error) {
        SXVideoToolboxLog("WARNING: Error returning frame: %d.", frame);
        *errorDecodingFrame = true;
        return true;
    }
    if (returnForPrepRender && *returnForPrepRender)
        return true;
    if (!answered)
        return false;
    if (errorExitThread && *errorExitThread)
        return true;
    // Without the isDataATexture output there is no way to tell, and the frame is then treated as
    // CPU pixels.
    const bool texture = isDataATexture && *isDataATexture == 1;
    // The pixels handed out are the decoder's own image, which the cache
    // keeps rather than copies.
    std::shared_ptr<kvt::PixelBuffer> kept = texture || !*pixelData ? nullptr : ring.keptImageOfFrame(frame);
    CreateAndAddFrameStructData(frame, globalContextTexture ? *globalContextTexture : 0,
                                texture && textCacheRef ? *textCacheRef : nullptr, *widthOut, *heightOut,
                                hasTimeForDecode ? *hasTimeForDecode : 0, decodeTime ? *decodeTime : 0.0,
                                memoryAllocationTime ? *memoryAllocationTime : 0.0, texture ? 1 : 0,
                                *isTheDataPlanar ? 1 : 0, *totalBytesSize, *bytesPerRow, *pixelData, std::move(kept));
    return true;
}

// ----- frame cache and release threads ------------------------------------------------

void SXVideoToolboxMediaAssetReader::CreateAndAddFrameStructData(
    int32_t frameIndex, uint32_t finalTexture, std::shared_ptr<kvt::Texture> textRefFromCache, int32_t w, int32_t h,
    uint8_t hasTimeValue, double decTime, double allocTime, uint8_t isTextureValue, uint8_t isDataPlanar,
    int32_t totalDataBytes, int32_t bytesPerDataRow, const uint8_t* frameBytesData,
    std::shared_ptr<kvt::PixelBuffer> keptImage) {
    // The cache is filled in a circle, so the oldest record gives way: with four places, position
    // 3 is followed by 0. The new record is completed before the old one is removed.
    const int place = (frameCacheAddPosition + 1) % kFrameCacheSize;
    auto record = std::make_unique<decodedFrameDataStruct>();
    // The evicted record's pixel buffer is reused: no fresh large allocation.
    if (frameCache[place] && !frameCache[place]->textureRef)
        record->frameBytesData.swap(frameCache[place]->frameBytesData);
    // Drops the old frame's bytes but keeps the capacity, so the assign below need not allocate
    // for a frame of the same size.
    record->frameBytesData.clear();
    record->frameIndex = frameIndex;
    record->finalTexture = finalTexture;
    record->width = w;
    record->height = h;
    record->hasTimeValue = hasTimeValue;
    record->decTime = decTime;
    record->allocTime = allocTime;
    record->isTextureValue = isTextureValue;
    record->isDataPlanar = isDataPlanar;
    record->totalDataBytes = totalDataBytes;
    record->bytesPerDataRow = bytesPerDataRow;
    // Three ways to hold the picture: share the texture, keep the decoder's image alive, or copy
    // the bytes. The image is kept only if the pixels handed out are the image's own memory;
    // otherwise keeping it would hold the wrong data.
    if (isTextureValue == 1) {
        record->textureRef = std::move(textRefFromCache);
    } else if (keptImage && frameBytesData && keptImage->BaseAddress() == frameBytesData) {
        record->keptImage = std::move(keptImage);
    } else if (frameBytesData) {
        // Worked out in 64 bits, since rows times row bytes can pass the 32-bit limit: 32,768 rows
        // of 65,536 bytes make 2,147,483,648, one more than an int32_t holds.
        const int64_t size = isDataPlanar ? int64_t{totalDataBytes} : int64_t{h} * bytesPerDataRow;
        if (size > 0)
            record->frameBytesData.assign(frameBytesData, frameBytesData + size);
    }
    // Has to follow the buffer swap above, which takes the memory out of the record that is
    // removed here.
    deleteFrameStructData_1(place);
    frameCache[place] = std::move(record);
    frameCacheAddPosition = place;
}

// Copied pixels know their own size. For a kept image it is worked out from the layout and capped
// at the image's data size, so a reader cannot run past its end; a size of zero or less gives 0.
size_t SXVideoToolboxMediaAssetReader::decodedFrameDataStruct::pixelBytes() const {
    if (!keptImage)
        return frameBytesData.size();
    const int64_t size = isDataPlanar ? int64_t{totalDataBytes} : int64_t{height} * bytesPerDataRow;
    return size > 0 ? std::min(static_cast<size_t>(size), keptImage->DataSize()) : 0;
}

// The pointer belongs to the cache and is good until the record is evicted, so callers use it at
// once. Null means the frame is not cached.
const SXVideoToolboxMediaAssetReader::decodedFrameDataStruct* SXVideoToolboxMediaAssetReader::FindFrameStructDataPtr(
    int32_t frame) const {
    for (const auto& record : frameCache)
        if (record && record->frameIndex == frame)
            return record.get();
    return nullptr;
}

// A record without a texture needs no context and simply goes when the function returns. With a
// texture, the shared lock is held until the texture is gone and the thread has no current context
// any more.
void SXVideoToolboxMediaAssetReader::deleteSingleFrameDataStruct(std::unique_ptr<decodedFrameDataStruct> record) {
    if (record && record->textureRef) {
        H264SharedContextLock engineLock;
        record->textureRef.reset();  // the texture deletes itself on its own context
        kgl_set_current_context(nullptr);
    }
}

void SXVideoToolboxMediaAssetReader::deleteFrameStructData(int place) {
    if (place < 0 || place >= kFrameCacheSize || !frameCache[place])
        return;
    std::unique_ptr<decodedFrameDataStruct> record = std::move(frameCache[place]);
    // Records with a texture go to the release threads, so the caller does not wait for the shared
    // context. If the queue is full, the texture is released right here instead.
    if (record->textureRef && addFrameStructToDeletionArray(record))
        return;
    deleteSingleFrameDataStruct(std::move(record));
}

// Takes the record by reference and empties it only on success, so after false the caller still
// owns it and can delete it directly.
bool SXVideoToolboxMediaAssetReader::addFrameStructToDeletionArray(std::unique_ptr<decodedFrameDataStruct>& record) {
    // The release threads are started with the first record that needs them.
    if (!isFrameDeletionThreadRunning[0])
        launchCacheReleaseThread();
    std::lock_guard<std::mutex> lock(frameDeletionLock);
    for (auto& place : frameDeletionArray) {
        if (!place) {
            place = std::move(record);
            return true;
        }
    }
    SXVideoToolboxLog("WARNING: Unable to delete cache texture Async.");
    return false;
}

void SXVideoToolboxMediaAssetReader::launchCacheReleaseThread() {
    for (int n = 0; n < 2; ++n) {
        // A thread that has ended stays joinable until it is joined, and assigning over a joinable
        // std::thread ends the program.
        if (frameDeletionThreads[n].joinable())
            frameDeletionThreads[n].join();
        // Set before the thread starts, or its loop could find the flag still false and leave at
        // once.
        keepFrameDeletionThreadRunning[n] = true;
        frameDeletionThreads[n] = std::thread(&SXVideoToolboxMediaAssetReader::frameDeletionThread, this, n);
        // Waits until the thread has reported itself running, so that the next caller sees the
        // flag and does not launch again.
        while (!isFrameDeletionThreadRunning[n])
            SleepMicroseconds(100);
    }
}

void SXVideoToolboxMediaAssetReader::frameDeletionThread(int number) {
    if (number != 0 && number != 1)
        return;
    isFrameDeletionThreadRunning[number] = true;
    while (keepFrameDeletionThreadRunning[number]) {
        findAndDeleteSingleFrameDataStruct();
        SleepMicroseconds(3000);
    }
    // After the stop request thread 0 empties the queue before it ends, while thread 1 leaves
    // directly.
    if (number == 0)
        while (findAndDeleteSingleFrameDataStruct())
            SleepMicroseconds(100);
    isFrameDeletionThreadRunning[number] = false;
}

// Takes the record out under the lock but deletes it after the lock is released, so that adding a
// record does not have to wait for the shared context. False means the queue was empty.
bool SXVideoToolboxMediaAssetReader::findAndDeleteSingleFrameDataStruct() {
    std::unique_ptr<decodedFrameDataStruct> record;
    {
        std::lock_guard<std::mutex> lock(frameDeletionLock);
        for (auto& place : frameDeletionArray) {
            if (place) {
                record = std::move(place);
                break;
            }
        }
    }
    if (!record)
        return false;
    deleteSingleFrameDataStruct(std::move(record));
    ++framesReleasedAsync;
    return true;
}

// Counts the records still queued; one that a release thread has already taken out is not
// included.
size_t SXVideoToolboxMediaAssetReader::getNumberOfFramesWaitingForRelease() {
    std::lock_guard<std::mutex> lock(frameDeletionLock);
    return static_cast<size_t>(std::count_if(std::begin(frameDeletionArray), std::end(frameDeletionArray),
                                             [](const auto& p) { return p != nullptr; }));
}

void SXVideoToolboxMediaAssetReader::shutdownCacheReleaseThread() {
    for (int n = 0; n < 2; ++n) {
        keepFrameDeletionThreadRunning[n] = false;
        if (frameDeletionThreads[n].joinable())
            frameDeletionThreads[n].join();
        isFrameDeletionThreadRunning[n] = false;
    }
    // Whatever a release thread did not get to.
    while (findAndDeleteSingleFrameDataStruct()) {
    }
}

// ----- shutdown ------------------------------------------------------------------------

void SXVideoToolboxMediaAssetReader::shutdown() {
    // A second call does nothing, which lets shutdown be requested more than once.
    if (shutDown)
        return;
    shutDown = true;
    for (auto& slot : ringBuffers) {
        // The starter has to finish first: until then it may still be setting up the ring that is
        // about to be stopped.
        slot.joinStarter();
        if (slot.ring)
            slot.ring->shutdownThread(true);
    }
    for (auto& slot : ringBuffers)
        while (slot.ring && slot.ring->getIsThreadRunning())
            SleepMicroseconds(100);
    // The slots go once their threads have ended. Rings retired earlier are in a separate array
    // and are waited for next.
    ringBuffers.clear();
    while (!CheckNonBlockingRingBuffersShutdown())
        SleepMicroseconds(100);
    fileNameForAssetReader.clear();
    SPSArrayOfBuffers.clear();
    PPSArrayOfBuffers.clear();
    decodedOutDataVoidPtr.clear();
    if (decompressionSession) {
        decompressionSession->Invalidate();
        decompressionSession.reset();
    }
    // Cleared after the rings are gone, since a ring in latency-hiding mode can reach this reader
    // through its pointer.
    SetOfIDRs.clear();
    SetOfResponsibleFrames.reset();
    SetOfStts_SampleDuration.clear();
    SetOfCtts_SampleCount.clear();
    SetOfCtts_SampleDelta.clear();
    SetOfSdtp.clear();
    for (int place = 0; place < kFrameCacheSize; ++place)
        deleteFrameStructData_1(place);
    // Comes last, so that records queued for release up to this point are still deleted by the
    // final pass over the queue.
    shutdownCacheReleaseThread();
}
