/*
 * Gives a visualizer a drawing thread of its own, which carries out one posted command at a time
 * and then signals completion. The command and its image set travel in plain members, so a caller
 * pairs each successful post with a Wait before posting again. The graphics context is released by
 * the creating thread, prepared again on the drawing thread and released there when the loop ends.
 * The two static functions at the end drive a whole registry of these threads through one frame or
 * one clear.
 */
#include "kavro/player/SXMediaPlayerVisualizationThread.h"

#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerVisualizer.h"

using namespace SXMediaPlayerError;
using DrawingThread = SXMediaPlayerVisualizationThread;

namespace {

// The image of a type, else the first image of the set.
SXMediaPlayerImage* ImageOrFirst(const SXMediaPlayerImageSet* set, unsigned type) {
    SXMediaPlayerImage* image = set->GetImage(SXMediaPlayerEnums::ImageTypes(type));
    return image ? image : set->GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST);
}

// The outputs that have a drawing thread, in every player of the process: a
// second thread would make the window's context current while the first
// still holds it.
std::mutex drawnLock;
std::set<SXMediaPlayerVisualizer*> drawn;

bool TakeOutput(SXMediaPlayerVisualizer* visualizer) {
    std::lock_guard<std::mutex> guard(drawnLock);
    return drawn.insert(visualizer).second;
}

void GiveBackOutput(SXMediaPlayerVisualizer* visualizer) {
    std::lock_guard<std::mutex> guard(drawnLock);
    drawn.erase(visualizer);
}

}  // namespace

DrawingThread* DrawingThread::Create(SXMediaPlayerVisualizer* visualizer) {
    if (!visualizer)
        return nullptr;
    // Claimed before the context is touched, so a refused second call leaves the window of the
    // running thread alone.
    if (!TakeOutput(visualizer))
        return nullptr;
    std::unique_ptr<DrawingThread> t(new DrawingThread);
    if (visualizer->ReleaseFromThreadedDrawing() != ERROR_OKAY) {
        // The thread has not started and is not joinable, so the Stop in the destructor returns
        // early; the claim has to be given back here.
        GiveBackOutput(visualizer);
        return nullptr;
    }
    // Both members are set before the thread starts: ThreadProc uses the visualizer at once and
    // would leave its loop if it found running_ false.
    t->visualizer_ = visualizer;
    t->running_ = true;
    try {
        t->thread_ = std::thread(&DrawingThread::ThreadProc, t.get());
    } catch (const std::system_error&) {
        t->running_ = false;
        GiveBackOutput(visualizer);
        return nullptr;
    }
    return t.release();
}

DrawingThread::~SXMediaPlayerVisualizationThread() {
    Stop();
}

Type DrawingThread::Post(Command command, SXMediaPlayerImageSet* set) {
    if (!valid_ || !running_)
        return ERROR_INVALID_OBJECT;
    // Stored before the signal, because the woken thread reads them straight away. The set is only
    // borrowed and must stay alive until Wait returns.
    currentSet_ = set;
    command_ = command;
    start_.Signal();
    return ERROR_OKAY;
}

Type DrawingThread::Draw(SXMediaPlayerImageSet* set) {
    if (!valid_ || !running_)
        return ERROR_INVALID_OBJECT;
    // ThreadProc treats a draw without a set as a clear and a flush, so a null set is refused
    // here.
    if (!set)
        return ERROR_INVALID_ARG;
    return Post(COMMAND_DRAW, set);
}

Type DrawingThread::Flush() {
    return Post(COMMAND_FLUSH, nullptr);
}

Type DrawingThread::Clear() {
    return Post(COMMAND_CLEAR, nullptr);
}

Type DrawingThread::Wait() {
    if (!valid_ || !running_)
        return ERROR_INVALID_OBJECT;
    completion_.Wait();
    currentSet_ = nullptr;
    return ERROR_OKAY;
}

Type DrawingThread::WaitOnVisualizeStart() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    start_.Wait();
    return ERROR_OKAY;
}

Type DrawingThread::VisualizeCompleted() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    completion_.Signal();
    return ERROR_OKAY;
}

Type DrawingThread::Stop() {
    if (!thread_.joinable())
        return ERROR_OKAY;
    // Lowered before the signal, so that the woken thread leaves instead of repeating its last
    // command. The join comes before the output is given back, or another thread could claim the
    // window while this one still holds its context.
    running_ = false;
    start_.Signal();
    thread_.join();
    GiveBackOutput(visualizer_);
    return ERROR_OKAY;
}

void DrawingThread::DrawSet(SXMediaPlayerImageSet* set) {
    const unsigned r = visualizer_->GetDecodeRequirements();
    if (r == SXMediaPlayerVisualizer::kRequireStereoPair) {
        SXMediaPlayerImage* left = set->GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST);
        SXMediaPlayerImage* right = set->GetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND);
        // A missing second image shows the first to both eyes; without a first image nothing is
        // drawn.
        if (left)
            visualizer_->Draw(left, right ? right : left);
        return;
    }
    SXMediaPlayerImage* image = nullptr;
    if (r == SXMediaPlayerVisualizer::kRequirePrimaryImage)
        image = ImageOrFirst(set, set->GetPrimaryImageType());
    else if (r & SXMediaPlayerVisualizer::kRequirementImageTypeBits)
        image = ImageOrFirst(set, r & ~SXMediaPlayerVisualizer::kRequirementSwapEyes);
    if (image)
        visualizer_->Draw(image, nullptr);
}

void DrawingThread::ThreadProc() {
    visualizer_->PrepareForThreadedDrawing();
    while (running_) {
        WaitOnVisualizeStart();
        // A stop wakes the thread without a command.
        if (!running_)
            break;
        switch (command_) {
            case COMMAND_CLEAR:
                visualizer_->Clear();
                visualizer_->Flush();
                break;
            case COMMAND_FLUSH:
                visualizer_->Flush();
                break;
            case COMMAND_DRAW:
                if (currentSet_) {
                    DrawSet(currentSet_);
                } else {
                    visualizer_->Clear();
                    visualizer_->Flush();
                }
                break;
        }
        // Signalled even when the command drew nothing, since the poster is blocked in Wait.
        VisualizeCompleted();
    }
    visualizer_->ReleaseFromThreadedDrawing();
}

Type DrawingThread::DrawProc(const Registry& registry, SXMediaPlayerImageSet* set) {
    if (!set)
        return ERROR_INVALID_ARG;
    for (const auto& output : registry)
        if (output.second->Draw(set) == ERROR_OKAY)
            output.second->Wait();
    // Flushes are posted to the outputs before any is waited for, so the windows change close
    // together, whereas the draws above run one output after another.
    std::vector<DrawingThread*> flushing;
    for (const auto& output : registry)
        if (output.first->ExplicitFlushRequired() && output.second->Flush() == ERROR_OKAY)
            flushing.push_back(output.second);
    for (DrawingThread* t : flushing)
        t->Wait();
    return ERROR_OKAY;
}

Type DrawingThread::ClearAll(const Registry& registry) {
    std::vector<DrawingThread*> clearing;
    for (const auto& output : registry)
        if (output.second->Clear() == ERROR_OKAY)
            clearing.push_back(output.second);
    for (DrawingThread* t : clearing)
        t->Wait();
    return ERROR_OKAY;
}
