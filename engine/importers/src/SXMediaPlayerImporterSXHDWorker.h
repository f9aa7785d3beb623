// The decoding workers shared by the intermediate codec's asynchronous and
// pseudo-synchronous importers: one thread per eye image (types 8 and 16),
// each with its own open decoders, woken by its master for one job (one
// sample into one image) at a time.
//
// SXMediaPlayerImporterSXHDWorkerThreadData is one worker's record: the
// master fills sample, image and result, posts `request` and waits on
// `completion`; the worker decodes and posts `completion`. The two events
// order every hand-over, so the job fields need no lock of their own.
//
// SXMediaPlayerImporterSXHDWorkers is the pair as a master uses it: started
// when the master's thread starts, stopped (posted and joined) when it
// leaves.
//
// Threading: a worker touches only its own record and its own decoders; the
// two workers of a stereo job read the same sample buffer.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerThreadEvent.h"

class SXMediaPlayerImage;

struct SXMediaPlayerImporterSXHDWorkerThreadData {
    SXMediaPlayerThreadEvent request;     // a job is posted
    SXMediaPlayerThreadEvent completion;  // the job is complete
    SXMediaPlayerSampleBufferAsyncPipeline* sample = nullptr;
    SXMediaPlayerImage* image = nullptr;
    SXMediaPlayerEnums::ImageTypes imageType = SXMediaPlayerEnums::IMAGETYPE_FIRST;
    SXMediaPlayerError::Type result = SXMediaPlayerError::ERROR_OKAY;
    std::atomic<bool> run{false};
    // How many decoders the worker holds open after its last job.
    std::atomic<unsigned> openDecoders{0};
    // The events cannot fail to set up, so a record is always valid.
    const bool valid = true;
};

// The open decoders a worker keeps at most; the least recently used one is
// closed to make room.
constexpr unsigned int kSXHDWorkerMaxOpenDecoders = 4;

// The worker thread's procedure over its record: waits for a job, decodes
// the sample into the image with an open decoder for the sample's
// parameters, completes, until its run flag is cleared. A job whose sample
// cannot tell its colour space, bit depth, resolution or swap flag, or
// whose parameters are not valid, completes with 5.
void* SXMediaPlayerImporterSXHDWorkerThread(void* record);

class SXMediaPlayerImporterSXHDWorkers {
public:
    SXMediaPlayerImporterSXHDWorkers();
    // Stops the workers still running.
    ~SXMediaPlayerImporterSXHDWorkers() { Stop(); }
    SXMediaPlayerImporterSXHDWorkers(const SXMediaPlayerImporterSXHDWorkers&) = delete;
    SXMediaPlayerImporterSXHDWorkers& operator=(const SXMediaPlayerImporterSXHDWorkers&) = delete;

    // Starts both workers. Returns whether both run (decoding is possible).
    bool Start();
    // Decodes the sample into the images given (null: that worker stays
    // idle and its result is 0) on both workers at once and waits for
    // both. Writes each worker's result.
    void Decode(SXMediaPlayerSampleBufferAsyncPipeline* sample, SXMediaPlayerImage* first, SXMediaPlayerImage* second,
                SXMediaPlayerError::Type* firstResult, SXMediaPlayerError::Type* secondResult);
    // Clears each running worker's run flag, posts it and joins it.
    void Stop();
    // The decoders the worker of image type 8 (0) or 16 (1) holds open.
    unsigned OpenDecoders(int worker) const { return records_[worker].openDecoders.load(); }

private:
    SXMediaPlayerImporterSXHDWorkerThreadData records_[2];
    pthread_t threads_[2]{};
    bool started_[2] = {false, false};
};
