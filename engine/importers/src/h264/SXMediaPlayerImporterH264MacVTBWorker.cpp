// The H.264 importer's worker thread: decode-mode choice, the reader's
// configuration on the first request, up to three fetches per request, and
// the frame turned into a texture wrapper, a CPU copy, a 16-bit widening or
// a black frame.
#include "SXMediaPlayerImporterH264MacVTBWorker.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "H264SharedContext.h"
#include "kavro/importers/SXMediaPlayerFileReader.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/render/SXMediaPlayerImage.h"

using namespace SXMediaPlayerError;
using Data = SXMediaPlayerImporterH264MacVTBWorkerThreadData;
namespace E = SXMediaPlayerEnums;

namespace SXMediaPlayerImporterH264MacVTBWorkerRules {

int DetermineDecodeMode(const Data* data, int* frameRequestMode) {
    if (data == nullptr) {
        SXVideoToolboxLog("WARNING: Cannot determine decode mode, worker thread data is null.");
        return 0;
    }
    if (frameRequestMode)
        *frameRequestMode = data->prepare ? 2 : 1;
    const int speed = data->playSpeed;
    const E::RenderQuality quality = data->renderQuality;
    if (quality == E::RENDERQUALITY_NONE) {
        SXVideoToolboxLog("WARNING: Render Quality None");
        return 0;
    }
    if (data->masterThreadType == 2) {
        if (quality == E::RENDERQUALITY_PLAYBACK)
            return speed > 0 ? 3 : 2;
        if (quality == E::RENDERQUALITY_EXPORT) {
            if (speed <= 0)
                return 4;
            SXVideoToolboxLog("WARNING: SYNC, Export, Play Speed: %d", speed);
        }
        return 0;
    }
    if (data->masterThreadType == 1) {
        if (quality == E::RENDERQUALITY_PLAYBACK) {
            if (speed > 0)
                return 1;
            SXVideoToolboxLog("WARNING: ASYNC, Play Back, Play Speed: %d", speed);
        } else if (quality == E::RENDERQUALITY_EXPORT) {
            SXVideoToolboxLog("WARNING: ASYNC, Export, Play Speed: %d", speed);
        }
    }
    return 0;
}

bool DetermineLatencyHidingMode(int decodeMode) {
    return static_cast<unsigned int>(decodeMode) < 5;
}

E::ColorSpace SwitchedColorSpace(E::ColorSpace requested) {
    const unsigned int space = requested;
    if (space == 11 || space == 15)
        return E::COLORSPACE_YUV422_PACKED_UYVY;
    if (space == 13 || space == 14 || space > 16)
        return requested;
    return E::COLORSPACE_BGRA;
}

void checkAndSwitchPixelFormatType(Data* data) {
    if (data)
        data->colorSpace = SwitchedColorSpace(data->colorSpace);
}

bool checkFor16Bit(const Data* data) {
    return data && data->colorSpace == E::COLORSPACE_RGB_ALPHA_LAST && data->bitDepth == E::BITDEPTH_16;
}

uint32_t mapPixelFormatForRingBuffer(const Data* data) {
    if (data && data->bitDepth == E::BITDEPTH_8) {
        switch (static_cast<unsigned int>(data->colorSpace)) {
            case 11:
                return kvt::kPixelFormat420YpCbCr8Planar;
            case 13:
                return kvt::kPixelFormat422YpCbCr8_yuvs;
            case 14:
                return kvt::kPixelFormat422YpCbCr8;
            default:
                return kvt::kPixelFormat32BGRA;
        }
    }
    if (data && data->bitDepth == E::BITDEPTH_16 && data->colorSpace == E::COLORSPACE_RGB_ALPHA_LAST)
        return kvt::kPixelFormat48RGB;
    return kvt::kPixelFormat32BGRA;
}

}  // namespace SXMediaPlayerImporterH264MacVTBWorkerRules

namespace {

namespace Rules = SXMediaPlayerImporterH264MacVTBWorkerRules;
constexpr unsigned int kAvcC = 0x61766343;  // "avcC"

// What the worker keeps from one request to the next.
struct WorkerState {
    std::unique_ptr<SXMediaPlayerMOVFileReader> fileReader;
    std::unique_ptr<SXVideoToolboxMediaAssetReader> assetReader;
    std::vector<uint8_t> avcC;
    int clipWidth = -1;
    int clipHeight = -1;
    int frameRate = -1;
    unsigned int numFrames = 0;
    unsigned int rate = 0;
    unsigned int scale = 0;
    int decodeMode = 0;
    int frameRequestMode = 1;
    int32_t previousFrame = 0;

    void Reset() {
        if (assetReader)
            assetReader->shutdown();
        assetReader.reset();
        if (fileReader)
            fileReader->Close();
        fileReader.reset();
        avcC.clear();
        clipWidth = clipHeight = frameRate = -1;
    }
};

// Opens the clip and reads what the asset reader needs. On failure nothing
// is kept, so that the next request opens the clip again.
bool OpenClip(WorkerState& state, const std::string& path) {
    auto reader = std::make_unique<SXMediaPlayerMOVFileReader>();
    if (reader->Open(path) != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to open file to get avcC data.");
        return false;
    }
    unsigned int width = 0, height = 0;
    if (reader->GetVideoFrameDimensions(&width, &height) != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to get width and height.");
        return false;
    }
    if (reader->GetVideoNumberOfFrames(&state.numFrames) != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to get number of frames 2.");
        return false;
    }
    if (reader->GetVideoFrameRateAndScale(&state.rate, &state.scale) != ERROR_OKAY) {
        SXVideoToolboxLog("ERROR: Was unable to get frame rate and scale.");
        return false;
    }
    SXMediaPlayerSampleBuffer extension;
    int64_t length = 0;
    if (reader->GetImageDescriptionExtension(kAvcC, extension) != ERROR_OKAY ||
        extension.GetByteCount(&length) != ERROR_OKAY || length <= 0 || extension.Buffer() == nullptr) {
        SXVideoToolboxLog("ERROR: Failed to read the avcC data.");
        return false;
    }
    state.avcC.assign(extension.Buffer(), extension.Buffer() + length);
    state.clipWidth = static_cast<int>(width);
    state.clipHeight = static_cast<int>(height);
    state.frameRate = state.rate != 0 ? static_cast<int>(static_cast<float>(state.scale) / state.rate) : -1;
    state.fileReader = std::move(reader);
    return true;
}

// Opens the clip and creates the asset reader on the first request; later
// only refreshes the decode mode. Returns 0, or 1 on failure (the state is
// reset then).
int ProcessVideoToolboxDecompression(WorkerState& state, Data* data, bool sixteenBit) {
    state.decodeMode = Rules::DetermineDecodeMode(data, &state.frameRequestMode);
    if (!state.fileReader && !OpenClip(state, data->fileName)) {
        state.Reset();
        return 1;
    }
    if (state.assetReader)
        return 0;
    auto reader = std::make_unique<SXVideoToolboxMediaAssetReader>();
    const int affinity = SXMediaPlayerImporterH264MacVTB::GetPipelineAffinity();
    // Textures need the engine's shared context: with the engine on the CPU
    // there is none, and the frames come as pixels whatever the affinity.
    const bool onGPU =
        (affinity == 0 || affinity == 2 || affinity == 3) && !sixteenBit && H264SharedContext() != nullptr;
    reader->setProcessDataOnGPU(onGPU ? 1 : 0);
    reader->setMasterThreadType(data->masterThreadType);
    reader->setRunInLatencyHidingMode(Rules::DetermineLatencyHidingMode(state.decodeMode) ? 1 : 0);
    reader->setPlayBackRunMode(state.decodeMode);
    if (data->responsibleFramesValid) {
        auto& list = reader->GetArrayOfResponsibleFrames();
        for (uint32_t frame : data->responsibleFrames)
            list.push_back(frame);
        data->responsibleFrames.clear();
    }
    reader->setValues(static_cast<uint32_t>(state.clipWidth), static_cast<uint32_t>(state.clipHeight), state.numFrames,
                      state.rate, state.scale, static_cast<int32_t>(Rules::mapPixelFormatForRingBuffer(data)));
    reader->parseAvcCBufferValues(state.avcC.data(), state.avcC.size());
    if (reader->CreateAndLaunchRingBuffers(data->fileName, 0) != 0) {
        reader->shutdown();
        state.Reset();
        return 1;
    }
    state.assetReader = std::move(reader);
    return 0;
}

// One fetch's outputs.
struct Fetched {
    bool answered = false;
    uint8_t* pixels = nullptr;
    int32_t bytesPerRow = 0, width = 0, height = 0, totalBytes = 0, position = 0;
    bool planar = false, error = false, deleteCPU = false, prep = false, exitThread = false;
    uint8_t hasTime = 0, isTexture = 0;
    double decodeTime = 0, allocTime = 0;
    uint32_t texture = 0;
    std::shared_ptr<kvt::Texture> textureRef;

    void FreePixels() {
        if (deleteCPU)
            delete[] pixels;
        pixels = nullptr;
        deleteCPU = false;
    }
};

void ReleaseTextureHandle(void* handle) {
    delete static_cast<std::shared_ptr<kvt::Texture>*>(handle);
}

// Every byte 10, at the clip's size (the fetched one before the clip's is
// known), 8-bit colour space 6.
SXMediaPlayerError::Type BlackFrame(const WorkerState& state, const Fetched& f, Data* data) {
    data->colorSpace = E::COLORSPACE_BGRA;
    data->bitDepth = E::BITDEPTH_8;
    const int width = state.clipWidth >= 0 ? state.clipWidth : f.width;
    const int height = state.clipHeight >= 0 ? state.clipHeight : f.height;
    SXMediaPlayerImage* image = data->image;
    SXMediaPlayerError::Type status =
        image->Alloc(static_cast<unsigned int>(std::max(width, 0)), static_cast<unsigned int>(std::max(height, 0)),
                     E::COLORSPACE_BGRA, E::BITDEPTH_8, 1);
    if (status != ERROR_OKAY)
        return status;
    uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    status = image->GetPixelsPtrMutable(&pixels, &capacity);
    if (status == ERROR_OKAY && pixels != nullptr)
        std::memset(pixels, 10, std::min<uint64_t>(image->BufferSize(), capacity));
    return status;
}

// Copies rows of the fetched frame into the image's rows, never more than
// either row holds or than either buffer has rows for.
void CopyRows(uint8_t* destination, uint64_t capacity, unsigned int pitch, const uint8_t* source, int32_t sourceRow,
              int32_t rows) {
    if (pitch == 0 || sourceRow <= 0 || rows <= 0)
        return;
    const size_t row = std::min<size_t>(pitch, static_cast<size_t>(sourceRow));
    for (int32_t y = 0; y < rows; ++y) {
        const uint64_t at = static_cast<uint64_t>(y) * pitch;
        if (at + row > capacity)
            break;
        std::memcpy(destination + at, source + static_cast<size_t>(y) * static_cast<size_t>(sourceRow), row);
    }
}

SXMediaPlayerError::Type CpuCopy(const Fetched& f, Data* data, bool sixteenBit) {
    SXMediaPlayerImage* image = data->image;
    const unsigned int width = static_cast<unsigned int>(std::max(f.width, 0));
    const unsigned int height = static_cast<unsigned int>(std::max(f.height, 0));
    SXMediaPlayerImage temporary;
    SXMediaPlayerError::Type status;
    if (sixteenBit) {
        if ((status = temporary.Alloc(width, height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1)) != ERROR_OKAY)
            return status;
        status = image->Alloc(width, height, E::COLORSPACE_RGB_ALPHA_LAST, E::BITDEPTH_16, 0);
    } else {
        status = image->Alloc(width, height, data->colorSpace, data->bitDepth, 1);
    }
    if (status != ERROR_OKAY)
        return status;
    uint8_t* destination = nullptr;
    uint64_t capacity = 0;
    if ((status = image->GetPixelsPtrMutable(&destination, &capacity)) != ERROR_OKAY)
        return status;
    capacity = std::min<uint64_t>(capacity, image->BufferSize());
    unsigned int pitch = 0;
    image->GetPitch(&pitch);
    if (f.planar) {
        std::memcpy(destination, f.pixels,
                    std::min<uint64_t>(capacity, static_cast<uint64_t>(std::max(f.totalBytes, 0))));
        return ERROR_OKAY;
    }
    if (!sixteenBit) {
        CopyRows(destination, capacity, pitch, f.pixels, f.bytesPerRow, f.height);
        return ERROR_OKAY;
    }
    uint8_t* staged = nullptr;
    uint64_t stagedCapacity = 0;
    unsigned int stagedPitch = 0;
    if (temporary.GetPixelsPtrMutable(&staged, &stagedCapacity) != ERROR_OKAY || staged == nullptr) {
        SXVideoToolboxLog("Error 16 bit conversion: Cannot get Mutable Pixel Ptr.");
        return ERROR_INVALID_OBJECT;
    }
    temporary.GetPitch(&stagedPitch);
    CopyRows(staged, std::min<uint64_t>(stagedCapacity, temporary.BufferSize()), stagedPitch, f.pixels, f.bytesPerRow,
             f.height);
    const uint8_t* source = nullptr;
    if ((status = temporary.GetPixelsPtrImmutable(&source, &stagedCapacity)) != ERROR_OKAY || source == nullptr) {
        SXVideoToolboxLog("Error 16 bit conversion: Cannot get Immutable Pixel Ptr.");
        return status != ERROR_OKAY ? status : ERROR_INVALID_OBJECT;
    }
    status = SXMediaPlayerImageColorSpaceConverter::Convert8BitTo16Bit(reinterpret_cast<uint16_t*>(destination), source,
                                                                       E::COLORSPACE_RGB_ALPHA_LAST, E::COLORSPACE_BGRA,
                                                                       width * height);
    if (status != ERROR_OKAY)
        SXVideoToolboxLog("Error 16 bit conversion: Cannot convert from 8 bit to 16 bit.");
    return status;
}

SXMediaPlayerError::Type TextureWrap(const Fetched& f, Data* data) {
    SXMediaPlayerImage* image = data->image;
    const SXMediaPlayerError::Type status =
        image->setIntrinsics(static_cast<unsigned int>(std::max(f.width, 0)),
                             static_cast<unsigned int>(std::max(f.height, 0)), E::COLORSPACE_RGBA, E::BITDEPTH_8, 1);
    if (status != ERROR_OKAY) {
        SXVideoToolboxLog("Error allocating image.");
        return status;
    }
    if (f.texture != static_cast<uint32_t>(-1) && image->getTexture() == nullptr) {
        SXMediaPlayerPlatformTexture platform;
        platform.handle = new std::shared_ptr<kvt::Texture>(f.textureRef);
        platform.release = &ReleaseTextureHandle;
        if (image->SetUpWithoutAllocatingTexture(f.texture, platform) != ERROR_OKAY)
            return ERROR_OP_FAILED;
        image->textureValid();
    }
    kil_opengl_context_make_current(nullptr);
    image->setTextureUploaded(true);
    image->setTextureDownloaded(false);
    return ERROR_OKAY;
}

// One request, the state already holding the readers.
SXMediaPlayerError::Type ServeRequest(WorkerState& state, Data* data, bool sixteenBit) {
    SXVideoToolboxMediaAssetReader& reader = *state.assetReader;
    const int32_t frame = static_cast<int32_t>(data->sourceFrameIndex);
    const int32_t ring = reader.FindRingBufferToReadFrameFrom(frame, data->masterThreadType);
    Fetched f;
    bool black = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        f.FreePixels();
        f = Fetched();
        f.answered = reader.getFrameForIndexFromTheRingBuffers(
            &f.pixels, ring, frame, &f.bytesPerRow, &f.width, &f.height, &f.totalBytes, &f.planar,
            data->masterThreadType, &f.hasTime, &f.decodeTime, &f.allocTime, &f.position, state.previousFrame,
            &f.isTexture, &f.texture, &f.textureRef, &f.error, state.frameRate, state.decodeMode, attempt > 0,
            &f.deleteCPU, state.frameRequestMode, &f.prep, &f.exitThread);
        if (f.exitThread) {
            SXVideoToolboxLog("Fatal error exit thread.");
            f.FreePixels();
            return ERROR_OP_FAILED;
        }
        if (f.prep || data->prepare || f.error)
            break;
        // A fetch without an answer yet is asked again; a texture that did
        // not come as well, and the third such miss makes a black frame.
        if (!f.answered)
            continue;
        if (reader.getProcessDataOnGPU() != 1 || static_cast<int32_t>(f.texture) >= 0)
            break;
        SXVideoToolboxLog("WARNING: Texture ID is less than 0, text: %d, frame: %d", static_cast<int32_t>(f.texture),
                          frame);
        if (attempt == 2) {
            SXVideoToolboxLog("WARNING: Decode retry failed for frame: %d, return black frame.", frame);
            black = true;
        }
    }
    state.previousFrame = frame;
    if (state.frameRequestMode == 2) {
        f.FreePixels();
        return ERROR_OKAY;
    }
    reader.lockRingBuffer(ring);
    SXMediaPlayerError::Type result = ERROR_OKAY;
    if (f.error || black) {
        result = BlackFrame(state, f, data);
    } else if (reader.getProcessDataOnGPU() == 1) {
        result = f.isTexture == 1 && f.textureRef ? TextureWrap(f, data) : ERROR_OP_FAILED;
    } else if (f.pixels != nullptr) {
        result = CpuCopy(f, data, sixteenBit);
    } else {
        result = ERROR_OP_FAILED;
    }
    f.FreePixels();
    reader.unlockRingBuffer(ring);
    return result;
}

}  // namespace

void* SXMediaPlayerImporterH264MacVTBWorkerThreadProc(void* argument) {
    auto* data = static_cast<Data*>(argument);
    if (data == nullptr)
        return nullptr;
    WorkerState state;
    while (data->running.load(std::memory_order_acquire)) {
        data->start.Wait();
        if (!data->running.load(std::memory_order_acquire))
            break;
        const bool sixteenBit = Rules::checkFor16Bit(data);
        Rules::checkAndSwitchPixelFormatType(data);
        data->result = ERROR_OKAY;
        if (ProcessVideoToolboxDecompression(state, data, sixteenBit) != 0)
            data->result = ERROR_OP_FAILED;
        else
            data->result = ServeRequest(state, data, sixteenBit);
        data->done.Signal();
    }
    state.Reset();
    return nullptr;
}

bool SXMediaPlayerImporterH264MacVTBWorker::Start() {
    if (started_)
        return true;
    data.running.store(true, std::memory_order_release);
    started_ = pthread_create(&thread_, nullptr, &SXMediaPlayerImporterH264MacVTBWorkerThreadProc, &data) == 0;
    if (!started_)
        data.running.store(false, std::memory_order_release);
    return started_;
}

void SXMediaPlayerImporterH264MacVTBWorker::Stop() {
    if (!started_)
        return;
    data.running.store(false, std::memory_order_release);
    data.start.Signal();
    pthread_join(thread_, nullptr);
    started_ = false;
}
