#include "kavro/entries/SXMediaPlayerReferenceCountedObject.h"

#include <mutex>
#include <set>

namespace {

// The process-wide live set and the mutex that guards it and every count.
// Made on first use (thread-safe) and never destroyed, so objects released
// during exit still find it.
struct LiveObjects {
    std::mutex activeObjectsLock;
    std::set<SXMediaPlayerReferenceCountedObject*> activeObjectsSet;  // guarded by activeObjectsLock
};

LiveObjects& Live() {
    static LiveObjects* live = new LiveObjects;
    return *live;
}

}  // namespace

bool SXMediaPlayerReferenceCountedObject::AcquireStatics() {
    Live();
    return true;
}

SXMediaPlayerReferenceCountedObject::SXMediaPlayerReferenceCountedObject() {
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> guard(live.activeObjectsLock);
    live.activeObjectsSet.insert(this);
}

SXMediaPlayerReferenceCountedObject::~SXMediaPlayerReferenceCountedObject() {
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> guard(live.activeObjectsLock);
    live.activeObjectsSet.erase(this);
}

unsigned int SXMediaPlayerReferenceCountedObject::Retain(SXMediaPlayerReferenceCountedObject* object) {
    if (!object)
        return kNullObject;
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> guard(live.activeObjectsLock);
    if (live.activeObjectsSet.count(object) == 0 || object->count_ == 0)
        return kNotLive;
    ++object->count_;
    return kOkay;
}

unsigned int SXMediaPlayerReferenceCountedObject::Release(SXMediaPlayerReferenceCountedObject* object) {
    if (!object)
        return kNullObject;
    LiveObjects& live = Live();
    {
        std::lock_guard<std::mutex> guard(live.activeObjectsLock);
        if (live.activeObjectsSet.count(object) == 0)
            return kNotLive;
        if (object->count_ != 0 && --object->count_ != 0)
            return kOkay;
        // Out of the set first: from here on no other thread can reach it.
        live.activeObjectsSet.erase(object);
    }
    delete object;
    return kReleasedAndDestroyed;
}
