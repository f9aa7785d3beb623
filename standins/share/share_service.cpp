// The share stand-in. Uploads are played, not made: each file or collection
// share becomes a job with a fresh job id, handled one at a time in request
// order, and reported on "kavro/share/status/uploadStatus": status 1
// (started) with its items, status 1 again with the progress in bytes at
// each quarter ("--step-ms" apart, 200 by default), then status 2
// (finished) with an address per item and, for a collection, the
// collection's address. A private link ("createCollection") is answered at
// once on "kavro/share/status/collectionCreated" with the collection's
// address on 127.0.0.1, and its items are then uploaded as a collection job
// whose finished status carries that same address.
//
// Control ("kavro/share/command/control"): 0 pauses (the running job holds
// and a pause state goes out on "kavro/share/status/shareServicePauseState"),
// 1 resumes, 2 cancels every job, 3, 4 and 5 those to the own cloud,
// Facebook and YouTube; "kavro/share/command/cancel" cancels one job by id.
// A cancelled job ends with status 4 and error 1.
//
// Failures (status 4): a file that cannot be read, error 2; YouTube or
// Facebook without credentials ("setCredentials" with an access token),
// error 3; the test switch "--fail-uploads" (a comma list of destination
// numbers, or "*"), error 4. The files are only read (their sizes);
// credentials are kept in memory only and never logged.
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/messages/share/ShareMessages.h"
#include "kavro/messages/share/ShareTopics.h"
#include "kavro/services/Identifiers.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/ServiceWorker.h"

namespace {

using namespace PVMessageBus::ShareService;
using kavro::services::ScopedUnlock;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

// The stand-in's failure codes in "errorState".
enum ShareError : int {
    kShareErrorCancelled = 1,
    kShareErrorNoFile = 2,
    kShareErrorNoCredentials = 3,
    kShareErrorForced = 4,  // the test switch
};
constexpr int kQuarters = 4;
const char kAddressStem[] = "http://127.0.0.1/kavro/";

struct Job {
    std::string id;
    int service = ShareServiceKavro;
    bool collection = false;
    std::vector<MediaInfo> items;
    bool cancelled = false;
};

class ShareClient : public ServiceClient {
public:
    explicit ShareClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        mStep = std::chrono::milliseconds(std::clamp<long long>(shell.numberOption("step-ms", 200), 0, 60000));
        std::istringstream failing(shell.option("fail-uploads"));
        std::string item;
        while (std::getline(failing, item, ',')) {
            mFailing.insert(item);
        }
        handleMessage<PVMsgShareFile>(kavro::topics::share::kShareFile, [this](PVMsgShareFile& m) {
            enqueue(m.getShareService(), false, {m.mediaInfo});
        });
        handleMessage<PVMsgShareCollection>(kavro::topics::share::kShareCollection, [this](PVMsgShareCollection& m) {
            enqueue(m.getShareService(), true, m.collection.getVal());
        });
        handleMessage<PVMsgCreateCollection>(kavro::topics::share::kCreateCollection, [this](PVMsgCreateCollection& m) {
            auto job = newJob(ShareServiceKavro, true, m.collection.getVal());
            PVMsgCollectionCreated created;
            created.collectionURL.setVal(collectionAddress(*job));
            created.setUploadErrorState(UploadErrorNone);
            send(created);
            enqueue(std::move(job));
        });
        handleMessage<PVMessageShareCredentials>(kavro::topics::share::kSetCredentials,
                                                 [this](PVMessageShareCredentials& m) {
                                                     std::lock_guard<std::mutex> lock(mWorker.mutex);
                                                     if (m.getAccessToken().empty()) {
                                                         mCredentials.erase(m.getShareService());
                                                     } else {
                                                         mCredentials.insert(m.getShareService());
                                                     }
                                                 });
        handleMessage<PVMsgControlUploads>(kavro::topics::share::kControl,
                                           [this](PVMsgControlUploads& m) { control(m.control.getVal()); });
        handleMessage<PVMsgCancelJob>(kavro::topics::share::kCancel, [this](PVMsgCancelJob& m) {
            cancelWhere([&](const Job& job) { return job.id == m.jobId.getVal(); });
        });
        mWorker.start([this] { work(); });
    }
    ~ShareClient() override { stopWork(); }

    void stopWork() { mWorker.stop(); }

private:
    static std::shared_ptr<Job> newJob(int service, bool collection, std::vector<MediaInfo> items) {
        auto job = std::make_shared<Job>();
        job->id = kavro::services::NewUuidText();
        job->service = service;
        job->collection = collection;
        job->items = std::move(items);
        return job;
    }
    static std::string collectionAddress(const Job& job) { return kAddressStem + std::string("collections/") + job.id; }
    void enqueue(int service, bool collection, std::vector<MediaInfo> items) {
        enqueue(newJob(service, collection, std::move(items)));
    }
    void enqueue(std::shared_ptr<Job> job) {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            mJobs.push_back(job);
        }
        mWorker.wake.notify_all();
    }

    void control(int code) {
        switch (code) {
            case UploadControlPause:
            case UploadControlResume: {
                std::lock_guard<std::mutex> lock(mWorker.mutex);
                mPaused = code == UploadControlPause;
                break;
            }
            case UploadControlCancelAll:
                cancelWhere([](const Job&) { return true; });
                break;
            case UploadControlCancelKavro:
            case UploadControlCancelFacebook:
            case UploadControlCancelYouTube: {
                const int service = code == UploadControlCancelKavro      ? ShareServiceKavro
                                    : code == UploadControlCancelFacebook ? ShareServiceFacebook
                                                                          : ShareServiceYouTube;
                cancelWhere([service](const Job& job) { return job.service == service; });
                break;
            }
            default:
                mShell.log(4, "control %d ignored", code);
                return;
        }
        mWorker.wake.notify_all();
    }

    // Marks the chosen jobs cancelled: waiting ones end at once, the running
    // one at its next step.
    template <class Choose>
    void cancelWhere(Choose choose) {
        std::vector<std::shared_ptr<Job>> ended;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            if (mRunning != nullptr && choose(*mRunning)) {
                mRunning->cancelled = true;
            }
            for (auto it = mJobs.begin(); it != mJobs.end();) {
                if (choose(**it)) {
                    ended.push_back(*it);
                    it = mJobs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& job : ended) {
            report(*job, UploadStatusFailed, kShareErrorCancelled, 0, 0);
        }
        mWorker.wake.notify_all();
    }

    void report(const Job& job, int status, int error, double done, double total) {
        PVMsgUploadStatus m;
        m.setJobId(job.id);
        m.setShareService(static_cast<ShareServiceType>(job.service));
        m.setUploadStatus(static_cast<UploadStatus>(status));
        m.setUploadErrorState(static_cast<UploadError>(error));
        m.setIsACollection(job.collection);
        m.progress.setNumerator(done);
        m.progress.setDenominator(total);
        if (job.collection && status == UploadStatusFinished) {
            m.setCollectionURL(collectionAddress(job));
        }
        for (const MediaInfo& item : job.items) {
            ShareItemStatus s;
            s.setUploadStatus(static_cast<UploadStatus>(status));
            s.setUploadErrorState(static_cast<UploadError>(error));
            s.setFilename(item.getFileAtIndex(0));
            s.setKumi(item.getKumi());
            s.setMediaType(item.getMediaType());
            s.setMediaSubtype(item.getMediaSubtype());
            s.setHasTelemetry(item.HasTelemetry());
            if (status == UploadStatusFinished) {
                s.setURL(kAddressStem + std::string("media/") + (item.getKumi().empty() ? job.id : item.getKumi()));
            }
            m.shareItemList.push_back(s);
        }
        send(m);
    }

    // Returns: the job's size in bytes, or -1 when a file cannot be read.
    static double jobBytes(const Job& job) {
        double total = 0;
        for (const MediaInfo& item : job.items) {
            for (unsigned int i = 0; i < item.getNumFiles(); ++i) {
                struct stat st {};
                if (::stat(item.getFileAtIndex(i).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                    return -1;
                }
                total += static_cast<double>(st.st_size);
            }
        }
        return total;
    }

    // Called with mWorker.mutex held.
    int refusalLocked(const Job& job, double bytes) const {
        if (bytes < 0) {
            return kShareErrorNoFile;
        }
        if (job.service != ShareServiceKavro && mCredentials.count(job.service) == 0) {
            return kShareErrorNoCredentials;
        }
        if (mFailing.count("*") != 0 || mFailing.count(std::to_string(job.service)) != 0) {
            return kShareErrorForced;
        }
        return 0;
    }

    void work() {
        std::unique_lock<std::mutex> lock(mWorker.mutex);
        while (true) {
            mWorker.wake.wait(lock, [this] { return mWorker.stopping || (!mPaused && !mJobs.empty()); });
            if (mWorker.stopping) {
                return;
            }
            mRunning = mJobs.front();
            mJobs.pop_front();
            const bool go = upload(lock, *mRunning);
            mRunning.reset();
            if (!go) {
                return;
            }
        }
    }

    // Plays one job; mWorker.mutex is held by lock except while reporting and
    // waiting. Returns: false when the service stops.
    bool upload(std::unique_lock<std::mutex>& lock, Job& job) {
        double total = 0;
        {
            ScopedUnlock open(lock);
            total = jobBytes(job);
            report(job, UploadStatusStarted, UploadErrorNone, 0, std::max(total, 0.0));
        }
        const int refusal = refusalLocked(job, total);
        if (refusal != 0) {
            ScopedUnlock open(lock);
            report(job, UploadStatusFailed, refusal, 0, std::max(total, 0.0));
            return true;
        }
        for (int quarter = 1; quarter <= kQuarters; ++quarter) {
            if (mWorker.wake.wait_for(lock, mStep, [this, &job] { return mWorker.stopping || job.cancelled; })) {
                if (mWorker.stopping) {
                    return false;
                }
                break;
            }
            if (mPaused) {
                const int waiting = static_cast<int>(mJobs.size()) + 1;
                {
                    ScopedUnlock open(lock);
                    PVMsgShareServicePauseState paused;
                    paused.setUploadCount(waiting);
                    send(paused);
                }
                mWorker.wake.wait(lock, [this, &job] { return mWorker.stopping || !mPaused || job.cancelled; });
                if (mWorker.stopping) {
                    return false;
                }
            }
            if (job.cancelled) {
                break;
            }
            if (quarter < kQuarters) {
                ScopedUnlock open(lock);
                report(job, UploadStatusStarted, UploadErrorNone, total * quarter / kQuarters, total);
            }
        }
        const bool cancelled = job.cancelled;
        ScopedUnlock open(lock);
        if (cancelled) {
            report(job, UploadStatusFailed, kShareErrorCancelled, 0, total);
        } else {
            report(job, UploadStatusFinished, UploadErrorNone, total, total);
        }
        return true;
    }

    ServiceShell& mShell;
    std::chrono::milliseconds mStep{200};
    std::set<std::string> mFailing;          // fixed after construction
    std::deque<std::shared_ptr<Job>> mJobs;  // guarded by mWorker.mutex
    std::shared_ptr<Job> mRunning;           // guarded by mWorker.mutex
    std::set<int> mCredentials;              // guarded by mWorker.mutex: destinations with an access token
    bool mPaused = false;                    // guarded by mWorker.mutex
    kavro::services::ServiceWorker mWorker;  // its mutex guards the members marked so
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("share", argc, argv);
    ShareClient client(shell);
    const int result = shell.run({&client});
    client.stopWork();
    return result;
}
