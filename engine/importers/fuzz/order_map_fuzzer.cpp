// Order maps from arbitrary sample tables: every group's maps must hold
// every sample of the group exactly once, whatever the offsets say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/kil/kil_pipeline.h"

namespace {

// Reads little 16-bit numbers off the input.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at + 2 <= size; }
    int64_t next() {
        if (!more())
            return 0;
        int16_t v;
        std::memcpy(&v, data + at, 2);
        at += 2;
        return v;
    }
};

}  // namespace

// The order maps need no OpenGL: without this the first ring buffer would
// probe the GPU against the CPU with full-size renders.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kil_force_runmode(KIL_RUNMODE_CPU);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const int64_t frames = 1 + (in.next() & 0xFF);
    SXVideoToolboxMediaAssetReader::NumberList idrs{0}, durations, counts, deltas;
    // A group length per step, until the clip is covered.
    for (int64_t at = 1 + (in.next() & 31); at < frames && in.more(); at += 1 + (in.next() & 31))
        idrs.push_back(at);
    for (int64_t i = 0; i < frames && in.more(); ++i)
        durations.push_back(in.next() % 3000);
    const bool offsets = in.next() & 1;
    for (int64_t i = 0; offsets && i < frames && in.more(); ++i) {
        counts.push_back(1);
        deltas.push_back(in.next() * 7);
    }
    SXVideoToolboxMediaAssetReader reader;
    reader.setValuesLite(64, 48, static_cast<uint32_t>(frames), 1001, 30000);
    reader.setSampleTables(idrs, durations, counts, deltas);
    SXVideoToolboxRingBuffer ring;
    for (size_t g = 0; g < idrs.size(); ++g) {
        SXVideoToolboxMediaAssetReader::NumberList positions, order;
        reader.CalculateOutOfOrderFrameArrayForAnyIDR(static_cast<int32_t>(g), &ring, &positions, &order);
        const int64_t first = idrs[g];
        const int64_t end = g + 1 < idrs.size() ? idrs[g + 1] : frames;
        if (static_cast<int64_t>(order.size()) != end - first || positions.size() != order.size())
            std::abort();
        std::vector<bool> seen(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const int64_t s = order[k] - first;
            if (s < 0 || s >= static_cast<int64_t>(order.size()) || seen[static_cast<size_t>(s)] ||
                positions[static_cast<size_t>(s)] != first + static_cast<int64_t>(k))
                std::abort();
            seen[static_cast<size_t>(s)] = true;
        }
    }
    ring.initFramePosInitArray(static_cast<int32_t>(frames));
    for (int64_t f = 0; f < frames; f += 7)
        reader.ProcessGPUOutOfOrderFrames(static_cast<int32_t>(f), &ring);
    return 0;
}
