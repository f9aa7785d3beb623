// The device stand-in. Cameras are volume folders in "--volumes-dir": each
// sub-folder with a DCIM folder and a "MISC/version.txt" is one camera (a
// JSON object there may name its "model", "firmware", "serial" and
// "battery", a fraction 0 to 1; the serial, else the folder's name, is its
// device id; "clock_offset", seconds, is how far its clock is off, in place
// of "--clock-offset"; "new": true lists it as new until its settings are
// first updated). The folder is looked at every "--interval-ms" (1000).
// Cards report their volume's capacity and use, or "--card-space-mb
// CAPACITY,USED" for every card.
//
//  - A camera that appears is announced "Discovering" on the retained
//    connected-devices status, its DCIM files are counted with enumeration
//    progress, and it is announced "Ready"; one that goes away leaves the
//    list. With a battery level (its own, else "--battery-level") its
//    battery status comes first, before the camera is listed, as a camera
//    reports its power on arrival, and again whenever its own level changes;
//    with "--clock-offset" (seconds, not 0) a clock-sync request follows the
//    listing. The volumes are watched on their own thread, so that cameras
//    come and go while another one offloads.
//  - An offload copies the camera's DCIM files into the import folder: the
//    "OffloadDirectoryURI" user setting, else the device's offload location,
//    which its record announces: "--import-dir", else the setting's own
//    default, the folder "Kavro" in the user's Pictures folder (made when
//    missing). Each camera has a folder of its own there, named after its
//    id, and its files keep their names and their sub-folders of DCIM below
//    it (so that same-named files of two folders, or of two cameras of one
//    model, stay apart, and numbered sequences stay together). A file is
//    never written over: when its place holds other bytes (a card
//    formatted since, or another camera under the same name), it goes to
//    the camera's next numbered folder, "<id> (2)", "<id> (3)", ... A card
//    file counts as offloaded when a byte-identical copy (size and SHA-256)
//    is in one of the camera's folders, or in the place earlier offloads
//    used, "<import folder>/<DCIM path>". Each new copy is handed to the
//    media service as an add request once it is whole, so that the library
//    shows what the camera brought. Copies are written under a hidden
//    ".<name>.offload.part" name, locked while written, and renamed when
//    whole; the parts of a killed offload are removed when the service
//    starts. It ends with 11026 when the import folder is missing, with
//    11020 before anything is copied when it lacks the space (statvfs, at
//    most "--free-space-limit" bytes when given), with 11025 when cancelled,
//    with 11018 when the volume goes away; a disk that fills during the
//    offload ends it with 11020, and an import folder that cannot be written
//    to with 11019 at the first file it refuses. A service that stops (quit topic,
//    signal, its launcher gone) ends the copy in hand, its part file
//    removed, and copies nothing more; a killed one's offload is taken up
//    by its next run once the camera is seen again (the files copied whole
//    are skipped), or ends as unplugged when it is gone (the offload in
//    hand is kept in the state file). A copy the media service has not
//    answered is handed to it again when its presence comes back, so that
//    the files copied while it was down reach the library. Progress goes out per file,
//    "--step-ms" (0) apart; "--read-rate" (bytes per second) reads the card
//    no faster, as a slow card reader does.
//  - A settings update keeps the camera's name and switches, which its
//    record carries from then on; with "--record-requests FILE" each one is
//    appended there as a JSON line ("cameraSettingsUpdate" with its
//    "DeviceId", "FriendlyName", "AutoOffload" and "AutoDelete").
//  - A delete removes from the card only the files whose byte-identical
//    copy is in the import folder (read afresh for the delete); its end
//    comes before the list that shows the camera ready again.
//  - Firmware: "--firmware-catalogue" names a JSON file mapping a model to
//    its newest firmware ({"Test Cam": {"version": "2.0", "critical": false,
//    "notes": "...", "date": "YYYYMMDD", "license": "...", "update_type":
//    "...", "update_url": "...", "download_ms": 0, "result": 0,
//    "min_battery": 0}}); a camera of a listed model carries the firmware
//    record. The image counts as fetched "download_ms" after the camera
//    appeared (at once without it): until then the record says it is not
//    downloaded; then the camera is listed again and told that the image was
//    fetched. An update request of a camera whose battery level is below
//    "min_battery" ends with 11055 at once; otherwise it plays phases 1 (in
//    quarters), 2 and 3, "--step-ms" apart, and ends with "result" (0 when
//    missing). After 0 the camera's "MISC/version.txt" names the new
//    version (its other members kept; written whole) and the camera reports
//    it. A model without an entry ends with 11070.
//  Work runs on one thread, one request at a time, beside the watcher. Test switches:
//  "--offload-error", "--delete-error" and "--firmware-error" end every
//  offload, delete or update with that code instead, before anything is
//  copied, deleted or played (a failed delete is listed as deleting first).
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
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
#include "kavro/messages/device/DeviceTopics.h"
#include "kavro/messages/device/PVDeviceStatusMessages.h"
#include "kavro/messages/device/PVFirmwareMessages.h"
#include "kavro/messages/device/PVOffloadMessages.h"
#include "kavro/messages/media/MediaTopics.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/services/RequestRecord.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"
#include "kavro/services/ServiceWorker.h"

namespace {

using namespace PVMessageBus::DeviceService;
using kavro::services::RequestRecord;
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
    kDeviceBatteryTooLow = 11055,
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
    double battery = -1;                                // its own level as version.txt gives it; below 0: none
    bool downloaded = true;                             // its catalogue image is fetched
    std::chrono::steady_clock::time_point downloadDue;  // when it is, while not yet
    bool isNew = false;                                 // not set up yet: listed as new until a settings update
    long long clockOffset = 0;                          // seconds the camera's clock is off
};

enum class WorkKind { kOffload, kDelete, kFirmware };

struct Work {
    std::string deviceId;
    WorkKind kind = WorkKind::kOffload;
    bool resumed = false;  // an offload a killed run left, taken up
};

// One model's newest firmware in the configured catalogue.
struct CatalogueEntry {
    std::string version;
    std::string notes;
    std::string date;
    std::string license;
    std::string updateType;
    std::string updateUrl;
    bool critical = false;
    long long downloadMs = 0;  // the fetch of the image takes this long
    unsigned int result = 0;   // the update's end code after its phases
    double minBattery = 0;     // an update below this level is refused
};

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of folder in name order; hidden ones only when asked for
// ("." and ".." never).
std::vector<std::string> names(const std::string& folder, bool hidden = false) {
    std::vector<std::string> out;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (hidden ? std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 : e->d_name[0] != '.') {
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

// The suffix of the hidden names that copies are written under.
const char kPartSuffix[] = ".offload.part";
constexpr int kMaxCameraFolders = 10000;  // numbered folders of one camera looked at, at most

// The name of a camera's own folder in the import folder: its id where that
// is a plain name (letters, digits, '-', '_', '.', spaces; not hidden, at
// most 64 characters), else a tidied form with a checksum of the id, so that
// ids differing only in the characters replaced stay apart. Never empty, "."
// or "..", never a path, and never holding "(": a numbered folder's name
// cannot be another camera's own.
std::string cameraFolderName(const std::string& id) {
    std::string name;
    for (const char c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == ' ';
        name += plain ? c : '_';
    }
    if (!name.empty() && name == id && name[0] != '.' && name.size() <= 64) {
        return name;
    }
    name.resize(std::min<size_t>(name.size(), 48));
    if (!name.empty() && name[0] == '.') {
        name[0] = '_';
    }
    uint32_t sum = 2166136261u;  // FNV-1a
    for (const char c : id) {
        sum = (sum ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", sum);
    return name + (name.empty() ? "" : "-") + hex;
}

// The camera's k-th folder (from 1): its own, then "<own> (k)".
std::string numberedFolder(const std::string& own, int k) {
    return k == 1 ? own : own + " (" + std::to_string(k) + ")";
}

// The numbers of the camera's folders found in dest, in order.
std::vector<int> cameraFolderNumbers(const std::string& dest, const std::string& own) {
    std::vector<int> out;
    const std::string prefix = own + " (";
    for (const std::string& name : names(dest)) {
        int k = 0;
        if (name == own) {
            k = 1;
        } else if (name.size() > prefix.size() + 1 && name.compare(0, prefix.size(), prefix) == 0 &&
                   name.back() == ')') {
            const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
            if (digits.size() <= 5 && digits[0] != '0' &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                k = std::stoi(digits);
            }
        }
        if (k >= 1 && k <= kMaxCameraFolders && isFolder(dest + "/" + name)) {
            out.push_back(k);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A file as lstat found it; a hash taken of it holds while this is the same.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp stampFrom(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The stamp of a regular file (not followed through a link); false else.
bool stampOf(const std::string& path, FileStamp* stamp) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    *stamp = stampFrom(st);
    return true;
}

// SHA-256 digests being taken of a stream of bytes.
class Sha256 {
public:
    Sha256() : mContext(EVP_MD_CTX_new()) {
        mGood = mContext != nullptr && EVP_DigestInit_ex(mContext, EVP_sha256(), nullptr) == 1;
    }
    ~Sha256() { EVP_MD_CTX_free(mContext); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const void* data, size_t length) { mGood = mGood && EVP_DigestUpdate(mContext, data, length) == 1; }
    // The digest's 32 bytes; "" when a step failed.
    std::string finish() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        mGood = mGood && EVP_DigestFinal_ex(mContext, out, &length) == 1;
        return mGood ? std::string(reinterpret_cast<const char*>(out), length) : std::string();
    }

private:
    EVP_MD_CTX* mContext;
    bool mGood = false;
};

// The SHA-256 of files, kept per path while the file's stamp stays the same
// (so that listing a card with its copies does not read them all each time).
// Threading: any thread; the digests are taken outside the lock.
class FileHashes {
public:
    // The digest of the regular file at path, taken afresh when fresh is set
    // or it changed since. Returns: false when it cannot be read.
    bool digest(const std::string& path, bool fresh, std::string* out) {
        FileStamp before;
        if (!stampOf(path, &before)) {
            return false;
        }
        if (!fresh) {
            std::lock_guard<std::mutex> lock(mMutex);
            const auto it = mKnown.find(path);
            if (it != mKnown.end() && it->second.first == before) {
                *out = it->second.second;
                return true;
            }
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            return false;
        }
        Sha256 sha;
        std::vector<char> buf(1 << 20);
        ssize_t n = 0;
        while ((n = ::read(fd, buf.data(), buf.size())) != 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                break;
            }
            sha.add(buf.data(), static_cast<size_t>(n));
        }
        ::close(fd);
        FileStamp after;
        *out = sha.finish();
        if (n != 0 || out->empty() || !stampOf(path, &after) || !(after == before)) {
            return false;  // unreadable, or changed while read
        }
        remember(path, after, *out);
        return true;
    }
    // Keeps the digest of a file just written or read whole.
    void remember(const std::string& path, const FileStamp& stamp, const std::string& digest) {
        std::lock_guard<std::mutex> lock(mMutex);
        mKnown[path] = {stamp, digest};
    }

private:
    std::mutex mMutex;
    std::map<std::string, std::pair<FileStamp, std::string>> mKnown;  // guarded by mMutex: path: stamp, digest
};

// Whether the regular file at copy holds the card file's bytes: the same size
// and the same SHA-256.
bool sameBytes(FileHashes& hashes, const CardFile& file, const std::string& copy, bool fresh) {
    FileStamp stamp;
    FileStamp card;
    if (!stampOf(copy, &stamp) || !stampOf(file.path, &card) || stamp.size != card.size) {
        return false;
    }
    std::string a;
    std::string b;
    return hashes.digest(file.path, fresh, &a) && hashes.digest(copy, fresh, &b) && a == b;
}

// The folders of dest where a camera's copies may be: where offloads put
// them before cameras had folders (dest itself), and the camera's folders.
std::vector<std::string> copyFolders(const std::string& dest, const std::string& id) {
    std::vector<std::string> out;
    if (dest.empty()) {
        return out;
    }
    out.push_back(dest);
    const std::string own = cameraFolderName(id);
    for (const int k : cameraFolderNumbers(dest, own)) {
        out.push_back(dest + "/" + numberedFolder(own, k));
    }
    return out;
}

// Whether a byte-identical copy of the card file is in one of the folders.
// The byte-identical copy of the card file in one of the folders; "" when
// there is none.
std::string copyOf(FileHashes& hashes, const std::vector<std::string>& folders, const CardFile& file, bool fresh) {
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + file.relative;
        if (sameBytes(hashes, file, path, fresh)) {
            return path;
        }
    }
    return std::string();
}

bool offloadedTo(FileHashes& hashes, const std::vector<std::string>& folders, const CardFile& file, bool fresh) {
    return !copyOf(hashes, folders, file, fresh).empty();
}

// Where a new copy of the card file goes: the first of the camera's folders
// (its own, then the numbered ones) where nothing holds its place. Returns
// "" when none of them is free.
std::string copyTarget(const std::string& dest, const std::string& id, const CardFile& file) {
    const std::string own = cameraFolderName(id);
    for (int k = 1; k <= kMaxCameraFolders; ++k) {
        const std::string folder = dest + "/" + numberedFolder(own, k);
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            continue;
        }
        const std::string target = folder + "/" + file.relative;
        if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
            return target;
        }
    }
    return std::string();
}

// The hidden name a copy to target is written under.
std::string partName(const std::string& target) {
    const size_t slash = target.rfind('/');
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + kPartSuffix;
}

// Gives the whole copy at temp the name target, unless something took that
// name meanwhile: by a hard link where the file system has them, else by a
// rename once target is seen free. Returns: whether target is the copy.
bool placeWithoutReplacing(const std::string& temp, const std::string& target) {
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;  // EEXIST among them: the place is taken
    }
    struct stat st {};
    return ::lstat(target.c_str(), &st) != 0 && errno == ENOENT && ::rename(temp.c_str(), target.c_str()) == 0;
}

// The part files below folder, depth levels of sub-folders at most (symbolic
// links not followed).
void partFiles(const std::string& folder, int depth, std::vector<std::string>* out) {
    const size_t suffix = std::strlen(kPartSuffix);
    for (const std::string& name : names(folder, true)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode) && depth > 0 && name[0] != '.') {
            partFiles(path, depth - 1, out);
        } else if (S_ISREG(st.st_mode) && name[0] == '.' && name.size() > suffix + 1 &&
                   name.compare(name.size() - suffix, suffix, kPartSuffix) == 0) {
            out->push_back(path);
        }
    }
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

double jsonNumber(const cJSON* object, const char* key, double fallback) {
    const cJSON* item = object != nullptr ? cJSON_GetObjectItem(object, key) : nullptr;
    return item != nullptr && (item->type & 0xFF) == cJSON_Number ? item->valuedouble : fallback;
}

class DeviceClient : public ServiceClient {
public:
    explicit DeviceClient(ServiceShell& shell)
        : ServiceClient(&shell.bus(), shell.name()), mShell(shell), mRecord(shell.option("record-requests")) {
        mVolumes = shell.option("volumes-dir");
        mImportDir = shell.option("import-dir");
        mDefaultLocation = mImportDir.empty();
        if (mDefaultLocation) {
            mImportDir = defaultImportFolder();
        }
        mStep = std::chrono::milliseconds(std::clamp<long long>(shell.numberOption("step-ms", 0), 0, 60000));
        mReadRate = std::max<long long>(shell.numberOption("read-rate", 0), 0);
        mInterval =
            std::chrono::milliseconds(std::clamp<long long>(shell.numberOption("interval-ms", 1000), 10, 60000));
        mOffloadError = static_cast<unsigned int>(shell.numberOption("offload-error", 0));
        mDeleteError = static_cast<unsigned int>(shell.numberOption("delete-error", 0));
        mClockOffset = std::clamp<long long>(shell.numberOption("clock-offset", 0), -2147483648LL, 2147483647LL);
        mFreeSpaceLimit = shell.numberOption("free-space-limit", -1);
        readCardSpace(shell.option("card-space-mb"));
        const std::string battery = shell.option("battery-level");
        mBattery = battery.empty() ? -1 : std::strtod(battery.c_str(), nullptr);
        mFirmwareError = static_cast<unsigned int>(shell.numberOption("firmware-error", 0));
        loadCatalogue(shell.option("firmware-catalogue"));
        handleMessage<PVOffloadAllMsg>(kavro::topics::device::kOffload, [this](PVOffloadAllMsg& m) {
            queue({m.GetDeviceId(), WorkKind::kOffload});
        });
        handleMessage<PVDeleteAllMsg>(kavro::topics::device::kDeleteMedia, [this](PVDeleteAllMsg& m) {
            queue({m.GetDeviceId(), WorkKind::kDelete});
        });
        handleMessage<PVFirmwareUpdateMsg>(kavro::topics::device::kFirmwareUpdate, [this](PVFirmwareUpdateMsg& m) {
            queue({m.GetDeviceId(), WorkKind::kFirmware});
        });
        handleMessage<PVUpdateFirmwareToDeleteResponseMsg>(kavro::topics::device::kUpdateFirmwareToDeleteResponse,
                                                           [this](PVUpdateFirmwareToDeleteResponseMsg& m) {
                                                               if (m.GetUpdateFirmwareNow()) {
                                                                   queue({m.GetDeviceId(), WorkKind::kFirmware});
                                                               }
                                                           });
        handleMessage<PVOffloadCancelledMsg>(kavro::topics::device::kOffloadCancelled,
                                             [this](PVOffloadCancelledMsg& m) { cancel(m.GetDeviceId()); });
        handleMessage<PVDeleteCancelledMsg>(kavro::topics::device::kDeleteMediaCancelled,
                                            [this](PVDeleteCancelledMsg& m) { cancel(m.GetDeviceId()); });
        handleMessage<PVCameraSettingsUpdateMsg>(kavro::topics::device::kCameraSettingsUpdate,
                                                 [this](PVCameraSettingsUpdateMsg& m) { updateSettings(m); });
        handleMessage<PVAllDevicesRequestMsg>(kavro::topics::device::kAllDevicesRequest,
                                              [this](PVAllDevicesRequestMsg&) { announce(); });
        handle(kavro::topics::media::kMediainfo,
               [this](const std::string&, const std::string& text) { onMediaReply(text); });
        handle(kavro::topics::media::kPresence,
               [this](const std::string&, const std::string& text) { onMediaPresence(text); });
        // An offload that a killed run of the service left unfinished.
        cJSON* state = shell.loadState();
        mResume = jsonText(state, "offloading");
        cJSON_Delete(state);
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
        mRecord.add("cameraSettingsUpdate", {{"DeviceId", m.GetDeviceId()}, {"FriendlyName", m.GetFriendlyName()}},
                    {{"AutoOffload", m.GetAutoOffload()}, {"AutoDelete", m.GetAutoDelete()}});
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
    void pauseBetweenFiles(const std::string& id) { pause(id, mStep); }

    void pause(const std::string& id, std::chrono::milliseconds length) {
        if (length.count() == 0) {
            return;
        }
        std::unique_lock<std::mutex> lock(mWorker.mutex);
        mWorker.wake.wait_for(lock, length, [&] { return mWorker.stopping || mCancelled.count(id) != 0; });
    }

    bool stopping() {
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        return mWorker.stopping;
    }

    // Whether the work for id is to end: cancelled, or the service stops
    // (a stopped service copies and deletes nothing more).
    bool cancelled(const std::string& id) {
        std::lock_guard<std::mutex> lock(mWorker.mutex);
        return mWorker.stopping || mCancelled.count(id) != 0;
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
        removeStaleParts();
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
                    offload(work.deviceId, work.resumed);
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

    // Removes the parts that offloads of a killed service left in the import
    // folders: hidden part files that no offload holds locked (a lock ends
    // with its process). Runs on the worker before any work.
    void removeStaleParts() {
        std::set<std::string> folders{destination(), mImportDir};
        for (const std::string& folder : folders) {
            if (folder.empty()) {
                continue;
            }
            std::vector<std::string> parts;
            // A camera's folder, and three levels of DCIM below it.
            partFiles(folder, 4, &parts);
            for (const std::string& part : parts) {
                const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                if (fd < 0) {
                    continue;
                }
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(part.c_str()) == 0) {
                    mShell.log(8, "removed the part %s that an offload left", part.c_str());
                }
                ::close(fd);
            }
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
            camera.battery = jsonNumber(info, "battery", -1);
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
            bool charged = false;
            {
                std::lock_guard<std::mutex> lock(mListMutex);
                auto it = mCameras.find(camera.id);
                known = it != mCameras.end();
                if (known && camera.battery >= 0 && camera.battery != it->second.battery) {
                    it->second.battery = camera.battery;
                    charged = true;
                }
            }
            if (!known) {
                discover(camera);
            } else if (charged) {
                sendBattery(camera.id, camera.battery);
            }
        }
        fetchDueFirmware();
        resumeOffload();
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

    // The level a camera reports: its own, else the service's option;
    // below 0 when neither is given.
    double batteryOf(const Camera& camera) const { return camera.battery >= 0 ? camera.battery : mBattery; }

    void sendBattery(const std::string& id, double level) {
        PVDeviceBatteryLevelMsg battery;
        battery.SetDeviceId(id);
        battery.SetCameraBatteryLevelLoaded(true);
        battery.SetCameraBatteryLevel(static_cast<float>(level));
        battery.SetCameraBatteryDisplayLevel(true);
        send(battery);
    }

    // Tells that the catalogue's image for the camera was fetched.
    void sendDownloaded(const std::string& id, const std::string& version) {
        PVFirmwareUpdateDownloadedMsg downloaded;
        downloaded.SetFirmwareVersion(version);
        downloaded.SetErrorCode(0);
        send(downloaded);
        PVFirmwareUpdateDownloadedStatusMsg forDevice;
        forDevice.SetFirmwareVersion(version);
        forDevice.SetDeviceId(id);
        forDevice.SetErrorCode(0);
        send(forDevice);
    }

    // Marks the images whose fetch is over as downloaded, lists the
    // cameras again and tells of each. Runs on the watcher.
    void fetchDueFirmware() {
        std::vector<std::pair<std::string, std::string>> fetched;  // id, version
        {
            std::lock_guard<std::mutex> lock(mListMutex);
            const auto now = std::chrono::steady_clock::now();
            for (auto& known : mCameras) {
                Camera& c = known.second;
                const auto entry = mCatalogue.find(c.model);
                if (c.downloaded || entry == mCatalogue.end() || now < c.downloadDue) {
                    continue;
                }
                c.downloaded = true;
                fetched.emplace_back(c.id, entry->second.version);
            }
        }
        if (fetched.empty()) {
            return;
        }
        announce();
        for (const auto& f : fetched) {
            sendDownloaded(f.first, f.second);
        }
    }

    // The name the camera is listed and reported under.
    static std::string shownName(const Camera& c) {
        return !c.friendlyName.empty() ? c.friendlyName : c.model.empty() ? c.id : c.model;
    }

    void discover(Camera camera) {
        camera.state = "Discovering";
        if (batteryOf(camera) >= 0) {
            sendBattery(camera.id, batteryOf(camera));
        }
        const auto entry = mCatalogue.find(camera.model);
        if (entry != mCatalogue.end() && entry->second.downloadMs > 0) {
            camera.downloaded = false;
            camera.downloadDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(entry->second.downloadMs);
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
        const unsigned long long deletable = offloadedCount(camera.id, files);
        unsigned long long bytes = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            bytes += files[i].size;
            PVEnumerationProgressMsg progress;
            progress.SetDeviceId(camera.id);
            progress.SetMediaCount(i + 1);
            progress.SetTotalItems(files.size());
            progress.SetMediaBytes(bytes);
            progress.SetTotalBytes(total);
            progress.SetDeleteCount(deletable);
            send(progress);
        }
        {
            std::lock_guard<std::mutex> lock(mListMutex);
            Camera& known = mCameras[camera.id];
            known.files = files;
            setState(known, "Ready");
        }
        announce();
        if (entry != mCatalogue.end() && entry->second.version != camera.firmware && camera.downloaded) {
            sendDownloaded(camera.id, entry->second.version);
        }
        if (camera.clockOffset != 0) {
            PVCameraTimeSyncDialog clock;
            clock.SetDeviceId(camera.id);
            clock.SetFriendlyName(camera.model.empty() ? camera.id : camera.model);
            clock.SetTimeDiffInSeconds(static_cast<int>(camera.clockOffset));
            send(clock);
        }
    }

    // The files of the camera's card whose byte-identical copy is in the
    // import folder.
    unsigned long long offloadedCount(const std::string& id, const std::vector<CardFile>& files) {
        const std::vector<std::string> folders = copyFolders(destination(), id);
        return static_cast<unsigned long long>(std::count_if(
            files.begin(), files.end(), [&](const CardFile& f) { return offloadedTo(mHashes, folders, f, false); }));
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
            d.SetFriendlyName(shownName(c));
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
                firmware.SetIsDownloaded(c.downloaded);
                firmware.SetCurrentFirmwareVersionString(c.firmware);
                firmware.SetLatestFirmwareVersionString(latest->second.version);
                firmware.SetIsCritical(latest->second.critical);
                firmware.SetReleaseNotes(latest->second.notes);
                firmware.SetReleaseDate(latest->second.date);
                firmware.SetLicense(latest->second.license);
                firmware.SetUpdateType(latest->second.updateType);
                firmware.SetUpdateURL(latest->second.updateUrl);
                firmware.SetHasInstallSpace(true);
                firmware.SetUpdateRequiredToDelete(false);
                d.FirmwareArray.push_back(firmware);
            }
            d.CardInfo.SetDeviceId(c.id);
            struct statvfs vfs {};
            if (mCardCapacityMB >= 0) {
                d.CardInfo.SetCapacityMB(static_cast<unsigned long long>(mCardCapacityMB));
                d.CardInfo.SetUsedMB(static_cast<unsigned long long>(mCardUsedMB));
            } else if (::statvfs(c.volume.c_str(), &vfs) == 0) {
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

    // "CAPACITY,USED" in MB: every card reports that space instead of its
    // volume's, which on a shared disk changes with whatever else writes
    // there. Anything else leaves the volumes' own figures.
    void readCardSpace(const std::string& text) {
        unsigned long long capacity = 0;
        unsigned long long used = 0;
        char rest = 0;
        if (std::sscanf(text.c_str(), "%llu,%llu%c", &capacity, &used, &rest) == 2 && used <= capacity &&
            capacity <= 1ULL << 40) {
            mCardCapacityMB = static_cast<long long>(capacity);
            mCardUsedMB = static_cast<long long>(used);
        }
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

    // Copies one file to a free place in the camera's folders below dest
    // (its DCIM sub-folders made there) through a hidden part file, locked
    // while written and renamed when whole; never over another file. The
    // digest taken on the way is kept for both; *written names the copy once
    // it is whole. Returns: 0, or the end code (cancelled, unplugged),
    // kDeviceNoSpace when the import folder's disk is full, or
    // kDeviceSomeFilesFailed (*unwritable set when the import folder cannot
    // be written to).
    unsigned int copy(const Camera& camera, const CardFile& file, const std::string& dest, std::string* written,
                      bool* unwritable) {
        // What a failed write to the import folder means for the offload.
        const auto writeFailure = [unwritable](int error) {
            if (error == ENOSPC || error == EDQUOT) {
                return kDeviceNoSpace;
            }
            *unwritable = error == EACCES || error == EROFS || error == EPERM;
            return kDeviceSomeFilesFailed;
        };
        const std::string target = copyTarget(dest, camera.id, file);
        if (target.empty()) {
            return kDeviceSomeFilesFailed;
        }
        if (!kavro::compat::MakeFolders(target.substr(0, target.rfind('/')), 0755)) {
            return writeFailure(errno);
        }
        const int in = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            return present(camera) ? kDeviceSomeFilesFailed : kDeviceUnplugged;
        }
        FileStamp source;
        struct stat st {};
        if (::fstat(in, &st) == 0) {
            source = stampFrom(st);
        }
        const std::string temp = partName(target);
        int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        const int openError = errno;
        // A part another offload is writing is left to it.
        if (out >= 0 && (::flock(out, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(out, 0) != 0)) {
            ::close(out);
            ::close(in);
            return kDeviceSomeFilesFailed;
        }
        unsigned int code = out < 0 ? writeFailure(openError) : kDeviceOk;
        Sha256 sha;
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
                code = writeFailure(errno);
            } else {
                sha.add(buf.data(), static_cast<size_t>(n));
                if (mReadRate > 0) {
                    pause(camera.id, std::chrono::milliseconds(n * 1000LL / mReadRate));
                }
            }
        }
        ::close(in);
        const std::string digest = sha.finish();
        if (out >= 0) {
            if (code == kDeviceOk && ::fsync(out) != 0) {
                code = writeFailure(errno);
            }
            if (code == kDeviceOk && (digest.empty() || !placeWithoutReplacing(temp, target))) {
                code = kDeviceSomeFilesFailed;
            }
            if (code != kDeviceOk) {
                ::unlink(temp.c_str());
            }
            ::close(out);  // the lock ends once the part's name is gone
        }
        FileStamp copied;
        if (code == kDeviceOk && stampOf(target, &copied)) {
            mHashes.remember(target, copied, digest);
            *written = target;
            FileStamp now;
            if (stampOf(file.path, &now) && now == source) {
                mHashes.remember(file.path, source, digest);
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

    // resumed: the killed run may have copied a file whole without handing
    // it to the library; the copies found are handed to it again (an add of
    // a known file changes nothing).
    void offload(const std::string& id, bool resumed = false) {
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
        const std::vector<std::string> folders = copyFolders(dest, id);
        for (size_t i = 0; i < files.size(); ++i) {
            there[i] = offloadedTo(mHashes, folders, files[i], false);
            needed += there[i] ? 0 : files[i].size;
        }
        if (code == kDeviceOk && freeSpace(dest) < needed) {
            code = kDeviceNoSpace;
        }
        unsigned long long copied = 0;
        if (code == kDeviceOk) {
            changeState(id, "Offloading");
            rememberOffload(id);
            // A folder that cannot be written to ends the offload at its
            // first failure, as a full disk does (kDeviceNoSpace).
            bool unwritable = false;
            for (size_t i = 0; i < files.size() && !unwritable && (code == kDeviceOk || code == kDeviceSomeFilesFailed);
                 ++i) {
                unsigned int result = kDeviceOk;
                if (cancelled(id)) {
                    result = kDeviceCancelled;
                } else if (!present(camera)) {
                    result = kDeviceUnplugged;
                } else if (!there[i]) {
                    std::string written;
                    result = copy(camera, files[i], dest, &written, &unwritable);
                    if (!written.empty()) {
                        addToLibrary(written);
                    }
                } else if (resumed) {
                    const std::string kept = copyOf(mHashes, folders, files[i], false);
                    if (!kept.empty()) {
                        addToLibrary(kept);
                    }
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
            rememberOffload("");
        }
        if (stopping()) {
            // The bus is gone: nobody reads the end, and counting what is
            // left would read the card's files.
            mShell.log(8, "offload of %s stopped with the service after %llu files", id.c_str(), copied);
            return;
        }
        done.SetFilesOffloadedCount(copied);
        done.SetFilesRemainingForOffloadCount(files.size() - copied);
        done.SetFilesRemainingForDeleteCount(offloadedCount(id, files));
        done.SetErrorCode(code);
        send(done);
        mShell.log(8, "offload of %s ended with %u after %llu files", id.c_str(), code, copied);
    }

    // Hands a new copy to the media service, which adds it to the library;
    // it is asked again, when it comes back, for each copy it has not
    // answered (it may have died meanwhile).
    void addToLibrary(const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(mAddMutex);
            mUnanswered.insert(path);
        }
        sendAdd(path);
    }
    void sendAdd(const std::string& path) {
        PVMessageBus::MediaService::PVMsgAddMediaReq add;
        add.SetPath(path);
        add.SetFolder(path.substr(0, path.rfind('/')));
        send(add);
    }
    // Runs on the bus's thread.
    void onMediaReply(const std::string& text) {
        if (text.find("\"MediaService::MediaAdded\"") == std::string::npos) {
            return;
        }
        kavro::services::OfferTo<PVMessageBus::MediaService::PVMsgMediaAdded>(text, [this](auto& added) {
            std::lock_guard<std::mutex> lock(mAddMutex);
            mUnanswered.erase(added.Media.URL());
        });
    }
    // Runs on the bus's thread.
    void onMediaPresence(const std::string& text) {
        cJSON* record = cJSON_Parse(text.c_str());
        const cJSON* present = record != nullptr ? cJSON_GetObjectItem(record, "present") : nullptr;
        const bool now = present != nullptr && (present->type & 0xFF) == cJSON_True;
        cJSON_Delete(record);
        std::set<std::string> again;
        {
            std::lock_guard<std::mutex> lock(mAddMutex);
            if (now && !mMediaPresent) {
                again = mUnanswered;
            }
            mMediaPresent = now;
        }
        if (!again.empty()) {
            mShell.log(4, "the media service is back: asking again for %zu copies", again.size());
        }
        for (const std::string& path : again) {
            sendAdd(path);
        }
    }

    // The offload in hand is kept in the state file while it runs, so that
    // the next run of a killed service takes it up (and clears it when it
    // ends, however it ends).
    void rememberOffload(const std::string& id) {
        cJSON* state = cJSON_CreateObject();
        if (!id.empty()) {
            cJSON_AddStringToObject(state, "offloading", id.c_str());
        }
        mShell.saveState(state);
        cJSON_Delete(state);
    }

    // On the first look at the volumes: an offload a killed run left goes on
    // (what was copied whole is skipped) when its camera is here, else it
    // ends as unplugged. Runs on the watcher.
    void resumeOffload() {
        if (mResume.empty()) {
            return;
        }
        const std::string id = mResume;
        mResume.clear();
        bool found = false;
        snapshot(id, &found);
        if (found) {
            mShell.log(4, "taking up the offload of %s that an ended run left", id.c_str());
            queue({id, WorkKind::kOffload, true});
            return;
        }
        rememberOffload("");
        PVOffloadCompleteMsg done;
        done.SetDeviceId(id);
        done.SetErrorCode(kDeviceUnplugged);
        send(done);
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
            entry.license = jsonText(item, "license");
            entry.updateType = jsonText(item, "update_type");
            entry.updateUrl = jsonText(item, "update_url");
            entry.downloadMs = static_cast<long long>(std::clamp(jsonNumber(item, "download_ms", 0), 0.0, 600000.0));
            entry.result = static_cast<unsigned int>(std::clamp(jsonNumber(item, "result", 0), 0.0, 1e9));
            entry.minBattery = jsonNumber(item, "min_battery", 0);
            entry.critical = critical != nullptr && (critical->type & 0xFF) == cJSON_True;
            if (item->string != nullptr && !entry.version.empty()) {
                mCatalogue[item->string] = entry;
            }
        }
        cJSON_Delete(root);
    }

    // Plays an update through its three phases: copied to the device (in
    // quarters), validated, installed; it ends with the catalogue's result,
    // and on 0 the camera's version file names the catalogue's version and
    // the camera reports it from then on (11018 when the file cannot be
    // written). A camera short of the entry's battery level is refused
    // before.
    void updateFirmware(const std::string& id) {
        bool found = false;
        const Camera camera = snapshot(id, &found);
        const auto entry = mCatalogue.find(camera.model);
        PVFirmwareUpdateCompletedMsg done;
        done.SetDeviceId(id);
        done.SetDeviceType(camera.model);
        done.SetDeviceFriendlyName(found ? shownName(camera) : id);
        unsigned int code = !found ? kDeviceUnplugged : mFirmwareError;
        if (code == kDeviceOk && entry == mCatalogue.end()) {
            code = kDeviceNoFirmware;
        }
        if (code == kDeviceOk && batteryOf(camera) >= 0 && batteryOf(camera) < entry->second.minBattery) {
            code = kDeviceBatteryTooLow;
        }
        if (code == kDeviceOk) {
            changeState(id, "UpdatingFirmware");
            const std::pair<int, int> steps[] = {{1, 0}, {1, 25}, {1, 50}, {1, 75}, {1, 100}, {2, 100}, {3, 100}};
            for (const auto& step : steps) {
                PVFirmwareUpdateProgressMsg progress;
                progress.SetDeviceId(id);
                progress.SetDeviceType(camera.model);
                progress.SetDeviceFriendlyName(shownName(camera));
                progress.SetTransferPhase(step.first);
                progress.SetProgressPercent(step.second);
                send(progress);
                pauseBetweenFiles(id);
            }
            code = entry->second.result;
            // The camera installs the image and notes its new version on its
            // volume, so that the version outlives a restart.
            if (code == kDeviceOk && !noteFirmwareVersion(camera.volume, entry->second.version)) {
                mShell.log(1, "the new firmware version could not be written to %s", camera.volume.c_str());
                code = kDeviceUnplugged;
            }
            if (code == kDeviceOk) {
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

    // Sets "firmware" in the volume's version file to version, the file's
    // other members kept, written whole. Returns: whether the file says so.
    static bool noteFirmwareVersion(const std::string& volume, const std::string& version) {
        const std::string path = versionFile(volume);
        if (path.empty()) {
            return false;
        }
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        cJSON* info = cJSON_Parse(text.str().c_str());
        if (info == nullptr || (info->type & 0xFF) != cJSON_Object) {
            cJSON_Delete(info);
            return false;
        }
        cJSON_DeleteItemFromObject(info, "firmware");
        cJSON_AddItemToObject(info, "firmware", cJSON_CreateString(version.c_str()));
        char* printed = cJSON_Print(info);
        cJSON_Delete(info);
        if (printed == nullptr) {
            return false;
        }
        const std::string out = std::string(printed) + "\n";
        cJSON_free(printed);
        return kavro::services::WriteFileWhole(path, out, 0644) == kavro::services::kShellSuccess;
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
        // Read afresh: a card file goes only while a copy holds its bytes.
        const std::vector<std::string> folders = copyFolders(dest, id);
        std::copy_if(files.begin(), files.end(), std::back_inserter(offloaded),
                     [&](const CardFile& f) { return offloadedTo(mHashes, folders, f, true); });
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
    long long mReadRate = 0;  // card bytes read per second at most; 0: no limit
    FileHashes mHashes;       // of card files and their copies
    unsigned int mOffloadError = 0;
    unsigned int mDeleteError = 0;
    long long mClockOffset = 0;
    long long mFreeSpaceLimit = -1;          // bytes; below 0: no limit
    long long mCardCapacityMB = -1;          // below 0: the volume's own, by statvfs
    long long mCardUsedMB = 0;
    double mBattery = -1;                    // "--battery-level"; below 0: none
    const RequestRecord mRecord;             // the settings updates taken, for tests
    std::mutex mListMutex;                   // guards mCameras; taken after mWorker.mutex, never before
    std::map<std::string, Camera> mCameras;  // guarded by mListMutex; changed on the watcher and the worker
    std::deque<Work> mWork;                  // guarded by mWorker.mutex
    std::set<std::string> mCancelled;        // guarded by mWorker.mutex
    unsigned int mFirmwareError = 0;
    std::map<std::string, CatalogueEntry> mCatalogue;  // by model; fixed after construction
    bool mAnnounce = false;                            // guarded by mWorker.mutex
    bool mOnBus = false;                               // guarded by mWorker.mutex: connected once
    bool mWatching = false;                            // guarded by mWatcher.mutex: connected once
    std::string mResume;                     // used on the watcher only: the offload to take up
    std::mutex mAddMutex;                    // guards the two below
    std::set<std::string> mUnanswered;       // copies handed to the library that it has not answered
    bool mMediaPresent = false;              // the media service's last presence record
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
