// The decoding worker of the JPEG importers.
//
// A worker is one thread with a job record: its owner posts a job (decode a
// file into an image, or close) and waits for the answer; the worker keeps
// the last image it decoded with its key (file, colour space, bit depth,
// resolution) and answers a repeated request by copying it.
//
// Threading: the owner's thread posts and waits; the record's fields are
// written by the owner before the post and by the worker before its answer,
// and the two thread events order those writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerThreadEvent.h"

class SXMediaPlayerImage;

struct SXMediaPlayerImporterJPEGTurboJPEGWorkerThreadData {
    SXMediaPlayerThreadEvent request;     // go
    SXMediaPlayerThreadEvent completion;  // done
    SXMediaPlayerImage* image = nullptr;
    bool close = false;
    std::string filePath;
    uint32_t frameIndex = 0;  // carried, not used for decoding
    SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
    SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
    uint32_t withAlpha = 0;  // 1 for colour spaces 3 and 6; carried, not used for decoding
    SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_FULL;
    uint32_t imageType = SXMediaPlayerEnums::IMAGETYPE_FIRST;
    SXMediaPlayerError::Type result = SXMediaPlayerError::ERROR_OKAY;
    std::atomic<bool> run{true};
    bool valid = true;
};

class JPEGImporterWorker {
public:
    // Starts the thread.
    JPEGImporterWorker();
    // Clears the run flag, posts once and joins.
    ~JPEGImporterWorker();
    JPEGImporterWorker(const JPEGImporterWorker&) = delete;
    JPEGImporterWorker& operator=(const JPEGImporterWorker&) = delete;

    // Whether the thread started and the record is usable.
    bool CanDecode() const { return started_ && data_.valid; }

    // Decodes the file into the image (or copies the cached image when the
    // key is the same as last time) and waits for it. Returns ReadImage's
    // result, the copy's, or 2 for a null image.
    SXMediaPlayerError::Type Decode(SXMediaPlayerImage* image, const std::string& path, uint32_t frameIndex,
                                    SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
                                    SXMediaPlayerEnums::Resolution resolution);
    // A close job: nothing is held open; the cache stays.
    void Close();

private:
    static void Procedure(SXMediaPlayerImporterJPEGTurboJPEGWorkerThreadData* data);

    SXMediaPlayerImporterJPEGTurboJPEGWorkerThreadData data_;
    std::thread thread_;
    bool started_ = false;
};
