#include "kavro/export/SXMediaPlayerExporter.h"

#include <memory>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"

using namespace SXMediaPlayerError;
using State = SXMediaPlayerExporterMainThreadData;
using Writer = SXMediaPlayerExporterEncoderFileWriter;
namespace E = SXMediaPlayerEnums;

namespace {

// What the export thread and the pull preparation read from the playlist.
struct PlayListFacts {
    unsigned int in = 0, out = 0, playable = 0, width = 0, height = 0;
};

// What they read from the writer.
struct WriterFacts {
    E::Resolution resolution = E::RESOLUTION_FULL;
    E::BitDepth bitDepth = E::BITDEPTH_8;
    E::ColorSpace colorSpace = E::COLORSPACE_BGRA;
    E::RenderRequirements requirements = E::RENDERREQUIREMENTS_FIRST;
    bool swapChannels = false;
    bool audio = false;
    unsigned int audioChannels = 2;
    E::BitDepth audioBitDepth = E::BITDEPTH_16;
    E::Endian audioEndian = E::ENDIAN_LITTLE;
    E::RenderRequirementsAudible audibleRequirements = E::AUDIOCHANNELLAYOUT_STEREO;
    E::SampleRate audioSampleRate = E::SAMPLERATE_48000;
};

bool ReadPlayList(State* s, PlayListFacts* f) {
    std::lock_guard<std::mutex> guard(s->playListMutex);
    SXMediaPlayerPlayList* list = s->playList;
    return list != nullptr && list->GetFrameIndexPointIn(&f->in) == ERROR_OKAY &&
           list->GetFrameIndexPointOut(&f->out) == ERROR_OKAY &&
           list->GetTotalNumPlayableFrames(&f->playable) == ERROR_OKAY &&
           list->GetFrameDimensions(&f->width, &f->height) == ERROR_OKAY;
}

// The writer's format; the audio format only when the export carries
// audio and the writer takes it.
bool ReadWriter(State* s, Writer* w, WriterFacts* f) {
    if (w->GetResolution(&f->resolution) != ERROR_OKAY || w->GetBitDepth(&f->bitDepth) != ERROR_OKAY ||
        w->GetColorSpace(&f->colorSpace) != ERROR_OKAY || w->GetRenderRequirements(&f->requirements) != ERROR_OKAY ||
        w->GetSwapChannels(&f->swapChannels) != ERROR_OKAY)
        return false;
    f->audio = s->exportAudio && w->SupportsAudio();
    return !f->audio ||
           (w->GetAudioNumChannels(&f->audioChannels) == ERROR_OKAY &&
            w->GetAudioBitDepth(&f->audioBitDepth) == ERROR_OKAY && w->GetAudioEndian(&f->audioEndian) == ERROR_OKAY &&
            w->GetRenderRequirementsAudible(&f->audibleRequirements) == ERROR_OKAY &&
            w->GetAudioSampleRate(&f->audioSampleRate) == ERROR_OKAY);
}

// Sets both renderers up for the writer. A push export gives the audible
// renderer codec layout 0; a pull export its sample rate instead.
bool ConfigureRenderers(State* s, const WriterFacts& f, bool pull) {
    SXMediaPlayerPlayList* list = nullptr;
    {
        std::lock_guard<std::mutex> guard(s->playListMutex);
        list = s->playList;
    }
    SXMediaPlayerRendererVisual& visual = s->visualRenderer;
    SXMediaPlayerRendererAudible& audible = s->audibleRenderer;
    bool ok = visual.SetRenderResolution(f.resolution) == ERROR_OKAY &&
              visual.SetRenderBitDepth(f.bitDepth) == ERROR_OKAY &&
              visual.SetRenderColorSpace(f.colorSpace) == ERROR_OKAY &&
              visual.SetExplicitRenderRequirementsFlagField(f.requirements) == ERROR_OKAY &&
              visual.SetSwapChannels(f.swapChannels) == ERROR_OKAY && visual.SetPlayList(list) == ERROR_OKAY &&
              visual.SetAsyncFailureCancelThreshold(2) == ERROR_OKAY &&
              audible.SetExplicitRenderRequirementsAudibleFlagField(f.audibleRequirements) == ERROR_OKAY;
    if (ok && f.audio) {
        ok = audible.SetBitDepth(f.audioBitDepth) == ERROR_OKAY &&
             audible.SetNumChannels(f.audioChannels) == ERROR_OKAY && audible.SetEndian(f.audioEndian) == ERROR_OKAY &&
             (pull ? audible.SetSampleRate(f.audioSampleRate)
                   : audible.SetCodecChannelLayout(E::AUDIOCHANNELLAYOUT_NONE)) == ERROR_OKAY &&
             audible.SetPlayList(list) == ERROR_OKAY;
    }
    return ok;
}

// One rendered frame: its image set and, with audio, its chunk set and the
// chunk the writer gets.
struct Rendered {
    Type status = ERROR_OKAY;
    std::unique_ptr<SXMediaPlayerImageSetAsyncPipeline> set;
    std::unique_ptr<SXMediaPlayerAudioChunkSet> chunks;  // given back whole: the renderer deletes it
    SXMediaPlayerAudioChunk* chunk = nullptr;            // in chunks
};

// Hands the images and chunks of a frame the writer did not take back to
// the renderers.
void Release(State* s, Rendered* r) {
    if (r->set) {
        s->visualRenderer.ReleaseImages(r->set.get());
        r->set.reset();
    }
    if (r->chunks)
        s->audibleRenderer.ReleaseAudioChunkSet(r->chunks.release());  // deletes the set
    r->chunk = nullptr;
}

// Renders frame F, its images downloaded to memory. Returns: the frame,
// whose status is the first failing step's code (its images and chunks
// already given back then).
Rendered Render(State* s, unsigned int frame, bool audio) {
    Rendered r;
    r.set = std::make_unique<SXMediaPlayerImageSetAsyncPipeline>();
    r.status = s->visualRenderer.GetImageSetSync(frame, r.set.get(), 0);
    if (r.status == ERROR_OKAY)
        r.status = r.set->SetPlayListFrameIndex(frame);
    if (r.status == ERROR_OKAY && audio) {
        r.chunks = std::make_unique<SXMediaPlayerAudioChunkSet>();
        r.status = s->audibleRenderer.GetAudioChunkSetSync(frame, r.chunks.get(), false);
        if (r.status == ERROR_OKAY) {
            r.chunk = r.chunks->Find(E::AUDIOCHANNELLAYOUT_BINAURAL);
            if (r.chunk == nullptr)
                r.chunk = r.chunks->Find(E::AUDIOCHANNELLAYOUT_STEREO);
            if (r.chunk != nullptr)
                r.chunk->SetPlayListFrameIndex(frame);
        }
    }
    for (auto& filed : r.set->images) {
        SXMediaPlayerImage* image = filed.second;
        if (r.status == ERROR_OKAY && image != nullptr && image->getTexture() != nullptr)
            r.status = image->downloadTexture();
    }
    if (r.status != ERROR_OKAY)
        Release(s, &r);
    return r;
}

// Hands a rendered frame to the writer. On success the writer owns the
// image set and the chunk; on failure both go back to the renderers.
// Returns: the writer's result.
Type Write(State* s, Writer* w, Rendered* r) {
    const Type status = w->EncodeAndWrite(r->set.get(), r->chunk, 0);
    if (status != ERROR_OKAY) {
        Release(s, r);
        return status;
    }
    r->set.release();  // the writer deleted it
    if (r->chunks) {
        // The writer took the chunk; the other chunks go back.
        if (r->chunk != nullptr)
            r->chunks->Remove(r->chunk);
        s->audibleRenderer.ReleaseAudioChunkSet(r->chunks.release());
    }
    r->chunk = nullptr;
    return ERROR_OKAY;
}

// Renders the next frame on a thread of its own while the writer encodes
// the current one, so that the export waits for whichever of the two takes
// longer instead of for both. A frame that is never taken goes back to the
// renderers.
class RenderAhead {
public:
    explicit RenderAhead(State* s) : s_(s) {}
    RenderAhead(const RenderAhead&) = delete;
    RenderAhead& operator=(const RenderAhead&) = delete;
    ~RenderAhead() { Discard(); }

    // Starts rendering the frame; any frame rendered before is discarded.
    void Start(unsigned int frame, bool audio) {
        Discard();
        frame_ = frame;
        thread_ = std::thread([this, frame, audio] { rendered_ = Render(s_, frame, audio); });
    }

    // Whether the frame was started and not yet taken.
    bool Holds(unsigned int frame) const { return thread_.joinable() && frame_ == frame; }

    // Waits for the started frame. Returns: it.
    Rendered Take() {
        thread_.join();
        return std::move(rendered_);
    }

    // Waits for a started frame and gives it back.
    void Discard() {
        if (!thread_.joinable())
            return;
        Rendered unused = Take();
        Release(s_, &unused);
    }

private:
    State* const s_;
    std::thread thread_;
    unsigned int frame_ = 0;
    Rendered rendered_;  // written by thread_, read after it is joined
};

// The playlist frame of a node; false for a node of no known kind.
bool NodeFrame(const Writer::ExportNode& node, unsigned int playable, unsigned int* frame) {
    if (node.kind == Writer::ExportNode::kFrameIndex) {
        *frame = node.frameIndex;
        return true;
    }
    if (node.kind != Writer::ExportNode::kNormalizedLocation)
        return false;
    *frame = static_cast<unsigned int>(static_cast<double>(playable) * node.normalizedLocation);
    if (*frame >= playable && playable > 0)
        *frame = playable - 1;
    return true;
}

// The export thread of a push export.
void ExportThread(State* s) {
    Writer* w = nullptr;
    {
        std::lock_guard<std::mutex> guard(s->writerMutex);
        w = s->writer;
    }
    Type failure = ERROR_OKAY;
    bool early = false;
    PlayListFacts list;
    WriterFacts format;
    const int cadence = w->GetFrameCadence();
    Writer::DiscontiguousCadenceExportNodes nodes;
    if (!ReadPlayList(s, &list) || !ReadWriter(s, w, &format))
        failure = ERROR_OP_FAILED;
    else if (cadence == Writer::kCadenceDiscontiguous)
        failure = w->GetDiscontiguousCadenceExportNodes(&nodes);
    else if (cadence != Writer::kCadenceOneFile)
        failure = ERROR_OP_FAILED;
    if (failure == ERROR_OKAY && !ConfigureRenderers(s, format, false))
        failure = ERROR_OP_FAILED;

    if (failure == ERROR_OKAY) {
        // One frame when the points meet: the frame at them, or the one
        // before them at the end of the playlist.
        unsigned int frame = list.in, last = list.out;
        if (list.in == list.out) {
            if (list.in < list.playable)
                last = list.in + 1;
            else
                frame = list.in > 0 ? list.in - 1 : 0;
        }
        // The frame after the current one, when it is known before the
        // current one is written.
        auto next = [&](size_t at, unsigned int current, unsigned int* following) {
            if (cadence != Writer::kCadenceDiscontiguous) {
                *following = current + 1;
                return *following < last;
            }
            return at + 1 < nodes.ItemCount() && NodeFrame(*nodes.ItemRef(at + 1), list.playable, following);
        };
        RenderAhead ahead(s);
        size_t node = 0;
        while (s->running) {
            if (cadence == Writer::kCadenceDiscontiguous) {
                if (node >= nodes.ItemCount())
                    break;
                const Writer::ExportNode& at = *nodes.ItemRef(node);
                failure = w->SetFileName(at.path);
                if (failure == ERROR_OKAY && !NodeFrame(at, list.playable, &frame))
                    failure = ERROR_OP_FAILED;
            } else if (frame >= last) {
                break;
            }
            if (failure != ERROR_OKAY)
                break;
            Rendered current;
            if (ahead.Holds(frame)) {
                current = ahead.Take();
            } else {
                ahead.Discard();  // one render at a time
                current = Render(s, frame, format.audio);
            }
            failure = current.status;
            if (failure != ERROR_OKAY)
                break;
            unsigned int following = 0;
            if (next(node, frame, &following))
                ahead.Start(following, format.audio);
            failure = Write(s, w, &current);
            if (failure != ERROR_OKAY)
                break;
            ++node;
            ++frame;
            s->WaitAtGate();
        }
        ahead.Discard();
        early = cadence == Writer::kCadenceDiscontiguous ? node < nodes.ItemCount() : frame < last;
        if (cadence == Writer::kCadenceDiscontiguous)
            w->SetDiscontiguousCadenceExportNodes(nodes);
    }
    s->visualRenderer.ShutDownAsync(true);

    const Type recorded = static_cast<Type>(s->recordedError.load());
    const Type m = recorded != ERROR_OKAY ? recorded : failure;
    if (m != ERROR_OKAY)
        w->ErrorOut(m);
    else if (early)
        w->Cancel();
    else
        w->Stop();
    w->ClearAllCallbacksOpenGLPlayersAndVisualizers();

    Type final = ERROR_OKAY;
    if (m == ERROR_EXPORT_IN_PROGRESS || m == ERROR_EXPORT_FAILED || m == ERROR_EXPORT_CANCELLED_BY_USER ||
        m == ERROR_EXPORT_STARTUP_FAILED)
        final = m;
    else if (m != ERROR_OKAY)
        final = ERROR_EXPORT_FAILED;
    else if (early)
        final = ERROR_EXPORT_CANCELLED_BY_USER;
    s->NotifyFinished(final);
    s->running = false;
    std::lock_guard<std::mutex> guard(s->exportStateMutex);
    s->exporting = false;
}

// Stores a duplicate of the request in the set.
template <typename Request, typename Set>
Type AddRequest(State* s, std::mutex& lock, Set& set, Request* request) {
    if (request == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> state(s->exportStateMutex);
    if (s->exporting)
        return ERROR_EXPORT_IN_PROGRESS;
    std::lock_guard<std::mutex> guard(lock);
    Request* copy = request->Duplicate();
    if (copy == nullptr)
        return ERROR_OP_FAILED;
    set.insert(copy);
    return ERROR_OKAY;
}

// Deletes every stored object that `matches`.
template <typename Set, typename Matches>
Type RemoveRequests(State* s, std::mutex& lock, Set& set, Matches&& matches) {
    std::lock_guard<std::mutex> state(s->exportStateMutex);
    if (s->exporting)
        return ERROR_EXPORT_IN_PROGRESS;
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = set.begin(); it != set.end();) {
        if (matches(*it)) {
            delete *it;
            it = set.erase(it);
        } else {
            ++it;
        }
    }
    return ERROR_OKAY;
}

template <typename Request, typename Set>
Type RemoveEquivalent(State* s, std::mutex& lock, Set& set, Request* request) {
    if (request == nullptr)
        return ERROR_INVALID_ARG;
    return RemoveRequests(s, lock, set, [&](Request* stored) { return stored->Equivalent(request); });
}

template <typename Set>
Type RemoveAll(State* s, std::mutex& lock, Set& set) {
    return RemoveRequests(s, lock, set, [](auto*) { return true; });
}

template <typename Set>
void DeleteAll(std::mutex& lock, Set& set) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto* stored : set)
        delete stored;
    set.clear();
}

}  // namespace

// ------------------------------------------------------------- the state

void State::OpenGate() {
    {
        std::lock_guard<std::mutex> guard(pauseMutex);
        gateOpen = true;
    }
    pauseCondition.notify_all();
}

void State::WaitAtGate() {
    std::unique_lock<std::mutex> guard(pauseMutex);
    pauseCondition.wait(guard, [this] { return gateOpen; });
}

void State::NotifyFinished(Type code) {
    std::lock_guard<std::mutex> guard(finishedMutex);
    for (GlobalCallerCallType_uint32_t_Procedure* request : finished) {
        request->SetArg0(code);
        request->Call();
    }
}

// ---------------------------------------------------------- the exporter

SXMediaPlayerExporter::SXMediaPlayerExporter() : SXMediaPlayerExporter(E::RENDERQUALITY_EXPORT) {}

SXMediaPlayerExporter::SXMediaPlayerExporter(E::RenderQuality quality) : state_(std::make_unique<State>(quality)) {
    valid_ = state_->visualRenderer.IsValid() && state_->audibleRenderer.IsValid();
}

SXMediaPlayerExporter::~SXMediaPlayerExporter() {
    state_->OpenGate();
    if (thread_.joinable())
        thread_.join();
    DeleteAll(state_->normalizedProgressMutex, state_->normalizedProgress);
    DeleteAll(state_->frameIndexProgressMutex, state_->frameIndexProgress);
    DeleteAll(state_->finishedMutex, state_->finished);
}

namespace {

// Runs store under the export-state mutex unless an export runs.
template <typename Store>
Type WhileIdle(bool valid, State* s, Store&& store) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(s->exportStateMutex);
    if (s->exporting)
        return ERROR_EXPORT_IN_PROGRESS;
    return store();
}

}  // namespace

Type SXMediaPlayerExporter::SetPlayList(SXMediaPlayerPlayList* playList) {
    return WhileIdle(valid_, state_.get(), [&] {
        std::lock_guard<std::mutex> guard(state_->playListMutex);
        state_->playList = playList;
        return ERROR_OKAY;
    });
}

Type SXMediaPlayerExporter::SetEncoderFileWriter(SXMediaPlayerExporterEncoderFileWriter* writer) {
    return WhileIdle(valid_, state_.get(), [&] {
        std::lock_guard<std::mutex> guard(state_->writerMutex);
        state_->writer = writer;
        return writer == nullptr ? ERROR_OKAY : writer->SetExporter(this);
    });
}

Type SXMediaPlayerExporter::ExportAudio(bool exportAudio) {
    return WhileIdle(valid_, state_.get(), [&] {
        state_->exportAudio = exportAudio;
        return ERROR_OKAY;
    });
}

Type SXMediaPlayerExporter::SetAsyncRenderPipelineQueueDepth(unsigned int depth) {
    return WhileIdle(valid_, state_.get(), [&] {
        state_->asyncRenderQueueDepth = depth;
        return ERROR_OKAY;
    });
}

Type SXMediaPlayerExporter::SetJPEGImportResolution(E::Resolution resolution) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (resolution != E::RESOLUTION_FULL && resolution != E::RESOLUTION_SCREENNAIL)
        return ERROR_INVALID_ARG;
    return state_->visualRenderer.SetJPEGImportResolution(resolution);
}

Type SXMediaPlayerExporter::AddMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (visualizer == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(state_->visualizersMutex);
    state_->visualizers.insert(visualizer);
    return ERROR_OKAY;
}

Type SXMediaPlayerExporter::RemoveMediaPlayerVisualizer(SXMediaPlayerVisualizer* visualizer) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (visualizer == nullptr)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(state_->visualizersMutex);
    state_->visualizers.erase(visualizer);
    return ERROR_OKAY;
}

// --------------------------------------------------------------- requests

Type SXMediaPlayerExporter::AddNormalizedExportProgressNotificationRequest(
    GlobalCallerCallType_double_Procedure* request) {
    return valid_ ? AddRequest(state_.get(), state_->normalizedProgressMutex, state_->normalizedProgress, request)
                  : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::AddFrameIndexExportProgressNotificationRequest(
    GlobalCallerCallType_uint32_t_Procedure* request) {
    return valid_ ? AddRequest(state_.get(), state_->frameIndexProgressMutex, state_->frameIndexProgress, request)
                  : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::AddExportFinishedNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request) {
    return valid_ ? AddRequest(state_.get(), state_->finishedMutex, state_->finished, request) : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::RemoveNormalizedExportProgressNotificationRequest(
    GlobalCallerCallType_double_Procedure* request) {
    return valid_ ? RemoveEquivalent(state_.get(), state_->normalizedProgressMutex, state_->normalizedProgress, request)
                  : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::RemoveFrameIndexExportProgressNotificationRequest(
    GlobalCallerCallType_uint32_t_Procedure* request) {
    return valid_ ? RemoveEquivalent(state_.get(), state_->frameIndexProgressMutex, state_->frameIndexProgress, request)
                  : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::RemoveExportFinishedNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* request) {
    return valid_ ? RemoveEquivalent(state_.get(), state_->finishedMutex, state_->finished, request)
                  : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::RemoveAllNormalizedExportProgressNotificationRequests() {
    return valid_ ? RemoveAll(state_.get(), state_->normalizedProgressMutex, state_->normalizedProgress)
                  : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::RemoveAllFrameIndexExportProgressNotificationRequests() {
    return valid_ ? RemoveAll(state_.get(), state_->frameIndexProgressMutex, state_->frameIndexProgress)
                  : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::RemoveAllExportFinishedNotificationRequests() {
    return valid_ ? RemoveAll(state_.get(), state_->finishedMutex, state_->finished) : ERROR_INVALID_OBJECT;
}

// ----------------------------------------------------------------- export

// Reads the playlist's format, links and configures the writer, and starts
// the export: a push writer gets the export thread, a pull writer pulls by
// itself. A second Export while one runs answers 29 and tells nobody: the
// running export's listeners would hear of an end that did not happen.
Type SXMediaPlayerExporter::Export() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    State* s = state_.get();
    Type status = ERROR_OKAY;
    {
        std::lock_guard<std::mutex> state(s->exportStateMutex);
        if (s->exporting)
            return ERROR_EXPORT_IN_PROGRESS;
        if (thread_.joinable())
            thread_.join();
        status = [&]() -> Type {
            unsigned int width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0, in = 0, out = 0;
            double aspect = 0;
            {
                std::lock_guard<std::mutex> guard(s->playListMutex);
                SXMediaPlayerPlayList* list = s->playList;
                if (list == nullptr)
                    return ERROR_INVALID_OBJECT;
                if (list->GetFrameDimensions(&width, &height) != ERROR_OKAY ||
                    list->GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY ||
                    list->GetAudioSampleRate(&sampleRate) != ERROR_OKAY ||
                    list->GetPixelAspectRatio(&aspect) != ERROR_OKAY || list->GetFrameIndexPointIn(&in) != ERROR_OKAY ||
                    list->GetFrameIndexPointOut(&out) != ERROR_OKAY)
                    return ERROR_OP_FAILED;
            }
            if (sampleRate != E::SAMPLERATE_44100 && sampleRate != E::SAMPLERATE_48000)
                return ERROR_INVALID_ARG;

            std::lock_guard<std::mutex> guard(s->writerMutex);
            Writer* w = s->writer;
            if (w == nullptr || !w->ContainsLinkToExporter(this))
                return ERROR_INVALID_OBJECT;
            E::ColorSpace colorSpace = E::COLORSPACE_NONE;
            const Type space = w->GetColorSpace(&colorSpace);
            if (space != ERROR_OKAY)
                return space;
            if (colorSpace != E::COLORSPACE_BGRA)
                return ERROR_INVALID_OBJECT;
            if (w->SetFrameDimensions(width, height) != ERROR_OKAY ||
                w->SetPlayRateAndScale(rate, scale) != ERROR_OKAY ||
                w->SetAudioSampleRate(static_cast<E::SampleRate>(sampleRate)) != ERROR_OKAY ||
                w->SetPixelAspectRatio(aspect) != ERROR_OKAY ||
                w->SetExportStartingPlayListFrameIndex(in) != ERROR_OKAY ||
                w->SetExportAudio(s->exportAudio) != ERROR_OKAY ||
                w->SetExpectedExportLengthInPlayListFrameIndices(out > in ? out - in : 1) != ERROR_OKAY)
                return ERROR_OP_FAILED;
            bool copied = false;
            {
                std::lock_guard<std::mutex> a(s->normalizedProgressMutex);
                std::lock_guard<std::mutex> b(s->frameIndexProgressMutex);
                std::lock_guard<std::mutex> c(s->visualizersMutex);
                copied = w->SetNormalizedExportProgressNotificationSet(&s->normalizedProgress) == ERROR_OKAY &&
                         w->SetFrameIndexExportProgressNotificationSet(&s->frameIndexProgress) == ERROR_OKAY &&
                         w->SetMediaPlayerVisualizerSet(&s->visualizers) == ERROR_OKAY;
            }
            if (!copied) {
                w->ClearAllCallbacksOpenGLPlayersAndVisualizers();
                return ERROR_OP_FAILED;
            }
            const int direction = w->GetPipeDirection();
            if (direction != Writer::kPipePush && direction != Writer::kPipePull) {
                w->ClearAllCallbacksOpenGLPlayersAndVisualizers();
                return ERROR_INVALID_OP;
            }
            const Type started = w->Start();
            if (started != ERROR_OKAY) {
                w->ClearAllCallbacksOpenGLPlayersAndVisualizers();
                return started;
            }
            s->exporting = true;
            s->recordedError = ERROR_OKAY;
            if (direction == Writer::kPipePush) {
                s->running = true;
                thread_ = std::thread(ExportThread, s);
            }
            return ERROR_OKAY;
        }();
    }
    if (status != ERROR_OKAY)
        s->NotifyFinished(status);
    return status;
}

Type SXMediaPlayerExporter::Pause() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(state_->pauseMutex);
    state_->gateOpen = false;
    return ERROR_OKAY;
}

Type SXMediaPlayerExporter::Resume() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    state_->OpenGate();
    return ERROR_OKAY;
}

Type SXMediaPlayerExporter::CancelExport() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    Type status = ERROR_NO_EXPORT_IN_PROGRESS;
    {
        std::lock_guard<std::mutex> guard(state_->exportStateMutex);
        if (state_->exporting) {
            state_->running = false;
            state_->OpenGate();
            status = ERROR_OKAY;
        }
    }
    std::lock_guard<std::mutex> guard(state_->writerMutex);
    if (state_->writer != nullptr && state_->writer->GetPipeDirection() == Writer::kPipePull)
        state_->writer->Cancel();
    return status;
}

Type SXMediaPlayerExporter::ErrorOutExport(Type code) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    Type status = ERROR_NO_EXPORT_IN_PROGRESS;
    {
        std::lock_guard<std::mutex> guard(state_->exportStateMutex);
        if (state_->exporting) {
            state_->recordedError = code;
            state_->running = false;
            state_->OpenGate();
            status = ERROR_OKAY;
        }
    }
    std::lock_guard<std::mutex> guard(state_->writerMutex);
    if (state_->writer != nullptr && state_->writer->GetPipeDirection() == Writer::kPipePull)
        state_->writer->ErrorOut(static_cast<Type>(state_->recordedError.load()));
    return status;
}

Type SXMediaPlayerExporter::BroadcastExportFinishedNotification(Type code) {
    return WhileIdle(valid_, state_.get(), [&] {
        state_->NotifyFinished(code);
        return ERROR_OKAY;
    });
}

// ------------------------------------------------------------ for writers

Type SXMediaPlayerExporter::ReleaseImage(SXMediaPlayerImage* image) {
    return valid_ ? state_->visualRenderer.ReleaseImage(image) : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::ReleaseImages(SXMediaPlayerImageSet* imageSet) {
    return valid_ ? state_->visualRenderer.ReleaseImages(imageSet) : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::ReleaseAudioChunk(SXMediaPlayerAudioChunk* chunk) {
    return valid_ ? state_->audibleRenderer.ReleaseAudioChunk(chunk) : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::PrepareForPullPipe(unsigned int* in, unsigned int* out) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    State* s = state_.get();
    Writer* w = nullptr;
    {
        std::lock_guard<std::mutex> guard(s->writerMutex);
        w = s->writer;
    }
    PlayListFacts list;
    WriterFacts format;
    {
        std::lock_guard<std::mutex> guard(s->playListMutex);
        if (s->playList == nullptr || w == nullptr)
            return ERROR_INVALID_OBJECT;
    }
    if (!ReadPlayList(s, &list) || !ReadWriter(s, w, &format) || !ConfigureRenderers(s, format, true))
        return ERROR_OP_FAILED;
    if (in != nullptr)
        *in = list.in;
    if (out != nullptr)
        *out = list.out;
    return ERROR_OKAY;
}

Type SXMediaPlayerExporter::PullPipeGetImageSet(unsigned int frameIndex, SXMediaPlayerImageSet* imageSet) {
    return valid_ ? state_->visualRenderer.GetImageSetSync(frameIndex, imageSet, 0) : ERROR_INVALID_OBJECT;
}

Type SXMediaPlayerExporter::PullPipeGetAudioChunkSet(unsigned int frameIndex, SXMediaPlayerAudioChunkSet* chunkSet) {
    return valid_ ? state_->audibleRenderer.GetAudioChunkSetSync(frameIndex, chunkSet, false) : ERROR_INVALID_OBJECT;
}
