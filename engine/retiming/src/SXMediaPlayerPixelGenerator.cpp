/*
 * Produces an in-between frame by running the kit's 16-bit retime and converting its output to an
 * 8-bit pool image. GenerateSync prepares the user data copy, output image and caches, then calls
 * RetimeInto once per eye. During that call the kit comes back through KronosGetClipRange and
 * KronosGetRGB16, which reach Fetch, Decode and CopyToKitImage. The callbacks take their context
 * from node_, resolution_, stereo_ and streamKey_, so these must be set before a retime starts.
 * Decoded frames last for one request, while the output image and caches carry over to the next.
 */
#include "kavro/retiming/SXMediaPlayerPixelGenerator.h"

#include <algorithm>
#include <cmath>

#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/retiming/SXMediaPlayerKronos.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using GeneratorNode = SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;
using VideoSyncNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
using VideoNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using StillSyncNode = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync;
using StillNode = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet;

namespace {

constexpr unsigned int kThreeSamples = 3;

// A copy of the user data (of its own subtype); null for none or when it
// cannot be made.
SXMediaPlayerImporterUserData* CopyOf(SXMediaPlayerImporterUserData* source) {
    // Null also stands for a failed copy, so callers check for a source first and treat null after
    // that as an error. The caller owns the result.
    if (source == nullptr)
        return nullptr;
    std::unique_ptr<SXMediaPlayerImporterUserData> copy(SXMediaPlayerImporterUserData::Create(source->GetSubtype()));
    if (!copy || copy->Alloc(source->Buffer(), source->Size()) != ERROR_OKAY)
        return nullptr;
    return copy.release();
}

// Runs `copy` (an assignment from the node, which would move the node's
// user data out) with the user data held aside: the node keeps it for the
// stages after this one, and the request gets a copy of its own.
template <typename N, typename Copy>
void WithoutUserData(N* node, Copy&& copy) {
    SXMediaPlayerImporterUserData* kept = node->importerUserData;
    node->importerUserData = nullptr;
    copy();
    node->importerUserData = kept;
}

}  // namespace

// ---------------------------------------------------------------------------
// Base

SXMediaPlayerError::Type SXMediaPlayerPixelGenerator::AcquireAvailableImage(SXMediaPlayerImage** image,
                                                                            unsigned int width, unsigned int height) {
    // Both pointers are const, so the pool chosen here is also the one that ReleaseImage and
    // ReleaseImages return to.
    if (renderer_ != nullptr)
        return renderer_->AcquireAvailableImage(image, width, height);
    if (images_ != nullptr)
        return images_->AcquireAvailableImage(image, width, height);
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGenerator::ReleaseImage(SXMediaPlayerImage* image) {
    if (renderer_ != nullptr)
        return renderer_->ReleaseImage(image);
    if (images_ != nullptr)
        return images_->ReleaseImage(image);
    return ERROR_INVALID_OP;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGenerator::ReleaseImages(SXMediaPlayerImageSet* set) {
    if (renderer_ != nullptr)
        return renderer_->ReleaseImages(set);
    if (images_ != nullptr)
        return images_->ReleaseImages(set);
    return ERROR_INVALID_OP;
}

// ---------------------------------------------------------------------------
// Optical flow

SXMediaPlayerPixelGeneratorOpticalFlowSync::SXMediaPlayerPixelGeneratorOpticalFlowSync(
    SXMediaPlayerImporterManager* importers, SXMediaPlayerRendererVisual* renderer)
    : SXMediaPlayerPixelGeneratorSync(importers, renderer) {
    Init();
}

SXMediaPlayerPixelGeneratorOpticalFlowSync::SXMediaPlayerPixelGeneratorOpticalFlowSync(
    SXMediaPlayerImporterManager* importers, SXMediaPlayerImageManager* images)
    : SXMediaPlayerPixelGeneratorSync(importers, images) {
    Init();
}

// Shared by both constructors. The base frame of -1 matches no position of 0 or more, so the first
// such request makes its cache.
void SXMediaPlayerPixelGeneratorOpticalFlowSync::Init() {
    node_ = nullptr;
    resolution_ = E::RESOLUTION_NONE;
    stereo_ = false;
    baseSourceFrame_ = -1;
    streamKey_ = E::IMAGETYPE_FIRST;
    // std::mutex cannot fail to be made.
    initialised_ = true;
    valid_ = true;
}

// Does not take lock_, so no request may be running. fetched_ needs no release here, since
// GenerateSync empties it before it returns.
SXMediaPlayerPixelGeneratorOpticalFlowSync::~SXMediaPlayerPixelGeneratorOpticalFlowSync() {
    DeleteCaches();
    FoundryDeleteRGB16(output_);
}

void SXMediaPlayerPixelGeneratorOpticalFlowSync::DeleteCaches() {
    FoundryDeleteCache(firstCache_);
    FoundryDeleteCache(secondCache_);
    firstCache_ = secondCache_ = nullptr;
}

void SXMediaPlayerPixelGeneratorOpticalFlowSync::ReleaseFetched() {
    // Images go back to the pool while their sets still exist; clear() then destroys the sets.
    for (auto& [index, set] : fetched_)
        ReleaseImages(set.get());
    fetched_.clear();
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorOpticalFlowSync::GenerateSync(
    GeneratorNode* node, E::RenderQuality quality, E::ColorSpace colorSpace, E::BitDepth bitDepth,
    E::Resolution resolution, bool stereo) {
    // These checks come before the lock and any write, so a rejected node keeps its images. The
    // range test on resolution also keeps the shift below within 0 to 3.
    if (node == nullptr || colorSpace != E::COLORSPACE_BGRA || bitDepth != E::BITDEPTH_8 ||
        node->sourceFrameWidth == 0 || node->sourceFrameHeight == 0 || resolution < E::RESOLUTION_FULL ||
        resolution > E::RESOLUTION_EIGHTH)
        return ERROR_INVALID_ARG;
    if (quality == E::RENDERQUALITY_PLAYBACK)
        return ERROR_OKAY;
    if (!initialised_)
        return ERROR_INVALID_OBJECT;
    // Resolution 1 shifts by 0 and 4 by 3: a 1920 by 1080 source at resolution 3 gives 480 by 270.
    // A width of 6 at resolution 4 gives 0, which is refused under the lock.
    const unsigned int shift = static_cast<unsigned int>(resolution) - 1;
    const int width = static_cast<int>(node->sourceFrameWidth >> shift);
    const int height = static_cast<int>(node->sourceFrameHeight >> shift);

    // Held until the cleanup at the end is done. The mutex is not recursive and the kit calls back
    // on this thread, so Fetch and KronosGetClipRange must not lock it.
    std::lock_guard<std::mutex> held(lock_);
    node_ = node;
    resolution_ = resolution;
    stereo_ = stereo;
    // Dropped first, so that a node without user data is not decoded with the previous node's.
    userData_.reset();
    SXMediaPlayerImage* first = nullptr;
    SXMediaPlayerImage* second = nullptr;
    // The steps run in a lambda so that each early return still reaches the cleanup below.
    const Status result = [&]() -> Status {
        if (width == 0 || height == 0)
            return ERROR_INVALID_ARG;
        SXMediaPlayerImporterUserData* data = nullptr;
        if (node->sourceKind == Node::TypeStillImageSet)
            data = node->stillImageSetNode.importerUserData;
        else if (node->sourceKind == Node::TypeVideo)
            data = node->videoNode.importerUserData;
        else
            return ERROR_OP_FAILED;
        if (data != nullptr) {
            userData_.reset(CopyOf(data));
            if (!userData_)
                return ERROR_MEM_ALLOC;
        }
        // The output image is reused while the size stays the same. It is set to null after
        // deletion, so a failed creation leaves no pointer to a freed image.
        if (output_ != nullptr && (outputWidth_ != width || outputHeight_ != height)) {
            FoundryDeleteRGB16(output_);
            output_ = nullptr;
        }
        if (output_ == nullptr) {
            // With no kit library bound this gives null as well, so a missing kit shows up as
            // ERROR_MEM_ALLOC.
            output_ = FoundryCreateRGB16(width, height);
            if (output_ == nullptr)
                return ERROR_MEM_ALLOC;
            outputWidth_ = width;
            outputHeight_ = height;
        }
        // Positions 12.25 and 12.75 both truncate to 12 and share the caches; 13.0 starts new
        // ones. The kit itself still gets the fractional position.
        const long long base = static_cast<long long>(std::trunc(node->sourcePosition));
        if (base != baseSourceFrame_) {
            FoundryDeleteCache(firstCache_);
            firstCache_ = FoundryCreateCache();
            if (firstCache_ == nullptr)
                return ERROR_MEM_ALLOC;
            baseSourceFrame_ = base;
            // Dropped for mono requests too; otherwise a later stereo request would find a second
            // cache belonging to other source frames.
            FoundryDeleteCache(secondCache_);
            secondCache_ = nullptr;
        }
        // A stereo request after mono ones between the same frames makes
        // the second cache then.
        if (stereo && secondCache_ == nullptr && (secondCache_ = FoundryCreateCache()) == nullptr)
            return ERROR_MEM_ALLOC;
        // Tells Fetch which eye to hand out, so it must be set before each retime.
        streamKey_ = E::IMAGETYPE_FIRST;
        Status status = RetimeInto(firstCache_, &first);
        if (status != ERROR_OKAY || !stereo)
            return status;
        // Fetch does not decode for this eye: it serves only frames that the first pass left in
        // fetched_, so the two passes cannot be swapped.
        streamKey_ = E::IMAGETYPE_SECOND;
        return RetimeInto(secondCache_, &second);
    }();

    // The old images are released on success and on failure alike, so a node never shows a stale
    // frame after a failed request.
    for (SXMediaPlayerImage** slot : {&node->leftEyeImage, &node->rightEyeImage}) {
        if (*slot != nullptr)
            ReleaseImage(*slot);
        *slot = nullptr;
    }
    if (result == ERROR_OKAY) {
        node->leftEyeImage = first;
        node->rightEyeImage = second;
        // Ownership has passed to the node; clearing both keeps the release loop below from
        // returning them to the pool. If the second eye fails, first is still set and goes back
        // there.
        first = second = nullptr;
    }
    ReleaseFetched();
    for (SXMediaPlayerImage* image : {first, second}) {
        if (image != nullptr)
            ReleaseImage(image);
    }
    // The node is borrowed for this call only; with null here, the callbacks answer nothing
    // between requests.
    node_ = nullptr;
    return result;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorOpticalFlowSync::RetimeInto(KronosCache* cache,
                                                                              SXMediaPlayerImage** image) {
    // The kit fetches its source frames through the two callbacks before this returns. Both eyes
    // write into the same output_, so each result must be converted before the next retime.
    if (FoundryRetime16(&SXMediaPlayerPixelGeneratorOpticalFlowSync::KronosGetRGB16,
                        &SXMediaPlayerPixelGeneratorOpticalFlowSync::KronosGetClipRange, this,
                        static_cast<int>(node_->automaticShutterTime != 0), cache, output_, node_->sourcePosition,
                        node_->retimingScale, node_->retimingStrength, node_->shutterTime,
                        node_->shutterSamples) != KRONOS_OK)
        return ERROR_OP_FAILED;
    const unsigned int width = static_cast<unsigned int>(outputWidth_);
    const unsigned int height = static_cast<unsigned int>(outputHeight_);
    // A pool failure and a missing image both become ERROR_MEM_ALLOC. From here on a failure
    // leaves the image in *image, and GenerateSync releases it.
    Status status = AcquireAvailableImage(image, width, height);
    if (status != ERROR_OKAY || *image == nullptr)
        return ERROR_MEM_ALLOC;
    if ((status = (*image)->Alloc(width, height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1)) != ERROR_OKAY)
        return status;
    const uint16_t* source = FoundryPixelAddrRGB16(output_, 0, 0);
    uint8_t* pixels = nullptr;
    unsigned int pitch = 0;
    if (source == nullptr || (*image)->GetPixelsPtrMutable(&pixels, nullptr) != ERROR_OKAY || pixels == nullptr ||
        (*image)->GetPitch(&pitch) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    // Row by row: the pool image's rows may be wider than its pixels.
    for (unsigned int y = 0; y < height; ++y) {
        // The two sides step differently: the target by its pitch in bytes, the kit image by width
        // times three samples with no padding. At width 480, row 2 starts at source sample 2880.
        status = SXMediaPlayerImageColorSpaceConverter::Convert16BitTo8Bit(
            pixels + static_cast<size_t>(y) * pitch, source + static_cast<size_t>(y) * width * kThreeSamples,
            E::COLORSPACE_BGRA, E::COLORSPACE_RGB_ALPHA_LAST, width);
        if (status != ERROR_OKAY)
            return ERROR_OP_FAILED;
    }
    return ERROR_OKAY;
}

// Builds a request from the node's video or still part, has the importer manager decode it at the
// request's resolution, and gathers the resulting images in a set. A set that is returned has its
// first image; the second may be absent.
std::unique_ptr<SXMediaPlayerImageSet> SXMediaPlayerPixelGeneratorOpticalFlowSync::Decode(int frameIndex) {
    auto set = std::make_unique<SXMediaPlayerImageSet>();
    const auto file = [&](SXMediaPlayerImage* firstImage, SXMediaPlayerImage* secondImage) {
        if (firstImage != nullptr)
            set->SetImage(E::IMAGETYPE_FIRST, firstImage);
        if (secondImage != nullptr)
            set->SetImage(E::IMAGETYPE_SECOND, secondImage);
    };
    Status status = ERROR_OP_FAILED;
    if (node_->sourceKind == Node::TypeVideo) {
        VideoSyncNode request;
        WithoutUserData(&node_->videoNode, [&] { static_cast<VideoNode&>(request) = node_->videoNode; });
        request.sourceFrameIndex = static_cast<unsigned int>(frameIndex);
        // Each decode gets its own copy, because one retime may ask for several frames and
        // userData_ has to serve them all.
        if (userData_ && (request.importerUserData = CopyOf(userData_.get())) == nullptr)
            return nullptr;
        status = importers_->GetImagesSync(&request, E::COLORSPACE_RGB_ALPHA_LAST, E::COLORSPACE_RGBA,
                                           E::BITDEPTH_16, resolution_, stereo_);
        // Filed before the status is tested, so that images delivered along with a failure are
        // still released below.
        file(request.leftEyeImage, request.rightEyeImage);
    } else {
        const std::vector<std::string>& files = node_->stillImageSetNode.filePathSet;
        // The clip range given to the kit comes from numImages, not from this list, so the index
        // is checked against the list itself. Fetch has already refused negative indexes, so the
        // cast cannot wrap.
        if (static_cast<size_t>(frameIndex) >= files.size())
            return nullptr;
        StillSyncNode request;
        WithoutUserData(&node_->stillImageSetNode,
                        [&] { static_cast<StillNode&>(request) = node_->stillImageSetNode; });
        request.fileName = files[static_cast<size_t>(frameIndex)];
        if (userData_ && (request.importerUserData = CopyOf(userData_.get())) == nullptr)
            return nullptr;
        status = importers_->GetImagesSync(&request, E::COLORSPACE_RGB_ALPHA_LAST, E::COLORSPACE_RGBA,
                                           E::BITDEPTH_16, resolution_, stereo_);
        file(request.leftEyeImage, request.rightEyeImage);
    }
    if (status != ERROR_OKAY || set->GetImage(E::IMAGETYPE_FIRST) == nullptr) {
        ReleaseImages(set.get());
        return nullptr;
    }
    return set;
}

// Answers the kit's request for one source frame from fetched_, decoding on a miss in the first
// pass. Null means that the frame cannot be had.
KronosRGB16* SXMediaPlayerPixelGeneratorOpticalFlowSync::Fetch(int frameIndex) {
    if (importers_ == nullptr || node_ == nullptr || frameIndex < 0 ||
        (node_->sourceKind != Node::TypeVideo && node_->sourceKind != Node::TypeStillImageSet))
        return nullptr;
    auto found = fetched_.find(frameIndex);
    SXMediaPlayerImage* image = nullptr;
    if (streamKey_ == E::IMAGETYPE_SECOND) {
        // A frame not fetched in the first pass, or one without a second image, gives null here.
        if (found == fetched_.end() || (image = found->second->GetImage(E::IMAGETYPE_SECOND)) == nullptr)
            return nullptr;
    } else {
        if (found != fetched_.end())
            image = found->second->GetImage(E::IMAGETYPE_FIRST);
        if (image == nullptr) {
            // A set without its first image is stale: start afresh.
            if (found != fetched_.end())
                ReleaseFetched();
            std::unique_ptr<SXMediaPlayerImageSet> decoded = Decode(frameIndex);
            if (!decoded)
                return nullptr;
            // The pointer stays good after the move: the map takes over the set, whose address
            // does not change.
            image = decoded->GetImage(E::IMAGETYPE_FIRST);
            fetched_[frameIndex] = std::move(decoded);
        }
    }
    // The kit deletes what it receives, so it gets a copy and the decoded image stays for further
    // fetches in this request.
    return CopyToKitImage(image);
}

KronosRGB16* SXMediaPlayerPixelGeneratorOpticalFlowSync::CopyToKitImage(const SXMediaPlayerImage* image) {
    E::ColorSpace colorSpace = E::COLORSPACE_NONE;
    E::BitDepth bitDepth = E::BITDEPTH_NONE;
    unsigned int width = 0, height = 0, alpha = 0, pitch = 0;
    if (image == nullptr || image->GetColorSpace(&colorSpace) != ERROR_OKAY ||
        colorSpace != E::COLORSPACE_RGB_ALPHA_LAST || image->GetBitDepth(&bitDepth) != ERROR_OKAY ||
        bitDepth != E::BITDEPTH_16 || image->GetDimensions(&width, &height) != ERROR_OKAY ||
        image->GetNumAC(&alpha) != ERROR_OKAY || image->GetPitch(&pitch) != ERROR_OKAY)
        return nullptr;
    const uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    if (image->GetPixelsPtrImmutable(&pixels, &capacity) != ERROR_OKAY || pixels == nullptr)
        return nullptr;
    // Every row must lie within the image's buffer: pitch bytes apart, each
    // (3 + alpha) samples of two bytes per pixel.
    const uint64_t perPixel = kThreeSamples + alpha;
    // Computed in 64 bits so that large sizes cannot wrap. A width of 100 with one alpha sample
    // needs 100 * 4 * 2 = 800 bytes.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * perPixel * sizeof(uint16_t);
    // The smaller of the two reported sizes limits what may be read.
    const uint64_t held = std::min<uint64_t>(capacity, image->BufferSize());
    // Zero height is tested first, because height - 1 would wrap. The last row needs only its
    // pixels, not a full pitch: 10 rows of 800 bytes at pitch 1024 need 9 * 1024 + 800 = 10016
    // bytes.
    if (width == 0 || height == 0 || pitch < rowBytes ||
        static_cast<uint64_t>(height - 1) * pitch + rowBytes > held)
        return nullptr;
    KronosRGB16* kit = FoundryCreateRGB16(static_cast<int>(width), static_cast<int>(height));
    uint16_t* target = kit != nullptr ? FoundryPixelAddrRGB16(kit, 0, 0) : nullptr;
    if (target == nullptr) {
        FoundryDeleteRGB16(kit);
        return nullptr;
    }
    for (unsigned int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(pixels + static_cast<size_t>(y) * pitch);
        // Kit rows follow each other without padding, unlike the source rows, which are pitch
        // bytes apart.
        uint16_t* out = target + static_cast<size_t>(y) * width * kThreeSamples;
        // The source steps over its alpha samples, the target by three: with one alpha, pixel 5 is
        // read at sample 20 and written at 15.
        for (unsigned int x = 0; x < width; ++x, row += perPixel, out += kThreeSamples) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
        }
    }
    return kit;
}

// Static because the kit takes a plain function pointer; the generator travels as the user pointer
// that RetimeInto passes.
KronosRGB16* SXMediaPlayerPixelGeneratorOpticalFlowSync::KronosGetRGB16(void* generator, int frameIndex) {
    if (generator == nullptr)
        return nullptr;
    return static_cast<SXMediaPlayerPixelGeneratorOpticalFlowSync*>(generator)->Fetch(frameIndex);
}

// A clip of 250 frames gives 0 to 249; an empty one gives 0 to 0 rather than a last frame of -1.
void SXMediaPlayerPixelGeneratorOpticalFlowSync::KronosGetClipRange(void* generator, int* first, int* last) {
    auto* self = static_cast<SXMediaPlayerPixelGeneratorOpticalFlowSync*>(generator);
    if (self == nullptr || self->node_ == nullptr || first == nullptr || last == nullptr)
        return;
    *first = 0;
    // The last frame index: one less than the clip's frames (or images).
    unsigned int count = 0;
    if (self->node_->sourceKind == Node::TypeStillImageSet)
        count = self->node_->stillImageSetNode.numImages;
    else if (self->node_->sourceKind == Node::TypeVideo)
        count = self->node_->videoNode.originalNumFrames;
    else
        return;
    *last = count > 0 ? static_cast<int>(count - 1) : 0;
}

// A library that does not open and one that is refused give the same code; only the text on
// standard error tells them apart.
SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorOpticalFlow::InitializeKronosLibrary(const std::string& folder) {
    return FoundryInit(CatDLLName(folder)) == 0 ? ERROR_OKAY : ERROR_OP_FAILED;
}
