// The asset reader's clip tables, order maps, parameter sets and
// single-frame decoding.
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"

#include <algorithm>
#include <numeric>

#include "kavro/importers/SXVideoToolboxLog.h"

namespace {
// Places past the group's own length that a sample shown late may take.
constexpr int64_t kExtraPlaces = 19;
}  // namespace

SXVideoToolboxMediaAssetReader::~SXVideoToolboxMediaAssetReader() {
    shutdown();
}

void SXVideoToolboxMediaAssetReader::setValues(uint32_t w, uint32_t h, uint32_t frames, uint32_t r, uint32_t s,
                                               int32_t pixelFormat) {
    width = w;
    height = h;
    numFrames = frames;
    rate = r;
    scale = s;
    pixelForRingFormat = pixelFormat;
}

void SXVideoToolboxMediaAssetReader::setValuesLite(uint32_t w, uint32_t h, uint32_t frames, uint32_t r, uint32_t s) {
    setValues(w, h, frames, r, s, static_cast<int32_t>(kvt::kPixelFormat32BGRA));
}

void SXVideoToolboxMediaAssetReader::readSampleTablesOnce(const std::string& path) {
    if (tablesRead)
        return;
    tablesRead = true;
    int32_t frames = 0;
    SXVideoToolboxRingBuffer::QueryAsset(path, &frames, &SetOfIDRs, &largestGOPSize);
    const int64_t limit = std::max<int64_t>(frames, numFrames);
    NumberList counts, durations;
    SXVideoToolboxRingBuffer::GetSttsTable(path, &counts, &durations);
    SXVideoToolboxRingBuffer::ExpandTable(&counts, &durations, &SetOfStts_SampleDuration, limit);
    SXVideoToolboxRingBuffer::GetCttsTable(path, &SetOfCtts_SampleCount, &SetOfCtts_SampleDelta);
    SXVideoToolboxRingBuffer::GetSdtpTable(path, &SetOfSdtp);
}

void SXVideoToolboxMediaAssetReader::setSampleTables(NumberList idrs, NumberList durations, NumberList cttsCounts,
                                                     NumberList cttsDeltas) {
    tablesRead = true;
    SetOfIDRs = std::move(idrs);
    SetOfStts_SampleDuration = std::move(durations);
    SetOfCtts_SampleCount = std::move(cttsCounts);
    SetOfCtts_SampleDelta = std::move(cttsDeltas);
}

// ----- group look-ups --------------------------------------------------------

bool SXVideoToolboxMediaAssetReader::findIDRFramesForIndex_1(int32_t frame, int32_t* firstIDRFrame,
                                                             int32_t* nextIDRFrame, int32_t* indexOfIDR) {
    return SXVideoToolboxRingBuffer::FindGroupOfFrame(SetOfIDRs, frame, static_cast<int32_t>(numFrames), firstIDRFrame,
                                                      nextIDRFrame, indexOfIDR);
}

// ----- order maps ----------------------------------------------------------------

int64_t SXVideoToolboxMediaAssetReader::sampleDuration(int64_t sample) const {
    return sample >= 0 && sample < static_cast<int64_t>(SetOfStts_SampleDuration.size())
               ? SetOfStts_SampleDuration[static_cast<size_t>(sample)]
               : 0;
}

int64_t SXVideoToolboxMediaAssetReader::compositionOffset(int64_t sample) const {
    return sample >= 0 && sample < static_cast<int64_t>(SetOfCtts_SampleDelta.size())
               ? SetOfCtts_SampleDelta[static_cast<size_t>(sample)]
               : 0;
}

bool SXVideoToolboxMediaAssetReader::placeSamples(int64_t first, int64_t end, std::vector<int64_t>* order) const {
    const int64_t length = end - first;
    std::vector<int64_t> work(static_cast<size_t>(length + kExtraPlaces), -1);
    for (int64_t s = first; s < end; ++s) {
        int64_t place = s - first;
        const int64_t duration = sampleDuration(s);
        if (hasCompositionOffsets() && duration != 0)
            place += compositionOffset(s) / duration;
        if (place < 0 || place >= static_cast<int64_t>(work.size()) || work[static_cast<size_t>(place)] != -1)
            return false;
        work[static_cast<size_t>(place)] = s;
    }
    // The run of places from the first one taken must hold the whole group.
    const auto start = std::find_if(work.begin(), work.end(), [](int64_t v) { return v != -1; });
    const auto stop = std::find(start, work.end(), -1);
    if (stop - start != length)
        return false;
    order->assign(start, stop);
    return true;
}

void SXVideoToolboxMediaAssetReader::orderByCompositionTime(int64_t first, int64_t end,
                                                            std::vector<int64_t>* order) const {
    std::vector<std::pair<int64_t, int64_t>> times;  // composition time, sample
    int64_t decodeTime = 0;
    for (int64_t s = first; s < end; ++s) {
        times.emplace_back(decodeTime + (hasCompositionOffsets() ? compositionOffset(s) : 0), s);
        decodeTime += sampleDuration(s);
    }
    std::stable_sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    order->clear();
    for (const auto& t : times)
        order->push_back(t.second);
}

bool SXVideoToolboxMediaAssetReader::samplesInDisplayOrder(int64_t first, int64_t end,
                                                           std::vector<int64_t>* order) const {
    const int64_t length = end - first;
    if (length <= 0 || length > (int64_t{1} << 24))
        return false;
    if (!hasCompositionOffsets()) {
        order->resize(static_cast<size_t>(length));
        std::iota(order->begin(), order->end(), first);
    } else if (!placeSamples(first, end, order)) {
        orderByCompositionTime(first, end, order);
    }
    return true;
}

int64_t SXVideoToolboxMediaAssetReader::sampleShownAtDisplayIndex(int32_t frame) const {
    if (frame < 0 || static_cast<uint32_t>(frame) >= numFrames)
        return -1;
    int32_t first = 0, next = static_cast<int32_t>(numFrames);
    if (!SetOfIDRs.empty()) {
        first = next = -1;
        SXVideoToolboxRingBuffer::FindGroupOfFrame(SetOfIDRs, frame, static_cast<int32_t>(numFrames), &first, &next,
                                                   nullptr);
        if (first < 0 || frame < first || frame >= next)
            return -1;
    }
    std::vector<int64_t> order;
    if (!samplesInDisplayOrder(first, next, &order) || static_cast<size_t>(frame - first) >= order.size())
        return -1;
    return order[static_cast<size_t>(frame - first)];
}

void SXVideoToolboxMediaAssetReader::calculateOutOfOrderFrameArrayForIDRN(int32_t n, NumberList* finalArr,
                                                                          int32_t* globalShift,
                                                                          int32_t /*useThisGlobalShiftVal*/,
                                                                          NumberList* finalOffsetArray) {
    if (globalShift)
        *globalShift = 0;
    if (n < 0 || SetOfIDRs.empty() || static_cast<size_t>(n) >= SetOfIDRs.size())
        return;
    const int64_t first = SetOfIDRs[static_cast<size_t>(n)];
    const int64_t end = static_cast<size_t>(n) + 1 < SetOfIDRs.size() ? SetOfIDRs[static_cast<size_t>(n) + 1]
                                                                      : static_cast<int64_t>(numFrames);
    const int64_t length = end - first;
    std::vector<int64_t> order;  // the sample shown at each display index
    if (!samplesInDisplayOrder(first, end, &order))
        return;
    if (finalOffsetArray)
        finalOffsetArray->assign(order.begin(), order.end());
    if (finalArr) {
        finalArr->assign(static_cast<size_t>(length), -1);
        for (size_t j = 0; j < order.size(); ++j)
            (*finalArr)[static_cast<size_t>(order[j] - first)] = first + static_cast<int64_t>(j);
    }
}

void SXVideoToolboxMediaAssetReader::CalculateOutOfOrderFrameArrayForAnyIDR(int32_t group,
                                                                            SXVideoToolboxRingBuffer* ptrToRingBuffer,
                                                                            NumberList* finalArray,
                                                                            NumberList* finalOffsetArray) {
    if (!ptrToRingBuffer)
        return;
    int32_t shift = 0;
    calculateOutOfOrderFrameArrayForIDRN(group, finalArray, &shift, 0, finalOffsetArray);
}

void SXVideoToolboxMediaAssetReader::ProcessGPUOutOfOrderFrames(int32_t frame,
                                                                SXVideoToolboxRingBuffer* ptrToRingBuffer) {
    if (!ptrToRingBuffer)
        return;
    int32_t first = -1, next = -1, group = -1;
    const bool last = findIDRFramesForIndex_1(frame, &first, &next, &group);
    if (group < 0)
        return;
    const int32_t groups = last ? 1 : 2;
    for (int32_t g = group; g < group + groups; ++g) {
        const int32_t start = static_cast<int32_t>(SetOfIDRs[static_cast<size_t>(g)]);
        if (ptrToRingBuffer->TestIfIDRHasOutOfOrderFrames(start))
            continue;
        NumberList positions, offsets;
        CalculateOutOfOrderFrameArrayForAnyIDR(g, ptrToRingBuffer, &positions, &offsets);
        for (size_t k = 0; k < positions.size(); ++k)
            ptrToRingBuffer->SetFramePosIntValueInArray(start + static_cast<int32_t>(k),
                                                        static_cast<int32_t>(positions[k]));
        for (size_t k = 0; k < offsets.size(); ++k)
            ptrToRingBuffer->SetFrameOffsetIntValueInArray(start + static_cast<int32_t>(k),
                                                           static_cast<int32_t>(offsets[k]));
    }
}

// ----- parameter sets ------------------------------------------------------------

bool SXVideoToolboxMediaAssetReader::parseAvcCBufferValues(const void* record, size_t avcCBufSize) {
    if (!record)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(record);
    avcCBufPtr.assign(bytes, bytes + avcCBufSize);
    size_t at = 5;
    // Reads `count` sets of a 2-byte big-endian length and that many bytes.
    auto readSets = [&](size_t count, std::vector<std::vector<uint8_t>>& sets) {
        for (size_t i = 0; i < count; ++i) {
            if (avcCBufSize - at < 2)
                return false;
            const size_t length = (size_t{bytes[at]} << 8) | bytes[at + 1];
            at += 2;
            if (avcCBufSize - at < length)
                return false;
            sets.emplace_back(bytes + at, bytes + at + length);
            at += length;
        }
        return true;
    };
    if (avcCBufSize <= at)
        return false;
    const size_t spsCount = bytes[at++] & 0x1F;
    if (!readSets(spsCount, SPSArrayOfBuffers))
        return false;
    if (avcCBufSize <= at)
        return false;
    const size_t ppsCount = bytes[at++];
    return readSets(ppsCount, PPSArrayOfBuffers);
}

// ----- single-frame path ------------------------------------------------------

bool SXVideoToolboxMediaAssetReader::createDecompressionSession() {
    if (SPSArrayOfBuffers.empty() || PPSArrayOfBuffers.empty()) {
        SXVideoToolboxLog(
            "Warning: the call to CMVideoFormatDescriptionCreateFromH264ParameterSets failed to "
            "return 0, thread id: %lu",
            SXVideoToolboxThreadId());
        return false;
    }
    const uint8_t* sets[2] = {SPSArrayOfBuffers[0].data(), PPSArrayOfBuffers[0].data()};
    const size_t sizes[2] = {SPSArrayOfBuffers[0].size(), PPSArrayOfBuffers[0].size()};
    if (kvt::FormatDescription::CreateFromH264ParameterSets(2, sets, sizes, 4, &formatDesc) != kvt::kNoError) {
        SXVideoToolboxLog(
            "Warning: the call to CMVideoFormatDescriptionCreateFromH264ParameterSets failed to "
            "return 0, thread id: %lu",
            SXVideoToolboxThreadId());
        return false;
    }
    kvt::DestinationImageAttributes attributes;
    attributes.openGLCompatible = true;
    attributes.pixelFormat = static_cast<uint32_t>(pixelForRingFormat);
    kvt::DecoderOptions decoderOptions;
    decoderOptions.enableHardwareAcceleratedDecoder = true;
    return kvt::DecompressionSession::Create(formatDesc, decoderOptions, attributes, DecodedFrameCallback, this,
                                             &decompressionSession) == kvt::kNoError;
}

bool SXVideoToolboxMediaAssetReader::createDecoder() {
    if (createDecompressionSession())
        return true;
    SXVideoToolboxLog("ERROR: Did not create decompressionSession, thread id: %lu", SXVideoToolboxThreadId());
    return false;
}

bool SXVideoToolboxMediaAssetReader::feedSample(const void* bytes, long sizeOfBuf, uint32_t flags) {
    if (!decompressionSession || !bytes || sizeOfBuf <= 0)
        return false;
    std::unique_ptr<kvt::BlockBuffer> block;
    std::unique_ptr<kvt::SampleBuffer> sample;
    if (kvt::BlockBuffer::CreateWithMemoryBlock(static_cast<const uint8_t*>(bytes), static_cast<size_t>(sizeOfBuf),
                                                &block) != kvt::kNoError ||
        kvt::SampleBuffer::Create(block.get(), formatDesc, static_cast<size_t>(sizeOfBuf), &sample) != kvt::kNoError)
        return false;
    ++decodeCall;
    if (!(flags & kvt::kDecodeFlagDoNotOutputFrame)) {
        wantedCall = decodeCall;
        wantedCame = false;
    }
    decompressionSession->DecodeFrame(*sample, flags, reinterpret_cast<void*>(decodeCall), nullptr);
    decompressionSession->WaitForAsynchronousFrames();
    return true;
}

void SXVideoToolboxMediaAssetReader::decodeFrame(const void* bytes, long sizeOfBuf) {
    const uint32_t flags =
        processBufferOnly ? kvt::kDecodeFlagDoNotOutputFrame : kvt::kDecodeFlagEnableAsynchronousDecompression;
    if (!feedSample(bytes, sizeOfBuf, flags))
        return;
    if (processBufferOnly) {
        // Not output: the frame's own answer may come later, and says as much.
        bytesPerRow = 0;
        width = 0;
        height = 0;
        return;
    }
    // The last sample of a single-frame decode: finish the delayed frames.
    decompressionSession->Drain();
}

void SXVideoToolboxMediaAssetReader::decodeFrameWithFollowers(
    const void* bytes, long sizeOfBuf, const std::function<bool(std::vector<uint8_t>* sample)>& next) {
    if (!feedSample(bytes, sizeOfBuf, kvt::kDecodeFlagEnableAsynchronousDecompression))
        return;
    std::vector<uint8_t> follower;
    while (!wantedCame && next && next(&follower))
        feedSample(follower.data(), static_cast<long>(follower.size()), kvt::kDecodeFlagDoNotOutputFrame);
    decompressionSession->Drain();
}

void SXVideoToolboxMediaAssetReader::DecodedFrameCallback(void* reader, void* frameRef, kvt::OSStatus status,
                                                          uint32_t /*infoFlags*/, kvt::PixelBuffer* imageBuffer) {
    auto* self = static_cast<SXVideoToolboxMediaAssetReader*>(reader);
    // Only the answer to the current call counts; earlier samples were fed
    // for reference and come late because of reordering.
    if (!self || reinterpret_cast<intptr_t>(frameRef) != self->wantedCall || status != kvt::kNoError)
        return;
    self->wantedCame = imageBuffer != nullptr;
    if (!imageBuffer) {
        self->bytesPerRow = 0;
        self->width = 0;
        self->height = 0;
        return;
    }
    const uint8_t* pixels = imageBuffer->BaseAddress();
    if (!pixels) {
        // Its memory could not be had.
        self->wantedCame = false;
        self->bytesPerRow = 0;
        self->width = 0;
        self->height = 0;
        return;
    }
    imageBuffer->LockBaseAddress();
    self->bytesPerRow = imageBuffer->BytesPerRow();
    self->width = static_cast<uint32_t>(imageBuffer->Width());
    self->height = static_cast<uint32_t>(imageBuffer->Height());
    const size_t size = std::min(self->bytesPerRow * self->height, imageBuffer->DataSize());
    self->decodedOutDataVoidPtr.assign(pixels, pixels + size);
    imageBuffer->UnlockBaseAddress();
}
