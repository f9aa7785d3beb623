#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"

#include <memory>
#include <new>

#include "kavro/playlist/PosixLock.h"

using Record = SXMediaPlayerPlayListRenderInfoVisual;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using Video = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using Still = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet;
using Colour = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using Title = SXMediaPlayerPlayListRenderInfoVisualNodeTitle;
using Generator = SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator;
using Telemetry = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay;
using SXMediaPlayerError::ERROR_INVALID_ARG;
using SXMediaPlayerError::ERROR_INVALID_OBJECT;
using SXMediaPlayerError::ERROR_OKAY;
using SXMediaPlayerError::ERROR_OP_FAILED;

namespace {

// A node copy of the plain kind of `source`, made and filled by the kind's
// assignment; null with `*status` 2 for a kind that is not copied, 5 for a
// class that disagrees with its type.
template <typename Kind>
Node* CopyAs(Node* source, SXMediaPlayerError::Type* status) {
    auto* typed = dynamic_cast<Kind*>(source);
    if (!typed) {
        *status = ERROR_OP_FAILED;
        return nullptr;
    }
    auto* copy = new (std::nothrow) Kind;
    if (!copy) {
        *status = SXMediaPlayerError::ERROR_MEM_ALLOC;
        return nullptr;
    }
    *copy = *typed;
    return copy;
}

Node* SoftCopyOf(Node* source, SXMediaPlayerError::Type* status) {
    switch (source->GetType()) {
        case Node::TypeVideo:
            return CopyAs<Video>(source, status);
        case Node::TypeSolidColor:
            return CopyAs<Colour>(source, status);
        case Node::TypeTitle:
            return CopyAs<Title>(source, status);
        case Node::TypeStillImageSet:
            return CopyAs<Still>(source, status);
        case Node::TypeTelemetryOverlay:
            return CopyAs<Telemetry>(source, status);
        default:
            *status = ERROR_INVALID_ARG;
            return nullptr;
    }
}

}  // namespace

Record::SXMediaPlayerPlayListRenderInfoVisual() {
    lockReady = pthread_mutex_init(&lock, nullptr) == 0;
    initialised = lockReady;
    effectsEnabled = lockReady;
    SXMediaPlayerOSUtilities::GetTime(&creationTime_);
}

Record::~SXMediaPlayerPlayListRenderInfoVisual() {
    Clear(true);
    if (lockReady)
        pthread_mutex_destroy(&lock);
}

void Record::DeleteNodes() {
    for (Node* node : nodes) {
        if (node) {
            node->Clear();
            delete node;
        }
    }
    nodes.clear();
    guidMap.clear();
}

void Record::Clear(bool takeLock) {
    if (!initialised)
        return;
    SetPlayListFrameIndex(0);
    cancelled_ = false;
    for (double& c : backgroundColor_)
        c = 0.0;
    renderColorSpace_ = videoImportColorSpace_ = SXMediaPlayerEnums::COLORSPACE_BGRA;
    bitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;
    resolution_ = SXMediaPlayerEnums::RESOLUTION_NONE;
    jpegImportResolution_ = SXMediaPlayerEnums::RESOLUTION_FULL;
    stereo_ = false;
    PosixLock guard(&lock, takeLock && lockReady);
    DeleteNodes();
}

SXMediaPlayerError::Type Record::RegisteredTexts(const Node* node, bool stereo, std::vector<std::string>* texts) {
    texts->push_back(node->leftEyeGUID.Get());
    switch (node->GetType()) {
        case Node::TypeVideo: {
            auto* video = dynamic_cast<const Video*>(node);
            if (!video)
                return ERROR_OP_FAILED;
            texts->push_back(video->importGUID.Get());
            break;
        }
        case Node::TypeStillImageSet: {
            auto* still = dynamic_cast<const Still*>(node);
            if (!still)
                return ERROR_OP_FAILED;
            texts->push_back(still->setGUID.Get());
            break;
        }
        case Node::TypeSolidColor:
            if (!dynamic_cast<const Colour*>(node))
                return ERROR_OP_FAILED;
            break;
        case Node::TypeTitle:
            if (!dynamic_cast<const Title*>(node))
                return ERROR_OP_FAILED;
            break;
        case Node::TypeTelemetryOverlay:
            if (!dynamic_cast<const Telemetry*>(node))
                return ERROR_OP_FAILED;
            break;
        case Node::TypePixelGenerator: {
            auto* generator = dynamic_cast<const Generator*>(node);
            if (!generator)
                return ERROR_OP_FAILED;
            if (generator->sourceKind == Node::TypeVideo)
                texts->push_back(generator->videoNode.importGUID.Get());
            else if (generator->sourceKind == Node::TypeStillImageSet)
                texts->push_back(generator->stillImageSetNode.setGUID.Get());
            break;
        }
        default:
            return ERROR_INVALID_ARG;
    }
    if (stereo)
        texts->push_back(node->rightEyeGUID.Get());
    return ERROR_OKAY;
}

void Record::Register(Node* node, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        guidMap.emplace(text, node);
}

SXMediaPlayerError::Type Record::PushBackRenderInfoVisualNode(Node** node, bool takeLock) {
    if (!node || !*node)
        return ERROR_INVALID_ARG;
    PosixLock guard(&lock, takeLock && lockReady);
    std::vector<std::string> texts;
    const SXMediaPlayerError::Type status = RegisteredTexts(*node, stereo_, &texts);
    if (status != ERROR_OKAY)
        return status;
    Register(*node, texts);
    nodes.push_back(*node);
    *node = nullptr;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::PopFrontRenderInfoVisualNode(bool takeLock) {
    PosixLock guard(&lock, takeLock && lockReady);
    if (nodes.empty())
        return ERROR_OP_FAILED;
    Node* first = nodes.front();
    if (first) {
        // Every text the push may have registered (the stereo flag may have
        // changed since), erased only where it leads to this node.
        std::vector<std::string> texts;
        if (RegisteredTexts(first, true, &texts) == ERROR_OP_FAILED)
            return ERROR_OP_FAILED;
        for (const std::string& text : texts) {
            auto it = guidMap.find(text);
            if (it != guidMap.end() && it->second == first)
                guidMap.erase(it);
        }
        delete first;
    }
    nodes.erase(nodes.begin());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::SoftCopyTransferForCompositing(Record* source, bool takeLock) {
    if (!initialised)
        return ERROR_INVALID_OBJECT;
    Clear(true);
    if (!source || !source->initialised)
        return ERROR_INVALID_ARG;
    unsigned int frameIndex = 0;
    source->GetPlayListFrameIndex(&frameIndex);
    SetPlayListFrameIndex(frameIndex);
    for (int i = 0; i < 4; ++i)
        backgroundColor_[i] = source->backgroundColor_[i];
    cancelled_ = source->cancelled_;
    frameWidth_ = source->frameWidth_;
    frameHeight_ = source->frameHeight_;
    renderColorSpace_ = source->renderColorSpace_;
    videoImportColorSpace_ = source->videoImportColorSpace_;
    videoImportColorSpaceGPU_ = source->videoImportColorSpaceGPU_;
    bitDepth_ = source->bitDepth_;
    resolution_ = source->resolution_;
    jpegImportResolution_ = source->jpegImportResolution_;
    stereo_ = source->stereo_;
    creationTime_ = source->creationTime_;

    SXMediaPlayerError::Type status = ERROR_OKAY;
    {
        PosixLock guard(&lock, takeLock && lockReady);
        for (Node* node : source->nodes) {
            if (!node)
                continue;
            Node* copy = SoftCopyOf(node, &status);
            if (!copy)
                break;
            // The effects stay with the source node, their one owner: the
            // dispatcher's image pipelines still point at them, and the
            // source node deletes them once when it is cleared.
            node->effectProperties = std::move(copy->effectProperties);
            copy->effectProperties.clear();
            std::vector<std::string> texts;
            RegisteredTexts(copy, stereo_, &texts);
            Register(copy, texts);
            nodes.push_back(copy);
        }
    }
    if (status != ERROR_OKAY)
        return status;
    PosixLock guard(&source->lock, source->lockReady);
    for (Node* node : source->nodes) {
        if (node)
            node->alphaMaskLeft = node->alphaMaskRight = nullptr;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::GetFrameCreationVectors(VideoRequests* video, StillImageSetRequests* stills,
                                                         SolidColorRequests* colours, TitleRequests* titles,
                                                         TelemetryOverlayRequests* telemetry, bool takeLock) {
    if (!video || !stills || !colours || !titles || !telemetry)
        return ERROR_INVALID_ARG;
    video->clear();
    stills->clear();
    colours->clear();
    titles->clear();
    telemetry->clear();
    PosixLock guard(&lock, takeLock && lockReady);
    for (Node* node : nodes) {
        if (!node)
            continue;
        switch (node->GetType()) {
            case Node::TypeVideo:
                if (auto* v = dynamic_cast<Video*>(node)) {
                    Video::ImportProperties r;
                    v->GetImportProperties(&r);
                    r.colorSpace = videoImportColorSpace_;
                    r.colorSpaceGPU = videoImportColorSpaceGPU_;
                    r.bitDepth = bitDepth_;
                    r.stereo = stereo_;
                    r.entryGUID = v->entryGUID;
                    r.decodeResolution = v->stillSource ? jpegImportResolution_ : resolution_;
                    video->push_back(std::move(r));
                }
                break;
            case Node::TypeStillImageSet:
                if (auto* s = dynamic_cast<Still*>(node)) {
                    Still::ImportProperties r;
                    s->GetImportProperties(&r);
                    r.colorSpace = renderColorSpace_;
                    r.colorSpaceGPU = videoImportColorSpaceGPU_;
                    r.bitDepth = bitDepth_;
                    r.stereo = stereo_;
                    r.decodeResolution = jpegImportResolution_;
                    r.entryGUID = s->entryGUID;
                    stills->push_back(std::move(r));
                }
                break;
            case Node::TypeSolidColor:
                if (auto* c = dynamic_cast<Colour*>(node)) {
                    Colour::RenderProperties r;
                    r.red = c->red;
                    r.green = c->green;
                    r.blue = c->blue;
                    r.alpha = c->alpha;
                    r.leftEyeGUID = c->leftEyeGUID;
                    r.rightEyeGUID = c->rightEyeGUID;
                    r.playListFrameIndex = c->playListFrameIndex;
                    r.colorSpace = renderColorSpace_;
                    r.bitDepth = bitDepth_;
                    r.stereo = stereo_;
                    r.frameWidth = frameWidth_;
                    r.frameHeight = frameHeight_;
                    r.resolution = resolution_;
                    colours->push_back(r);
                }
                break;
            case Node::TypeTitle:
                if (auto* t = dynamic_cast<Title*>(node)) {
                    Title::RenderProperties r;
                    t->GetRenderProperties(&r);
                    r.colorSpace = renderColorSpace_;
                    r.bitDepth = bitDepth_;
                    r.stereo = stereo_;
                    r.resolution = resolution_;
                    r.frameWidth = frameWidth_;
                    r.frameHeight = frameHeight_;
                    r.entryGUID = t->entryGUID;
                    titles->push_back(r);
                }
                break;
            case Node::TypeTelemetryOverlay:
                if (auto* o = dynamic_cast<Telemetry*>(node)) {
                    Telemetry::RenderProperties r;
                    o->GetRenderProperties(&r);
                    r.colorSpace = renderColorSpace_;
                    r.bitDepth = bitDepth_;
                    r.resolution = resolution_;
                    r.frameWidth = frameWidth_;
                    r.frameHeight = frameHeight_;
                    r.entryGUID = o->entryGUID;
                    telemetry->push_back(std::move(r));
                }
                break;
            default:
                break;
        }
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::GetGUIDMapKeys(std::set<std::string>* keys, bool takeLock) {
    if (!keys)
        return ERROR_INVALID_ARG;
    PosixLock guard(&lock, takeLock && lockReady);
    for (const auto& entry : guidMap)
        keys->insert(entry.first);
    return ERROR_OKAY;
}

Node* Record::FindNodeByGUIDText(const std::string& text, bool takeLock) {
    PosixLock guard(&lock, takeLock && lockReady);
    auto it = guidMap.find(text);
    return it == guidMap.end() ? nullptr : it->second;
}

SXMediaPlayerError::Type Record::GetNumberOfNodes(unsigned int* count, bool takeLock) {
    if (!count)
        return ERROR_INVALID_ARG;
    PosixLock guard(&lock, takeLock && lockReady);
    *count = static_cast<unsigned int>(nodes.size());
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Settings

SXMediaPlayerError::Type Record::SetBackgroundColor(double red, double green, double blue, double alpha) {
    const double c[4] = {red, green, blue, alpha};
    for (double v : c) {
        if (!(v >= 0.0 && v <= 1.0))
            return ERROR_INVALID_ARG;
    }
    for (int i = 0; i < 4; ++i)
        backgroundColor_[i] = c[i];
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::GetBackgroundColor(double* red, double* green, double* blue, double* alpha) const {
    if (!red || !green || !blue || !alpha)
        return ERROR_INVALID_ARG;
    *red = backgroundColor_[0];
    *green = backgroundColor_[1];
    *blue = backgroundColor_[2];
    *alpha = backgroundColor_[3];
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::SetFrameDimensions(unsigned int width, unsigned int height) {
    frameWidth_ = width;
    frameHeight_ = height;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::GetFrameDimensions(unsigned int* width, unsigned int* height) const {
    if (!width || !height)
        return ERROR_INVALID_ARG;
    *width = frameWidth_;
    *height = frameHeight_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Record::GetFrameDimensionsAtResolution(unsigned int* width, unsigned int* height) const {
    if (!width || !height)
        return ERROR_INVALID_ARG;
    if (resolution_ < SXMediaPlayerEnums::RESOLUTION_FULL || resolution_ > SXMediaPlayerEnums::RESOLUTION_EIGHTH)
        return ERROR_INVALID_OBJECT;
    const unsigned int shift = resolution_ - SXMediaPlayerEnums::RESOLUTION_FULL;
    *width = frameWidth_ >> shift;
    *height = frameHeight_ >> shift;
    return ERROR_OKAY;
}

namespace {

template <typename T>
SXMediaPlayerError::Type Store(T* member, T value) {
    *member = value;
    return ERROR_OKAY;
}

}  // namespace

SXMediaPlayerError::Type Record::SetRenderColorSpace(SXMediaPlayerEnums::ColorSpace v) {
    return Store(&renderColorSpace_, v);
}
SXMediaPlayerError::Type Record::GetRenderColorSpace(SXMediaPlayerEnums::ColorSpace* v) const {
    return SXMediaPlayerError::GiveValue(true, v, renderColorSpace_);
}
SXMediaPlayerError::Type Record::SetVideoImportColorSpace(SXMediaPlayerEnums::ColorSpace v) {
    return Store(&videoImportColorSpace_, v);
}
SXMediaPlayerError::Type Record::GetVideoImportColorSpace(SXMediaPlayerEnums::ColorSpace* v) const {
    return SXMediaPlayerError::GiveValue(true, v, videoImportColorSpace_);
}
SXMediaPlayerError::Type Record::SetVideoImportColorSpaceGPU(SXMediaPlayerEnums::ColorSpace v) {
    return Store(&videoImportColorSpaceGPU_, v);
}
SXMediaPlayerError::Type Record::GetVideoImportColorSpaceGPU(SXMediaPlayerEnums::ColorSpace* v) const {
    return SXMediaPlayerError::GiveValue(true, v, videoImportColorSpaceGPU_);
}
SXMediaPlayerError::Type Record::SetBitDepth(SXMediaPlayerEnums::BitDepth v) {
    return Store(&bitDepth_, v);
}
SXMediaPlayerError::Type Record::GetBitDepth(SXMediaPlayerEnums::BitDepth* v) const {
    return SXMediaPlayerError::GiveValue(true, v, bitDepth_);
}
SXMediaPlayerError::Type Record::SetResolution(SXMediaPlayerEnums::Resolution v) {
    return Store(&resolution_, v);
}
SXMediaPlayerError::Type Record::GetResolution(SXMediaPlayerEnums::Resolution* v) const {
    return SXMediaPlayerError::GiveValue(true, v, resolution_);
}
SXMediaPlayerError::Type Record::SetJPEGImportResolution(SXMediaPlayerEnums::Resolution v) {
    return Store(&jpegImportResolution_, v);
}
SXMediaPlayerError::Type Record::GetJPEGImportResolution(SXMediaPlayerEnums::Resolution* v) const {
    return SXMediaPlayerError::GiveValue(true, v, jpegImportResolution_);
}
SXMediaPlayerError::Type Record::SetStereo(bool v) {
    return Store(&stereo_, v);
}
SXMediaPlayerError::Type Record::GetStereo(bool* v) const {
    return SXMediaPlayerError::GiveValue(true, v, stereo_);
}
SXMediaPlayerError::Type Record::SetRenderQuality(SXMediaPlayerEnums::RenderQuality v) {
    return Store(&renderQuality_, v);
}
SXMediaPlayerError::Type Record::GetRenderQuality(SXMediaPlayerEnums::RenderQuality* v) const {
    return SXMediaPlayerError::GiveValue(true, v, renderQuality_);
}

// ---------------------------------------------------------------------------
// Variants

SXMediaPlayerError::Type SXMediaPlayerPlayListRenderInfoVisualSync::PushBackRenderInfoVisualNode(Node** node) {
    if (!node || !dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(*node))
        return ERROR_INVALID_ARG;
    return Record::PushBackRenderInfoVisualNode(node, true);
}

SXMediaPlayerError::Type SXMediaPlayerPlayListRenderInfoVisualCollisionDetection::PushBackRenderInfoVisualNode(
    Node** node) {
    if (!node || !dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension*>(*node))
        return ERROR_INVALID_ARG;
    return Record::PushBackRenderInfoVisualNode(node, true);
}
