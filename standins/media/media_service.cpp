// The media stand-in. It keeps a library of media records made from real
// files and answers the media requests on "kavro/media/command/mediaadd",
// "mediareq", "mediadrive" and "mediamove" with the media replies on
// "kavro/media/command/mediainfo"; it announces "true", retained, on
// "kavro/media/command/ready" once it is on the bus.
//
//  - an add probes the file with ffprobe (type, subtype, frame size,
//    duration, time base, bit rate) and its capture date (MediaProbe.h),
//    makes JPEG thumbnails with ffmpeg in "<data folder>/thumbnails/" (the
//    first picture as "<kumi>.jpg", the row of pictures across the source
//    as "<kumi>-<n>.jpg") and gives the item a kumi made from its path and
//    size (MediaLibrary::kumiFor); a path already in
//    the library is answered with its record and code 1; an update asking
//    for thumbnails makes them again;
//  - list requests choose records by their filter; a set request names them;
//  - a delete moves the item's file to the user's trash (a burst's or time
//    lapse's numbered pictures stay) and takes its record out; a file that
//    cannot be moved keeps its record and the reply says so (code 5). Only
//    the file the library indexed goes: a regular file (no link) of the
//    record's size in which ffprobe finds a picture of the record's frame
//    size; anything else at that path stays where it is, and the record
//    goes;
//    removals take records out and leave the files; updates change the user metadata, Spotmark tags, capture dates,
//    sync status and cloud addresses and are announced as media-updated replies;
//  - a moved library folder ("mediamove": a folder that holds records of
//    the library, moved to an existing folder named by its canonical path,
//    outside the old one) points each record below it at the same place
//    below the new folder, once the file the record indexed is found there
//    (as a delete checks it); records whose files are not found there keep
//    their paths, and the reply says so (code 6).
//
// A state file that cannot be read is kept aside (ServiceShell::loadState)
// and the records it still yields whole are taken back
// (MediaLibrary::salvage).
//
// Only the data folder and the user's trash are written; a path from a
// message is only read (a delete moves the file of the library's record).
//
// Options: "--ffprobe", "--ffmpeg" (programs), "--thumb-width" (320),
// "--recent-days" (30). A burst or time lapse (the add's subtype) counts the
// numbered pictures from the file added as its "item_count". Test
// switches, each a comma list of file names matched when the file is added:
// "--cloud-proxy" (the record becomes a cloud proxy with a cloud address),
// "--duplicated", "--unavailable".
// Cloud addresses lie under "--cloud-host" (a folder address ending in "/");
// with "--cloud-hls" they name the item's HLS playlist ("<kumi>/<file stem>.m3u8")
// and are signed as a cloud store signs them: "X-Amz-Date" (now, UTC),
// "X-Amz-Expires" ("--cloud-expires" seconds, 3600) and "X-Amz-Signature".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MediaLibrary.h"
#include "MediaProbe.h"
#include "kavro/fileutils/FileResult.h"
#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/media/MediaTopics.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/services/Identifiers.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using kavro::services::OfferTo;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;
using namespace kavro::services::media;

// The stand-in's return codes in the replies' "ReturnCode".
enum MediaServiceCode : int {
    kMediaOk = 0,
    kMediaAlreadyInLibrary = 1,  // an add of a path the library holds: its record
    kMediaNotReadable = 2,       // the file is no picture or video the tools read
    kMediaNotFound = 3,          // no record of that kumi
    kMediaNotInCloud = 4,        // a cloud address asked for a record that is no cloud proxy
    kMediaNotTrashed = 5,        // a delete whose file could not be moved to the trash
    kMediaNotMoved = 6,          // a move to no folder of its own, or whose files are not found there
};

const char* const kReadyTopic = kavro::topics::media::kReady;
// The thumbnails across a source in a row of the storyteller's source bin.
constexpr int kRowThumbnails = 4;
const char kCloudHost[] = "https://cloud.kavro.invalid/media/";

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Whether path names an existing folder by its canonical path: absolute,
// without "." or ".." and without links on the way.
bool isCanonicalFolder(const std::string& path) {
    char* real = path.empty() || path[0] != '/' ? nullptr : ::realpath(path.c_str(), nullptr);
    const bool canonical = real != nullptr && path == real;
    std::free(real);
    struct stat st {};
    return canonical && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void setCode(PVMsgReturnCode& rc, int code, const std::string& debug = std::string()) {
    rc.SetCode(code);
    if (!debug.empty()) {
        rc.SetDebugMessage(debug);
    }
}

class MediaClient : public ServiceClient {
public:
    explicit MediaClient(ServiceShell& shell) : ServiceClient(&shell.bus(), shell.name()), mShell(shell) {
        mFfprobe = shell.option("ffprobe", "ffprobe");
        mFfmpeg = shell.option("ffmpeg", "ffmpeg");
        mThumbWidth = static_cast<int>(std::clamp<long long>(shell.numberOption("thumb-width", 320), 16, 4096));
        mRecentDays = shell.numberOption("recent-days", 30);
        mCloudProxies = commaList(shell.option("cloud-proxy"));
        mCloudHost = shell.option("cloud-host", kCloudHost);
        mCloudHls = !shell.option("cloud-hls").empty();
        mCloudExpires = std::clamp<long long>(shell.numberOption("cloud-expires", 3600), 1, 604800);
        mDuplicated = commaList(shell.option("duplicated"));
        mUnavailable = commaList(shell.option("unavailable"));
        std::string keptAside;
        cJSON* state = shell.loadState(&keptAside);
        mLibrary.load(state);
        cJSON_Delete(state);
        if (!keptAside.empty()) {
            mSalvaged = mLibrary.salvage(keptAside);
            save();
        }

        handle(kavro::topics::media::kMediaadd, [this](const std::string&, const std::string& text) { onAdd(text); });
        handle(kavro::topics::media::kMediareq,
               [this](const std::string&, const std::string& text) { onRequest(text); });
        handleMessage<PVMsgSetMediaDriveStatus>(kavro::topics::media::kMediadrive,
                                                [this](PVMsgSetMediaDriveStatus& m) { driveStatus(m); });
        handleMessage<PVMsgMoveLibraryFolder>(kavro::topics::media::kMediamove,
                                              [this](PVMsgMoveLibraryFolder& m) { moveFolder(m); });
    }

protected:
    void onReady() override {
        if (mSalvaged > 0) {
            mShell.log(4, "%zu records taken back from the state file that could not be read", mSalvaged);
            mSalvaged = 0;
        }
        sendText(kReadyTopic, "true", true);
    }

private:
    // "kavro/media/command/mediaadd": adds, updates and Spotmark tags. A text
    // without "msgGUID" reads as an add; its "msgtype" then tells.
    void onAdd(const std::string& text) {
        OfferTo<PVMsgAddMediaReq>(text,
                                  [this](PVMsgAddMediaReq& m) {
                                      if (m.msgtype.getVal() == "add" || m.msgtype.getVal().empty()) {
                                          addMedia(m);
                                      } else {
                                          mShell.log(4, "add request of type %s ignored", m.msgtype.getVal().c_str());
                                      }
                                  }) ||
            OfferTo<PVMsgUpdateMediaReq>(text, [this](PVMsgUpdateMediaReq& m) { updateMedia(m); }) ||
            OfferTo<PVMsgUpdateCloudMediaURLReq>(text, [this](PVMsgUpdateCloudMediaURLReq& m) { freshCloudUrl(m); }) ||
            OfferTo<PVMsgAddSpotmarkReq>(text, [this](PVMsgAddSpotmarkReq& m) { spotmark(m.Kumi(), m.Tag(), true); }) ||
            OfferTo<PVMsgDeleteSpotmarkReq>(text,
                                            [this](PVMsgDeleteSpotmarkReq& m) { spotmark(m.Kumi(), m.Tag(), false); });
    }

    // "kavro/media/command/mediareq": lists, sets, deletes, removals, dates
    // and folder contents.
    void onRequest(const std::string& text) {
        OfferTo<PVMsgMediaRequest>(text, [this](PVMsgMediaRequest& m) { list<PVMsgMediaInfo>(m, false); }) ||
            OfferTo<PVMsgRecentMediaRequest>(
                text, [this](PVMsgRecentMediaRequest& m) { list<PVMsgRecentlyAddedInfo>(m, true); }) ||
            OfferTo<PVMsgExportMediaRequest>(
                text, [this](PVMsgExportMediaRequest& m) { list<PVMsgExportedMediaInfo>(m, false); }) ||
            OfferTo<PVMsgMediaSetRequest>(text, [this](PVMsgMediaSetRequest& m) { mediaSet(m); }) ||
            OfferTo<PVMsgMediaDeleteRequest>(text, [this](PVMsgMediaDeleteRequest& m) { deleteMedia(m); }) ||
            OfferTo<PVMsgMediaRemoveRequest>(
                text,
                [this](PVMsgMediaRemoveRequest& m) { takeOut<PVMsgMediaRemoved>(m, [](PVMsgMediaRemoved&) {}); }) ||
            OfferTo<PVMsgChangeMediaDateTime>(text, [this](PVMsgChangeMediaDateTime& m) { changeDates(m); }) ||
            OfferTo<PVMsgFolderContentsReq>(text, [this](PVMsgFolderContentsReq& m) { folderContents(m); }) ||
            OfferTo<PVMsgFolderContentsRemoveFromLibrary>(
                text, [this](PVMsgFolderContentsRemoveFromLibrary& m) { removeFolder(m.FolderPath()); }) ||
            OfferTo<PVMsgMediaInfoReq>(text, [this](PVMsgMediaInfoReq& m) { oneMedia(m.Kumi()); });
    }

    std::string now() const { return IsoTime(static_cast<long long>(std::time(nullptr))); }

    void save() {
        cJSON* state = mShell.loadState();
        const int result = mLibrary.save(state) ? mShell.saveState(state) : kavro::services::kShellStateWriteFailed;
        cJSON_Delete(state);
        if (result != kavro::services::kShellSuccess) {
            mShell.log(1, "library not saved: %s", kavro::services::ShellResultText(result));
        }
    }

    // The n-th thumbnail's file of a record (n 0 is "<kumi>.jpg", then
    // "<kumi>-<n>.jpg"), in the data folder's "thumbnails"; empty without
    // a data folder.
    std::string thumbnailPath(const std::string& kumi, int n = 0) const {
        const std::string data = mShell.dataFolder();
        if (data.empty()) {
            return std::string();
        }
        const std::string folder = data + "/thumbnails";
        ::mkdir(folder.c_str(), 0700);
        return folder + "/" + kumi + (n > 0 ? "-" + std::to_string(n) : std::string()) + ".jpg";
    }

    PVSerializableThumbnail thumbnailRecord(const PVSerializableMedia& media, const std::string& file) const {
        PVSerializableThumbnail thumb;
        thumb.setURL(file);
        thumb.setKumi(media.Kumi());
        thumb.setWidth(mThumbWidth);
        if (media.Width() > 0) {
            const long long h = static_cast<long long>(media.Height()) * mThumbWidth / media.Width();
            thumb.setHeight(static_cast<int>(std::max(2LL, (h + 1) / 2 * 2)));
        }
        thumb.setCreationDate(now());
        return thumb;
    }

    // Makes the record's thumbnails from its local file: the first picture
    // as "Thumbnail" and, in "Thumbnails", the pictures across the source
    // that a row of the storyteller's source bin shows (kRowThumbnails):
    // a movie's frames at the middles of equal parts of its length, the
    // pictures of a burst or time lapse spread over the sequence, a
    // still's only picture.
    void makeThumbnails(PVSerializableMedia& media, double seconds) {
        const std::string local = LocalPath(media);
        const std::string first = thumbnailPath(media.Kumi());
        if (first.empty() || MakeThumbnail(local, first, mThumbWidth, mFfmpeg) != kProbeSuccess) {
            mShell.log(1, "no thumbnail for %s", media.Kumi().c_str());
            return;
        }
        media.Thumbnail = thumbnailRecord(media, first);
        const bool sequence = media.Subtype() == "burst" || media.Subtype() == "timelapse";
        const bool movie = media.MediaType() == "video" && !sequence;
        const int count = movie ? kRowThumbnails : sequence ? std::min(kRowThumbnails, media.ChildCount()) : 1;
        std::vector<PVSerializableThumbnail> thumbs;
        for (int i = 0; i < count; ++i) {
            const std::string target = thumbnailPath(media.Kumi(), i + 1);
            const std::string source = sequence ? sequenceFile(local, i * media.ChildCount() / count) : local;
            const double at = movie ? seconds * (2 * i + 1) / (2 * count) : 0;
            // A movie too short for the frame asked gives its first.
            if (MakeThumbnail(source, target, mThumbWidth, mFfmpeg, 30000, at) == kProbeSuccess ||
                (at > 0 && MakeThumbnail(source, target, mThumbWidth, mFfmpeg) == kProbeSuccess)) {
                thumbs.push_back(thumbnailRecord(media, target));
            }
        }
        media.Thumbnails.setVal(thumbs);
    }

    // Removes the thumbnails of a record that lie in this service's own
    // folder.
    void dropThumbnails(const PVSerializableMedia& media) const {
        std::vector<std::string> files{media.Thumbnail.getURL()};
        for (size_t i = 0; i < media.Thumbnails.size(); ++i) {
            files.push_back(media.Thumbnails[i].getURL());
        }
        for (const std::string& file : files) {
            for (int n = 0; n <= kRowThumbnails; ++n) {
                if (!file.empty() && file == thumbnailPath(media.Kumi(), n)) {
                    ::unlink(file.c_str());
                }
            }
        }
    }

    std::string cloudUrl(const PVSerializableMedia& media) {
        const std::string version = std::to_string(++mCloudVersion);
        std::string name = baseName(LocalPath(media));
        if (!mCloudHls) {
            return mCloudHost + media.Kumi() + "/" + name + "?v=" + version;
        }
        const size_t dot = name.rfind('.');
        name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".m3u8";
        char date[32];
        const std::time_t t = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&t, &utc);
        std::strftime(date, sizeof date, "%Y%m%dT%H%M%SZ", &utc);
        return mCloudHost + media.Kumi() + "/" + name + "?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Date=" + date +
               "&X-Amz-Expires=" + std::to_string(mCloudExpires) +
               "&X-Amz-Signature=" + kavro::services::NewUuidText() + version;
    }

    // Where the number of a picture of a burst or time lapse lies in its
    // file name: [begin, end), empty when the name has no number of at
    // most nine digits before its extension.
    static std::pair<size_t, size_t> numberOf(const std::string& first) {
        const size_t dot = first.rfind('.');
        const size_t slash = first.rfind('/');
        size_t end = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? first.size() : dot;
        size_t begin = end;
        while (begin > 0 && begin - 1 != slash && std::isdigit(static_cast<unsigned char>(first[begin - 1]))) {
            --begin;
        }
        return end - begin > 9 ? std::make_pair(end, end) : std::make_pair(begin, end);
    }

    // The file of the picture `offset` places after the first of a
    // sequence, numbered as cameras number them; the first itself when the
    // number would not fit its width.
    static std::string sequenceFile(const std::string& first, long offset) {
        const auto [begin, end] = numberOf(first);
        const size_t width = end - begin;
        if (width == 0) {
            return first;
        }
        std::string number = std::to_string(std::stol(first.substr(begin, width)) + offset);
        if (number.size() > width) {
            return first;
        }
        number.insert(0, width - number.size(), '0');
        return first.substr(0, begin) + number + first.substr(end);
    }

    // The pictures of a burst or time lapse: the file and the files after
    // it with the next numbers of the same width, as cameras number them
    // ("G0010001.JPG", "G0010002.JPG", ...).
    static int sequenceLength(const std::string& first) {
        if (numberOf(first).first == numberOf(first).second) {
            return 1;
        }
        int count = 0;
        struct stat st {};
        while (count < 100000) {
            const std::string file = sequenceFile(first, count);
            if ((count > 0 && file == first) || stat(file.c_str(), &st) != 0) {
                break;
            }
            ++count;
        }
        return std::max(count, 1);
    }

    void addMedia(PVMsgAddMediaReq& request) {
        const std::string path = request.Path();
        PVMsgMediaAdded reply;
        if (PVSerializableMedia* known = mLibrary.findByPath(path)) {
            reply.Media = *known;
            setCode(reply.ReturnCode, kMediaAlreadyInLibrary, "already in the library");
            send(reply);
            return;
        }
        ProbedMedia probed;
        const int probe = ProbeMedia(path, &probed, mFfprobe);
        if (probe != kProbeSuccess) {
            mShell.log(4, "add refused: %s", ProbeResultText(probe));
            reply.Media.setURL(path);
            setCode(reply.ReturnCode, kMediaNotReadable, ProbeResultText(probe));
            send(reply);
            return;
        }
        PVSerializableMedia media;
        media.setKumi(mLibrary.kumiFor(path, probed.size));
        media.setURL(path);
        media.setMediaType(request.Type().empty() ? probed.type : request.Type());
        media.setSubtype(request.Subtype().empty() ? probed.subtype : request.Subtype());
        media.setWidth(probed.width);
        media.setHeight(probed.height);
        media.setDuration(probed.durationSeconds);
        if (probed.frameScale > 0) {
            media.setFrameScale(probed.frameScale);
            media.setFrameRate(probed.frameRate);
        }
        if (probed.bitRate > 0) {
            media.setBitrateBitsPerSecond(probed.bitRate);
        }
        media.setSize(probed.size);
        media.setTotalSize(probed.size);
        media.setCreationDate(probed.creationDate);
        media.setLatMin(probed.latMin);
        media.setLatMax(probed.latMax);
        media.setLonMin(probed.lonMin);
        media.setLonMax(probed.lonMax);
        const std::string importDate = now();
        media.setImportDate(importDate);
        media.setCreatedAt(importDate);
        media.setUpdatedAt(importDate);
        media.setFolder(request.Folder().empty() ? folderOf(path) : request.Folder());
        media.setParentKumi(request.ParentKumi());
        media.setBatchId(request.BatchId());
        media.setSpotmarkCount(0);
        if (media.Subtype() == "burst" || media.Subtype() == "timelapse") {
            media.setChildCount(sequenceLength(path));
        }
        media.setState(MediaStateAvailable);
        media.setSyncStatus(MediaSyncLocal);
        media.RevisionNumber.setVal(1);
        // A rotation the adder does not name is the movie's own (its
        // display matrix), which the pages turn the picture by.
        const std::string rotation =
            !request.Rotation().empty() || probed.rotation == 0 ? request.Rotation() : RotationName(probed.rotation);
        const std::string metadata[][2] = {{"activity", request.Activity()},
                                           {"title", request.Title()},
                                           {"location", request.Location()},
                                           {"equipment", request.Equipment()},
                                           {"rotation", rotation}};
        for (const auto& item : metadata) {
            if (!item[1].empty()) {
                setMetadata(media, item[0], item[1]);
            }
        }
        if (request.telemetry.isSet()) {
            media.setTelemetryMetadata(request.telemetry.getVal());
        }
        makeThumbnails(media, probed.seconds);
        applyTestSwitches(media);
        mLibrary.add(media);
        save();
        reply.Media = media;
        setCode(reply.ReturnCode, kMediaOk);
        send(reply);
    }

    void setMetadata(PVSerializableMedia& media, const std::string& key, const std::string& value) {
        if (key == "activity") {
            media.setActivity(value);
        } else if (key == "title") {
            media.setTitle(value);
        } else if (key == "location") {
            media.setLocation(value);
        } else if (key == "equipment") {
            media.setEquipment(value);
        } else if (key == "rotation") {
            media.setRotation(value);
        }
    }

    void applyTestSwitches(PVSerializableMedia& media) {
        const std::string name = baseName(media.URL());
        if (listed(mCloudProxies, name)) {
            media.AlternateURLS.push_back(media.URL());
            media.setSyncStatus(MediaSyncProxy | MediaSyncUploaded);
            media.setURL(cloudUrl(media));
        }
        if (listed(mDuplicated, name)) {
            media.setState(MediaStateDuplicated);
        }
        if (listed(mUnavailable, name)) {
            media.setState(MediaStateUnavailable);
        }
    }

    // Announces changed records as one media-updated reply.
    void announceUpdate(const std::vector<PVSerializableMedia>& changed, int code, bool forPages = true) {
        PVMsgMediaUpdated reply;
        reply.Media.setVal(changed);
        if (!forPages) {
            reply.UpdateReason.setVal("noUIUpdate");
        }
        setCode(reply.ReturnCode, code, code == kMediaNotFound ? "no such media" : "");
        send(reply);
    }

    // Marks a change, saves and announces the record.
    void changed(PVSerializableMedia& media, bool forPages = true) {
        media.setUpdatedAt(now());
        media.RevisionNumber.setVal(media.RevisionNumber.getVal() + 1);
        const PVSerializableMedia copy = media;
        save();
        announceUpdate({copy}, kMediaOk, forPages);
    }

    void updateMedia(PVMsgUpdateMediaReq& request) {
        PVSerializableMedia* media = mLibrary.find(request.kumi.getVal());
        if (media == nullptr) {
            announceUpdate({}, kMediaNotFound);
            return;
        }
        const std::string metadata[][2] = {{"activity", request.Activity()},
                                           {"title", request.Title()},
                                           {"location", request.Location()},
                                           {"equipment", request.Equipment()},
                                           {"rotation", request.Rotation()}};
        for (const auto& item : metadata) {
            if (!item[1].empty()) {
                setMetadata(*media, item[0], item[1]);
            }
        }
        if (request.telemetry.isSet()) {
            media->setTelemetryMetadata(request.telemetry.getVal());
        }
        // A sync status without the proxy bit brings a cloud proxy home:
        // its local file becomes its location again.
        if (request.SyncStatus() != 0) {
            if (media->isProxy() && (request.SyncStatus() & MediaSyncProxy) == 0) {
                media->setURL(LocalPath(*media));
                media->AlternateURLS.setVal({});
            }
            media->setSyncStatus(request.SyncStatus());
        }
        if (request.generateThumbs.getVal()) {
            dropThumbnails(*media);
            makeThumbnails(*media, static_cast<double>(media->Duration()));
        }
        changed(*media, !request.sendUIUpdate.isSet() || request.sendUIUpdate.getVal());
    }

    void freshCloudUrl(PVMsgUpdateCloudMediaURLReq& request) {
        PVSerializableMedia* media = mLibrary.find(request.kumi.getVal());
        if (media == nullptr || !media->isProxy()) {
            announceUpdate({}, media == nullptr ? kMediaNotFound : kMediaNotInCloud);
            return;
        }
        media->setURL(cloudUrl(*media));
        changed(*media);
    }

    void spotmark(const std::string& kumi, int tag, bool add) {
        PVSerializableMedia* media = mLibrary.find(kumi);
        if (media == nullptr) {
            announceUpdate({}, kMediaNotFound);
            return;
        }
        std::vector<int> tags = media->Spotmarks.getVal();
        const auto at = std::find(tags.begin(), tags.end(), tag);
        if (add && at == tags.end()) {
            tags.push_back(tag);
            std::sort(tags.begin(), tags.end());
        } else if (!add && at != tags.end()) {
            tags.erase(at);
        }
        media->Spotmarks.setVal(tags);
        media->setSpotmarkCount(static_cast<int>(tags.size()));
        changed(*media);
    }

    template <class Reply>
    void list(PVMsgMediaRequest& request, bool recent) {
        PVMsgMediaFilter filter = request.MediaFilter;
        if (recent) {
            filter.SetRecentlyAdded(true);
        }
        const long long since = static_cast<long long>(std::time(nullptr)) - mRecentDays * 24 * 3600;
        Reply reply;
        reply.Media.setVal(mLibrary.select(filter, IsoTime(since)));
        reply.requestid.setVal(filter.FilterID().empty() ? request.requestid.getVal() : filter.FilterID());
        setCode(reply.ReturnCode, kMediaOk);
        send(reply);
    }

    void mediaSet(PVMsgMediaSetRequest& request) {
        PVMsgMediaSet reply;
        std::vector<PVSerializableMedia> chosen;
        for (const std::string& kumi : request.mediaList.getVal()) {
            if (const PVSerializableMedia* media = mLibrary.find(kumi)) {
                chosen.push_back(*media);
            }
        }
        reply.Media.setVal(chosen);
        reply.requestid.setVal(request.requestid.getVal());
        setCode(reply.ReturnCode, kMediaOk);
        send(reply);
    }

    void oneMedia(const std::string& kumi) {
        PVMsgMediaInfo reply;
        const PVSerializableMedia* media = mLibrary.find(kumi);
        if (media != nullptr) {
            reply.Media.push_back(*media);
        }
        reply.requestid.setVal(kumi);
        setCode(reply.ReturnCode, media != nullptr ? kMediaOk : kMediaNotFound);
        send(reply);
    }

    // The kumi a delete or removal names: its own, else that of the record
    // of its file path.
    std::string kumiOf(PVMsgMediaDeleteRequest& request) {
        if (!request.Kumi().empty()) {
            return request.Kumi();
        }
        const PVSerializableMedia* byPath = mLibrary.findByPath(request.FilePath());
        return byPath ? byPath->Kumi() : std::string();
    }

    // Whether the file at path is the one the record indexed: a regular
    // file (not a link) of the record's size in which ffprobe finds a
    // picture of the record's frame size.
    bool isIndexedFile(const PVSerializableMedia& media, const std::string& path) const {
        struct stat st {};
        if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<unsigned long long>(st.st_size) != media.Size()) {
            return false;
        }
        ProbedMedia probed;
        return ProbeMedia(path, &probed, mFfprobe) == kProbeSuccess && probed.width == media.Width() &&
               probed.height == media.Height();
    }

    // Moves the record's local file to the user's trash. Returns: whether it
    // is gone from its place (or was never there: a cloud item, a file
    // already missing, or another file than the one indexed, which stays);
    // a burst's or time lapse's pictures stay.
    bool trashFile(const PVSerializableMedia& media) const {
        const std::string file = LocalPath(media);
        if (media.Subtype() == "burst" || media.Subtype() == "timelapse" || file.rfind("http", 0) == 0 ||
            !isIndexedFile(media, file)) {
            return true;
        }
        return KavroFileManager::CreateFileManager()->MoveItemToTrash(
                   KavroFileURIObj::CreateKavroFileURI(file, nullptr)) == kFileStatusOk;
    }

    void deleteMedia(PVMsgMediaDeleteRequest& request) {
        const PVSerializableMedia* media = mLibrary.find(kumiOf(request));
        if (media && !trashFile(*media)) {
            PVMsgMediaDeleted reply;
            reply.Media = *media;
            setCode(reply.ReturnCode, kMediaNotTrashed, "the file could not be moved to the trash");
            reply.forceWebDelete.setVal(request.forceWebDelete.getVal());
            send(reply);
            return;
        }
        takeOut<PVMsgMediaDeleted>(
            request, [&](PVMsgMediaDeleted& r) { r.forceWebDelete.setVal(request.forceWebDelete.getVal()); });
    }

    // Takes one record out of the library (its thumbnail too) and sends
    // the reply, which fill() may complete.
    template <class Reply, class Fill>
    void takeOut(PVMsgMediaDeleteRequest& request, Fill fill) {
        const std::string kumi = kumiOf(request);
        Reply reply;
        if (!takeOutRecord(kumi, &reply.Media)) {
            reply.Media.setKumi(kumi);
            setCode(reply.ReturnCode, kMediaNotFound, "no such media");
        } else {
            save();
            setCode(reply.ReturnCode, kMediaOk);
        }
        fill(reply);
        send(reply);
    }

    bool takeOutRecord(const std::string& kumi, PVSerializableMedia* removed) {
        if (!mLibrary.erase(kumi, removed)) {
            return false;
        }
        dropThumbnails(*removed);
        return true;
    }

    void removeFolder(const std::string& folder) {
        if (folder.empty()) {
            return;
        }
        for (const std::string& kumi : mLibrary.below(folder)) {
            PVMsgMediaRemoved reply;
            if (takeOutRecord(kumi, &reply.Media)) {
                setCode(reply.ReturnCode, kMediaOk);
                send(reply);
            }
        }
        save();
    }

    void changeDates(PVMsgChangeMediaDateTime& request) {
        const std::string date = request.MediaDateTime.dateTime();
        std::vector<PVSerializableMedia> done;
        for (const std::string& kumi : request.MediaDateTime.ChangeKUMIs.getVal()) {
            if (PVSerializableMedia* media = mLibrary.find(kumi)) {
                media->setCreationDate(date);
                media->setUpdatedAt(now());
                done.push_back(*media);
            }
        }
        if (date.empty() || done.empty()) {
            announceUpdate({}, kMediaNotFound);
            return;
        }
        save();
        announceUpdate(done, kMediaOk);
    }

    void folderContents(PVMsgFolderContentsReq& request) {
        PVMsgFolderContentsResponseInfo reply;
        std::vector<PVSerializableMedia> chosen;
        for (const std::string& kumi : mLibrary.below(request.FolderPath())) {
            const PVSerializableMedia* media = mLibrary.find(kumi);
            if ((!request.ParentOnly() || media->ParentKumi().empty()) &&
                (request.ParentKumi().empty() || media->ParentKumi() == request.ParentKumi())) {
                chosen.push_back(*media);
            }
        }
        reply.Media.setVal(chosen);
        setCode(reply.ReturnCode, kMediaOk);
        sendReply(request.ReplyTopic(), reply);
    }

    void driveStatus(PVMsgSetMediaDriveStatus& request) {
        std::vector<PVSerializableMedia> done;
        for (const std::string& kumi : mLibrary.below(request.DrivePath())) {
            PVSerializableMedia* media = mLibrary.find(kumi);
            if (media->State() == MediaStateDuplicated) {
                continue;
            }
            media->setState(request.Available() ? MediaStateAvailable : MediaStateUnavailable);
            done.push_back(*media);
        }
        if (!done.empty()) {
            save();
            announceUpdate(done, kMediaOk);
        }
    }

    // A library folder moved by the user: from must hold records, to must
    // be an existing folder by its canonical path and not inside from. Each
    // record below from (a cloud proxy's aside) moves once its file is found
    // below to; the others keep their paths.
    void moveFolder(PVMsgMoveLibraryFolder& request) {
        const std::string from = withoutTrailingSlashes(request.OriginalFolderPath());
        const std::string to = withoutTrailingSlashes(request.NewFolderPath());
        const std::vector<std::string> kumis = from.empty() ? std::vector<std::string>() : mLibrary.below(from);
        const auto within = [](const std::string& path, const std::string& folder) {
            return path == folder || IsBelow(path, folder);
        };
        std::vector<PVSerializableMedia> done;
        int code = kumis.empty() ? kMediaNotFound : kMediaOk;
        if (code == kMediaOk && (!isCanonicalFolder(to) || within(to, from))) {
            code = kMediaNotMoved;
        }
        for (size_t i = 0; code != kMediaNotMoved && i < kumis.size(); ++i) {
            PVSerializableMedia* media = mLibrary.find(kumis[i]);
            if (media->isProxy()) {
                continue;
            }
            const std::string moved = to + media->URL().substr(from.size());
            if (!isIndexedFile(*media, moved)) {
                mShell.log(4, "moved library folder: a file of the library is not in the new folder");
                code = kMediaNotMoved;
                continue;
            }
            media->setURL(moved);
            const std::string folder = media->Folder();
            media->setFolder(within(folder, from) ? to + folder.substr(from.size()) : folderOf(moved));
            done.push_back(*media);
        }
        PVMsgMoveFolderResponseInfo reply;
        setCode(reply.ReturnCode, code,
                code == kMediaNotFound   ? "no media in that folder"
                : code == kMediaNotMoved ? "the new folder does not hold the folder's media"
                                         : "");
        sendReply(request.ReplyTopic(), reply);
        if (!done.empty()) {
            save();
            announceUpdate(done, kMediaOk);
        }
    }

    ServiceShell& mShell;
    std::string mFfprobe;
    std::string mFfmpeg;
    int mThumbWidth = 320;
    long long mRecentDays = 30;
    std::vector<std::string> mCloudProxies;
    std::string mCloudHost;
    bool mCloudHls = false;
    long long mCloudExpires = 3600;
    std::vector<std::string> mDuplicated;
    std::vector<std::string> mUnavailable;
    unsigned long mCloudVersion = 0;
    MediaLibrary mLibrary;  // used on the event thread only
    size_t mSalvaged = 0;   // records taken back at start, not yet logged
};

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("media", argc, argv);
    MediaClient client(shell);
    return shell.run({&client});
}
