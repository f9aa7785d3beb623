// An event thread: a kcore::Thread that drains an urgent and a normal queue
// of events, one event at a time, urgent events first. Subclasses supply
// processEvent(), which runs on the thread without the lock held and owns
// the event it is given.
#pragma once

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreMutex.h"
#include "kavro/kcore/KCoreThread.h"
#include "kavro/kcore/TCList.h"

namespace kcore {

// Ends the process when an event thread is destroyed while still alive.
[[noreturn]] inline void eventThreadAliveAbort(const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: (!this->isAlive()), file %s, line %d.\n", file, line);
    std::abort();
}

template <class E, class Q = TCList::FIFOList<E>>
class EventThreadBase : private kcore::Thread {
public:
    enum State { kNotStarted = 0, kRunning = 1, kPaused = 2, kStopped = 3 };

    EventThreadBase() = default;
    EventThreadBase(const EventThreadBase&) = delete;
    EventThreadBase& operator=(const EventThreadBase&) = delete;

    virtual ~EventThreadBase() {
        if (isAlive()) {
            eventThreadAliveAbort("kavro-sdk-core/kcore/ifc/cpp/include/KCoreEventThread", 30);
        }
        terminate();
        kcore::AutoLock lock(&mLock);
        mNormal.Truncate();
        mUrgent.Truncate();
    }

    // Starts the thread once; a thread that was started before (even if it
    // has stopped since) is never started again and gives 1.
    virtual int start(void* arg) override {
        kcore::AutoLock lock(&mLock);
        if (mState != kNotStarted) {
            return 1;
        }
        if (kcore::Thread::start(arg) != 0) {
            return 1;
        }
        mStarted = true;
        while (mState == kNotStarted) {
            mStartedCond.wait(&mLock);
        }
        return 0;
    }

    virtual bool isRunning() override {
        kcore::AutoLock lock(&mLock);
        return mState == kRunning;
    }

    virtual void pause(bool async) {
        kcore::AutoLock lock(&mLock);
        if (mState != kRunning) {
            return;
        }
        mPauseRequested = true;
        mWakeCond.signal();
        if (async || onEventThread()) {
            return;
        }
        while (mState == kRunning && mPauseRequested && !mStopRequested) {
            mPausedCond.wait(&mLock);
        }
    }

    virtual void resume() {
        kcore::AutoLock lock(&mLock);
        mPauseRequested = false;
        if (mState == kPaused) {
            mState = kRunning;
            mResumeCond.signal();
        }
    }

    // Stops the thread and waits for it. Called on the event thread itself
    // (from a handler) it only asks the loop to end after the handler.
    virtual void terminate() {
        kcore::AutoLock lock(&mLock);
        const bool self = onEventThread();
        if (mState == kRunning || mState == kPaused) {
            mStopRequested = true;
            if (mState == kPaused) {
                mResumeCond.signal();
            }
            mWakeCond.signal();
            if (self) {
                return;
            }
            while (mState != kStopped) {
                mStoppedCond.wait(&mLock);
            }
        }
        if (mState == kStopped && mStarted && !mJoined && !self) {
            mJoined = true;
            kcore::Thread::join(nullptr);
        }
    }

    virtual void addEvent(E* e) { queue(e, &mNormal, false); }
    virtual void addEventToFront(E* e) { queue(e, &mNormal, true); }
    virtual void addUrgentEvent(E* e) { queue(e, &mUrgent, false); }

    virtual bool isPaused() {
        kcore::AutoLock lock(&mLock);
        return mState == kPaused;
    }

    virtual bool isAlive() { return isRunning() || isPaused(); }

    virtual void processEvent(E* e) = 0;

    // The next event to handle: the urgent queue's head, else the normal
    // queue's head, else null.
    virtual E* getNextEvent() {
        kcore::AutoLock lock(&mLock);
        E* e = mUrgent.GetHead();
        return e ? e : mNormal.GetHead();
    }

protected:
    int state() {
        kcore::AutoLock lock(&mLock);
        return mState;
    }

    bool onEventThread() { return mStarted && mThreadIdKnown && pthread_equal(mThreadId, pthread_self()); }

    virtual void* run(void*) override {
        mLock.lock();
        mThreadId = pthread_self();
        mThreadIdKnown = true;
        mState = kRunning;
        mStartedCond.broadcast();
        while (!mStopRequested) {
            if (mPauseRequested) {
                mPauseRequested = false;
                mState = kPaused;
                mPausedCond.broadcast();
                while (mState == kPaused && !mStopRequested) {
                    mResumeCond.wait(&mLock);
                }
                mState = kRunning;
                mLock.unlock();
            } else {
                E* e = getNextEvent();
                mLock.unlock();
                if (e) {
                    processEvent(e);
                } else {
                    mLock.lock();
                    if (!mStopRequested && !mPauseRequested && mUrgent.IsEmpty() && mNormal.IsEmpty()) {
                        mWakeCond.wait(&mLock);
                    }
                    mLock.unlock();
                }
            }
            mLock.lock();
        }
        mState = kStopped;
        mStoppedCond.broadcast();
        mPausedCond.broadcast();
        mLock.unlock();
        return nullptr;
    }

private:
    void queue(E* e, Q* q, bool front) {
        if (!e) {
            return;
        }
        kcore::AutoLock lock(&mLock);
        if (mState == kStopped) {
            delete e;
            return;
        }
        if (front) {
            q->PutHead(e);
        } else {
            q->PutTail(e);
        }
        mWakeCond.signal();
    }

    kcore::Mutex mLock;
    bool mStopRequested = false;
    bool mPauseRequested = false;
    int mState = kNotStarted;
    kcore::Condition mWakeCond;
    kcore::Condition mPausedCond;
    kcore::Condition mResumeCond;
    kcore::Condition mStoppedCond;
    kcore::Condition mStartedCond;
    Q mNormal;
    Q mUrgent;
    bool mStarted = false;
    bool mJoined = false;
    bool mThreadIdKnown = false;
    pthread_t mThreadId{};
};

template <class E>
class EventThread : public EventThreadBase<E, TCList::FIFOList<E>> {};

}  // namespace kcore
