#include "kavro/export/SXMediaPlayerExporterEncoderFileWriter.h"

#include "kavro/export/SXMediaPlayerExporter.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerVisualizer.h"

using namespace SXMediaPlayerError;
using Writer = SXMediaPlayerExporterEncoderFileWriter;
using Data = SXMediaPlayerExporterEncoderFileWriterMainThreadData;
using Chain = SXMediaPlayerExporterEncoderFileWriterAbstractedChain;

namespace {

bool InUnitRange(double location) {
    return location >= 0.0 && location <= 1.0;
}

// Replaces `target` by a copy of `source` (empty for null) under `lock`.
template <typename Set>
Type CopySet(std::mutex& lock, Set& target, const Set* source) {
    std::lock_guard<std::mutex> guard(lock);
    if (source == nullptr)
        target.clear();
    else
        target = *source;
    return ERROR_OKAY;
}

// Tells every callback of the set the value, under `lock`.
template <typename Set, typename Value>
Type Notify(std::mutex& lock, const Set& set, Value value) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto* callback : set) {
        callback->SetArg0(value);
        callback->Call();
    }
    return ERROR_OKAY;
}

}  // namespace

// ------------------------------------------------------------------ nodes

Type Data::ExportNode::SetPathAndFrameIndex(const std::string& newPath, unsigned int index) {
    path = newPath;
    frameIndex = index;
    kind = kFrameIndex;
    return ERROR_OKAY;
}

Type Data::ExportNode::SetPathAndNormalizedLocation(const std::string& newPath, double location) {
    if (!InUnitRange(location))
        return ERROR_INVALID_ARG;
    path = newPath;
    normalizedLocation = location;
    kind = kNormalizedLocation;
    return ERROR_OKAY;
}

Type Data::DiscontiguousCadenceExportNodes::AddPathAndFrameIndex(const std::string& path, unsigned int index) {
    ExportNode node;
    node.SetPathAndFrameIndex(path, index);
    nodes_.push_back(node);
    return ERROR_OKAY;
}

Type Data::DiscontiguousCadenceExportNodes::AddPathAndNormalizedLocation(const std::string& path, double location) {
    ExportNode node;
    const Type status = node.SetPathAndNormalizedLocation(path, location);
    if (status == ERROR_OKAY)
        nodes_.push_back(node);
    return status;
}

Type Data::DiscontiguousCadenceExportNodes::Clear() {
    nodes_.clear();
    return ERROR_OKAY;
}

// ------------------------------------------------------------------ views

// Each visualizer draws by its decode requirements: 2 the stereo pair (the
// first image twice when the set has no second; skipped without a first);
// 1 the set's primary image, else the first; an image-type bit (the eye
// swap bit aside) that image, else the first; anything else nothing.
Type Data::DrawToViews(SXMediaPlayerImageSet* imageSet) {
    if (imageSet == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(visualizersMutex);
    SXMediaPlayerImage* const first = imageSet->GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST);
    for (SXMediaPlayerVisualizer* view : visualizers) {
        const unsigned int requirements = view->GetDecodeRequirements();
        SXMediaPlayerImage* image = nullptr;
        SXMediaPlayerImage* second = nullptr;
        if (requirements == SXMediaPlayerVisualizer::kRequireStereoPair) {
            image = first;
            second = imageSet->GetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND);
            if (second == nullptr)
                second = first;
        } else if (requirements == SXMediaPlayerVisualizer::kRequirePrimaryImage) {
            image = imageSet->GetImage(imageSet->GetPrimaryImageType());
        } else if ((requirements & SXMediaPlayerVisualizer::kRequirementImageTypeBits) != 0) {
            image = imageSet->GetImage(static_cast<SXMediaPlayerEnums::ImageTypes>(
                requirements & ~SXMediaPlayerVisualizer::kRequirementSwapEyes));
        } else {
            continue;
        }
        if (image == nullptr && requirements != SXMediaPlayerVisualizer::kRequireStereoPair)
            image = first;
        if (image != nullptr)
            view->Draw(image, second);
    }
    return ERROR_OKAY;
}

Type Data::ClearViews() {
    std::lock_guard<std::mutex> guard(visualizersMutex);
    for (SXMediaPlayerVisualizer* view : visualizers)
        view->Clear();
    return ERROR_OKAY;
}

// ----------------------------------------------------------------- writer

Writer::SXMediaPlayerExporterEncoderFileWriter() : data_(std::make_unique<MainThreadData>()) {}

Writer::SXMediaPlayerExporterEncoderFileWriter(std::unique_ptr<MainThreadData> data) : data_(std::move(data)) {}

Writer::~SXMediaPlayerExporterEncoderFileWriter() = default;

template <typename Store>
Type Writer::StoreSetting(Store&& store) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(data_->settingsMutex);
    if (data_->running)
        return ERROR_THREAD_RUNNING;
    store(*data_);
    return ERROR_OKAY;
}

template <typename Out, typename Read>
Type Writer::ReadSetting(const Out* out, Read&& read) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    if (out == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(data_->settingsMutex);
    return read(*data_);
}

Type Writer::SetFileName(const std::string& name) {
    return StoreSetting([&](MainThreadData& d) {
        d.fileName = name;
        d.frameCadence = kCadenceOneFile;
        d.exportNodes.Clear();
    });
}

Type Writer::GetFileName(std::string* name) {
    return ReadSetting(name, [&](MainThreadData& d) {
        if (d.frameCadence != kCadenceOneFile)
            return ERROR_INVALID_RET_VAL;
        *name = d.fileName;
        return ERROR_OKAY;
    });
}

// The exporter's thread changes the file name node by node, so the list
// and the name are only changed under the settings mutex.
Type Writer::SetDiscontiguousCadenceExportNodes(const DiscontiguousCadenceExportNodes& nodes) {
    return StoreSetting([&](MainThreadData& d) {
        if (&nodes != &d.exportNodes)
            d.exportNodes = nodes;
        d.fileName.clear();
        d.frameCadence = kCadenceDiscontiguous;
    });
}

Type Writer::GetDiscontiguousCadenceExportNodes(DiscontiguousCadenceExportNodes* nodes) {
    return ReadSetting(nodes, [&](MainThreadData& d) {
        if (d.frameCadence != kCadenceDiscontiguous)
            return ERROR_INVALID_RET_VAL;
        *nodes = d.exportNodes;
        return ERROR_OKAY;
    });
}

Type Writer::SetResolution(SXMediaPlayerEnums::Resolution resolution) {
    return StoreSetting([&](MainThreadData& d) { d.resolution = resolution; });
}

Type Writer::GetResolution(SXMediaPlayerEnums::Resolution* resolution) {
    return ReadSetting(resolution, [&](MainThreadData& d) {
        *resolution = d.resolution;
        return ERROR_OKAY;
    });
}

Type Writer::SetRenderRequirements(SXMediaPlayerEnums::RenderRequirements requirements) {
    return StoreSetting([&](MainThreadData& d) { d.renderRequirements = requirements; });
}

Type Writer::GetRenderRequirements(SXMediaPlayerEnums::RenderRequirements* requirements) {
    return ReadSetting(requirements, [&](MainThreadData& d) {
        *requirements = d.renderRequirements;
        return ERROR_OKAY;
    });
}

Type Writer::SetRenderRequirementsAudible(SXMediaPlayerEnums::RenderRequirementsAudible requirements) {
    if (Usable() && requirements == 0)
        return ERROR_INVALID_ARG;
    return StoreSetting([&](MainThreadData& d) { d.renderRequirementsAudible = requirements; });
}

Type Writer::GetRenderRequirementsAudible(SXMediaPlayerEnums::RenderRequirementsAudible* requirements) {
    return ReadSetting(requirements, [&](MainThreadData& d) {
        *requirements = d.renderRequirementsAudible;
        return ERROR_OKAY;
    });
}

Type Writer::SetSwapChannels(bool swap) {
    return StoreSetting([&](MainThreadData& d) { d.swapChannels = swap; });
}

Type Writer::GetSwapChannels(bool* swap) {
    return ReadSetting(swap, [&](MainThreadData& d) {
        *swap = d.swapChannels;
        return ERROR_OKAY;
    });
}

Type Writer::SetAudioSampleRate(SXMediaPlayerEnums::SampleRate rate) {
    return StoreSetting([&](MainThreadData& d) { d.audioSampleRate = rate; });
}

Type Writer::GetAudioSampleRate(SXMediaPlayerEnums::SampleRate* rate) {
    return ReadSetting(rate, [&](MainThreadData& d) {
        *rate = d.audioSampleRate;
        return ERROR_OKAY;
    });
}

Type Writer::SetExportAudio(bool exportAudio) {
    return StoreSetting([&](MainThreadData& d) { d.exportAudio = exportAudio; });
}

Type Writer::GetExportAudio(bool* exportAudio) {
    return ReadSetting(exportAudio, [&](MainThreadData& d) {
        *exportAudio = d.exportAudio;
        return ERROR_OKAY;
    });
}

Type Writer::SetExportStartingPlayListFrameIndex(unsigned int index) {
    return StoreSetting([&](MainThreadData& d) { d.exportStartingPlayListFrameIndex = index; });
}

Type Writer::SetExpectedExportLengthInPlayListFrameIndices(unsigned int length) {
    if (Usable() && length == 0)
        return ERROR_INVALID_ARG;
    return StoreSetting([&](MainThreadData& d) { d.expectedExportLengthInPlayListFrames = length; });
}

Type Writer::SetFrameDimensions(unsigned int width, unsigned int height) {
    if (Usable() && (width == 0 || height == 0))
        return ERROR_INVALID_ARG;
    return StoreSetting([&](MainThreadData& d) {
        d.frameWidth = width;
        d.frameHeight = height;
    });
}

Type Writer::GetFrameDimensions(unsigned int* width, unsigned int* height) {
    if (Usable() && height == nullptr)
        return ERROR_INVALID_ARG;
    return ReadSetting(width, [&](MainThreadData& d) {
        *width = d.frameWidth;
        *height = d.frameHeight;
        return ERROR_OKAY;
    });
}

Type Writer::SetPlayRateAndScale(unsigned int rate, unsigned int scale) {
    if (Usable() && (rate == 0 || scale == 0))
        return ERROR_INVALID_ARG;
    return StoreSetting([&](MainThreadData& d) {
        d.rate = rate;
        d.scale = scale;
    });
}

Type Writer::GetPlayRateAndScale(unsigned int* rate, unsigned int* scale) {
    if (Usable() && scale == nullptr)
        return ERROR_INVALID_ARG;
    return ReadSetting(rate, [&](MainThreadData& d) {
        *rate = d.rate;
        *scale = d.scale;
        return ERROR_OKAY;
    });
}

Type Writer::SetPixelAspectRatio(double ratio) {
    if (Usable() && !(ratio > 0))
        return ERROR_INVALID_ARG;
    return StoreSetting([&](MainThreadData& d) { d.pixelAspectRatio = ratio; });
}

Type Writer::GetPixelAspectRatio(double* ratio) {
    return ReadSetting(ratio, [&](MainThreadData& d) {
        *ratio = d.pixelAspectRatio;
        return ERROR_OKAY;
    });
}

int Writer::GetFrameCadence() {
    if (!Usable())
        return kCadenceOneFile;
    std::lock_guard<std::mutex> guard(data_->settingsMutex);
    return data_->frameCadence;
}

bool Writer::IsRunning() {
    return !Usable() || data_->running;
}

// -------------------------------------------------------------- callbacks

Type Writer::SetNormalizedExportProgressNotificationSet(const SXMediaPlayerNormalizedProgressSet* set) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    return CopySet(data_->normalizedProgressMutex, data_->normalizedProgress, set);
}

Type Writer::SetFrameIndexExportProgressNotificationSet(const SXMediaPlayerFrameIndexProgressSet* set) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    return CopySet(data_->frameIndexProgressMutex, data_->frameIndexProgress, set);
}

Type Writer::SetMediaPlayerVisualizerSet(const SXMediaPlayerVisualizerSet* set) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    return CopySet(data_->visualizersMutex, data_->visualizers, set);
}

Type Writer::ClearAllCallbacksOpenGLPlayersAndVisualizers() {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    CopySet<SXMediaPlayerNormalizedProgressSet>(data_->normalizedProgressMutex, data_->normalizedProgress, nullptr);
    CopySet<SXMediaPlayerFrameIndexProgressSet>(data_->frameIndexProgressMutex, data_->frameIndexProgress, nullptr);
    return CopySet<SXMediaPlayerVisualizerSet>(data_->visualizersMutex, data_->visualizers, nullptr);
}

Type Writer::NormalizedProgressNotification(double value) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    return Notify(data_->normalizedProgressMutex, data_->normalizedProgress, value);
}

Type Writer::FrameIndexProgressNotification(uint32_t index) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    return Notify(data_->frameIndexProgressMutex, data_->frameIndexProgress, index);
}

Type Writer::BroadcastError(Type code) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerExporter* exporter = nullptr;
    {
        std::lock_guard<std::mutex> guard(data_->settingsMutex);
        exporter = data_->exporter;
    }
    return exporter == nullptr ? ERROR_INVALID_OBJECT : exporter->ErrorOutExport(code);
}

// ------------------------------------------------------- abstracted chain

Chain::SXMediaPlayerExporterEncoderFileWriterAbstractedChain() : Writer(std::make_unique<ChainData>()) {
    chainValid_ = Writer::IsValid() && data_->IsValid();
    if (!chainValid_)
        data_.reset();
}

Chain::ChainData* Chain::ChainSettings() {
    return Usable() ? dynamic_cast<ChainData*>(data_.get()) : nullptr;
}

template <typename Value>
Type Chain::GetFixed(Value* out, const Value ChainData::*field) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    if (out == nullptr)
        return ERROR_INVALID_ARG;
    ChainData* chain = ChainSettings();
    if (chain == nullptr)
        return ERROR_OP_FAILED;
    *out = chain->*field;
    return ERROR_OKAY;
}

Type Chain::SetExporter(SXMediaPlayerExporter* exporter) {
    if (!Usable())
        return ERROR_INVALID_OBJECT;
    if (exporter == nullptr)
        return ERROR_INVALID_ARG;
    ChainData* chain = ChainSettings();
    if (chain == nullptr)
        return ERROR_OP_FAILED;
    std::lock_guard<std::mutex> guard(chain->settingsMutex);
    chain->exporter = exporter;
    return ERROR_OKAY;
}

Type Chain::GetColorSpace(SXMediaPlayerEnums::ColorSpace* colorSpace) {
    return GetFixed(colorSpace, &ChainData::colorSpace);
}

Type Chain::GetBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) {
    return GetFixed(bitDepth, &ChainData::bitDepth);
}

Type Chain::GetAudioBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) {
    return GetFixed(bitDepth, &ChainData::audioBitDepth);
}

Type Chain::GetAudioNumTracks(unsigned int* tracks) {
    return GetFixed(tracks, &ChainData::audioNumTracks);
}

Type Chain::GetAudioNumChannels(unsigned int* channels) {
    return GetFixed(channels, &ChainData::audioNumChannels);
}

Type Chain::GetAudioEndian(SXMediaPlayerEnums::Endian* endian) {
    return GetFixed(endian, &ChainData::audioEndian);
}

bool Chain::ContainsLinkToExporter(SXMediaPlayerExporter* exporter) {
    if (!IsValid() || exporter == nullptr)
        return false;
    ChainData* chain = ChainSettings();
    if (chain == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(chain->settingsMutex);
    return chain->exporter == exporter;
}
