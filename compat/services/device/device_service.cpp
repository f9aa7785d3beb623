// The device stand-in. Cameras are volume folders in "--volumes-dir": each
// sub-folder with a DCIM folder and a "MISC/version.txt" is one camera (a
// JSON object there may name its "model", "firmware" and "serial"; the
// serial, else the folder's name, is its device id; "clock_offset", seconds,
// is how far its clock is off, in place of "--clock-offset"; "new": true
// lists it as new until its settings are first updated). The folder is
// looked at every "--interval-ms" (1000).
//
//  - A camera that appears is announced "Discovering" on the retained
//    connected-devices status, its DCIM files are counted with enumeration
//    progress, and it is announced "Ready"; one that goes away leaves the
//    list. With "--battery-level" (0 to 1) its battery status comes first,
//    before the camera is listed, as a camera reports its power on arrival;
//    with "--clock-offset" (seconds, not 0) a clock-sync request follows the
//    listing. The volumes are watched on their own thread, so that cameras
//    come and go while another one offloads.
//  - An offload copies the camera's DCIM files, under their own names and in
//    their own sub-folders of DCIM (so that same-named files of two folders
//    stay apart), into the import folder: the "OffloadDirectoryURI" user
//    setting, else the device's offload location, which its record
//    announces: "--import-dir", else the setting's own default, the folder
//    "Kavro" in the user's Pictures folder (made when missing). It ends with
//    11026 when the import folder is missing, with 11020 before anything is
//    copied when it lacks the space (statvfs, at most "--free-space-limit"
//    bytes when given), with 11025 when cancelled,
//    with 11018 when the volume goes away; a file already there with the
//    same size counts as offloaded. Progress goes out per file, "--step-ms"
//    (0) apart.
//  - A settings update keeps the camera's name and switches, which its
//    record carries from then on.
//  - A delete removes from the card the files whose copy is in the import
//    folder with the same size; its end comes before the list that shows
//    the camera ready again.
//  - Firmware: "--firmware-catalogue" names a JSON file mapping a model to
//    its newest firmware ({"Test Cam": {"version": "2.0", "critical": false,
//    "notes": "...", "date": "..."}}); a camera of a listed model carries the
//    firmware record, and one with an older version is told that the image
//    was fetched. An update request plays phases 1 (in quarters), 2 and 3 and
//    ends with 0, after which the camera reports the new version; nothing is
//    written to the card. A model without an entry ends with 11070.
//  Work runs on one thread, one request at a time, beside the watcher. Test switches:
//  "--offload-error", "--delete-error" and "--firmware-error" end every
//  offload, delete or update with that code instead, before anything is
//  copied, deleted or played (a failed delete is listed as deleting first).
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/compat/FileIO.h"
#include "kavro/compat/Folders.h"
#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/ServiceWorker.h"

namespace {

using namespace PVMessageBus::DeviceService;
using kavro::services::ScopedUnlock;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

// The device service's end codes (11000 plus the service's number).
enum DeviceCode : unsigned int {
    kDeviceOk = 0,
    kDeviceUnplugged = 11018,
    kDeviceSomeFilesFailed = 11019,
    kDeviceNoSpace = 11020,
    kDeviceSomeDeletesFailed = 11023,
    kDeviceCancelled = 11025,
    kDeviceNoDestination = 11026,
    kDeviceNoFirmware = 11070,  // the catalogue holds no firmware for the model (the stand-in's own)
};

struct CardFile {
    std::string path;
    std::string name;
    std::string relative;  // below DCIM: its sub-folders and name
    unsigned long long size = 0;
};

struct Camera {
    std::string id;
    std::string volume;
    std::string model;
    std::string firmware;
    std::string state = "Discovering";
    std::string previousState;
    std::vector<CardFile> files;
    std::string friendlyName;  // as the user set it; empty: the model's (else the id)
    bool autoOffload = false;
    bool autoDelete = false;
    bool isNew = false;         // not set up yet: listed as new until a settings update
    long long clockOffset = 0;  // seconds the camera's clock is off
};

enum class WorkKind { kOffload, kDelete, kFirmware };

struct Work {
    std::string deviceId;
    WorkKind kind = WorkKind::kOffload;
};

// One model's newest firmware in the configured catalogue.
struct CatalogueEntry {
    std::string version;
    std::string notes;
    std::string date;
    bool critical = false;
};

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') {
                out.emplace_back(e->d_name);
            }
        }
        ::closedir(dir);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The regular files below folder (three levels), in name order; prefix is
// folder's own path below the card's DCIM ("" for DCIM itself).
void cardFiles(const std::string& folder, int depth, std::vector<CardFile>* out, const std::string& prefix = "") {
    for (const std::string& name : names(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode) && depth > 0) {
            cardFiles(path, depth - 1, out, prefix + name + "/");
        } else if (S_ISREG(st.st_mode)) {
            out->push_back({path, name, prefix + name, static_cast<unsigned long long>(st.st_size)});
        }
    }
}

// The copy of file in folder dest, when one with its size is there.
bool offloadedTo(const std::string& dest, const CardFile& file) {
    struct stat st {};
    return !dest.empty() && ::stat((dest + "/" + file.relative).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<unsigned long long>(st.st_size) == file.size;
}

// The setting's default import folder: "Kavro" in the user's Pictures.
std::string defaultImportFolder() {
    std::unique_ptr<KavroFileManager> files = KavroFileManager::CreateFileManager();
    const KavroFileURIRef pictures = files->PicturesDirectory();
    const KavroFileURIRef folder = pictures ? pictures->KavroFileURIByAppendingPathComponent("Kavro") : nullptr;
    return folder ? folder->Path() : std::string();
}

// The volume's "MISC/version.txt" in any letter case, or "".
std::string versionFile(const std::string& volume) {
    for (const std::string& name : names(volume + "/MISC")) {
        if (strcasecmp(name.c_str(), "version.txt") == 0) {
            return volume + "/MISC/" + name;
        }
    }
    return std::string();
}

std::string jsonText(const cJSON* object, const char* key) {
    const cJSON* item = object != nullptr ? cJSON_GetObjectItem(object, key) : nullptr;
    return item != nullptr && (item->type & 0xFF) == cJSON_String ? item->valuestring : "";
}

class DeviceClient : public ServiceClient {
public:
    explicit DeviceClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        mVolumes = shell.option("volumes-dir");
        mImportDir = shell.option("import-dir");
        mDefaultLocation = mImportDir.empty();
        if (mDefaultLocation) {
            mImportDir = defaultImportFolder();
        }
        mStep = std::chrono::milliseconds(std::clamp<long long>(shell.numberOption("step-ms", 0), 0, 60000));
        mInterval =
            std::chrono::milliseconds(std::clamp<long long>(shell.numberOption("interval-ms", 1000), 10, 60000));
        mOffloadError = static_cast<unsigned int>(shell.numberOption("offload-error", 0));
        mDeleteError = static_cast<unsigned int>(shell.numberOption("delete-error", 0));
        mClockOffset = std::clamp<long long>(shell.numberOption("clock-offset", 0), -2147483648LL, 2147483647LL);
        mFreeSpaceLimit = shell.numberOption("free-space-limit", -1);
        mBattery = shell.option("battery-level");
        mFirmwareError = static_cast<unsigned int>(shell.numberOption("firmware-error", 0));
        loadCatalogue(shell.option("firmware-catalogue"));
        handleMessage<PVOffloadAllMsg>("kavro/device/command/offload", [this](PVOffloadAllMsg& m) {
            queue({m.GetDeviceId(), WorkKind::kOffload});
        });
        handleMessage<PVDeleteAllMsg>("kavro/device/command/deleteMedia", [this](PVDeleteAllMsg& m) {
            queue({m.GetDeviceId(), WorkKind::kDelete});
        });
        handleMessage<PVFirmwareUpdateMsg>("kavro/device/command/firmwareUpdate", [this](PVFirmwareUpdateMsg& m) {
            queue({m.GetDeviceId(), WorkKind::kFirmware});
        });
        handleMessage<PVUpdateFirmwareToDeleteResponseMsg>("kavro/device/command/updateFirmwareToDeleteResponse",
                                                           [this](PVUpdateFirmwareToDeleteResponseMsg& m) {
                                                               if (m.GetUpdateFirmwareNow()) {
                                                                   queue({m.GetDeviceId(), WorkKind::kFirmware});
                                                               }
                                                           });
        handleMessage<PVOffloadCancelledMsg>("kavro/device/command/offloadCancelled",
                                             [this](PVOffloadCancelledMsg& m) { cancel(m.GetDeviceId()); });
        handleMessage<PVDeleteCancelledMsg>("kavro/device/command/deleteMediaCancelled",
                                            [this](PVDeleteCancelledMsg& m) { cancel(m.GetDeviceId()); });
        handleMessage<PVCameraSettingsUpdateMsg>("kavro/device/command/cameraSettingsUpdate",
                                                 [this](PVCameraSettingsUpdateMsg& m) { updateSettings(m); });
        handleMessage<PVAllDevicesRequestMsg>("kavro/device/command/allDevicesRequest",
                                              [this](PVAllDevicesRequestMsg&) { announce(); });
        mWatcher.start([this] { watch(); });
        mWorker.start([this] { loop(); });
    }
    ~DeviceClient() override { stopWork(); }
    void stopWork() {
        mWatcher.stop();
        mWorker.stop();
    }

protected:
    void onReady() override {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            mAnnounce = true;
            mOnBus = true;
            mWorker.wake.notify_all();
        }
        std::lock_guard<std::mutex> lock(mWatcher.mutex);
        mWatching = true;
        mWatcher.wake.notify_all();
    }

private:
    // A camera's name and switches as the user set them; the list says so.
    void updateSettings(PVCameraSettingsUpdateMsg& m) {
        {
            std::lock_guard<std::mutex> lock(mListMutex);
            auto it = mCameras.find(m.GetDeviceId());
            if (it == mCameras.end()) {
                return;
            }
            it->second.friendlyName = m.GetFriendlyName();
            it->second.autoOffload = m.GetAutoOffload();
            it->second.autoDelete = m.GetAutoDelete();
            it->second.isNew = false;
        }
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        mAnnounce = true;
        mWorker.wake.notify_all();
    }

    void queue(Work work) {
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        mCancelled.erase(work.deviceId);
        mWork.push_back(std::move(work));
        mWorker.wake.notify_all();
    }

    void cancel(const std::string& id) {
        {
            std::lock_guard<std::mutex> lock(mWorker.mutex);
            mCancelled.insert(id);
        }
        mWorker.wake.notify_all();
    }

    // The pause between two files; a cancel or the service's stop cuts it
    // short. Runs on the worker.
    void pauseBetweenFiles(const std::string& id) {
        if (mStep.count() == 0) {
            return;
        }
        std::unique_lock<std::mutex> lock(mWorker.mutex);
        mWorker.wake.wait_for(lock, mStep, [&] { return mWorker.stopping || mCancelled.count(id) != 0; });
    }

    bool cancelled(const std::string& id) {
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        return mCancelled.count(id) != 0;
    }

    // The import folder: the setting's, else the device's offload location.
    std::string destination() const {
        std::shared_ptr<PVUserSettingsObj> settings = GetActiveSettingsObj();
        if (settings != nullptr && settings->ValueExistsForKey(kSettings_OffloadDirURI)) {
            unsigned long length = 0;
            const unsigned char* bytes = settings->ValueForKeyData(kSettings_OffloadDirURI, &length);
            const auto folder = bytes != nullptr && length > 0
                                    ? KavroFileURIObj::CreateKavroFileURI(bytes, length, nullptr, nullptr)
                                    : nullptr;
            if (folder != nullptr && !folder->Path().empty()) {
                return folder->Path();
            }
        }
        return mImportDir;
    }

    // The import folder for an offload; the default location is made when
    // it is missing, a chosen folder never.
    std::string offloadDestination() const {
        const std::string dest = destination();
        if (mDefaultLocation && dest == mImportDir && !dest.empty() && !isFolder(dest)) {
            kavro::compat::MakeFolders(dest, 0700);
        }
        return dest;
    }

    // The watcher: looks at the volumes every interval once the service is
    // on the bus, and announces what changed.
    void watch() {
        std::unique_lock<std::mutex> lock(mWatcher.mutex);
        mWatcher.wake.wait(lock, [this] { return mWatcher.stopping || mWatching; });
        while (!mWatcher.stopping) {
            {
                ScopedUnlock open(lock);
                scan();
            }
            mWatcher.wake.wait_for(lock, mInterval, [this] { return mWatcher.stopping; });
        }
    }

    // The worker: announces on request and does one piece of work at a
    // time.
    void loop() {
        std::unique_lock<std::mutex> lock(mWorker.mutex);
        mWorker.wake.wait(lock, [this] { return mWorker.stopping || mOnBus; });
        while (!mWorker.stopping) {
            if (mAnnounce) {
                mAnnounce = false;
                {
                    ScopedUnlock open(lock);
                    announce();
                }
            }
            if (!mWork.empty()) {
                const Work work = mWork.front();
                mWork.pop_front();
                ScopedUnlock open(lock);
                if (work.kind == WorkKind::kOffload) {
                    offload(work.deviceId);
                } else if (work.kind == WorkKind::kDelete) {
                    erase(work.deviceId);
                } else {
                    updateFirmware(work.deviceId);
                }
                continue;
            }
            mWorker.wake.wait(lock, [this] { return mWorker.stopping || mAnnounce || !mWork.empty(); });
        }
    }

    // Runs on the watcher.
    void scan() {
        std::set<std::string> present;
        for (const std::string& name : names(mVolumes)) {
            const std::string volume = mVolumes + "/" + name;
            const std::string version = versionFile(volume);
            if (!isFolder(volume + "/DCIM") || version.empty()) {
                continue;
            }
            Camera camera;
            camera.volume = volume;
            std::ifstream in(version);
            std::stringstream text;
            text << in.rdbuf();
            cJSON* info = cJSON_Parse(text.str().c_str());
            camera.model = jsonText(info, "model");
            camera.firmware = jsonText(info, "firmware");
            camera.id = jsonText(info, "serial");
            const cJSON* offset = info != nullptr ? cJSON_GetObjectItem(info, "clock_offset") : nullptr;
            camera.clockOffset =
                offset != nullptr && (offset->type & 0xFF) == cJSON_Number
                    ? static_cast<long long>(std::clamp(offset->valuedouble, -2147483648.0, 2147483647.0))
                    : mClockOffset;
            const cJSON* isNew = info != nullptr ? cJSON_GetObjectItem(info, "new") : nullptr;
            camera.isNew = isNew != nullptr && (isNew->type & 0xFF) == cJSON_True;
            cJSON_Delete(info);
            if (camera.id.empty()) {
                camera.id = name;
            }
            present.insert(camera.id);
            bool known = false;
            {
                std::lock_guard<std::mutex> lock(mListMutex);
                known = mCameras.count(camera.id) != 0;
            }
            if (!known) {
                discover(camera);
            }
        }
        bool gone = false;
        {
            std::lock_guard<std::mutex> lock(mListMutex);
            for (auto it = mCameras.begin(); it != mCameras.end();) {
                if (present.count(it->first) == 0) {
                    it = mCameras.erase(it);
                    gone = true;
                } else {
                    ++it;
                }
            }
        }
        if (gone) {
            announce();
        }
    }

    void setState(Camera& camera, const std::string& state) {
        camera.previousState = camera.state;
        camera.state = state;
    }

    void discover(Camera camera) {
        camera.state = "Discovering";
        if (!mBattery.empty()) {
            PVDeviceBatteryLevelMsg battery;
            battery.SetDeviceId(camera.id);
            battery.SetCameraBatteryLevelLoaded(true);
            battery.SetCameraBatteryLevel(std::strtof(mBattery.c_str(), nullptr));
            battery.SetCameraBatteryDisplayLevel(true);
            send(battery);
        }
        {
            std::lock_guard<std::mutex> lock(mListMutex);
            mCameras[camera.id] = camera;
        }
        announce();
        std::vector<CardFile> files;
        cardFiles(camera.volume + "/DCIM", 3, &files);
        unsigned long long total = 0;
        for (const auto& f : files)
            total += f.size;
        unsigned long long bytes = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            bytes += files[i].size;
            PVEnumerationProgressMsg progress;
            progress.SetDeviceId(camera.id);
            progress.SetMediaCount(i + 1);
            progress.SetTotalItems(files.size());
            progress.SetMediaBytes(bytes);
            progress.SetTotalBytes(total);
            progress.SetDeleteCount(offloadedCount(camera.id, files));
            send(progress);
        }
        {
            std::lock_guard<std::mutex> lock(mListMutex);
            Camera& known = mCameras[camera.id];
            known.files = files;
            setState(known, "Ready");
        }
        announce();
        const auto entry = mCatalogue.find(camera.model);
        if (entry != mCatalogue.end() && entry->second.version != camera.firmware) {
            PVFirmwareUpdateDownloadedMsg downloaded;
            downloaded.SetFirmwareVersion(entry->second.version);
            downloaded.SetErrorCode(0);
            send(downloaded);
            PVFirmwareUpdateDownloadedStatusMsg forDevice;
            forDevice.SetFirmwareVersion(entry->second.version);
            forDevice.SetDeviceId(camera.id);
            forDevice.SetErrorCode(0);
            send(forDevice);
        }
        if (camera.clockOffset != 0) {
            PVCameraTimeSyncDialog clock;
            clock.SetDeviceId(camera.id);
            clock.SetFriendlyName(camera.model.empty() ? camera.id : camera.model);
            clock.SetTimeDiffInSeconds(static_cast<int>(camera.clockOffset));
            send(clock);
        }
    }

    // The files of the card whose copy is in the import folder.
    unsigned long long offloadedCount(const std::string&, const std::vector<CardFile>& files) const {
        const std::string dest = destination();
        return static_cast<unsigned long long>(
            std::count_if(files.begin(), files.end(), [&](const CardFile& f) { return offloadedTo(dest, f); }));
    }

    // Publishes the device list, retained (from the worker, or a handler
    // while the worker is not changing it: both run under mListMutex).
    void announce() {
        std::lock_guard<std::mutex> lock(mListMutex);
        PVConnectedDevicesMsg list;
        std::vector<PVDeviceInfo> devices;
        for (const auto& known : mCameras) {
            const Camera& c = known.second;
            PVDeviceInfo d;
            d.SetDeviceId(c.id);
            d.SetDeviceIsNew(c.isNew);
            d.SetDeviceIsPTP(false);
            d.SetDeviceType("camera");
            d.SetFriendlyName(!c.friendlyName.empty() ? c.friendlyName : c.model.empty() ? c.id : c.model);
            d.SetCameraModel(c.model);
            d.SetCameraVersion({c.firmware});
            d.SetSerialNumber(c.id);
            d.SetOffloadLocation(destination());
            d.SetAutoOffload(c.autoOffload);
            d.SetAutoDelete(c.autoDelete);
            d.SetPreviousDeviceState(c.previousState);
            d.SetDeviceState(c.state);
            d.SetCameraClockTimeLoaded(true);
            d.SetCameraClockSecondsOffset(static_cast<int>(c.clockOffset));
            const auto latest = mCatalogue.find(c.model);
            d.SetHasFirmwareInfo(latest != mCatalogue.end());
            if (latest != mCatalogue.end()) {
                PVFirmwareInfoMsg firmware;
                firmware.SetHasUpdate(latest->second.version != c.firmware);
                firmware.SetIsDownloaded(true);
                firmware.SetCurrentFirmwareVersionString(c.firmware);
                firmware.SetLatestFirmwareVersionString(latest->second.version);
                firmware.SetIsCritical(latest->second.critical);
                firmware.SetReleaseNotes(latest->second.notes);
                firmware.SetReleaseDate(latest->second.date);
                firmware.SetHasInstallSpace(true);
                firmware.SetUpdateRequiredToDelete(false);
                d.FirmwareArray.push_back(firmware);
            }
            d.CardInfo.SetDeviceId(c.id);
            struct statvfs vfs {};
            if (::statvfs(c.volume.c_str(), &vfs) == 0) {
                const unsigned long long block = vfs.f_frsize;
                d.CardInfo.SetCapacityMB(vfs.f_blocks * block / 1000000);
                d.CardInfo.SetUsedMB((vfs.f_blocks - vfs.f_bfree) * block / 1000000);
            }
            const unsigned long long done = offloadedCount(c.id, c.files);
            d.CardInfo.SetFilesToOffloadCount(static_cast<unsigned int>(c.files.size() - done));
            d.CardInfo.SetFilesToDeleteCount(static_cast<unsigned int>(done));
            devices.push_back(d);
        }
        list.DeviceArray.setVal(devices);
        send(list, true);
    }

    void changeState(const std::string& id, const std::string& state) {
        {
            std::lock_guard<std::mutex> lock(mListMutex);
            auto it = mCameras.find(id);
            if (it == mCameras.end()) {
                return;
            }
            setState(it->second, state);
        }
        announce();
    }

    bool present(const Camera& camera) const { return isFolder(camera.volume + "/DCIM"); }

    // Copies one file to its place below dest (its DCIM sub-folders made
    // there) through a temporary name. Returns: 0, or the end code
    // (cancelled, unplugged) or kDeviceSomeFilesFailed.
    unsigned int copy(const Camera& camera, const CardFile& file, const std::string& dest) {
        const std::string target = dest + "/" + file.relative;
        const size_t slash = target.rfind('/');
        if (!kavro::compat::MakeFolders(target.substr(0, slash), 0755)) {
            return kDeviceSomeFilesFailed;
        }
        const int in = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            return present(camera) ? kDeviceSomeFilesFailed : kDeviceUnplugged;
        }
        const std::string temp = target + ".part";
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        unsigned int code = out < 0 ? kDeviceSomeFilesFailed : kDeviceOk;
        std::vector<char> buf(1 << 20);
        while (code == kDeviceOk) {
            if (cancelled(camera.id)) {
                code = kDeviceCancelled;
                break;
            }
            const ssize_t n = ::read(in, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                code = present(camera) ? kDeviceSomeFilesFailed : kDeviceUnplugged;
            } else if (n == 0) {
                break;
            } else if (!kavro::compat::WriteAll(out, buf.data(), static_cast<size_t>(n))) {
                code = kDeviceSomeFilesFailed;
            }
        }
        ::close(in);
        if (out >= 0) {
            if (::close(out) != 0 && code == kDeviceOk) {
                code = kDeviceSomeFilesFailed;
            }
            if (code == kDeviceOk && ::rename(temp.c_str(), target.c_str()) != 0) {
                code = kDeviceSomeFilesFailed;
            }
            if (code != kDeviceOk) {
                ::unlink(temp.c_str());
            }
        }
        return code;
    }

    Camera snapshot(const std::string& id, bool* found) {
        std::lock_guard<std::mutex> lock(mListMutex);
        auto it = mCameras.find(id);
        *found = it != mCameras.end();
        return *found ? it->second : Camera();
    }

    void offload(const std::string& id) {
        bool found = false;
        const Camera camera = snapshot(id, &found);
        PVOffloadCompleteMsg done;
        done.SetDeviceId(id);
        std::vector<CardFile> files;
        cardFiles(camera.volume + "/DCIM", 3, &files);
        const std::string dest = offloadDestination();
        unsigned int code = !found ? kDeviceUnplugged : mOffloadError != 0 ? mOffloadError : kDeviceOk;
        if (code == kDeviceOk && (dest.empty() || !isFolder(dest))) {
            code = kDeviceNoDestination;
        }
        // What still has to be copied must fit before anything is copied.
        std::vector<bool> there(files.size(), false);
        unsigned long long needed = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            there[i] = offloadedTo(dest, files[i]);
            needed += there[i] ? 0 : files[i].size;
        }
        if (code == kDeviceOk && freeSpace(dest) < needed) {
            code = kDeviceNoSpace;
        }
        unsigned long long copied = 0;
        if (code == kDeviceOk) {
            changeState(id, "Offloading");
            for (size_t i = 0; i < files.size() && (code == kDeviceOk || code == kDeviceSomeFilesFailed); ++i) {
                unsigned int result = kDeviceOk;
                if (cancelled(id)) {
                    result = kDeviceCancelled;
                } else if (!present(camera)) {
                    result = kDeviceUnplugged;
                } else if (!there[i]) {
                    result = copy(camera, files[i], dest);
                }
                if (result == kDeviceOk) {
                    ++copied;
                } else {
                    if (result == kDeviceSomeFilesFailed) {
                        done.AddErrorFile(files[i].name);
                    }
                    code = result;
                }
                PVOffloadProgressMsg progress;
                progress.SetDeviceId(id);
                progress.SetFileNumber(static_cast<int>(i + 1));
                progress.SetTotalFiles(static_cast<int>(files.size()));
                progress.SetProgressPercent(static_cast<int>((i + 1) * 100 / files.size()));
                send(progress);
                pauseBetweenFiles(id);
            }
            changeState(id, "Ready");
        }
        done.SetFilesOffloadedCount(copied);
        done.SetFilesRemainingForOffloadCount(files.size() - copied);
        done.SetFilesRemainingForDeleteCount(offloadedCount(id, files));
        done.SetErrorCode(code);
        send(done);
        mShell.log(8, "offload of %s ended with %u after %llu files", id.c_str(), code, copied);
    }

    // The bytes free for an offload in folder: what statvfs reads, at most
    // the configured limit; 0 when it cannot be read.
    unsigned long long freeSpace(const std::string& folder) const {
        struct statvfs vfs {};
        if (::statvfs(folder.c_str(), &vfs) != 0) {
            return 0;
        }
        const unsigned long long free = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
        return mFreeSpaceLimit >= 0 ? std::min(free, static_cast<unsigned long long>(mFreeSpaceLimit)) : free;
    }

    void loadCatalogue(const std::string& file) {
        if (file.empty()) {
            return;
        }
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        cJSON* root = cJSON_Parse(text.str().c_str());
        const int n = root != nullptr && (root->type & 0xFF) == cJSON_Object ? cJSON_GetArraySize(root) : 0;
        for (int i = 0; i < n; ++i) {
            const cJSON* item = cJSON_GetArrayItem(root, i);
            const cJSON* critical = cJSON_GetObjectItem(item, "critical");
            CatalogueEntry entry;
            entry.version = jsonText(item, "version");
            entry.notes = jsonText(item, "notes");
            entry.date = jsonText(item, "date");
            entry.critical = critical != nullptr && (critical->type & 0xFF) == cJSON_True;
            if (item->string != nullptr && !entry.version.empty()) {
                mCatalogue[item->string] = entry;
            }
        }
        cJSON_Delete(root);
    }

    // Plays an update through its three phases: copied to the device (in
    // quarters), validated, installed; on success the camera reports the
    // catalogue's version from then on.
    void updateFirmware(const std::string& id) {
        bool found = false;
        const Camera camera = snapshot(id, &found);
        const auto entry = mCatalogue.find(camera.model);
        PVFirmwareUpdateCompletedMsg done;
        done.SetDeviceId(id);
        done.SetDeviceType(camera.model);
        done.SetDeviceFriendlyName(camera.model.empty() ? id : camera.model);
        unsigned int code = !found ? kDeviceUnplugged : mFirmwareError;
        if (code == kDeviceOk && entry == mCatalogue.end()) {
            code = kDeviceNoFirmware;
        }
        if (code == kDeviceOk) {
            changeState(id, "UpdatingFirmware");
            const std::pair<int, int> steps[] = {{1, 0}, {1, 25}, {1, 50}, {1, 75}, {1, 100}, {2, 100}, {3, 100}};
            for (const auto& step : steps) {
                PVFirmwareUpdateProgressMsg progress;
                progress.SetDeviceId(id);
                progress.SetDeviceType(camera.model);
                progress.SetDeviceFriendlyName(camera.model.empty() ? id : camera.model);
                progress.SetTransferPhase(step.first);
                progress.SetProgressPercent(step.second);
                send(progress);
            }
            {
                std::lock_guard<std::mutex> lock(mListMutex);
                auto it = mCameras.find(id);
                if (it != mCameras.end()) {
                    it->second.firmware = entry->second.version;
                }
            }
            changeState(id, "Ready");
        }
        done.SetErrorCode(code);
        send(done);
    }

    void erase(const std::string& id) {
        bool found = false;
        const Camera camera = snapshot(id, &found);
        std::vector<CardFile> files;
        cardFiles(camera.volume + "/DCIM", 3, &files);
        const std::string dest = destination();
        unsigned int code = !found ? kDeviceUnplugged : mDeleteError;
        unsigned int deleted = 0;
        std::vector<CardFile> offloaded;
        std::copy_if(files.begin(), files.end(), std::back_inserter(offloaded),
                     [&](const CardFile& f) { return offloadedTo(dest, f); });
        // A delete that a switch fails has begun all the same.
        if (found) {
            changeState(id, "Deleting");
        }
        if (code == kDeviceOk) {
            for (size_t i = 0; i < offloaded.size(); ++i) {
                if (cancelled(id)) {
                    code = kDeviceCancelled;
                    break;
                }
                if (!present(camera)) {
                    code = kDeviceUnplugged;
                    break;
                }
                if (::unlink(offloaded[i].path.c_str()) == 0) {
                    ++deleted;
                } else {
                    code = kDeviceSomeDeletesFailed;
                }
                PVDeleteProgressMsg progress;
                progress.SetDeviceId(id);
                progress.SetFileNumber(static_cast<int>(i + 1));
                progress.SetTotalFiles(static_cast<int>(offloaded.size()));
                progress.SetProgressPercent(static_cast<int>((i + 1) * 100 / offloaded.size()));
                send(progress);
                pauseBetweenFiles(id);
            }
            std::lock_guard<std::mutex> lock(mListMutex);
            auto it = mCameras.find(id);
            if (it != mCameras.end()) {
                it->second.files.clear();
                cardFiles(camera.volume + "/DCIM", 3, &it->second.files);
            }
        }
        // The end goes out while the camera is still listed as deleting,
        // and the list that shows it ready follows.
        PVDeleteCompletedMsg done;
        done.SetDeviceId(id);
        done.SetTotalFiles(deleted);
        done.SetFilesForImport(static_cast<int>(files.size() - offloaded.size()));
        done.SetFilesForDelete(static_cast<int>(offloaded.size() - deleted));
        done.SetErrorCode(code);
        send(done);
        if (found) {
            changeState(id, "Ready");
        }
    }

    ServiceShell& mShell;
    std::string mVolumes;
    std::string mImportDir;         // the devices' offload location
    bool mDefaultLocation = false;  // mImportDir is the setting's default folder
    std::chrono::milliseconds mInterval{1000};
    std::chrono::milliseconds mStep{0};
    unsigned int mOffloadError = 0;
    unsigned int mDeleteError = 0;
    long long mClockOffset = 0;
    long long mFreeSpaceLimit = -1;  // bytes; below 0: no limit
    std::string mBattery;
    std::mutex mListMutex;                   // guards mCameras; taken after mWorker.mutex, never before
    std::map<std::string, Camera> mCameras;  // guarded by mListMutex; changed on the watcher and the worker
    std::deque<Work> mWork;                  // guarded by mWorker.mutex
    std::set<std::string> mCancelled;        // guarded by mWorker.mutex
    unsigned int mFirmwareError = 0;
    std::map<std::string, CatalogueEntry> mCatalogue;  // by model; fixed after construction
    bool mAnnounce = false;                            // guarded by mWorker.mutex
    bool mOnBus = false;                               // guarded by mWorker.mutex: connected once
    bool mWatching = false;                            // guarded by mWatcher.mutex: connected once
    kavro::services::ServiceWorker mWorker;
    kavro::services::ServiceWorker mWatcher;
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("device", argc, argv);
    DeviceClient client(shell);
    const int result = shell.run({&client});
    client.stopWork();
    return result;
}
