// The bases of every video and still-image importer.
//
// SXMediaPlayerImporter is what every importer has: the clip (entry GUID
// text) and file it serves, the resources it draws images and sample buffers
// from, and an idle counter the importer manager keeps. An importer takes
// its resources either from the visual renderer or, when there is none, from
// an image pool and a sample-buffer pool of its own choosing; exactly one of
// the two ways is used.
//
// SXMediaPlayerImporterAsync is an importer with a stage thread of its own
// in the asynchronous render pipeline: it receives import requests, is
// pumped once per request, and can be asked to cancel work. A concrete
// asynchronous importer also derives from SXMediaPlayerAsyncManager, whose
// StartUpAsync, ShutDownAsync and Pump serve both bases.
//
// SXMediaPlayerImporterPseudoSync decodes one frame on request for the
// synchronous render path: ImportPseudoSync starts the decode, and
// ImportPseudoSyncWait blocks until it is done.
//
// Ownership: the resources are lent (never owned); an import request handed
// to QueueImportRequest carries its importer user data with it. Threading:
// the bases hold no locks; concrete importers guard their own state.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"

class SXMediaPlayerRendererVisual;
class SXMediaPlayerImageManager;
class SXMediaPlayerSampleBufferManager;

// The visual renderer an object works for (may be null).
class SXMediaPlayerRendererVisualMember {
public:
    explicit SXMediaPlayerRendererVisualMember(SXMediaPlayerRendererVisual* renderer = nullptr) : renderer_(renderer) {}
    SXMediaPlayerRendererVisual* GetRendererVisual() const { return renderer_; }

protected:
    SXMediaPlayerRendererVisual* renderer_;
};

// The image pool to draw from when there is no renderer (may be null).
class SXMediaPlayerImageManagerDependent {
public:
    explicit SXMediaPlayerImageManagerDependent(SXMediaPlayerImageManager* images = nullptr) : imageManager_(images) {}
    SXMediaPlayerImageManager* GetImageManager() const { return imageManager_; }

protected:
    SXMediaPlayerImageManager* imageManager_;
};

// The compressed-sample pool to draw from when there is no renderer (may be
// null).
class SXMediaPlayerSampleBufferManagerDependent {
public:
    explicit SXMediaPlayerSampleBufferManagerDependent(SXMediaPlayerSampleBufferManager* samples = nullptr)
        : sampleBufferManager_(samples) {}
    SXMediaPlayerSampleBufferManager* GetSampleBufferManager() const { return sampleBufferManager_; }

protected:
    SXMediaPlayerSampleBufferManager* sampleBufferManager_;
};

// How many requests have passed since the importer last received one; kept
// by the importer manager's stage thread.
class SXMediaPlayerImporterCounterExtension {
public:
    uint32_t GetIdleCounter() const { return idleCounter_; }
    void SetIdleCounter(uint32_t count) { idleCounter_ = count; }
    // Adds one and returns the new count.
    uint32_t IncrementIdleCounter() { return ++idleCounter_; }

private:
    uint32_t idleCounter_ = 0;
};

class SXMediaPlayerImporter : public SXMediaPlayerRendererVisualMember,
                              public SXMediaPlayerImageManagerDependent,
                              public SXMediaPlayerSampleBufferManagerDependent,
                              public SXMediaPlayerImporterCounterExtension {
public:
    using ImportProperties = SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties;

    // An importer of the file for the clip, drawing on the renderer.
    SXMediaPlayerImporter(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                          const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality, int32_t specific);
    // An importer of the file for the clip, drawing on the two pools.
    SXMediaPlayerImporter(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                          const std::string& entryGUID, const std::string& fileName,
                          SXMediaPlayerEnums::RenderQuality quality, int32_t specific);
    SXMediaPlayerImporter(const SXMediaPlayerImporter&) = delete;
    SXMediaPlayerImporter& operator=(const SXMediaPlayerImporter&) = delete;
    virtual ~SXMediaPlayerImporter() = default;

    // Closes every file the importer holds open.
    virtual SXMediaPlayerError::Type CloseAllFiles() = 0;
    // Returns whether the importer was constructed completely.
    virtual bool IsValid() { return valid_; }
    // Images and sample buffers the importer wants kept for itself; 0.
    virtual unsigned int NumberOfImagesRequestedForPrivateCache() { return 0; }
    virtual unsigned int NumberOfSampleBuffersRequestedForPrivateCache() { return 0; }
    // Whether the importer decodes at half, quarter or eighth size itself;
    // false.
    virtual bool SupportsNativeMultiResolutionDecoding() { return false; }

    const std::string& GetEntryGUID() const { return entryGUID_; }
    const std::string& GetFileName() const { return fileName_; }
    // The output frame for which the synchronous path made the importer.
    unsigned int GetPlayListFrameIndex() const { return playListFrameIndex_; }
    void SetPlayListFrameIndex(unsigned int index) { playListFrameIndex_ = index; }
    SXMediaPlayerEnums::RenderQuality GetRenderQuality() const { return renderQuality_; }
    // The value the concrete importer was made with (the H.264 importers:
    // the play speed).
    int32_t GetImporterSpecificValue() const { return specific_; }

protected:
    std::string fileName_;
    std::string entryGUID_;
    unsigned int playListFrameIndex_ = 0;
    SXMediaPlayerEnums::RenderQuality renderQuality_;
    int32_t specific_;
    bool valid_ = false;
};

class SXMediaPlayerImporterAsync : public SXMediaPlayerImporter {
public:
    SXMediaPlayerImporterAsync(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                               const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality,
                               int32_t specific);
    SXMediaPlayerImporterAsync(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                               const std::string& entryGUID, const std::string& fileName,
                               SXMediaPlayerEnums::RenderQuality quality, int32_t specific);

    // Starts the importer's stage thread. Returns 0 on success.
    virtual SXMediaPlayerError::Type StartUpAsync() = 0;
    // Stops the thread, waiting for it when join is set.
    virtual SXMediaPlayerError::Type ShutDownAsync(bool join) = 0;
    // Takes one request by value, and with it its user data. Returns 0
    // when queued.
    virtual SXMediaPlayerError::Type QueueImportRequest(ImportProperties request) = 0;
    // Wakes the importer's thread count times.
    virtual SXMediaPlayerError::Type Pump(unsigned int count) = 0;
    // Drops queued and unfinished work whose request GUID text is in the set.
    virtual SXMediaPlayerError::Type Cancel(const std::set<std::string>& requestGUIDs) = 0;
    // Tells the importer which visual track and entry of the playlist it
    // serves. Returns 0 on success.
    virtual SXMediaPlayerError::Type SetVisualTrackIndexAndEntryIndex(unsigned int track, unsigned int entry) = 0;
    // Lets an importer that decodes at several resolutions rewrite a
    // still's scaling factors for the decode resolution (vertical first).
    // Returns 21 here: no such importer.
    virtual SXMediaPlayerError::Type DeriveScalingFactors(SXMediaPlayerEnums::Resolution resolution,
                                                          double verticalScale, double horizontalScale,
                                                          double* verticalOut, double* horizontalOut);
    // True while the importer still has work queued or in flight.
    virtual bool Busy() = 0;
    using SXMediaPlayerImporter::IsValid;
    // Returns the importer's own valid flag.
    virtual bool IsValid() const { return asyncValid_; }
    // Wakes the importer's decoder count times; 21 here.
    virtual SXMediaPlayerError::Type PumpDecoder(unsigned int count);

private:
    bool asyncValid_;
};

class SXMediaPlayerImporterPseudoSync : public SXMediaPlayerImporter {
public:
    SXMediaPlayerImporterPseudoSync(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                    const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality,
                                    int32_t specific);
    SXMediaPlayerImporterPseudoSync(SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples,
                                    const std::string& entryGUID, const std::string& fileName,
                                    SXMediaPlayerEnums::RenderQuality quality, int32_t specific);

    // Starts decoding the node's frame into the node's image slots and
    // returns at once (0 when started).
    virtual SXMediaPlayerError::Type ImportPseudoSync(SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                                      SXMediaPlayerEnums::ColorSpace colorSpace,
                                                      SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                                      SXMediaPlayerEnums::BitDepth bitDepth,
                                                      SXMediaPlayerEnums::Resolution resolution, bool stereo) = 0;
    // Blocks until the frame ImportPseudoSync started is done; returns that
    // decode's status.
    virtual SXMediaPlayerError::Type ImportPseudoSyncWait() = 0;
    // A hint that this frame comes next, so reading can begin early. Does
    // nothing here and returns 0.
    virtual SXMediaPlayerError::Type PreparePseudoSync(unsigned int sourceFrameIndex,
                                                       SXMediaPlayerEnums::ColorSpace colorSpace,
                                                       SXMediaPlayerEnums::ColorSpace colorSpaceGPU,
                                                       SXMediaPlayerEnums::BitDepth bitDepth,
                                                       SXMediaPlayerEnums::Resolution resolution, bool stereo);
    // As for the asynchronous importer; 21 here.
    virtual SXMediaPlayerError::Type DeriveScalingFactors(SXMediaPlayerEnums::Resolution resolution,
                                                          double verticalScale, double horizontalScale,
                                                          double* verticalOut, double* horizontalOut);
    // True for an importer that must be made again whenever the play speed
    // changes; false here.
    virtual bool RequiresPlaySpeedUpdates() { return false; }
    using SXMediaPlayerImporter::IsValid;
    // Returns the importer's own valid flag.
    virtual bool IsValid() const { return pseudoSyncValid_; }

private:
    bool pseudoSyncValid_;
};
