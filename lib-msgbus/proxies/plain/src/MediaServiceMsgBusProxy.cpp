#include "kavro/proxies/MediaServiceMsgBusProxy.h"

#include <chrono>
#include <memory>
#include <vector>

#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/messages/alert/PVMsgAlert.h"
#include "kavro/messages/device/DeviceTopics.h"
#include "kavro/messages/identity/IdentityTopics.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/messages/launcher/LauncherTopics.h"
#include "kavro/messages/launcher/PVMsgLaunchServices.h"
#include "kavro/messages/media/MediaTopics.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;

const char* const MediaServiceMsgBusProxy::MediaInfoTopic = kavro::topics::media::kMediainfo;
const char* const MediaServiceMsgBusProxy::MediaReadyTopic = kavro::topics::media::kReady;
const char* const MediaServiceMsgBusProxy::LauncherReadyTopic = kavro::topics::launcher::kReady;
const char* const MediaServiceMsgBusProxy::OpenBatchTopic = kavro::topics::device::kZevidazarazOpenbatch;
const char* const MediaServiceMsgBusProxy::AuthenticationTopic = kavro::topics::identity::kAuthentication;
const char* const MediaServiceMsgBusProxy::StoryFilterId = "KavroStoryModel";
const char* const MediaServiceMsgBusProxy::SyncAddTimeoutText = "Timeout waiting for thumb create";

namespace {

const PVMsgBusQos kQos2 = 2;
const PVMsgBusRetain kNotRetained = 0;
const char* const kServicesRequiredTopic = kavro::topics::launcher::kServicesRequired;

// A ready announcement counts when its first four characters are "true".
bool announcesTrue(const std::string& text) {
    return text.compare(0, 4, "true") == 0;
}

}  // namespace

MediaServiceMsgBusProxy::MediaServiceMsgBusProxy(PVMsgBus* bus, PVMediaServiceCallback& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    if (bus)
        setName(bus->getClientId());
    init(nullptr, std::string());
}

MediaServiceMsgBusProxy::~MediaServiceMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

int MediaServiceMsgBusProxy::publishRequest(PVMsgBase& message) {
    return publish(&message, kNotRetained, kQos2, nullptr);
}

void MediaServiceMsgBusProxy::AddMedia(PVMsgAddMediaReq& request) {
    publishRequest(request);
}

PVMsgReturnCode MediaServiceMsgBusProxy::AddMediaSynchronous(PVMsgAddMediaReq& request) {
    PVMsgReturnCode result;
    result.SetCode(kSyncAddTimeoutCode);
    result.SetDebugMessage(SyncAddTimeoutText);
    // On the event thread the reply could only be handled after the wait:
    // the request goes out, the answer reaches MediaAdded later.
    if (onEventThread()) {
        publishRequest(request);
        return result;
    }
    std::lock_guard<std::mutex> caller(mSyncCallerLock);
    std::unique_lock<std::mutex> lock(mLock);
    mAwaiting = true;
    mAwaitedPath = request.Path();
    mReplyStored = false;
    publishRequest(request);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSyncAddTimeoutMs);
    if (mReplyCondition.wait_until(lock, deadline, [this] { return mReplyStored; }))
        result = mStoredCode;
    mAwaiting = false;
    mAwaitedPath.clear();
    mReplyStored = false;
    return result;
}

void MediaServiceMsgBusProxy::matchSynchronousAdd(const PVSerializableMedia& media, const PVMsgReturnCode& code) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mAwaiting || mReplyStored || media.URL() != mAwaitedPath)
        return;
    mStoredCode = code;
    mReplyStored = true;
    mReplyCondition.notify_all();
}

void MediaServiceMsgBusProxy::UpdateMedia(PVMsgUpdateMediaReq& request) {
    publishRequest(request);
}

void MediaServiceMsgBusProxy::ChangeMediaDateTime(PVSerializableMediaDateTime& dateTime) {
    PVMsgChangeMediaDateTime request;
    request.MediaDateTime = dateTime;
    publishRequest(request);
}

void MediaServiceMsgBusProxy::DeleteMedia(std::string kumi, bool force) {
    PVMsgMediaDeleteRequest request;
    request.SetKumi(std::move(kumi));
    request.forceWebDelete.setVal(force);
    publishRequest(request);
}

void MediaServiceMsgBusProxy::ShowMedia(PVMsgMediaFilter& filter) {
    PVMsgMediaRequest request;
    request.MediaFilter = filter;
    publishRequest(request);
}

void MediaServiceMsgBusProxy::ShowMedia() {
    PVMsgMediaRequest request;
    publishRequest(request);
}

void MediaServiceMsgBusProxy::ShowRecentlyAddedMedia(PVMsgMediaFilter& filter) {
    PVMsgRecentMediaRequest request;
    request.MediaFilter = filter;
    request.MediaFilter.SetRecentlyAdded(true);
    publishRequest(request);
}

void MediaServiceMsgBusProxy::ShowExportedMedia(PVMsgMediaFilter& filter) {
    PVMsgExportMediaRequest request;
    request.MediaFilter = filter;
    publishRequest(request);
}

void MediaServiceMsgBusProxy::GetMediaSet(PVMsgMediaSetRequest& request) {
    publishRequest(request);
}

void MediaServiceMsgBusProxy::AddMediaSpotmark(std::string kumi, unsigned int tag) {
    PVMsgAddSpotmarkReq request;
    request.SetKumi(std::move(kumi));
    request.SetTag(static_cast<int>(tag));
    publishRequest(request);
}

void MediaServiceMsgBusProxy::DeleteMediaSpotmark(std::string kumi, unsigned int tag) {
    PVMsgDeleteSpotmarkReq request;
    request.SetKumi(std::move(kumi));
    request.SetTag(static_cast<int>(tag));
    publishRequest(request);
}

void MediaServiceMsgBusProxy::FolderMediaRequest(PVMsgFolderContentsReq& request) {
    publishRequest(request);
}

void MediaServiceMsgBusProxy::FolderMoveReq(PVMsgMoveLibraryFolder& request) {
    publishRequest(request);
}

void MediaServiceMsgBusProxy::RemoveMedia(std::string kumi) {
    PVMsgMediaRemoveRequest request;
    request.SetKumi(std::move(kumi));
    publishRequest(request);
}

void MediaServiceMsgBusProxy::SetMediaDriveStatus(PVMsgSetMediaDriveStatus& request) {
    publishRequest(request);
}

void MediaServiceMsgBusProxy::onConnect(int) {
    for (const char* topic : {kServicesRequiredTopic, LauncherReadyTopic, MediaReadyTopic, MediaInfoTopic,
                              OpenBatchTopic, AuthenticationTopic})
        subscribe(topic, kQos2);
}

void MediaServiceMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    if (topic == LauncherReadyTopic)
        handleLauncherReady(message.getMessageAsString());
    else if (topic == MediaReadyTopic) {
        if (announcesTrue(message.getMessageAsString()))
            mCallback.MediaServiceReady();
    } else if (topic == MediaInfoTopic) {
        // The bus parsed the text on receipt; a message made elsewhere is
        // parsed here.
        const cJSON* tree = message.getParsedText();
        handleMediaReply(tree ? ReadMediaInfoTree(tree) : ReadMediaInfoMessage(message.getMessageAsString()));
    }
    else if (topic == OpenBatchTopic)
        handleOpenBatch(message.getMessageAsString());
    else if (topic == AuthenticationTopic)
        handleAuthentication(message.getMessageAsString());
}

void MediaServiceMsgBusProxy::handleLauncherReady(const std::string& text) {
    if (!announcesTrue(text) || servicesLaunched())
        return;
    Launcher::PVMsgLaunchServices request;
    for (const char* service : {"media", "mediafolder", "exporter"})
        request.AddService(service);
    const std::string name = getName();
    request.SetSender(name);
    request.SetMsgId(name);
    publishRequest(request);
    setServicesLaunched(true);
}

void MediaServiceMsgBusProxy::handleMediaReply(const std::unique_ptr<PVMsgBase>& reply) {
    if (!reply)
        return;
    // Most derived classes first: each reply class derives from one of the
    // three bases tested last.
    if (auto* set = dynamic_cast<PVMsgMediaSet*>(reply.get())) {
        MediaList media = set->Media.takeVal();
        mCallback.MediaSet(set->ReturnCode, media, set->requestid.getVal());
    } else if (auto* recent = dynamic_cast<PVMsgRecentlyAddedInfo*>(reply.get())) {
        MediaList media = recent->Media.takeVal();
        mCallback.RecentlyAddedMedia(recent->ReturnCode, media, recent->requestid.getVal());
    } else if (auto* exported = dynamic_cast<PVMsgExportedMediaInfo*>(reply.get())) {
        MediaList media = exported->Media.takeVal();
        mCallback.ExportedMedia(exported->ReturnCode, media, exported->requestid.getVal());
    } else if (auto* info = dynamic_cast<PVMsgMediaInfo*>(reply.get())) {
        MediaList media = info->Media.takeVal();
        mCallback.MediaInformation(info->ReturnCode, media, info->requestid.getVal(), std::string());
    } else if (auto* deleted = dynamic_cast<PVMsgMediaDeleted*>(reply.get())) {
        mCallback.MediaDeleted(deleted->ReturnCode, deleted->Media, false);
    } else if (auto* removed = dynamic_cast<PVMsgMediaRemoved*>(reply.get())) {
        mCallback.MediaRemoved(removed->ReturnCode, removed->Media);
    } else if (auto* added = dynamic_cast<PVMsgMediaAdded*>(reply.get())) {
        matchSynchronousAdd(added->Media, added->ReturnCode);
        mCallback.MediaAdded(added->ReturnCode, added->Media);
    } else if (auto* updated = dynamic_cast<PVMsgMediaUpdated*>(reply.get())) {
        if (updated->UpdateReason.getVal() == "noUIUpdate")
            return;
        MediaList media = updated->Media.takeVal();
        mCallback.MediaUpdated(updated->ReturnCode, media);
    }
}

void MediaServiceMsgBusProxy::handleOpenBatch(const std::string& text) {
    PVMsgAlertCTAWithAlertId command;
    if (!command.DeserializeString(text))
        return;
    PVMsgMediaFilter filter;
    filter.SetBatchId(command.getContext());
    filter.SetFilterID(StoryFilterId);
    ShowMedia(filter);
}

void MediaServiceMsgBusProxy::handleAuthentication(const std::string& text) {
    Authentication::PVMsgAuthenticationResp status;
    if (!status.DeserializeString(text))
        return;
    std::string token = DecryptString(status.GetAccessToken());
    mCallback.SetAccessToken(token);
}
