#include "kavro/kcore/KCoreThread.h"

#include "kavro/kcore/KCoreAutoLock.h"

namespace kcore {

Thread::Thread() : mThread(nullptr), mDetached(false), mArg(nullptr), mName("kcore_thread"), mRunning(false) {}

Thread::~Thread() {
    if (mThread)
        kcore_thread_destroy(mThread);
}

void* Thread::threadMain(void* self) {
    Thread* t = static_cast<Thread*>(self);
    return t->run(t->mArg);
}

int Thread::start(void* arg) {
    AutoLock lock(&mMutex);
    if (mRunning.load())
        return 0;
    kcore_threadattr* attr = kcore_threadattr_create();
    if (!attr)
        return 1;
    if (kcore_threadattr_init(attr) != 0) {
        kcore_threadattr_destroy(attr);
        return 1;
    }
    if (mDetached)
        kcore_threadattr_setdetachstate(attr, KCORE_THREAD_DETACHED);
    mArg = arg;
    kcore_thread* record = kcore_thread_create(attr, &Thread::threadMain, this, 0, mName, nullptr);
    kcore_threadattr_destroy(attr);
    if (!record)
        return 1;
    mThread = record;
    mStartedDetached = mDetached;
    mRunning.store(true);
    return 0;
}

bool Thread::isRunning() {
    return mRunning.load();
}

void Thread::setName(const char* name) {
    mName = name;
}

int Thread::join(void** result) {
    AutoLock lock(&mMutex);
    if (!mThread || mStartedDetached)  // joining a detached thread is undefined
        return 1;
    return kcore_thread_join(mThread, result);
}

void Thread::exit(void* result) {
    kcore_thread_exit(result);
}

}  // namespace kcore
