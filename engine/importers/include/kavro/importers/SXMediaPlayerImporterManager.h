// The import stage of the visual render pipeline, and the file-level
// questions of the engine: a file's type by its name, the information of
// its video, and the codecs the engine imports.
//
// The visual renderer makes one manager and starts it with its other
// stages; the dispatcher hands it, frame by frame, the import requests of
// the video and still-image nodes of a render record. The stage thread
// keeps one asynchronous importer per clip (by the text of the entry GUID),
// created on the clip's first request by the request's codec, forwards each
// request to its clip's importer, and retires importers that have received
// none of the last 50 × (visual tracks) requests and are not busy. Requests
// the stage cannot place (an unknown codec, an importer that cannot start)
// are dropped without a report.
//
// Importers of each kind are made through the maker registered for that
// kind (SetAsyncImporterMaker; the intermediate codec's asynchronous
// importer is registered from the start); a request of a kind without a
// maker is dropped like one of an unknown codec.
//
// The static functions hold no state and take no lock; any thread. The
// control operations may be called from any thread but the stage thread.
// Locks: the stage lock (start, stop, queueing, cancel) before the importer
// map's lock; the synchronous lock guards the synchronous importers and the
// failed clips on its own.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerFileInfo.h"
#include "kavro/importers/SXMediaPlayerImporter.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

class SXMediaPlayerFileReader;
class SXMediaPlayerImage;
class SXMediaPlayerImporterUserData;
class SXMediaPlayerImporterManagerMainThreadData;
class SXMediaPlayerPlayListRenderInfoVisual;
class SXMediaPlayerPlayListRenderInfoVisualSync;

class SXMediaPlayerImporterManager : public SXMediaPlayerRenderImportStage,
                                     public SXMediaPlayerRendererVisualMember,
                                     public SXMediaPlayerImageManagerDependent,
                                     public SXMediaPlayerSampleBufferManagerDependent {
public:
    using ImportProperties = SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties;
    using StillImportProperties = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties;

    // Four-character codes, the first character in the most significant byte.
    static constexpr unsigned int kFourCCSXHD = SXMediaPlayerFourCC::kSXHD;
    static constexpr unsigned int kFourCCSXHDSwapped = SXMediaPlayerFourCC::kSXHDSwapped;
    static constexpr unsigned int kFourCCsxhdSwapped = SXMediaPlayerFourCC::kSxhdSwapped;
    static constexpr unsigned int kFourCCAVC1 = SXMediaPlayerFourCC::kAVC1;
    static constexpr unsigned int kFourCCJPEG = SXMediaPlayerFourCC::kJPEG;
    static constexpr unsigned int kFourCCPNG = SXMediaPlayerFourCC::kPNG;

    // The importer kinds, in the order dispatch tries them.
    enum class ImporterKind { IntermediateCodec, H264, JPEG };

    // What an importer is made with. Exactly one of the renderer or the
    // pools is set (the JPEG importer is given only the image pool).
    struct AsyncImporterArguments {
        SXMediaPlayerRendererVisual* renderer = nullptr;
        SXMediaPlayerImageManager* images = nullptr;
        SXMediaPlayerSampleBufferManager* samples = nullptr;
        std::string entryGUID;
        std::string fileName;
        SXMediaPlayerEnums::RenderQuality renderQuality = SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK;
        int playSpeed = 0;
    };
    // Makes an asynchronous importer of one kind; null when it cannot.
    using AsyncImporterMaker = std::unique_ptr<SXMediaPlayerImporterAsync> (*)(const AsyncImporterArguments&);
    // Registers (or, with null, removes) the maker of a kind, process-wide.
    static void SetAsyncImporterMaker(ImporterKind kind, AsyncImporterMaker maker);
    // The kind that imports the code, trying the intermediate codec, H.264
    // and JPEG in that order. Returns false for any other code.
    static bool ImporterKindForFourcc(unsigned int code, ImporterKind* kind);

    // A manager drawing on the renderer's pools.
    SXMediaPlayerImporterManager(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerEnums::RenderQuality quality);
    // A manager drawing on the two pools (no renderer).
    SXMediaPlayerImporterManager(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                                 SXMediaPlayerEnums::RenderQuality quality);
    // Stops the stage (and its importers) and the synchronous importers.
    ~SXMediaPlayerImporterManager() override;

    bool IsValid() const override { return SXMediaPlayerAsyncManager::IsValid() && valid_; }

    // Starts the stage thread with the current visual track count, render
    // quality and play speed. Returns 0; 1 when not valid; 18 when started
    // already; 5 when the thread's data cannot be made; the base's failure.
    SXMediaPlayerError::Type StartUpAsync() override;
    // Stops and joins the stage thread (whatever join says), then shuts
    // down and destroys every asynchronous importer. Returns 0; 1 when not
    // valid; 15 when no thread ran.
    SXMediaPlayerError::Type ShutDownAsync(bool join) override;

    // Queues requests in vector order; all must be for the playlist frame
    // of the first. Wake the stage with Pump afterwards. Returns 0 (also
    // for none); 1 when not valid or without thread data; 15 when the stage
    // does not run; 2 at the first request of another frame; 5 at the first
    // request whose GUID is queued already. Requests before the one that
    // stopped the call stay queued.
    SXMediaPlayerError::Type QueueImportRequests(std::vector<ImportProperties>& requests) override;
    // The same for still-image requests, made into video requests (the
    // user data moves with them).
    SXMediaPlayerError::Type QueueImportRequests(std::vector<StillImportProperties>& requests) override;
    // Takes the queued requests of the GUID texts out and passes the set to
    // every asynchronous importer. Returns 0; 1; 15 while stopped.
    SXMediaPlayerError::Type Cancel(const std::set<std::string>& requestGUIDs) override;

    // Sets the play speed. A new value discards the synchronous importers
    // that depend on it (and their clips' failure marks). The running stage
    // keeps the speed it was started with. Returns 0.
    SXMediaPlayerError::Type SetPlaySpeed(int speed) override;
    int GetPlaySpeed() const { return playSpeed_; }
    // The playlist's number of visual tracks (1 unless set); the stage reads
    // it when it starts.
    void SetVisualTrackCount(unsigned int count) override { visualTrackCount_ = count; }
    unsigned int GetVisualTrackCount() const { return visualTrackCount_; }
    SXMediaPlayerEnums::RenderQuality GetRenderQuality() const { return renderQuality_; }

    // Runs ShutDownSyncImporters. Returns 0 (1 when not valid).
    SXMediaPlayerError::Type CloseAllFiles() override;
    // Closes and destroys every synchronous importer and forgets the failed
    // clips. Returns 0; 1 when not valid.
    SXMediaPlayerError::Type ShutDownSyncImporters();
    // Hands a synchronous importer to the manager for its clip (replacing
    // any). Returns 0; 1 when not valid; 2 for null.
    SXMediaPlayerError::Type AdoptPseudoSyncImporter(std::unique_ptr<SXMediaPlayerImporterPseudoSync> importer);
    // Marks the clip's synchronous import as failed.
    void MarkClipFailed(const std::string& entryGUID);
    bool IsClipFailed(const std::string& entryGUID);
    // Whether a synchronous importer serves the clip.
    bool HasPseudoSyncImporter(const std::string& entryGUID);

    // The synchronous path. PrepareSync tells each clip's pseudo-synchronous
    // importer (made on first use by the node's codec) which frame comes
    // next. Returns 0 (also for null); 1 when not valid or the record is not
    // initialised; the status of the last step.
    SXMediaPlayerError::Type PrepareSync(SXMediaPlayerPlayListRenderInfoVisual* record) override;
    // Imports every video node's frame into its image slots: all clips are
    // started before the first wait. A clip whose import fails is marked
    // failed and gets black frames from then on (until CloseAllFiles or a
    // new play speed). Afterwards importers the frame did not use are
    // retired unless they may still be needed in the playing direction.
    // Returns 0 (also for null, and when a black frame stood in); 1 when not
    // valid; the last failure.
    SXMediaPlayerError::Type GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record) override;
    // One node at the given format and resolution. Returns 0 (also for null
    // and with a black frame); 5 without an importer for it; the start's
    // failure; the black frame's failure.
    SXMediaPlayerError::Type GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                           SXMediaPlayerEnums::BitDepth bitDepth,
                                           SXMediaPlayerEnums::Resolution resolution, bool stereo);
    // The same through a video copy of a still-image node.
    SXMediaPlayerError::Type GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync* node,
                                           SXMediaPlayerEnums::ColorSpace colorSpace,
                                           SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                           SXMediaPlayerEnums::BitDepth bitDepth,
                                           SXMediaPlayerEnums::Resolution resolution, bool stereo);
    // The node's frame for white balance through the intermediate codec's or
    // the H.264 importer's single-frame import. Returns their result; 0 with
    // the image untouched for other codecs (JPEG); 2 for a null node or image.
    SXMediaPlayerError::Type GetImageForWhiteBalance(SXMediaPlayerPlayListRenderInfoVisualNodeVideo* node,
                                                     SXMediaPlayerEnums::ColorSpace colorSpace,
                                                     SXMediaPlayerEnums::BitDepth bitDepth,
                                                     SXMediaPlayerEnums::Resolution resolution,
                                                     SXMediaPlayerImage* image,
                                                     SXMediaPlayerEnums::ImageTypes imageType, bool neutral) override;
    SXMediaPlayerError::Type GetImageForWhiteBalance(SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync* node,
                                                     SXMediaPlayerEnums::ColorSpace colorSpace,
                                                     SXMediaPlayerEnums::BitDepth bitDepth,
                                                     SXMediaPlayerEnums::Resolution resolution,
                                                     SXMediaPlayerImage* image,
                                                     SXMediaPlayerEnums::ImageTypes imageType, bool neutral);

    // How many asynchronous importers the running stage holds (0 while
    // stopped), and whether one serves the clip. For the renderer's
    // statistics and for tests.
    unsigned int NumberOfAsyncImporters();
    bool HasAsyncImporter(const std::string& entryGUID);

    // The type from the table of accepted kinds (kavro/importers/MediaKinds.h):
    // by the ending of the file name (".mov", ".mp4", ".m4v", ".avi", ".jpg",
    // ".jpeg" or ".png", without regard to case; the folders above it are not
    // looked at), checked against the file's first bytes: a file that holds
    // another container than its ending's, or a ".m4v" that is not an ISO
    // base media file, has none. Returns 0; 2 for a null output or no type
    // (type 0 then).
    static SXMediaPlayerError::Type GetFileType(const std::string& path, SXMediaPlayerEnums::FileType* type);

    // A reader for the file by its type: the MOV reader for MOV and MP4, the
    // AVI reader for AVI; null for any other type (not opened).
    static std::unique_ptr<SXMediaPlayerFileReader> MakeVideoFileReader(const std::string& path);
    // Codec, frame count, size, rate and scale of a MOV, MP4 or AVI file
    // (JPEG and PNG stills: only the codec). Returns 0; 2 for a null record
    // or another type; the reader's failure (7) of the open (a path that is
    // not a regular file included) or of the first failing query, the
    // record untouched.
    static SXMediaPlayerError::Type GetFileInfo(const std::string& path, SXMediaPlayerFileInfoVideo* info);
    // The plain information, then what the codec adds: the number of
    // streams (1) and, from a time-code track, the starting time code. A
    // still is one frame with its size from the file's header (no time
    // base); a JPEG's comes from the JPEG importer, with the size of the
    // camera's screennail when it has one (PNG: 0 x 0). Returns 0,
    // GetFileInfo's failure, or 7 for a path that is not a regular file or
    // a still whose header cannot be read.
    static SXMediaPlayerError::Type GetFileInfoEx(const std::string& path, SXMediaPlayerFileInfoVideoEx* info);

    // The thumbnail of the file's sample by its codec: the intermediate
    // codec's embedded thumbnail, the H.264 importer's, or (a file the
    // readers do not open: codec 0) the stream importer's, which has none
    // (21). Returns that importer's result; 2 for a null image or another
    // codec; the reader's failure (7) when the file does not open.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int frameIndex, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerImage* image);
    // The decoded frame with the clip's user data: the intermediate codec's
    // or the H.264 importer's (a half-size 8-bit BGRA frame of the sample at
    // the index, decoded from its IDR frame). Returns that importer's
    // result; 2 for a null image or any other codec; the reader's failure.
    static SXMediaPlayerError::Type GetThumbnail(const std::string& path, unsigned int sourceFrame, unsigned int width,
                                                 unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth,
                                                 SXMediaPlayerImporterUserData* userData, SXMediaPlayerImage* image);

    // True when a video importer takes the code: the intermediate codec's
    // three forms of "SXHD", or "avc1". Neither accepts "jpeg".
    static bool SupportsFourcc(unsigned int code);
    static bool SupportsFourccForThumbnailImport(unsigned int code);
    // Installs the importers as the model's media probe
    // (SXMediaPlayerMediaProbe): every program that links the engine calls it
    // before main; a test that uninstalled the probe calls it again.
    static void InstallMediaProbe();
    // The intermediate codec's class-wide resources, then the H.264
    // importer's (it keeps none yet). Returns: 0, or the first non-zero
    // code.
    static SXMediaPlayerError::Type AcquireStatics();
    // Releases both in the same order. Returns: 0.
    static SXMediaPlayerError::Type ReleaseStatics();
    // The class-wide pipeline affinity: whether H.264 frames stay textures
    // (see the H.264 importer). Returns: 0.
    static SXMediaPlayerError::Type SetPipelineAffinity(SXMediaPlayerEnums::PipelineAffinity affinity);
    static SXMediaPlayerEnums::PipelineAffinity GetPipelineAffinity();

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    // Runs fn on the running stage's data under the stage lock: fn's code,
    // 15 while stopped, 1 without data.
    template <typename Fn>
    SXMediaPlayerError::Type WithStage(Fn&& fn);

    // The clip's pseudo-synchronous importer, made by the node's codec when
    // there is none (storing the frame index in a new one when asked).
    // Expects the synchronous lock. Returns null when none can be made.
    SXMediaPlayerImporterPseudoSync* FindOrCreatePseudoSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideo* node,
                                                            bool storeFrame, unsigned int frame);
    // Black images in the node's slots (the right one when stereo): empty
    // slots only, reusing filled ones, or (onlyEmptySlots false) 2 for a
    // filled slot. Returns 0 or the pool's or image's failure.
    SXMediaPlayerError::Type BlackFrame(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                        SXMediaPlayerEnums::BitDepth bitDepth, bool stereo, bool onlyEmptySlots);

    std::mutex syncLock_;  // guards the two collections below
    std::map<std::string, std::unique_ptr<SXMediaPlayerImporterPseudoSync>> pseudoSyncImporters_;
    std::set<std::string> failedClips_;
    std::atomic<unsigned int> visualTrackCount_{1};
    std::atomic<int> playSpeed_{0};
    SXMediaPlayerEnums::RenderQuality renderQuality_;
    // std::mutex cannot fail to set up, so the manager is always valid.
    const bool valid_ = true;
};

// The manager that reads stills as graphics: it keeps the renderer it works
// for and does nothing else.
class SXMediaPlayerGraphicReaderManager : public SXMediaPlayerRendererVisualMember {
public:
    explicit SXMediaPlayerGraphicReaderManager(SXMediaPlayerRendererVisual* renderer)
        : SXMediaPlayerRendererVisualMember(renderer) {}
    bool IsValid() const { return valid_; }

private:
    const bool valid_ = true;
};
