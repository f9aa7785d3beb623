// The H.264 importer ("avc1"): class-wide operations (codes, pipeline
// affinity, thumbnails, the single white-balance frame, file information)
// and the two per-clip importers the importer manager makes.
//
// Both importers leave the decoding to one worker thread each, which owns
// the clip's H.264 asset reader. Frames come out as OpenGL textures wrapped
// in engine images when the pipeline affinity is 0, 2 or 3 (2 unless set)
// and the first request is not a 16-bit one; otherwise as CPU copies.
//
// SXMediaPlayerImporterH264MacVTBAsync: one per clip on the import stage. Its
// master thread takes requests from a keyed queue, has one frame decoded per
// pump and queues the image on the renderer's image originator (without a
// renderer the image goes back to its pool). Failed frames are dropped.
//
// SXMediaPlayerImporterH264MacVTBPseudoSync: the synchronous path's importer;
// PreparePseudoSync has the next frame decoded ahead, ImportPseudoSync posts
// a node's frame, ImportPseudoSyncWait collects it.
//
// Ownership: each importer owns its master thread's data; images come from
// and go back to the renderer or the given pools. Threading: the public
// operations come from one caller thread at a time (the stage thread or the
// synchronous path); the master and worker threads run inside.
#pragma once

#include <pthread.h>

#include <memory>
#include <set>
#include <string>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/importers/SXMediaPlayerImporter.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;
class SXMediaPlayerImporterUserData;

class SXMediaPlayerImporterH264MacVTB {
public:
    // True for "avc1" and "SXHD".
    static bool SupportsFourcc(unsigned int code);
    // "avc1".
    static unsigned int GetKeyFourCC();
    // Stores the class-wide affinity, read when a worker creates its reader.
    // Returns: 0.
    static SXMediaPlayerError::Type SetPipelineAffinity(SXMediaPlayerEnums::PipelineAffinity affinity);
    static SXMediaPlayerEnums::PipelineAffinity GetPipelineAffinity();
    // Nothing to hold. Returns: 0.
    static SXMediaPlayerError::Type AcquireStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static SXMediaPlayerError::Type ReleaseStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static SXMediaPlayerError::Type CloseStaticFiles() { return SXMediaPlayerError::ERROR_OKAY; }
    // One stream, marked found; reads nothing. Returns: 0; 2 for null.
    static SXMediaPlayerError::Type GetFileInfoEx(const std::string& path, SXMediaPlayerFileInfoVideoEx* info);

    // The intermediate codec's embedded thumbnail of the sample at the index
    // (an "avc1" sample has none: 5). Width and height are not used.
    // Returns: 0; 2 for a null image, colour space other than 6 or depth
    // other than 8, an index out of range, another file type or codec; 5
    // when the codec framework fails; 27 when no sample at or before the
    // index can be read; the reader's or the allocation's failure.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImage* image);
    // The decoded frame of the sample (decoded from its group's IDR frame),
    // at half size, 8-bit BGRA. Returns: 0; 2 for a null image or user data
    // of another codec; GetThumbnailFromVTB's failure; the image's failure.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth,
                                                 SXMediaPlayerImporterUserData* userData, SXMediaPlayerImage* image);
    // Decodes the sample at the index from its group's IDR frame (from
    // sample 0 in a clip without IDR frames) into a new BGRA buffer the
    // caller frees with delete[]. Returns: 0 with the buffer; 27 for a frame
    // before the first IDR frame or one the decoder did not deliver; 2 for
    // null outputs or an index out of range; the reader's failure.
    static SXMediaPlayerError::Type GetThumbnailFromVTB(const std::string& path, unsigned int frameIndex,
                                                        uint8_t** pixels, unsigned int* width, unsigned int* height,
                                                        size_t* bytesPerRow);
    // The sample's frame into the image, as for white balance: 8-bit colour
    // space 6, or 16-bit (bit depth 0x7FFFFFFF) colour space 2 or 3, at the
    // resolution (1 to 4). Returns: 0; 2 for a null image, another format or
    // codec, an index out of range; 5 for a resolution out of range; the
    // decode's or the image's failure.
    static SXMediaPlayerError::Type ImportSingleImageImmediate(const std::string& path, unsigned int frameIndex,
                                                               SXMediaPlayerEnums::ColorSpace colorSpace,
                                                               SXMediaPlayerEnums::BitDepth bitDepth,
                                                               SXMediaPlayerEnums::Resolution resolution,
                                                               SXMediaPlayerImage* image,
                                                               SXMediaPlayerEnums::ImageTypes imageType, bool neutral);
};

// Streams without a container the engine reads: no thumbnail.
class SXMediaPlayerImporterAVCStreaming {
public:
    // Returns: 21.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth);
};

class SXMediaPlayerImporterAsyncH264MacVTBMainThreadData;

class SXMediaPlayerImporterH264MacVTBAsync : public SXMediaPlayerImporterAsync, public SXMediaPlayerAsyncManager {
public:
    SXMediaPlayerImporterH264MacVTBAsync(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                         const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality,
                                         int32_t playSpeed);
    SXMediaPlayerImporterH264MacVTBAsync(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                                         const std::string& entryGUID, const std::string& fileName,
                                         SXMediaPlayerEnums::RenderQuality quality, int32_t playSpeed);
    // Stops and joins the threads.
    ~SXMediaPlayerImporterH264MacVTBAsync() override;

    // Returns: 0 (the movie file belongs to the worker); 1 when not valid.
    SXMediaPlayerError::Type CloseAllFiles() override;
    bool IsValid() override { return valid_ && SXMediaPlayerAsyncManager::IsValid(); }
    bool IsValid() const override { return valid_ && SXMediaPlayerAsyncManager::IsValid(); }

    // Returns: 0; 1 when not valid; 18 when started; 6 without a renderer
    // and with a pool missing; 5 when the thread cannot start.
    SXMediaPlayerError::Type StartUpAsync() override;
    // Stops and joins the master thread (whatever join says: its data goes
    // next), which stops and joins its worker. Returns: 0; 1; 15.
    SXMediaPlayerError::Type ShutDownAsync(bool join) override;
    // Queues the request by its key; pump once per request. Returns: 0; 1;
    // 15 when not started; the queue's refusal (5 for a key queued already).
    SXMediaPlayerError::Type QueueImportRequest(ImportProperties request) override;
    // Wakes the master count times. Returns: 0; 1; 15.
    SXMediaPlayerError::Type Pump(unsigned int count) override;
    // Drops the queued requests of the keys and the frame decoding now when
    // its image GUID is among them. Returns: 0; 1; 15.
    SXMediaPlayerError::Type Cancel(const std::set<std::string>& keys) override;
    // The playlist entry the clip plays in; read by the master when its
    // first request arrives. Returns: 0; 1; 15.
    SXMediaPlayerError::Type SetVisualTrackIndexAndEntryIndex(unsigned int track, unsigned int entry) override;
    // True while requests are queued or one is being decoded.
    bool Busy() override;

protected:
    // Hands a finished image on: queues it on the renderer's image
    // originator and pumps that once. Returns: 0; 4 without a renderer; the
    // renderer's failure (the image stays the caller's).
    virtual SXMediaPlayerError::Type HandOverImage(SXMediaPlayerImage* image);

    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;
    ThreadProcedure MainThreadProcedure() const override;

private:
    friend class SXMediaPlayerImporterAsyncH264MacVTBMainThreadData;
    const bool valid_;
};

class SXMediaPlayerImporterH264MacVTBPseudoSyncMainThreadData;

class SXMediaPlayerImporterH264MacVTBPseudoSync : public SXMediaPlayerImporterPseudoSync {
public:
    SXMediaPlayerImporterH264MacVTBPseudoSync(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                              const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality,
                                              int32_t playSpeed);
    SXMediaPlayerImporterH264MacVTBPseudoSync(SXMediaPlayerImageManager* images,
                                              SXMediaPlayerSampleBufferManager* samples, const std::string& entryGUID,
                                              const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality,
                                              int32_t playSpeed);
    // Stops and joins the master (and its worker).
    ~SXMediaPlayerImporterH264MacVTBPseudoSync() override;

    // Closes the movie file the master reads the pixel aspect ratio from.
    // Returns: 0; 1 when not running.
    SXMediaPlayerError::Type CloseAllFiles() override;
    bool IsRunning() const { return running_; }

    // Has the frame decoded ahead. Returns: 0; 1 when not running; 5 while
    // an import is posted and not collected (nothing changes then).
    SXMediaPlayerError::Type PreparePseudoSync(unsigned int sourceFrameIndex, SXMediaPlayerEnums::ColorSpace colorSpace,
                                               SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                               SXMediaPlayerEnums::BitDepth bitDepth,
                                               SXMediaPlayerEnums::Resolution resolution, bool stereo) override;
    // Waits for a prepare request to finish, then posts the node's frame.
    // Returns: 0; 1; 5 while an import is posted and not collected.
    SXMediaPlayerError::Type ImportPseudoSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                              SXMediaPlayerEnums::ColorSpace colorSpace,
                                              SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                              SXMediaPlayerEnums::BitDepth bitDepth,
                                              SXMediaPlayerEnums::Resolution resolution, bool stereo) override;
    // Waits for the posted import; its result: 0 with the node's first image
    // set; 2 for a refused node; 4 without a pool; 5 when the file does not
    // open or the frame cannot be decoded; 15 without a worker. Returns 1 at
    // once when not running or with no import posted.
    SXMediaPlayerError::Type ImportPseudoSyncWait() override;
    // True: the worker's decode mode depends on the play speed.
    bool RequiresPlaySpeedUpdates() override { return true; }

private:
    void Start(const char* launchLog);

    std::unique_ptr<SXMediaPlayerImporterH264MacVTBPseudoSyncMainThreadData> data_;
    bool timing_ = false;
    bool running_ = false;
};

// What the importer manager's stage makes for an "avc1" clip.
std::unique_ptr<SXMediaPlayerImporterAsync> MakeSXMediaPlayerImporterH264MacVTBAsync(
    const SXMediaPlayerImporterManager::AsyncImporterArguments& arguments);
