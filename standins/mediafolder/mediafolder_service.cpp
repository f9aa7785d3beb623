// The media-folder stand-in: the watch list and the indexing of folders.
//
//  - "kavro/mediafolder/command/getWatchList" is answered with the list on
//    "kavro/mediafolder/status/folderList"; the list goes out again after
//    every change, and once on each connect, followed by "true" on
//    "kavro/mediafolder/status/ready";
//  - "addWatch" (a retained request, cleared once handled) watches a folder
//    and indexes it; a folder already watched is indexed again;
//  - "deleteWatch" ends a watch and asks the media service to take the
//    folder's media out of the library;
//  - "indexFolder" indexes a folder: a walk down to "--max-depth" (4) folder
//    levels that hands each media file the engine opens (by the engine's
//    table of accepted kinds) to the media service as an add request,
//    announced by an index-start notice, with progress notices in percent and
//    a finish notice whose count is the number of files handed over. Hidden entries and symbolic links are not
//    followed. Runs one at a time on the indexing thread, in request order.
//
// The watched folders are only read. A watch is "connected" while its
// folder exists.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/importers/MediaKinds.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/messages/mediafolder/MediaFolderTopics.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/ServiceWorker.h"

namespace {

using namespace PVMessageBus::MediaFolderService;
using kavro::services::ScopedUnlock;
using kavro::services::OfferTo;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

const char* const kAddWatchTopic = kavro::topics::mediafolder::kAddWatch;
constexpr long long kMaxReference = 0x7fffffff;

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file the engine opens, by the engine's table of accepted kinds (its
// ending, and its first bytes where they show another container).
bool isMedia(const std::string& path) {
    return kavro::media_kinds::KindOfFile(path) != kavro::media_kinds::Kind::None;
}

// The media files below folder, depth levels of sub-folders at most, each
// folder's entries in name order.
void walk(const std::string& folder, int depth, std::vector<std::string>* files) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode) && depth > 0) {
            walk(path, depth - 1, files);
        } else if (S_ISREG(st.st_mode) && isMedia(path)) {
            files->push_back(path);
        }
    }
}

struct Watch {
    int reference = 0;
    std::string path;
};

struct IndexJob {
    std::string folder;
    bool preventZeroAlert = false;
};

class MediaFolderClient : public ServiceClient {
public:
    explicit MediaFolderClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        mMaxDepth = static_cast<int>(std::clamp<long long>(shell.numberOption("max-depth", 4), 0, 64));
        load();
        handleMessage<PVWatchFolderListMsg>(kavro::topics::mediafolder::kGetWatchList,
                                            [this](PVWatchFolderListMsg&) { sendList(); });
        handle(kAddWatchTopic, [this](const std::string&, const std::string& text) {
            if (!text.empty()) {
                OfferTo<PVAddWatchFolderMsg>(text, [this](PVAddWatchFolderMsg& m) { addWatch(m); });
                clearRetainedTopic(kAddWatchTopic);
            }
        });
        handleMessage<PVDeleteWatchFolderMsg>(kavro::topics::mediafolder::kDeleteWatch,
                                              [this](PVDeleteWatchFolderMsg& m) { deleteWatch(m); });
        handleMessage<PVIndexFolderMsg>(kavro::topics::mediafolder::kIndexFolder, [this](PVIndexFolderMsg& m) {
            const auto folder = m.GetIndexFolder();
            enqueue({folder != nullptr ? folder->Path() : std::string(), m.GetPreventZeroIndexResultAlert()});
        });
        mWorker.start([this] { indexLoop(); });
    }
    ~MediaFolderClient() override { stopIndexing(); }

    void stopIndexing() { mWorker.stop(); }

protected:
    void onReady() override {
        sendList();
        sendText(kavro::topics::mediafolder::kReady, "true");
    }

private:
    void load() {
        cJSON* state = mShell.loadState();
        const cJSON* next = cJSON_GetObjectItem(state, "next");
        const cJSON* list = cJSON_GetObjectItem(state, "watches");
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        const int n = list != nullptr && (list->type & 0xFF) == cJSON_Array ? cJSON_GetArraySize(list) : 0;
        for (int i = 0; i < n; ++i) {
            const cJSON* item = cJSON_GetArrayItem(list, i);
            const cJSON* ref = cJSON_GetObjectItem(item, "reference");
            const cJSON* path = cJSON_GetObjectItem(item, "path");
            if (ref != nullptr && path != nullptr && (ref->type & 0xFF) == cJSON_Number &&
                (path->type & 0xFF) == cJSON_String && ref->valueint > 0 && ref->valueint < kMaxReference) {
                const int reference = static_cast<int>(ref->valueint);
                mWatches.push_back({reference, path->valuestring});
                mNextReference = std::max(mNextReference, reference + 1);
            }
        }
        if (next != nullptr && (next->type & 0xFF) == cJSON_Number && next->valueint > mNextReference &&
            next->valueint < kMaxReference) {
            mNextReference = static_cast<int>(next->valueint);
        }
        cJSON_Delete(state);
    }

    // Called with mWorker.mutex held.
    void saveLocked() {
        cJSON* state = cJSON_CreateObject();
        cJSON_AddNumberToObject(state, "next", mNextReference);
        cJSON* list = cJSON_CreateArray();
        for (const Watch& w : mWatches) {
            cJSON* item = cJSON_CreateObject();
            cJSON_AddNumberToObject(item, "reference", w.reference);
            cJSON_AddStringToObject(item, "path", w.path.c_str());
            cJSON_AddItemToArray(list, item);
        }
        cJSON_AddItemToObject(state, "watches", list);
        const int result = mShell.saveState(state);
        cJSON_Delete(state);
        if (result != kavro::services::kShellSuccess) {
            mShell.log(1, "watch list not saved: %s", kavro::services::ShellResultText(result));
        }
    }

    void sendList() {
        std::vector<_PVWatchInfo> list;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            for (const Watch& w : mWatches) {
                list.push_back({w.reference, w.path, isFolder(w.path)});
            }
        }
        PVWatchFolderListResponseMsg response;
        response.SetWatchFolderList(list);
        send(response);
    }

    void addWatch(PVAddWatchFolderMsg& request) {
        const auto folder = request.GetWatchFolder();
        const std::string path = folder != nullptr ? folder->Path() : std::string();
        if (path.empty() || path[0] != '/') {
            mShell.log(4, "watch request without a folder");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            const bool known =
                std::any_of(mWatches.begin(), mWatches.end(), [&](const Watch& w) { return w.path == path; });
            if (!known) {
                mWatches.push_back({mNextReference++, path});
                saveLocked();
            }
        }
        sendList();
        enqueue({path, false});
    }

    void deleteWatch(PVDeleteWatchFolderMsg& request) {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            const int reference = static_cast<int>(request.GetWatchReferenceNumber());
            auto it = std::find_if(mWatches.begin(), mWatches.end(),
                                   [&](const Watch& w) { return w.reference == reference; });
            if (it == mWatches.end()) {
                return;
            }
            path = it->path;
            mWatches.erase(it);
            saveLocked();
        }
        sendList();
        PVMessageBus::MediaService::PVMsgFolderContentsRemoveFromLibrary remove;
        remove.SetFolderPath(path);
        send(remove);
    }

    void enqueue(IndexJob job) {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            mJobs.push_back(std::move(job));
        }
        mWorker.wake.notify_all();
    }

    void indexLoop() {
        std::unique_lock<std::mutex> lock(mWorker.mutex);
        while (true) {
            mWorker.wake.wait(lock, [this] { return mWorker.stopping || !mJobs.empty(); });
            if (mWorker.stopping) {
                return;
            }
            IndexJob job = std::move(mJobs.front());
            mJobs.pop_front();
            const std::string batch = std::to_string(std::time(nullptr)) + "-" + std::to_string(++mRuns);
            {
                ScopedUnlock open(lock);
                index(job, batch);
            }
        }
    }

    bool stopping() {
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        return mWorker.stopping;
    }

    // Runs on the indexing thread.
    void index(const IndexJob& job, const std::string& batch) {
        const auto location = KavroFileURIObj::CreateKavroFileURI(job.folder, nullptr);
        PVIndexFolderStartMsg start;
        start.SetIndexFolder(location);
        start.SetPreventZeroIndexResultAlert(job.preventZeroAlert);
        send(start);
        std::vector<std::string> files;
        if (!job.folder.empty() && job.folder[0] == '/') {
            walk(job.folder, mMaxDepth, &files);
        }
        unsigned int sent = 0;
        int lastPercent = -1;
        for (const std::string& file : files) {
            if (stopping()) {
                return;
            }
            PVMessageBus::MediaService::PVMsgAddMediaReq add;
            add.SetPath(file);
            add.SetFolder(job.folder);
            add.SetBatchId(batch);
            send(add);
            ++sent;
            const int percent = static_cast<int>(sent * 100 / files.size());
            if (percent != lastPercent) {
                PVIndexFolderProgressMsg progress;
                progress.SetProgressPercent(static_cast<unsigned int>(percent));
                send(progress);
                lastPercent = percent;
            }
        }
        if (files.empty()) {
            PVIndexFolderProgressMsg progress;
            progress.SetProgressPercent(100);
            send(progress);
        }
        PVIndexFolderFinishMsg finish;
        finish.SetFolderCount(sent);
        finish.SetFolderURI(location);
        finish.SetPreventZeroIndexResultAlert(job.preventZeroAlert);
        send(finish);
        mShell.log(8, "indexed %u media files", sent);
    }

    ServiceShell& mShell;
    int mMaxDepth = 4;
    std::vector<Watch> mWatches;             // guarded by mWorker.mutex
    int mNextReference = 1;                  // guarded by mWorker.mutex
    std::deque<IndexJob> mJobs;              // guarded by mWorker.mutex
    unsigned long mRuns = 0;                 // guarded by mWorker.mutex
    kavro::services::ServiceWorker mWorker;  // its mutex guards the members marked so
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("mediafolder", argc, argv);
    MediaFolderClient client(shell);
    const int result = shell.run({&client});
    client.stopIndexing();
    return result;
}
