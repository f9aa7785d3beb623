// The worker thread of an H.264 importer: it owns the clip's movie reader
// and its H.264 asset reader, and turns one request at a time into an
// engine image (a wrapper of the decoder's texture, a CPU copy, a 16-bit
// widening or a black frame).
//
// The master fills the request while the worker waits, posts `start` and
// waits on `done`; the worker answers in `result`. A request that cannot be
// served (the clip or its avcC record does not open, the reader's thread
// gave up, a fetch brought neither pixels nor a texture) ends with 5 and the
// image untouched; the next request opens the clip again after an open
// failure.
//
// Ownership: the data lives on the master thread's stack; the image is lent
// for the request. Threading: the request fields are written by the master
// only between `done` and the next `start`.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerThreadEvent.h"

class SXMediaPlayerImage;
class SXMediaPlayerMOVFileReader;
class SXVideoToolboxMediaAssetReader;

struct SXMediaPlayerImporterH264MacVTBWorkerThreadData {
    SXMediaPlayerThreadEvent start;  // a request is posted
    SXMediaPlayerThreadEvent done;   // the request is complete
    SXMediaPlayerImage* image = nullptr;
    uint32_t sourceFrameIndex = 0;
    std::string fileName;
    SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_NONE;
    SXMediaPlayerEnums::ColorSpace colorSpaceGPU = SXMediaPlayerEnums::COLORSPACE_NONE;
    SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_NONE;
    SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    int32_t masterThreadType = 0;  // 1 asynchronous, 2 pseudo-synchronous
    bool responsibleFramesValid = false;
    std::set<uint32_t> responsibleFrames;
    bool prepare = false;
    int32_t playSpeed = 0;
    SXMediaPlayerEnums::RenderQuality renderQuality = SXMediaPlayerEnums::RENDERQUALITY_NONE;
    SXMediaPlayerError::Type result = SXMediaPlayerError::ERROR_OKAY;
    std::atomic<bool> running{false};
    bool valid = true;  // the events cannot fail to set up

    // Posts the request and waits for its answer.
    SXMediaPlayerError::Type Run() {
        start.Signal();
        done.Wait();
        return result;
    }
};

// The thread procedure; returns when running is cleared and start posted.
void* SXMediaPlayerImporterH264MacVTBWorkerThreadProc(void* data);

// The worker as its master runs it: started with the data, stopped (running
// cleared, posted once, joined) by Stop or destruction.
class SXMediaPlayerImporterH264MacVTBWorker {
public:
    SXMediaPlayerImporterH264MacVTBWorker() = default;
    ~SXMediaPlayerImporterH264MacVTBWorker() { Stop(); }
    SXMediaPlayerImporterH264MacVTBWorker(const SXMediaPlayerImporterH264MacVTBWorker&) = delete;
    SXMediaPlayerImporterH264MacVTBWorker& operator=(const SXMediaPlayerImporterH264MacVTBWorker&) = delete;

    // Returns whether the thread runs.
    bool Start();
    void Stop();
    bool Usable() const { return started_ && data.valid; }

    SXMediaPlayerImporterH264MacVTBWorkerThreadData data;

private:
    pthread_t thread_{};
    bool started_ = false;
};

// The decisions of the worker, exposed for tests.
namespace SXMediaPlayerImporterH264MacVTBWorkerRules {
// Decode mode 0 to 4 from the master type, render quality and play speed;
// the frame-request mode is 1 for an import, 2 for a prepare request.
int DetermineDecodeMode(const SXMediaPlayerImporterH264MacVTBWorkerThreadData* data, int* frameRequestMode);
bool DetermineLatencyHidingMode(int decodeMode);
// The colour space the decoder delivers for the one asked for.
SXMediaPlayerEnums::ColorSpace SwitchedColorSpace(SXMediaPlayerEnums::ColorSpace requested);
void checkAndSwitchPixelFormatType(SXMediaPlayerImporterH264MacVTBWorkerThreadData* data);
bool checkFor16Bit(const SXMediaPlayerImporterH264MacVTBWorkerThreadData* data);
// The decoder's pixel format type for the (switched) colour space and depth.
uint32_t mapPixelFormatForRingBuffer(const SXMediaPlayerImporterH264MacVTBWorkerThreadData* data);
}  // namespace SXMediaPlayerImporterH264MacVTBWorkerRules
