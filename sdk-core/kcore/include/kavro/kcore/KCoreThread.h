// kcore::Thread: an object whose run() executes on a thread of its own.
#pragma once

#include <atomic>

#include "kavro/kcore/KCoreMutex.h"
#include "kavro/kcore/kcore.h"

namespace kcore {

class Thread {
public:
    Thread();
    // Frees the thread record without joining: owners stop and join their
    // threads before destroying them.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs run(arg) on a new thread. 0 when started (or already started),
    // 1 when the attributes or the thread could not be made; the object
    // then stays startable.
    virtual int start(void* arg);
    // True once started, also after run() has returned; subclasses that
    // track their own state override it.
    virtual bool isRunning();
    // Keeps the pointer: the text must live until start() has copied it.
    virtual void setName(const char* name);

    // Takes effect at the next start().
    void createDetached() { mDetached = true; }
    // 1 when no thread was ever created or it was started detached, else
    // the result of kcore_thread_join.
    int join(void** result);
    // Ends the calling thread.
    static void exit(void* result);

    // The thread's record (null until started).
    kcore_thread* getThreadRecord() const { return mThread; }

protected:
    virtual void* run(void* arg) = 0;

    // The recursive mutex that serialises start() and join(). Subclasses
    // may use it as their own lock.
    Mutex* getMutex() { return &mMutex; }

private:
    static void* threadMain(void* self);

    kcore_thread* mThread;
    bool mDetached;
    Mutex mMutex;
    void* mArg;
    const char* mName;
    std::atomic<bool> mRunning;
    bool mStartedDetached = false;
};

}  // namespace kcore
