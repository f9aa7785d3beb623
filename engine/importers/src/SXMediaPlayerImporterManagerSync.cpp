// The importer manager's synchronous path: one pseudo-synchronous importer
// per clip, black frames for clips whose import failed, retirement of the
// importers a frame did not use, and the one-shot white-balance frame.
#include <list>
#include <map>
#include <set>

#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerImporterSXHD.h"
#include "kavro/importers/SXMediaPlayerImporterSXHDPseudoSync.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using VideoNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using VideoSyncNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
using StillSyncNode = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync;
using Record = SXMediaPlayerPlayListRenderInfoVisual;

namespace {

// Must be checked before a ScopedLock is taken, since the record's lock can be used only when
// lockReady is set. The record must not be null; callers test that first.
bool RecordUsable(const Record* record) {
    return record->initialised && record->lockReady;
}

// The record's format for its video nodes.
struct Format {
    // Starting values for a format that has not been read yet; ReadFormat overwrites them one at a
    // time.
    E::ColorSpace colorSpace = E::COLORSPACE_BGRA;
    E::ColorSpace colorSpaceGPU = E::COLORSPACE_RGBA;
    E::BitDepth bitDepth = E::BITDEPTH_8;
    bool stereo = false;
};

// Stops at the first getter that fails, which can leave the format partly updated, so it should be
// used only on ERROR_OKAY.
SXMediaPlayerError::Type ReadFormat(const Record& record, Format* format) {
    SXMediaPlayerError::Type status = record.GetVideoImportColorSpace(&format->colorSpace);
    if (status == ERROR_OKAY)
        status = record.GetVideoImportColorSpaceGPU(&format->colorSpaceGPU);
    if (status == ERROR_OKAY)
        status = record.GetBitDepth(&format->bitDepth);
    if (status == ERROR_OKAY)
        status = record.GetStereo(&format->stereo);
    return status;
}

// The render and JPEG import resolutions (2 and 1 when unset).
SXMediaPlayerError::Type ReadResolutions(const Record& record, E::Resolution* render, E::Resolution* jpeg) {
    // Both outputs must hold a value beforehand, because the tests for RESOLUTION_NONE below run
    // even after a failed getter. Callers pass RESOLUTION_NONE for this reason.
    SXMediaPlayerError::Type status = record.GetResolution(render);
    if (status == ERROR_OKAY)
        status = record.GetJPEGImportResolution(jpeg);
    if (*render == E::RESOLUTION_NONE)
        *render = E::RESOLUTION_HALF;
    if (*jpeg == E::RESOLUTION_NONE)
        *jpeg = E::RESOLUTION_FULL;
    return status;
}

// Sets the node's decode resolution and the factors left to apply.
SXMediaPlayerError::Type DeriveNodeResolution(SXMediaPlayerImporterPseudoSync& importer, VideoNode* node,
                                              E::Resolution render, E::Resolution jpeg) {
    // Stills follow the record's JPEG import resolution and movies its render resolution. The node
    // is rewritten in place, so the import calls that follow can take decodeResolution from it.
    if (node->stillSource) {
        // Full size is the answer for an importer that cannot decode at reduced size; the node's
        // scaling factors then stay as they are.
        node->decodeResolution = E::RESOLUTION_FULL;
        if (!importer.SupportsNativeMultiResolutionDecoding())
            return ERROR_OKAY;
        // scaleY goes before scaleX here, unlike the DeriveRenderResolutions call below.
        if (const SXMediaPlayerError::Type status =
                importer.DeriveScalingFactors(jpeg, node->scaleY, node->scaleX, &node->scaleY, &node->scaleX);
            status != ERROR_OKAY)
            return status;
        // Set only once the factors have been derived: after a failure the node still says full
        // resolution, matching a still that is not reduced.
        node->decodeResolution = jpeg;
        return ERROR_OKAY;
    }
    node->decodeResolution = render;
    return SXMediaPlayerPlayListRenderInfoVisualNode::DeriveRenderResolutions(
        node->decodeResolution, node->scaleX, node->scaleY, importer.SupportsNativeMultiResolutionDecoding(),
        &node->decodeResolution, &node->scaleX, &node->scaleY);
}

}  // namespace

// Returns the clip's importer, making it on first use. The map keeps ownership, so the pointer is
// good only until the entry is erased. Callers must hold syncLock_.
SXMediaPlayerImporterPseudoSync* SXMediaPlayerImporterManager::FindOrCreatePseudoSync(VideoNode* node, bool storeFrame,
                                                                                      unsigned int frame) {
    const std::string clip = node->entryGUID.Get();
    auto found = pseudoSyncImporters_.find(clip);
    // An existing importer is returned as it is: the node's codec and file name are not compared
    // with it, and the frame index is not stored again.
    if (found != pseudoSyncImporters_.end())
        return found->second.get();
    std::unique_ptr<SXMediaPlayerImporterPseudoSync> made;
    const unsigned int code = node->codecFourCC;
    // Without a renderer, the SXHD and H.264 importers need both managers; the JPEG one below
    // needs only the image manager.
    const bool pools = imageManager_ != nullptr && sampleBufferManager_ != nullptr;
    if (SXMediaPlayerImporterSXHD::SupportsFourcc(code)) {
        if (renderer_)
            made = std::make_unique<SXMediaPlayerImporterSXHDPseudoSync>(renderer_, clip, node->fileName);
        else if (pools)
            made = std::make_unique<SXMediaPlayerImporterSXHDPseudoSync>(imageManager_, sampleBufferManager_, clip,
                                                                         node->fileName);
    } else if (SXMediaPlayerImporterH264MacVTB::SupportsFourcc(code)) {
        if (renderer_)
            made = std::make_unique<SXMediaPlayerImporterH264MacVTBPseudoSync>(renderer_, clip, node->fileName,
                                                                               renderQuality_, playSpeed_);
        else if (pools)
            made = std::make_unique<SXMediaPlayerImporterH264MacVTBPseudoSync>(
                imageManager_, sampleBufferManager_, clip, node->fileName, renderQuality_, playSpeed_);
    } else if (code == kFourCCJPEG) {
        if (renderer_)
            made = std::make_unique<SXMediaPlayerImporterJPEGTurboJPEGPseudoSync>(renderer_, clip, node->fileName);
        else if (imageManager_)
            made = std::make_unique<SXMediaPlayerImporterJPEGTurboJPEGPseudoSync>(imageManager_, clip, node->fileName);
    }
    // Reached for an unsupported codec or when there is nothing to supply images. Nothing is
    // remembered, so the next call tries again.
    if (!made)
        return nullptr;
    // GetImagesSync compares this index with the current frame when it decides which unused
    // importers to keep.
    if (storeFrame)
        made->SetPlayListFrameIndex(frame);
    SXMediaPlayerImporterPseudoSync* importer = made.get();
    pseudoSyncImporters_.emplace(clip, std::move(made));
    return importer;
}

// Puts a black image of the source frame's size into the left eye's slot, and into the right eye's
// too for stereo. With onlyEmptySlots false, an occupied slot is an error. With it true, an image
// already there is reused and painted black, and only an empty slot gets a new one.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::BlackFrame(VideoSyncNode* node, E::BitDepth bitDepth,
                                                                  bool stereo, bool onlyEmptySlots) {
    SXMediaPlayerImage** slots[2] = {&node->leftEyeImage, &node->rightEyeImage};
    SXMediaPlayerError::Type result = ERROR_OKAY;
    for (int i = 0; i < (stereo ? 2 : 1); ++i) {
        SXMediaPlayerImage*& slot = *slots[i];
        if (slot != nullptr && !onlyEmptySlots)
            return ERROR_INVALID_ARG;
        SXMediaPlayerImage* image = slot;
        if (image == nullptr) {
            SXMediaPlayerError::Type status = ERROR_INVALID_OP;
            if (renderer_)
                status = renderer_->AcquireAvailableImage(&image, node->sourceFrameWidth, node->sourceFrameHeight);
            else if (imageManager_)
                status = imageManager_->AcquireAvailableImage(&image, node->sourceFrameWidth, node->sourceFrameHeight);
            // A successful status with no image is turned into ERROR_MEM_ALLOC, so callers never
            // see success with an empty slot.
            if (status != ERROR_OKAY || image == nullptr)
                return status != ERROR_OKAY ? status : ERROR_MEM_ALLOC;
            // Stored before Alloc, so that if a later step fails the image is still reachable
            // through the node.
            slot = image;
        }
        result = image->Alloc(node->sourceFrameWidth, node->sourceFrameHeight, E::COLORSPACE_BGRA, bitDepth, 1);
        if (result == ERROR_OKAY)
            result = image->FillWithBlack();
        if (result != ERROR_OKAY)
            return result;
    }
    return result;
}

// Readies the clips of a coming frame without delivering images. Importers are made and told which
// source frame to prepare; GetImagesSync later finds them in the map. A null record is accepted
// and does nothing.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::PrepareSync(Record* record) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_OKAY;
    // The manager's lock is taken before the record's, as in GetImagesSync. Keeping one order
    // prevents two threads from each waiting for the other's lock.
    std::lock_guard<std::mutex> sync(syncLock_);
    if (!RecordUsable(record))
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    E::Resolution render = E::RESOLUTION_NONE, jpeg = E::RESOLUTION_NONE;
    SXMediaPlayerError::Type status = ReadResolutions(*record, &render, &jpeg);
    if (status != ERROR_OKAY)
        return status;
    // A node that fails is skipped, not fatal to the rest. The status returned is the one set
    // last, so a later node's success replaces an earlier node's error.
    for (SXMediaPlayerPlayListRenderInfoVisualNode* base : record->nodes) {
        // Only video nodes are prepared; still-image sets get their importer in GetImagesSync.
        auto* node = base && base->GetType() == SXMediaPlayerPlayListRenderInfoVisualNode::TypeVideo
                         ? dynamic_cast<VideoNode*>(base)
                         : nullptr;
        if (node == nullptr)
            continue;
        SXMediaPlayerImporterPseudoSync* importer = FindOrCreatePseudoSync(node, true, node->playListFrameIndex);
        if (importer == nullptr)
            continue;
        Format format;
        if ((status = DeriveNodeResolution(*importer, node, render, jpeg)) != ERROR_OKAY ||
            (status = ReadFormat(*record, &format)) != ERROR_OKAY)
            continue;
        // A failed clip is not prepared again, as its next frame will be black anyway.
        if (failedClips_.count(node->entryGUID.Get()) == 0)
            status = importer->PreparePseudoSync(node->sourceFrameIndex, format.colorSpace, format.colorSpaceGPU,
                                                 format.bitDepth, node->decodeResolution, format.stereo);
    }
    return status;
}

// Works in passes: start an import for each clip, wait for them all, hand the still images back,
// then retire importers no longer needed. Starting everything before the first wait means one slow
// clip does not delay the start of the others.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_OKAY;
    std::lock_guard<std::mutex> sync(syncLock_);
    if (!RecordUsable(record))
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    E::Resolution render = E::RESOLUTION_NONE, jpeg = E::RESOLUTION_NONE;
    SXMediaPlayerError::Type status = ReadResolutions(*record, &render, &jpeg);
    if (status != ERROR_OKAY)
        return status;
    // The index stays 0 if the record cannot supply it.
    unsigned int recordFrame = 0;
    record->GetPlayListFrameIndex(&recordFrame);
    // Started importers by clip (in GUID text order) with their first node.
    std::map<std::string, std::pair<SXMediaPlayerImporterPseudoSync*, VideoSyncNode*>> started;
    // Clips given black because of an earlier failure. They have no running import, but must count
    // as used when importers are retired below.
    std::set<std::string> blanked;
    // Still-image nodes are imported as video nodes of their current image;
    // the images move back into them once every wait is over.
    std::list<std::pair<VideoSyncNode, StillSyncNode*>> stills;
    Format format;
    for (SXMediaPlayerPlayListRenderInfoVisualNode* base : record->nodes) {
        VideoSyncNode* node = nullptr;
        if (base && base->GetType() == SXMediaPlayerPlayListRenderInfoVisualNode::TypeVideo) {
            node = dynamic_cast<VideoSyncNode*>(base);
        } else if (base && base->GetType() == SXMediaPlayerPlayListRenderInfoVisualNode::TypeStillImageSet) {
            if (auto* still = dynamic_cast<StillSyncNode*>(base)) {
                // A list is used because node, and later the started map, point into its elements;
                // a vector would move them as it grew.
                stills.emplace_back();
                stills.back().first = *still;
                stills.back().second = still;
                node = &stills.back().first;
            }
        }
        if (node == nullptr)
            continue;
        SXMediaPlayerImporterPseudoSync* importer = FindOrCreatePseudoSync(node, true, recordFrame);
        // Such a node is left without an image, and its clip does not count as used in the
        // retirement below.
        if (importer == nullptr || DeriveNodeResolution(*importer, node, render, jpeg) != ERROR_OKAY ||
            ReadFormat(*record, &format) != ERROR_OKAY)
            continue;
        const std::string clip = node->entryGUID.Get();
        if (failedClips_.count(clip) != 0) {
            // No import ran for this node, so an image already in its slot is treated as an error
            // rather than overwritten.
            status = BlackFrame(node, format.bitDepth, format.stereo, false);
            blanked.insert(clip);
            continue;
        }
        // A second node of a clip finds its importer busy and is skipped.
        if (importer->ImportPseudoSync(node, format.colorSpace, format.colorSpaceGPU, format.bitDepth,
                                       node->decodeResolution, format.stereo) != ERROR_OKAY)
            continue;
        // Only the clip's first node is recorded, and that is the node that receives black if the
        // wait fails.
        started.emplace(clip, std::make_pair(importer, node));
    }
    // Each started import is waited for, even after another has failed. The status carries over
    // from clip to clip, so the last one decides what is returned.
    for (auto& [clip, entry] : started) {
        status = entry.first->ImportPseudoSyncWait();
        if (status != ERROR_OKAY) {
            // From the next frame on the clip goes straight to black instead of being imported
            // again.
            failedClips_.insert(clip);
            // The failed import may have left an image in a slot; passing true lets it be reused.
            // If the black frame succeeds, the failure no longer shows in the status.
            status = BlackFrame(entry.second, format.bitDepth, format.stereo, true);
        }
    }
    for (auto& [video, still] : stills)
        video.ConvertToStillImageSetNode(still);
    // When no clip was started or blanked, nothing is retired: otherwise a record without usable
    // nodes would discard the importers that the next frame needs.
    if (!started.empty() || !blanked.empty()) {
        const int speed = playSpeed_;
        for (auto it = pseudoSyncImporters_.begin(); it != pseudoSyncImporters_.end();) {
            const unsigned int made = it->second ? it->second->GetPlayListFrameIndex() : 0;
            const bool used = started.count(it->first) != 0 || blanked.count(it->first) != 0;
            // Keeps importers prepared for frames still to come. At frame 100 and a positive
            // speed, one stored with frame 103 stays while an unused one with 99 goes; at a
            // negative speed it is the reverse. At speed 0 only used importers stay.
            const bool ahead = (speed > 0 && made >= recordFrame) || (speed < 0 && made <= recordFrame);
            if (used || ahead) {
                ++it;
                continue;
            }
            if (it->second)
                it->second->CloseAllFiles();
            // The clip's failure mark, if it has one, is not removed with the importer.
            it = pseudoSyncImporters_.erase(it);
        }
    }
    return status;
}

// Imports a single node with the format given by the caller and waits for it at once. Other clips'
// importers are not retired here. A null node counts as success, but a clip for which no importer
// can be made returns ERROR_OP_FAILED.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetImagesSync(VideoSyncNode* node, E::ColorSpace colorSpace,
                                                                     E::ColorSpace colorSpaceGPU, E::BitDepth bitDepth,
                                                                     E::Resolution resolution, bool stereo) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (node == nullptr)
        return ERROR_OKAY;
    std::lock_guard<std::mutex> sync(syncLock_);
    // No playlist frame is known here, so none is stored in a new importer.
    SXMediaPlayerImporterPseudoSync* importer = FindOrCreatePseudoSync(node, false, 0);
    if (importer == nullptr)
        return ERROR_OP_FAILED;
    // The caller's resolution is the starting point for the derivation, which then writes back
    // what is really decoded and what scaling is left.
    node->decodeResolution = resolution;
    if (const SXMediaPlayerError::Type status = SXMediaPlayerPlayListRenderInfoVisualNode::DeriveRenderResolutions(
            node->decodeResolution, node->scaleX, node->scaleY, importer->SupportsNativeMultiResolutionDecoding(),
            &node->decodeResolution, &node->scaleX, &node->scaleY);
        status != ERROR_OKAY)
        return status;
    const std::string clip = node->entryGUID.Get();
    if (failedClips_.count(clip) != 0)
        return BlackFrame(node, bitDepth, stereo, false);
    // An import that cannot be started returns its error without marking the clip; only a failed
    // wait does that.
    if (const SXMediaPlayerError::Type status =
            importer->ImportPseudoSync(node, colorSpace, colorSpaceGPU, bitDepth, node->decodeResolution, stereo);
        status != ERROR_OKAY)
        return status;
    if (importer->ImportPseudoSyncWait() == ERROR_OKAY)
        return ERROR_OKAY;
    // The caller gets black and, if that works, ERROR_OKAY. Later calls for the clip take the
    // shortcut above.
    failedClips_.insert(clip);
    return BlackFrame(node, bitDepth, stereo, true);
}

SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync* node, E::ColorSpace colorSpace,
    E::ColorSpace colorSpaceGPU, E::BitDepth bitDepth, E::Resolution resolution, bool stereo) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (node == nullptr)
        return ERROR_OKAY;
    // The still set is imported through a temporary video node. syncLock_ must not be held here,
    // because the overload called below locks it and a std::mutex cannot be locked twice by one
    // thread.
    VideoSyncNode video;
    video = *node;
    const SXMediaPlayerError::Type status =
        GetImagesSync(&video, colorSpace, colorSpaceGPU, bitDepth, resolution, stereo);
    // The images move back to the still node only on success; after a failure the node is left as
    // it was.
    if (status == ERROR_OKAY)
        video.ConvertToStillImageSetNode(node);
    return status;
}

// Decodes one frame straight from the file into the caller's image. It bypasses the per-clip
// importers, so it takes no syncLock_ and ignores failure marks.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetImageForWhiteBalance(
    VideoNode* node, E::ColorSpace colorSpace, E::BitDepth bitDepth, E::Resolution resolution,
    SXMediaPlayerImage* image, E::ImageTypes imageType, bool neutral) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (node == nullptr || image == nullptr)
        return ERROR_INVALID_ARG;
    if (SXMediaPlayerImporterSXHD::SupportsFourcc(node->codecFourCC))
        return SXMediaPlayerImporterSXHD::ImportSingleImageImmediate(node->fileName, node->sourceFrameIndex, colorSpace,
                                                                     bitDepth, resolution, image, imageType, neutral);
    if (SXMediaPlayerImporterH264MacVTB::SupportsFourcc(node->codecFourCC))
        return SXMediaPlayerImporterH264MacVTB::ImportSingleImageImmediate(
            node->fileName, node->sourceFrameIndex, colorSpace, bitDepth, resolution, image, imageType, neutral);
    // For other codecs, JPEG among them, nothing is imported and the caller's image stays as it
    // was.
    return ERROR_OKAY;
}

// Goes through a temporary video node like the still overload of GetImagesSync. A null node
// succeeds here, whereas the video overload rejects it; a null image is still rejected there.
SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetImageForWhiteBalance(
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync* node, E::ColorSpace colorSpace, E::BitDepth bitDepth,
    E::Resolution resolution, SXMediaPlayerImage* image, E::ImageTypes imageType, bool neutral) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (node == nullptr)
        return ERROR_OKAY;
    VideoSyncNode video;
    video = *node;
    const SXMediaPlayerError::Type status =
        GetImageForWhiteBalance(&video, colorSpace, bitDepth, resolution, image, imageType, neutral);
    if (status == ERROR_OKAY)
        video.ConvertToStillImageSetNode(node);
    return status;
}
