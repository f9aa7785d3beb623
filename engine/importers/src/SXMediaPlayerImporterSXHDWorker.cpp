// The intermediate codec's decoding workers.
#include "SXMediaPlayerImporterSXHDWorker.h"

#include <list>
#include <memory>

#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;

namespace {

// One open decoder with the parameters it was asked for. The decoder's own
// fields hold what the framework actually delivers (its size and format),
// which may differ; matching on those would open a decoder per job.
struct OpenDecoder {
    // The key for the search in DecodeJob.
    SXMediaPlayerImporterSXHDDecoderParameters requested;
    std::unique_ptr<SXMediaPlayerImporterSXHDDecoder> decoder;
};

// Decodes one job. Decoders are kept most recently used first.
SXMediaPlayerError::Type DecodeJob(SXMediaPlayerImporterSXHDWorkerThreadData& job, std::list<OpenDecoder>& decoders) {
    SXMediaPlayerSampleBufferAsyncPipeline* sample = job.sample;
    if (sample == nullptr || job.image == nullptr)
        return ERROR_INVALID_ARG;
    SXMediaPlayerEnums::ColorSpace colorSpace;
    SXMediaPlayerEnums::BitDepth bitDepth;
    SXMediaPlayerEnums::Resolution resolution;
    bool swap = false;
    if (sample->GetColorSpace(&colorSpace) != ERROR_OKAY || sample->GetBitDepth(&bitDepth) != ERROR_OKAY ||
        sample->GetResolution(&resolution) != ERROR_OKAY || sample->GetSwapChannels(&swap) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    const SXMediaPlayerImporterSXHDDecoderParameters parameters(sample, colorSpace, bitDepth, resolution, job.imageType,
                                                                swap, false);
    if (!parameters.IsValid())
        return ERROR_OP_FAILED;
    auto found = decoders.begin();
    // A linear search is enough, as the list never exceeds kSXHDWorkerMaxOpenDecoders entries.
    while (found != decoders.end() && !(found->requested == parameters))
        ++found;
    if (found != decoders.end()) {
        // Splicing relinks the list node to the front without copying or reopening the decoder.
        decoders.splice(decoders.begin(), decoders, found);
    } else {
        auto decoder = std::make_unique<SXMediaPlayerImporterSXHDDecoder>();
        // The new decoder is initialised before an old one is evicted, so a failed Init leaves the
        // open decoders as they were. The price is that for a moment one more than the maximum may
        // be open.
        const SXMediaPlayerError::Type status = decoder->Init(sample, parameters);
        if (status != ERROR_OKAY)
            return status;
        // With four open in the order D, C, B, A, a job needing E closes A, the least recently
        // used, and leaves E, D, C, B.
        if (decoders.size() >= kSXHDWorkerMaxOpenDecoders) {
            decoders.back().decoder->Close();
            decoders.pop_back();
        }
        decoders.push_front(OpenDecoder{parameters, std::move(decoder)});
    }
    // Both branches leave the matching decoder at the front.
    return decoders.front().decoder->Decode(sample, job.image);
}

}  // namespace

void* SXMediaPlayerImporterSXHDWorkerThread(void* record) {
    auto& job = *static_cast<SXMediaPlayerImporterSXHDWorkerThreadData*>(record);
    std::list<OpenDecoder> decoders;
    while (job.run.load(std::memory_order_acquire)) {
        job.request.Wait();
        // Stop wakes the thread through the same event as a job, so the flag is checked again
        // after the wait; otherwise a stop would be handled as a job.
        if (!job.run.load(std::memory_order_acquire))
            break;
        // The result and the decoder count are stored before the completion is signalled, because
        // the master reads the result as soon as it wakes.
        job.result = DecodeJob(job, decoders);
        job.openDecoders.store(static_cast<unsigned>(decoders.size()));
        job.completion.Signal();
    }
    for (OpenDecoder& open : decoders)
        open.decoder->Close();
    return nullptr;
}

SXMediaPlayerImporterSXHDWorkers::SXMediaPlayerImporterSXHDWorkers() {
    records_[0].imageType = SXMediaPlayerEnums::IMAGETYPE_FIRST;
    records_[1].imageType = SXMediaPlayerEnums::IMAGETYPE_SECOND;
}

bool SXMediaPlayerImporterSXHDWorkers::Start() {
    for (int i = 0; i < 2; ++i) {
        // A worker already running is skipped, so a repeated Start creates only the missing
        // thread.
        if (started_[i])
            continue;
        // The flag must be set before the thread exists: a worker that saw it false would leave
        // its loop at once.
        records_[i].run.store(true, std::memory_order_release);
        started_[i] = pthread_create(&threads_[i], nullptr, &SXMediaPlayerImporterSXHDWorkerThread, &records_[i]) == 0;
        if (!started_[i])
            records_[i].run.store(false, std::memory_order_release);
    }
    return started_[0] && started_[1] && records_[0].valid && records_[1].valid;
}

void SXMediaPlayerImporterSXHDWorkers::Decode(SXMediaPlayerSampleBufferAsyncPipeline* sample, SXMediaPlayerImage* first,
                                              SXMediaPlayerImage* second, SXMediaPlayerError::Type* firstResult,
                                              SXMediaPlayerError::Type* secondResult) {
    SXMediaPlayerImage* images[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // Preset so that a worker skipped for a null image reports success.
        records_[i].result = ERROR_OKAY;
        if (images[i] == nullptr || !started_[i])
            continue;
        records_[i].sample = sample;
        records_[i].image = images[i];
        // Both requests go out before either completion is awaited, which lets the two eyes decode
        // in parallel.
        records_[i].request.Signal();
    }
    for (int i = 0; i < 2; ++i) {
        // The same condition as in the posting loop; waiting for a worker that was given no job
        // would never end.
        if (images[i] == nullptr || !started_[i])
            continue;
        records_[i].completion.Wait();
        // The pointers are valid for one job only, so the record drops them once the worker is
        // done.
        records_[i].sample = nullptr;
        records_[i].image = nullptr;
    }
    *firstResult = records_[0].result;
    *secondResult = records_[1].result;
}

void SXMediaPlayerImporterSXHDWorkers::Stop() {
    for (int i = 0; i < 2; ++i) {
        if (!started_[i])
            continue;
        // The flag is cleared before the wake-up. In the reverse order the worker could wake,
        // still see the flag set, and go back to waiting while the join blocks.
        records_[i].run.store(false, std::memory_order_release);
        records_[i].request.Signal();
        pthread_join(threads_[i], nullptr);
        // Makes a second Stop harmless, as when the destructor follows an explicit call.
        started_[i] = false;
    }
}
