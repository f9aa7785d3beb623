// The base of engine objects that several owners hold at once (the telemetry
// overlay entry). Each object counts its holders (1 after construction); the
// process keeps one set of every live object, so that Retain and Release
// refuse a pointer that does not, or no longer, name a live object instead of
// touching freed memory. The creator holds the first count and gives it up
// with Release like any other holder; the Release that brings the count to 0
// deletes the object.
//
// Threading: the set and every object's count are guarded by one process-wide
// mutex (non-recursive); construction, Retain and Release may come from any
// thread. The destructor takes that mutex too, so a derived destructor must
// not run while the caller holds it (it never does: Release deletes after
// letting go of it).
#pragma once

#include <cstdint>

class SXMediaPlayerReferenceCountedObject {
public:
    // Results of Retain and Release. 0x801 is not an engine status code: a
    // caller that treats every non-zero result as failure tests for it first.
    enum Result : unsigned int {
        kOkay = 0,
        kNullObject = 1,
        kNotLive = 2,  // not in the live set, or a count of 0
        kReleasedAndDestroyed = 0x801,
    };

    SXMediaPlayerReferenceCountedObject();
    // Takes the object out of the live set when it is still listed (an owner
    // that deletes it directly), so later Retain or Release calls refuse it.
    virtual ~SXMediaPlayerReferenceCountedObject();
    SXMediaPlayerReferenceCountedObject(const SXMediaPlayerReferenceCountedObject&) = delete;
    SXMediaPlayerReferenceCountedObject& operator=(const SXMediaPlayerReferenceCountedObject&) = delete;

    // The live set and its mutex are ready before any code runs. Returns true.
    static bool AcquireStatics();
    // Adds a holder. Returns 0; 1 for null; 2 for an object that is not live
    // or whose count is 0 (count unchanged).
    static unsigned int Retain(SXMediaPlayerReferenceCountedObject* object);
    // Drops a holder. Returns 0 while holders remain; 0x801 when the count
    // reached 0 (or already was 0) and the object was taken out of the set
    // and deleted; 1 for null; 2 for an object that is not live.
    static unsigned int Release(SXMediaPlayerReferenceCountedObject* object);

private:
    int64_t count_ = 1;  // guarded by the process-wide mutex
};
