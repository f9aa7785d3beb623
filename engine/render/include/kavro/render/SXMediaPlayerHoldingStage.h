// An asynchronous render stage that keeps what it is given: the common body
// of the stages whose own work is still to come. It runs the stage protocol
// of SXMediaPlayerAsyncManager (its main thread wakes once per post and does
// nothing), counts the posts it was asked for, and holds every image, image
// set and request queued on it until they are cancelled or the stage stops,
// when the images and the sets' images go back to the renderer's image pool.
//
// Ownership: a held image or set is the stage's (a set is deleted once its
// images are back in the pool); requests are kept by their key. Threading:
// every operation may be called from any thread but the stage's own; the
// stage lock (queueing against start and stop) is taken before the held
// items' lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;
class SXMediaPlayerImageSetAsyncPipeline;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerHoldingStage : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    // A stopped stage of the renderer (not owned; may be null, and then
    // held images are only forgotten at stop).
    explicit SXMediaPlayerHoldingStage(SXMediaPlayerRendererVisual* renderer);
    // Stops the stage and gives back what it holds.
    ~SXMediaPlayerHoldingStage() override;

    // The base start. Returns: 0; 1 when not valid; 18 when started.
    Status StartUpAsync() override;
    // The base stop, then everything held goes back. Returns: 0; 1 when not
    // valid; 15 when not running (what is held goes back all the same).
    Status ShutDownAsync(bool join) override;
    // The base pump; a pump accepted by a running stage adds its count to
    // PumpCount(). Returns: as the base.
    Status Pump(unsigned int count) override;

    // Posts accepted since construction.
    uint64_t PumpCount() const { return pumps_.load(); }
    // What the stage holds now.
    size_t NumHeldImages();
    bool HoldsImage(const std::string& key);
    size_t NumHeldImageSets();
    bool HoldsImageSet(unsigned int frame);
    size_t NumHeldRequests();
    bool HoldsRequest(const std::string& key);

protected:
    // Keeps an engine image under its GUID text. Returns: 0 (the stage owns
    // it); 1 when not valid; 2 for null or an image that is not a pipeline
    // image; 15 when not running; 5 when an image with that key is held.
    Status HoldImage(SXMediaPlayerImage* image);
    // Keeps a frame's image set. Returns: 0 (the stage owns it); 1; 2 for
    // null; 15; 5 when the frame has a set here.
    Status HoldImageSet(unsigned int frame, SXMediaPlayerImageSetAsyncPipeline* set);
    // Keeps the requests by key, in order. Returns: 0; 1; 15.
    template <typename Request>
    Status HoldRequests(const std::vector<Request>& requests) {
        std::vector<std::string> keys;
        keys.reserve(requests.size());
        for (const Request& request : requests)
            keys.push_back(request.GetKey());
        return HoldRequestKeys(keys);
    }
    Status HoldRequestKeys(const std::vector<std::string>& keys);
    // Drops the requests and gives back the images of the keys. Returns: 0;
    // 1 when not valid; 15 when not running.
    Status CancelKeys(const std::set<std::string>& keys);
    // Gives back the sets of the frames. Returns: as CancelKeys.
    Status CancelFrames(const std::set<unsigned int>& frames);

    SXMediaPlayerRendererVisual* const renderer_;  // not owned

private:
    // Runs fn under the stage lock while the stage runs. Returns: fn's
    // code; 1 when not valid; 15 when not running.
    template <typename Fn>
    Status WhileRunning(Fn&& fn);
    void GiveBack(SXMediaPlayerImage* image);
    void GiveBack(SXMediaPlayerImageSetAsyncPipeline* set);
    void GiveBackAll();

    std::mutex heldLock_;                                               // guards the three below
    std::map<std::string, SXMediaPlayerImage*> images_;                 // owned until given back
    std::map<unsigned int, SXMediaPlayerImageSetAsyncPipeline*> sets_;  // owned
    std::vector<std::string> requests_;
    std::atomic<uint64_t> pumps_{0};
};
