// The base of every element that travels through a keyed queue: render
// records and image sets keyed by playlist frame index, images and sample
// buffers keyed by GUID text.
//
// An entry knows its own key and carries the sequence number that the queue
// stamps on it when it is pushed (0 when made); the queue orders its
// elements by that number. The entry is owned by whoever made it, never by a
// queue. Not synchronized: a queue writes the number under its own lock, and
// an entry is in at most one queue at a time.
#pragma once

template <typename Key>
class SXMediaPlayerKeyedQueueEntry {
public:
    SXMediaPlayerKeyedQueueEntry() = default;
    SXMediaPlayerKeyedQueueEntry(const SXMediaPlayerKeyedQueueEntry&) = default;
    SXMediaPlayerKeyedQueueEntry& operator=(const SXMediaPlayerKeyedQueueEntry&) = default;
    virtual ~SXMediaPlayerKeyedQueueEntry() = default;

    // Returns the key under which the entry is queued and looked up.
    virtual Key GetKey() const = 0;

    // Stores the queue's sequence number; returns nothing.
    virtual void SetBigCounter(unsigned long long counter) { bigCounter_ = counter; }
    // Returns the sequence number last stored, 0 for a new entry.
    virtual unsigned long long GetBigCounter() const { return bigCounter_; }

private:
    unsigned long long bigCounter_ = 0;
};
