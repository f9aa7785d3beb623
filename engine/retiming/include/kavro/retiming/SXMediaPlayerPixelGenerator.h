// Pixel generators: objects that compute the images of a render record's
// pixel-generator nodes from neighbouring source frames (the optical-flow
// in-between frames of slow motion). The render pipeline's pixel-generator
// stage keeps one synchronous generator per playlist entry and calls
// GenerateSync for each node of a frame.
//
// SXMediaPlayerPixelGenerator is the common base (the importer manager and
// either the renderer or the image pool it works with),
// SXMediaPlayerPixelGeneratorAsync and SXMediaPlayerPixelGeneratorSync the
// asynchronous and synchronous kinds, SXMediaPlayerPixelGeneratorOpticalFlowSync
// the optical-flow generator, SXMediaPlayerPixelGeneratorOpticalFlow its
// class-level operations (loading the retiming kit, SXMediaPlayerKronos.h).
//
// The optical-flow generator decodes the source frames around the node's
// fractional source position through the importer manager at 16 bits, hands
// them to the kit, and converts the kit's frame into an 8-bit BGRA image from
// the pool (two for stereo clips) that it puts into the node's image slots.
// Its kit caches live while consecutive requests stay between the same two
// source frames, so that in-between frames there share the kit's motion.
//
// Ownership: the importer manager, the renderer and the image pool are
// lent; the stage owns its generators and deletes them through the virtual
// destructor. A generator owns its kit output image, its kit caches and its
// copy of the clip's importer user data; the images it puts into a node
// belong to the node's owner from then on.
// Threading: each generator serializes its requests with its own lock; the
// kit calls back into it on the requesting thread, under that lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/compat/kronos/KronosKit.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

class SXMediaPlayerImage;
class SXMediaPlayerImageManager;
class SXMediaPlayerImageSet;
class SXMediaPlayerImporterManager;
class SXMediaPlayerImporterUserData;
class SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator;
class SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerPixelGenerator {
public:
    using Status = SXMediaPlayerError::Type;

    // A generator drawing images from the renderer's pool, or from the
    // image pool (thumbnails, export without a renderer). Not valid until
    // a derived class says so.
    SXMediaPlayerPixelGenerator(SXMediaPlayerImporterManager* importers, SXMediaPlayerRendererVisual* renderer)
        : importers_(importers), renderer_(renderer) {}
    SXMediaPlayerPixelGenerator(SXMediaPlayerImporterManager* importers, SXMediaPlayerImageManager* images)
        : importers_(importers), images_(images) {}
    SXMediaPlayerPixelGenerator(const SXMediaPlayerPixelGenerator&) = delete;
    SXMediaPlayerPixelGenerator& operator=(const SXMediaPlayerPixelGenerator&) = delete;
    virtual ~SXMediaPlayerPixelGenerator() = default;

    // Closes the files the generator opened. Returns: 0 or a failure.
    virtual Status CloseAllFiles() = 0;
    virtual bool IsValid() const { return valid_; }
    // Images and sample buffers the generator wants kept for itself: none.
    virtual unsigned int NumberOfImagesRequestedForPrivateCache() { return 0; }
    virtual unsigned int NumberOfSampleBuffersRequestedForPrivateCache() { return 0; }
    // The renderer's pool when there is a renderer, else the image pool.
    // Returns: the pool's code; 4 with neither.
    virtual Status AcquireAvailableImage(SXMediaPlayerImage** image, unsigned int width, unsigned int height);
    virtual Status ReleaseImage(SXMediaPlayerImage* image);
    virtual Status ReleaseImages(SXMediaPlayerImageSet* set);

    SXMediaPlayerImporterManager* GetImporterManager() const { return importers_; }
    SXMediaPlayerRendererVisual* GetRendererVisual() const { return renderer_; }
    SXMediaPlayerImageManager* GetImageManager() const { return images_; }

protected:
    SXMediaPlayerImporterManager* const importers_;      // not owned
    SXMediaPlayerRendererVisual* const renderer_ = nullptr;  // not owned
    SXMediaPlayerImageManager* const images_ = nullptr;      // not owned
    bool valid_ = false;
    // Texts the engine leaves empty.
    std::string name_, description_;
};

class SXMediaPlayerPixelGeneratorAsync : public SXMediaPlayerPixelGenerator {
public:
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>;
    using SXMediaPlayerPixelGenerator::SXMediaPlayerPixelGenerator;

    virtual Status StartUpAsync() = 0;
    virtual Status ShutDownAsync(bool wait) = 0;
    virtual Status QueuePixelGenerationRequests(const Requests& requests) = 0;
    virtual Status Pump(unsigned int count) = 0;
    virtual Status Cancel(const std::set<std::string>& keys) = 0;
    virtual bool Busy() = 0;
};

class SXMediaPlayerPixelGeneratorSync : public SXMediaPlayerPixelGenerator, public SXMediaPlayerRenderPixelGenerator {
public:
    using Status = SXMediaPlayerPixelGenerator::Status;
    using SXMediaPlayerPixelGenerator::SXMediaPlayerPixelGenerator;

    // Computes the node's images into its image slots.
    Status GenerateSync(SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync* node,
                        SXMediaPlayerEnums::RenderQuality quality, SXMediaPlayerEnums::ColorSpace colorSpace,
                        SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
                        bool stereo) override = 0;
};

// The asynchronous optical-flow kind: every operation does nothing and
// answers 0. It leaves CloseAllFiles to a derived class and is never made.
class SXMediaPlayerPixelGeneratorOpticalFlowAsync : public SXMediaPlayerPixelGeneratorAsync {
public:
    using SXMediaPlayerPixelGeneratorAsync::SXMediaPlayerPixelGeneratorAsync;

    Status StartUpAsync() override { return SXMediaPlayerError::ERROR_OKAY; }
    Status ShutDownAsync(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Status QueuePixelGenerationRequests(const Requests&) override { return SXMediaPlayerError::ERROR_OKAY; }
    Status Pump(unsigned int) override { return SXMediaPlayerError::ERROR_OKAY; }
    Status Cancel(const std::set<std::string>&) override { return SXMediaPlayerError::ERROR_OKAY; }
    bool Busy() override { return false; }
};

class SXMediaPlayerPixelGeneratorOpticalFlowSync : public SXMediaPlayerPixelGeneratorSync {
public:
    // A valid generator over the importer manager and the renderer's pool,
    // or the image pool.
    SXMediaPlayerPixelGeneratorOpticalFlowSync(SXMediaPlayerImporterManager* importers,
                                               SXMediaPlayerRendererVisual* renderer);
    SXMediaPlayerPixelGeneratorOpticalFlowSync(SXMediaPlayerImporterManager* importers,
                                               SXMediaPlayerImageManager* images);
    // Frees the kit caches and output image and the importer user data copy.
    ~SXMediaPlayerPixelGeneratorOpticalFlowSync() override;

    // Synthesizes the node's frame at its source position into a new 8-bit
    // BGRA image of the node's size divided by 1, 2, 4 or 8 (resolution 1
    // to 4), and for stereo a second one, put into the node's image slots
    // (whatever they held is released first). Returns: 0; 2 for a null
    // node, a colour space other than 6, a bit depth other than 8, a node
    // without width or height, or a resolution outside 1..4 (the node
    // untouched); 0 without work for render quality 2; 1 when not valid; 5
    // for a source kind other than 1 (video) or 8 (stills), a failed retime
    // or kit image; 6 when a kit image, cache, pool image or user data copy
    // cannot be made. After a failure the slots are empty.
    Status GenerateSync(SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync* node,
                        SXMediaPlayerEnums::RenderQuality quality, SXMediaPlayerEnums::ColorSpace colorSpace,
                        SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEnums::Resolution resolution,
                        bool stereo) override;
    // Returns: 0.
    Status CloseAllFiles() override { return SXMediaPlayerError::ERROR_OKAY; }

    // The kit's callbacks, with the generator as user pointer; called on
    // the thread of GenerateSync, under its lock. KronosGetRGB16 gives a new
    // kit image of the source frame (the kit deletes it), or null.
    static KronosRGB16* KronosGetRGB16(void* generator, int frameIndex);
    // first 0, last the clip's last source frame (nothing without a
    // current node).
    static void KronosGetClipRange(void* generator, int* first, int* last);

    // A new kit image holding the image's three colour samples of every
    // pixel, copied row by row within the image's rows (its pitch, its
    // alpha samples skipped) and the kit image's. Null for an image that is
    // not 16-bit colour space 2, whose pixels are missing or shorter than
    // its rows, or when the kit image cannot be made.
    static KronosRGB16* CopyToKitImage(const SXMediaPlayerImage* image);

private:
    // The decoded images of one source frame: the first under key 8, for
    // stereo clips the second under 16.
    using FetchedFrames = std::map<int, std::unique_ptr<SXMediaPlayerImageSet>>;

    void Init();
    KronosRGB16* Fetch(int frameIndex);
    // Decodes the source frame into a new set. Returns null on failure.
    std::unique_ptr<SXMediaPlayerImageSet> Decode(int frameIndex);
    // One retime into the kit output image and its conversion into a new
    // pool image (*image). Returns the step's status.
    Status RetimeInto(KronosCache* cache, SXMediaPlayerImage** image);
    void ReleaseFetched();
    void DeleteCaches();

    std::mutex lock_;  // one request at a time; guards every member below
    bool initialised_ = false;
    SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync* node_ = nullptr;  // the current request's
    SXMediaPlayerEnums::Resolution resolution_ = SXMediaPlayerEnums::RESOLUTION_NONE;
    bool stereo_ = false;
    std::unique_ptr<SXMediaPlayerImporterUserData> userData_;
    KronosRGB16* output_ = nullptr;  // owned
    int outputWidth_ = 0, outputHeight_ = 0;
    KronosCache* firstCache_ = nullptr;   // owned
    KronosCache* secondCache_ = nullptr;  // owned
    long long baseSourceFrame_ = -1;
    SXMediaPlayerEnums::ImageTypes streamKey_ = SXMediaPlayerEnums::IMAGETYPE_FIRST;
    FetchedFrames fetched_;
};

// Class-level operations of the optical-flow generators.
class SXMediaPlayerPixelGeneratorOpticalFlow {
public:
    // Returns: 0.
    static SXMediaPlayerError::Type AcquireStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static SXMediaPlayerError::Type ReleaseStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static SXMediaPlayerError::Type CloseStaticFiles() { return SXMediaPlayerError::ERROR_OKAY; }
    // Loads the retiming kit from the folder (CatDLLName, FoundryInit).
    // Returns: 0; 5 when it cannot be loaded.
    static SXMediaPlayerError::Type InitializeKronosLibrary(const std::string& folder);
};
