// The converter: brings each image whose colour space or bit depth differs
// from the render format to that format, on both paths of the renderer.
//
// Asynchronously, router A queues images here and pumps once per image; the
// stage's main thread converts each into a pooled image of the render
// format, which takes over the source's identity (the source goes back to
// the pool), and hands it to router B. Synchronously, ConvertImagesSync
// converts the images of a synchronous render record's video nodes in place
// of their originals.
//
// The pixel work runs on the CPU, split by whole row pairs over the stage's
// workers, or on the texture path of the shared OpenGL context through an
// image-filter pipeline (SXMediaConverterKilPipeline), one per source and
// destination format and size. Conversions (8 bits only): BGRA (6) to RGB
// (2) and back, RGBA (3) to BGRA, and planar 4:2:0 (11), planar 4:2:2 (12)
// and packed 4:2:2 (13, 14) to BGRA, video-range BT.709.
//
// Ownership: a queued image is the stage's until it is handed on or given
// back to the pool; the manager owns its synchronous workers and pipeline
// cache, each run of the main thread its own. Threading: every operation may
// be called from any thread but the stage's own; the synchronous path and
// the main thread use different workers and pipeline caches, so a
// synchronous conversion never waits for the asynchronous one. One
// synchronous conversion at a time per manager (the render record's caller
// serialises them). Lock order: the stage lock, the queue's lock, the
// cancelled-key lock; the shared OpenGL context's lock is taken alone.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;
class SXMediaPlayerConverterWorkers;

// The converter's image-filter pipelines, one per text describing the source
// and destination formats and sizes, made on first use under the shared
// OpenGL context's lock and kept until the cache goes. One thread uses a
// cache at a time.
class SXMediaConverterKilPipeline {
public:
    SXMediaConverterKilPipeline() = default;
    SXMediaConverterKilPipeline(const SXMediaConverterKilPipeline&) = delete;
    SXMediaConverterKilPipeline& operator=(const SXMediaConverterKilPipeline&) = delete;
    // Destroys every cached pipeline.
    ~SXMediaConverterKilPipeline();

    // Converts source into destination on the GPU: both get textures when
    // they have none, the source's pixels are uploaded, the pipeline renders
    // and the destination's texture becomes its valid copy. Returns: 0; 1
    // for a null image or a pipeline that cannot be made; 5 when a texture
    // cannot be made or filled; otherwise the render's result.
    int process(SXMediaPlayerImage* source, SXMediaPlayerImage* destination);

    // The number of pipelines cached.
    size_t NumPipelines() const { return pipelines_.size(); }

private:
    std::map<std::string, kil_pipeline*> pipelines_;  // owned
    std::map<std::string, int> flags_;                // 0 for every pipeline made here
};

class SXMediaPlayerConverterManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;
    using ColorSpace = SXMediaPlayerEnums::ColorSpace;
    using BitDepth = SXMediaPlayerEnums::BitDepth;
    // Rows [first, end) of one worker.
    using RowRange = std::pair<unsigned int, unsigned int>;

    // A stopped stage of the renderer (not owned; may be null, and then
    // images that cannot be handed on are only dropped) with workerCount
    // workers for each path (one on the texture path); the synchronous
    // workers start at once.
    SXMediaPlayerConverterManager(SXMediaPlayerRendererVisual* renderer, unsigned int workerCount);
    // Stops the stage, then stops and joins the synchronous workers.
    ~SXMediaPlayerConverterManager() override;

    // Whether the base is valid and every synchronous worker started.
    bool IsValid() const override;
    // Starts the main thread with the destination format and worker count
    // as they are now. Returns: 0; 1 when not valid; 18 when started; 5
    // when the run's data cannot be made.
    Status StartUpAsync() override;
    // Stops and joins the main thread (whatever join says); the images
    // still queued go back to the pool. Returns: 0; 1; 15 when stopped.
    Status ShutDownAsync(bool join) override;

    // The destination format; the main thread takes it at its next start.
    // A colour space of 3, 4, 6, 7 or 16 gets one alpha channel, any other
    // none. Returns: 0.
    Status SetDstColorSpace(ColorSpace colorSpace);
    Status SetDstBitDepth(BitDepth bitDepth);
    ColorSpace GetDstColorSpace() const { return dstColorSpace_; }
    BitDepth GetDstBitDepth() const { return dstBitDepth_; }
    unsigned int GetDstNumAC() const { return dstNumAC_; }
    unsigned int GetNumWorkers() const { return workerCount_; }

    // Takes the image for conversion; the caller pumps once per image.
    // Returns: 0 (the stage owns it); 1 when not valid or without data; 2
    // for null or an image that is not a pipeline image; 15 while stopped;
    // 5 when an image with its GUID is queued.
    Status QueueImage(SXMediaPlayerImage* image);
    // Gives the queued images of the GUID texts back to the pool and
    // remembers the texts, so that an image being converted now is dropped.
    // Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& guids);
    // Converts the images of every video node of the record whose format
    // differs from the destination's, replacing each by its conversion (the
    // original goes back to the pool). Returns: 0; 1 when not valid or the
    // record holds no nodes; 0 for null; 2 when a size or factor cannot be
    // read; the pool's or allocation's failure; 4 for unequal sizes; 21 for
    // a pair without a conversion; 5 when the texture path fails. On a
    // failure the node keeps its unconverted image.
    Status ConvertImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record);

    // The rows of each of workers workers for an image of height rows: an
    // even share (height / workers, one less when odd and above 1) for all
    // but the last, which takes the rest.
    static std::vector<RowRange> SplitRows(unsigned int height, unsigned int workers);
    // Converts rows [first, end) of source into destination (equal sizes,
    // 8 bits both; a 4:2:0 source's rows are taken in pairs from an even
    // first row). Returns: 0; 2 for a null image or pixels too small for
    // their description; 4 for unequal sizes; 21 for a bit depth other than
    // 8 or a pair without a conversion.
    static Status ConvertRows(const SXMediaPlayerImage* source, SXMediaPlayerImage* destination, unsigned int first,
                              unsigned int end);
    // The alpha-channel count of a destination colour space.
    static unsigned int AlphaChannelsFor(ColorSpace colorSpace);

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    const unsigned int workerCount_;
    std::unique_ptr<SXMediaPlayerConverterWorkers> syncWorkers_;
    SXMediaConverterKilPipeline syncPipelines_;
    std::atomic<ColorSpace> dstColorSpace_{SXMediaPlayerEnums::COLORSPACE_BGRA};
    std::atomic<BitDepth> dstBitDepth_{SXMediaPlayerEnums::BITDEPTH_8};
    std::atomic<unsigned int> dstNumAC_{1};
};
