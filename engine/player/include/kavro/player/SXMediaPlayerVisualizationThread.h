// The drawing thread of one output window. Only this thread draws into its
// visualizer, so the window's OpenGL context stays on one thread: the
// player posts a command (draw a set, flush, clear), the thread runs it on
// the visualizer and signals completion, and the player waits for it.
//
// The player keeps one drawing thread per registered visualizer and draws a
// frame with DrawProc: every output draws the set in turn, then every output
// that needs an explicit flush is flushed, all at once.
//
// Results: SXMediaPlayerError::Type; 1 when the object is not valid or its
// thread does not run, unless noted.
//
// Ownership: the thread borrows its visualizer, which must outlive it, and
// borrows each set only until Wait returns. Threading: one owner thread
// posts and waits; the drawing thread only runs the posted commands.
#pragma once

#include <atomic>
#include <map>
#include <thread>

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerThreadEvent.h"

class SXMediaPlayerImageSet;
class SXMediaPlayerVisualizer;

class SXMediaPlayerVisualizationThread {
public:
    // Commands of the drawing thread.
    enum Command : int { COMMAND_DRAW = 0, COMMAND_FLUSH = 1, COMMAND_CLEAR = 2 };

    // Releases the visualizer's drawing context from the calling thread and
    // starts the drawing thread, which takes the context over. An output has
    // one drawing thread at a time in the whole process (in whichever player
    // holds it). Returns: the thread, or null for a null visualizer, one that
    // has a drawing thread already, a failed release or a thread that cannot
    // start.
    static SXMediaPlayerVisualizationThread* Create(SXMediaPlayerVisualizer* visualizer);
    // Stops the thread.
    ~SXMediaPlayerVisualizationThread();
    SXMediaPlayerVisualizationThread(const SXMediaPlayerVisualizationThread&) = delete;
    SXMediaPlayerVisualizationThread& operator=(const SXMediaPlayerVisualizationThread&) = delete;

    // Posts a draw of the set (borrowed until Wait). Returns 2 for a null
    // set, and the thread is not woken.
    SXMediaPlayerError::Type Draw(SXMediaPlayerImageSet* set);
    SXMediaPlayerError::Type Flush();
    // Posts a clear followed by a flush.
    SXMediaPlayerError::Type Clear();
    // Waits until the posted command has run and forgets the set.
    SXMediaPlayerError::Type Wait();
    // The drawing thread's side: waits for a command / reports it done.
    // Return 1 only when the object is not valid.
    SXMediaPlayerError::Type WaitOnVisualizeStart();
    SXMediaPlayerError::Type VisualizeCompleted();
    // Ends the thread: it releases the drawing context, then the call joins
    // it. Returns 0 (also when it did not run).
    SXMediaPlayerError::Type Stop();

    SXMediaPlayerVisualizer* GetVisualizer() const { return visualizer_; }

    // Draws a set on every output of a registry, in registry order and one
    // after the other, then flushes, in parallel, every output that needs an
    // explicit flush. The caller holds the registry's lock throughout and
    // gets the set back once every drawing thread is done with it.
    // Returns: 0; 2 for a null set.
    using Registry = std::map<SXMediaPlayerVisualizer*, SXMediaPlayerVisualizationThread*>;
    static SXMediaPlayerError::Type DrawProc(const Registry& registry, SXMediaPlayerImageSet* set);
    // Clears every output of a registry: posts a clear to every drawing
    // thread, then waits for each in registry order. Returns: 0.
    static SXMediaPlayerError::Type ClearAll(const Registry& registry);

private:
    SXMediaPlayerVisualizationThread() = default;
    SXMediaPlayerError::Type Post(Command command, SXMediaPlayerImageSet* set);
    void ThreadProc();
    // Draws the images of the set the visualizer's requirement word asks
    // for.
    void DrawSet(SXMediaPlayerImageSet* set);

    SXMediaPlayerImageSet* currentSet_ = nullptr;  // written before start is signalled
    SXMediaPlayerVisualizer* visualizer_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    SXMediaPlayerThreadEvent start_;
    SXMediaPlayerThreadEvent completion_;
    Command command_ = COMMAND_DRAW;  // written before start is signalled
    bool valid_ = true;
};
