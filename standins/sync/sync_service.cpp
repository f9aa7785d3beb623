// The sync stand-in. Cloud downloads are played, not made: for each kumi of
// a download request ("kavro/sync/status/download") it reports, on
// "kavro/sync/status/state", a queued state, a downloading state at each
// quarter of the transfer ("--step-ms" apart, 200 by default) and a
// finished state, and then tells the media service that the item is on this
// computer again (an update request with sync status local and uploaded).
// Items are handled one at a time, in request order.
//
// "kavro/sync/status/control" with "Control" 0 pauses: the running item
// reports a paused state and holds until "Control" 1 resumes it. A check
// request ("kavro/sync/status/check") finds no new cloud media and reports
// nothing.
//
// Test switch: "--fail-downloads" (a comma list of kumis, or "*" for all)
// makes those downloads fail half-way with a failed state and error 1.
#include <algorithm>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/messages/sync/PVMsgSyncService.h"
#include "kavro/messages/sync/SyncTopics.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/ServiceWorker.h"

namespace {

using namespace PVMessageBus::SyncMsgs;
using kavro::services::ScopedUnlock;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

// The stand-in's download states in "syncStatus".
enum SyncState : int {
    kSyncQueued = 1,
    kSyncDownloading = 2,
    kSyncFinished = 3,
    kSyncFailed = 4,
    kSyncPaused = 5,
};
// Its error codes in "errorNumber".
enum SyncError : int {
    kSyncErrorNone = 0,
    kSyncErrorDownloadFailed = 1,
};
constexpr int kQuarters = 4;

class SyncClient : public ServiceClient {
public:
    explicit SyncClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        mStep = std::chrono::milliseconds(std::clamp<long long>(shell.numberOption("step-ms", 200), 0, 60000));
        std::istringstream failing(shell.option("fail-downloads"));
        std::string kumi;
        while (std::getline(failing, kumi, ',')) {
            mFailing.push_back(kumi);
        }
        handleMessage<PVMsgDownloadCloudMedia>(kavro::topics::sync::kDownload,
                                               [this](PVMsgDownloadCloudMedia& m) { queue(m.kumis.getVal()); });
        handleMessage<PVMsgControlSync>(kavro::topics::sync::kControl,
                                        [this](PVMsgControlSync& m) { control(m.Control.getVal()); });
        handleMessage<PVMsgCheckCloudMedia>(kavro::topics::sync::kCheck,
                                            [this](PVMsgCheckCloudMedia&) { mShell.log(8, "no new cloud media"); });
        mWorker.start([this] { work(); });
    }
    ~SyncClient() override { stopWork(); }

    void stopWork() { mWorker.stop(); }

private:
    // Reports every item queued before the worker may start on any of them.
    void queue(const std::vector<std::string>& kumis) {
        std::vector<std::string> items;
        for (const std::string& kumi : kumis) {
            if (!kumi.empty()) {
                items.push_back(kumi);
            }
        }
        size_t waiting = 0;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            waiting = mQueue.size();
        }
        for (size_t i = 0; i < items.size(); ++i) {
            report(items[i], kSyncQueued, 0.0, 0, waiting + i + 1);
        }
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            mQueue.insert(mQueue.end(), items.begin(), items.end());
        }
        mWorker.wake.notify_all();
    }

    void control(int value) {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            mPaused = value == SyncControlPause;
        }
        mShell.log(8, "sync %s", value == SyncControlPause ? "paused" : "resumed");
        mWorker.wake.notify_all();
    }

    void report(const std::string& kumi, int state, double progress, int error, size_t waiting) {
        PVMsgMediaSyncUpdate update;
        update.kumi.setVal(kumi);
        update.syncStatus.setVal(state);
        update.count.setVal(static_cast<int>(waiting));
        update.filecount.setVal(state == kSyncFinished ? 1 : 0);
        update.filetotal.setVal(1);
        update.progress.setVal(progress);
        update.errorNumber.setVal(error);
        send(update);
    }

    bool fails(const std::string& kumi) const {
        return std::find(mFailing.begin(), mFailing.end(), kumi) != mFailing.end() ||
               std::find(mFailing.begin(), mFailing.end(), "*") != mFailing.end();
    }

    void work() {
        std::unique_lock<std::mutex> lock(mWorker.mutex);
        while (true) {
            mWorker.wake.wait(lock, [this] { return mWorker.stopping || (!mPaused && !mQueue.empty()); });
            if (mWorker.stopping) {
                return;
            }
            const std::string kumi = mQueue.front();
            mQueue.pop_front();
            if (!download(lock, kumi)) {
                return;
            }
        }
    }

    // Plays one download, mWorker.mutex held by lock except while reporting and
    // waiting. Returns: false when the service stops.
    bool download(std::unique_lock<std::mutex>& lock, const std::string& kumi) {
        for (int quarter = 0; quarter < kQuarters; ++quarter) {
            const double progress = static_cast<double>(quarter) / kQuarters;
            if (mPaused) {
                const size_t waiting = mQueue.size();
                {
                    ScopedUnlock open(lock);
                    report(kumi, kSyncPaused, progress, kSyncErrorNone, waiting);
                }
                mWorker.wake.wait(lock, [this] { return mWorker.stopping || !mPaused; });
            }
            if (mWorker.stopping) {
                return false;
            }
            const size_t waiting = mQueue.size();
            if (quarter == kQuarters / 2 && fails(kumi)) {
                ScopedUnlock open(lock);
                report(kumi, kSyncFailed, progress, kSyncErrorDownloadFailed, waiting);
                return true;
            }
            {
                ScopedUnlock open(lock);
                report(kumi, kSyncDownloading, progress, kSyncErrorNone, waiting);
            }
            if (mWorker.wake.wait_for(lock, mStep, [this] { return mWorker.stopping; })) {
                return false;
            }
        }
        const size_t waiting = mQueue.size();
        ScopedUnlock open(lock);
        report(kumi, kSyncFinished, 1.0, kSyncErrorNone, waiting);
        PVMessageBus::MediaService::PVMsgUpdateMediaReq home;
        home.kumi.setVal(kumi);
        home.SetSyncStatus(PVMessageBus::MediaSyncLocal | PVMessageBus::MediaSyncUploaded);
        send(home);
        return true;
    }

    ServiceShell& mShell;
    std::chrono::milliseconds mStep{200};
    std::vector<std::string> mFailing;       // fixed after construction
    std::deque<std::string> mQueue;          // guarded by mWorker.mutex
    bool mPaused = false;                    // guarded by mWorker.mutex
    kavro::services::ServiceWorker mWorker;  // its mutex guards the members marked so
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("sync", argc, argv);
    SyncClient client(shell);
    const int result = shell.run({&client});
    client.stopWork();
    return result;
}
