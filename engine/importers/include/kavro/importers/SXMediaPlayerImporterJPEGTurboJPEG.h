// JPEG stills (code "jpeg") as engine images, through libjpeg-turbo:
//
// - SXMediaPlayerImporterJPEGTurboJPEG: the static operations (codec test,
//   thumbnails, the one-image import, file information) around ReadImage,
//   which decodes the whole file or the camera's screennail (a smaller JPEG
//   inside the file, found by PVMediaFileReaderJPEG) into 8-bit BGRA, or into
//   16-bit RGB by widening each sample;
// - SXMediaPlayerImporterJPEGTurboJPEGAsync: the asynchronous importer of
//   the import stage, one per clip: requests wait in its own queue, its main
//   thread hands each to one decoding worker (which keeps the last image it
//   decoded, so a still repeated over many frames is read once), and the
//   image (with a copy for the right eye of a stereo request) goes on to the
//   renderer's image originator. An importer made on an image pool, without
//   a renderer, starts all the same and hands each decoded image back to
//   its pool;
// - SXMediaPlayerImporterJPEGTurboJPEGPseudoSync: the synchronous path's
//   importer: ImportPseudoSync posts one node to its master thread, which
//   decodes through the same kind of worker into pool images that the node
//   then holds; ImportPseudoSyncWait waits for that.
//
// Ownership: images come from and go back to the renderer's pool or the
// importer's image pool (lent, never owned). Threading: the static
// operations share nothing and run on any thread; an asynchronous importer
// is driven by the import stage, a pseudo-synchronous one by the
// synchronous rendering thread. libjpeg state lives on the decoding thread's
// stack.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/importers/SXMediaPlayerImporter.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;
class SXMediaPlayerImporterUserData;
class SXMediaPlayerImporterJPEGTurboJPEGPseudoSyncMainThreadData;

class SXMediaPlayerImporterJPEGTurboJPEG {
public:
    using Status = SXMediaPlayerError::Type;

    // True only for "jpeg" as a big-endian number (0x6A706567).
    static bool SupportsFourcc(unsigned int code);
    static unsigned int GetKeyFourCC();

    // Decodes the file (resolution 1) or its screennail (6) into the image:
    // 8 bits for colour spaces 6, 8, 11 to 15 give BGRA (colour space 6 with
    // one alpha channel, whatever was asked among those), 16 bits for colour
    // space 2 give RGB with each sample v as v << 8. A file that libjpeg
    // finds corrupt (its corrupt-data warnings, a truncated scan among them)
    // is refused. Returns: 0; 2 for a null image, another resolution, colour
    // space or bit depth; 5 for a screennail that is missing or empty, a
    // header that does not read, a decompression or row that fails; 6 when
    // the file's buffer cannot be had; 7 for a file that cannot be read or
    // is empty, or data libjpeg refuses. After any failure but the first
    // the image is black.
    static Status ReadImage(const std::string& path, SXMediaPlayerEnums::ColorSpace colorSpace,
                            SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
                            SXMediaPlayerImage* image);
    // The whole file, as ReadImage; frame index, size and user data are not
    // used. Returns ReadImage's result.
    static Status GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                               unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                               SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImage* image);
    static Status GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                               unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                               SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImporterUserData* userData,
                               SXMediaPlayerImage* image);
    // ReadImage at the resolution. Returns ReadImage's result.
    static Status ImportSingleImageImmediate(const std::string& path, unsigned int frameIndex,
                                             SXMediaPlayerEnums::ColorSpace colorSpace,
                                             SXMediaPlayerEnums::BitDepth bitDepth,
                                             SXMediaPlayerEnums::Resolution resolution, SXMediaPlayerImage* image,
                                             SXMediaPlayerEnums::ImageTypes imageType, bool neutral);
    // One frame of the file's size (from the camera parser, or from the
    // JPEG header when the parser found none), no time base, one stream,
    // the code "jpeg", and the screennail's size when the file has one
    // (marked found only when both are non-zero). Returns: 0; 2 for a null
    // record; 7 when no size can be read.
    static Status GetFileInfoEx(const std::string& path, SXMediaPlayerFileInfoVideoEx* info);

    // Returns: 0.
    static Status AcquireStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static Status ReleaseStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static Status CloseStaticFiles() { return SXMediaPlayerError::ERROR_OKAY; }

    // The scaling factors of a still decoded at the resolution: for the
    // screennail (6) of a file that has one, each factor times the file's
    // size over the screennail's in its direction; otherwise unchanged.
    // Each output is written when not null.
    static void ScreennailScalingFactors(const SXMediaPlayerFileInfoVideoEx& info,
                                         SXMediaPlayerEnums::Resolution resolution, double verticalScale,
                                         double horizontalScale, double* verticalOut, double* horizontalOut);
};

class SXMediaPlayerImporterJPEGTurboJPEGAsync : public SXMediaPlayerImporterAsync, public SXMediaPlayerAsyncManager {
public:
    // Valid when the file's information reads (its sizes are kept).
    SXMediaPlayerImporterJPEGTurboJPEGAsync(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                            const std::string& fileName);
    SXMediaPlayerImporterJPEGTurboJPEGAsync(SXMediaPlayerImageManager* images, const std::string& entryGUID,
                                            const std::string& fileName);
    // Stops the main thread (and with it the worker).
    ~SXMediaPlayerImporterJPEGTurboJPEGAsync() override;
    // The importer manager's maker: the renderer's importer, or else the
    // image pool's. Returns: the importer; null when it is not valid.
    static std::unique_ptr<SXMediaPlayerImporterAsync> Make(
        const SXMediaPlayerImporterManager::AsyncImporterArguments& arguments);

    // Returns: 0 (nothing is held open between requests).
    SXMediaPlayerError::Type CloseAllFiles() override { return SXMediaPlayerError::ERROR_OKAY; }
    bool IsValid() override { return SXMediaPlayerImporter::valid_ && jpegValid_; }
    bool IsValid() const override {
        return SXMediaPlayerImporter::valid_ && jpegValid_ && SXMediaPlayerAsyncManager::IsValid();
    }
    // True when the file has a screennail.
    bool SupportsNativeMultiResolutionDecoding() override;

    // Starts the main thread and its worker. Returns: 0; 1 when not valid;
    // 18 when started already; 5 when the thread cannot start.
    SXMediaPlayerError::Type StartUpAsync() override;
    // Stops and joins the main thread, whatever join says, then drops its
    // data. Returns: 0; 1 when not valid; 15 when not running.
    SXMediaPlayerError::Type ShutDownAsync(bool join) override;
    // Appends the request to the queue. Returns: 0; 1 when not valid or
    // without data; 15 when not running; 5 when its key is queued already.
    SXMediaPlayerError::Type QueueImportRequest(ImportProperties request) override;
    // Wakes the main thread count times. Returns: 0; 1; 15.
    SXMediaPlayerError::Type Pump(unsigned int count) override;
    // Takes the keys' requests out of the queue and marks the keys, so that
    // an image being decoded for one of them (by its image GUID or its
    // request key) is handed back instead of passed on. Returns: 0; 1; 15.
    SXMediaPlayerError::Type Cancel(const std::set<std::string>& requestGUIDs) override;
    // Returns: 0 (no effect).
    SXMediaPlayerError::Type SetVisualTrackIndexAndEntryIndex(unsigned int, unsigned int) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    // The screennail's factors (ScreennailScalingFactors). Returns: 0; 1
    // when not valid.
    SXMediaPlayerError::Type DeriveScalingFactors(SXMediaPlayerEnums::Resolution resolution, double verticalScale,
                                                  double horizontalScale, double* verticalOut,
                                                  double* horizontalOut) override;
    // True while the main thread runs and a request is queued or being
    // decoded.
    bool Busy() override;

    const SXMediaPlayerFileInfoVideoEx& FileInfo() const { return info_; }

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerFileInfoVideoEx info_;
    bool jpegValid_ = false;
};

class SXMediaPlayerImporterJPEGTurboJPEGPseudoSync : public SXMediaPlayerImporterPseudoSync {
public:
    // Running when the file's information reads: the master thread and its
    // worker wait for jobs.
    SXMediaPlayerImporterJPEGTurboJPEGPseudoSync(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                                 const std::string& fileName);
    SXMediaPlayerImporterJPEGTurboJPEGPseudoSync(SXMediaPlayerImageManager* images, const std::string& entryGUID,
                                                 const std::string& fileName);
    // Stops and joins the master thread.
    ~SXMediaPlayerImporterJPEGTurboJPEGPseudoSync() override;

    // Asks the worker to close (its cached image stays) unless a job is
    // under way. Returns: 0; 1 when not running.
    SXMediaPlayerError::Type CloseAllFiles() override;
    bool IsValid() override { return running_; }
    bool IsValid() const override { return running_; }
    // True when the file has a screennail.
    bool SupportsNativeMultiResolutionDecoding() override;

    // Posts the node's decode: the node's file and source frame, the first
    // colour space, the bit depth and resolution; for stereo the right eye
    // is a copy of the left. Returns: 0; 1 when not running; 5 while a job
    // is posted and not yet waited for.
    SXMediaPlayerError::Type ImportPseudoSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                              SXMediaPlayerEnums::ColorSpace colorSpace,
                                              SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                              SXMediaPlayerEnums::BitDepth bitDepth,
                                              SXMediaPlayerEnums::Resolution resolution, bool stereo) override;
    // Waits for the posted job. Returns its result: 0 with the node holding
    // its images; 2 for a null node or one that holds an image already; 4
    // without an image pool; 5 when the second image is not a pipeline
    // image; ReadImage's failure; 15 when decoding is impossible. Returns 1
    // at once when not running or when no job was posted.
    SXMediaPlayerError::Type ImportPseudoSyncWait() override;
    // As the asynchronous importer's. Returns: 0; 1 when not running.
    SXMediaPlayerError::Type DeriveScalingFactors(SXMediaPlayerEnums::Resolution resolution, double verticalScale,
                                                  double horizontalScale, double* verticalOut,
                                                  double* horizontalOut) override;

private:
    void Start(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImageManager* images);

    std::unique_ptr<SXMediaPlayerImporterJPEGTurboJPEGPseudoSyncMainThreadData> data_;
    std::thread master_;
    bool running_ = false;
};
