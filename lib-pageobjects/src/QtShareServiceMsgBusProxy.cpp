#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"

#include <QtCore/QDebug>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "kavro/json/cJSON.h"
#include "kavro/proxies/qt/QtShareServiceCurlHelper.h"
#include "kavro/proxies/qt/ShareProviderAnswers.h"
#include "kavro/proxies/qt/ShareProviderConfiguration.h"

using Kavro::Analytics::Desktop::AnalyticsMsgBusProxy;
using PVMessageBus::Authentication::PVMsgAuthenticationResp;
using PVMessageBus::Authentication::PVSerializableExternCredentials;
using namespace PVMessageBus::ShareService;

namespace {

const char* const kYouTube = "youtube";
const char* const kFacebook = "facebook";
const char* const kPrivateLink = "privatelink";
const char* const kKavro = "kavro";
// The "uploadStatus" values the analytics follow.
const int kUploadStarted = 1;
const int kUploadFinished = 2;
const int kUploadEnded = 3;
const int kUploadFailed = 4;
const int kAnalyticsShareTypeUnset = -1;
const int kDefaultSharePriority = 50;
// A grouped item's number: 1 to 18 decimal digits, so that it and the
// numbers after it fit an unsigned 64-bit value.
const size_t kMaxNumberDigits = 18;

// A provider's client id and secret, from the service's configuration at
// the moment of use: a first link needs them before any account holds a
// token. Both empty for a provider without any.
std::pair<std::string, std::string> providerCredentials(const std::string& dest) {
    if (dest == kYouTube)
        return {ShareProviderConfiguration::YouTubeClientId(), ShareProviderConfiguration::YouTubeClientSecret()};
    if (dest == kFacebook)
        return {ShareProviderConfiguration::FacebookAppId(), ShareProviderConfiguration::FacebookAppSecret()};
    return {};
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

int typeOf(const cJSON* item) {
    return item ? (item->type & 0xFF) : -1;
}
bool isObject(const cJSON* item) {
    return typeOf(item) == cJSON_Object;
}
bool isArray(const cJSON* item) {
    return typeOf(item) == cJSON_Array;
}
bool isNumber(const cJSON* item) {
    return typeOf(item) == cJSON_Number || typeOf(item) == cJSON_LargeNumber;
}
// The member when it is a string, else null.
const char* stringMember(const cJSON* object, const char* key) {
    const cJSON* member = isObject(object) ? cJSON_GetObjectItem(object, key) : nullptr;
    return typeOf(member) == cJSON_String && member->valuestring ? member->valuestring : nullptr;
}
const cJSON* member(const cJSON* object, const char* key) {
    return isObject(object) ? cJSON_GetObjectItem(object, key) : nullptr;
}
bool isTrue(const cJSON* item) {
    return typeOf(item) == cJSON_True;
}

// A parsed JSON text, deleted with the owner.
struct Parsed {
    explicit Parsed(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
    ~Parsed() { cJSON_Delete(root); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    cJSON* root;
};

QString printed(const cJSON* item, bool formatted) {
    char* text = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
    const QString result = QString::fromUtf8(text ? text : "");
    cJSON_free(text);
    return result;
}

// The counts of the share reports.
struct MediaCounts {
    int pictures = 0, videos = 0, timeLapses = 0, bursts = 0, looping = 0;
    int clips = 0, edits = 0, exports = 0, extracts = 0;

    void add(int type, int subtype) {
        switch (type) {
            case MediaTypePhoto:
                ++(subtype == MediaSubTypeExport ? extracts : pictures);
                break;
            case MediaTypeVideo:
                if (subtype == MediaSubTypeExport)
                    ++exports;
                else if (subtype == MediaSubTypeEdit)
                    ++edits;
                else if (subtype == MediaSubTypeClip)
                    ++clips;
                else
                    ++videos;
                break;
            case MediaTypeBurst:
                ++bursts;
                break;
            case MediaTypeTimeLapse:
                ++timeLapses;
                break;
            case MediaTypeLoopingVideo:
                ++looping;
                break;
            default:
                break;
        }
    }
};

bool parseMediaType(const std::string& text, MediaType& type) {
    if (text == "photo" || text == "still")
        type = MediaTypePhoto;
    else if (text == "burst")
        type = MediaTypeBurst;
    else if (text == "timelapse")
        type = MediaTypeTimeLapse;
    else
        type = MediaTypeVideo;
    return true;
}

bool parseSubtype(const std::string& text, MediaSubTypeForDesktop& subtype) {
    static const std::pair<const char*, MediaSubTypeForDesktop> kSubtypes[] = {
        {"video", MediaSubTypeVideo}, {"photo", MediaSubTypePhoto}, {"still", MediaSubTypePhoto},
        {"burst", MediaSubTypeBurst}, {"timelapse", MediaSubTypeTimeLapse}, {"clip", MediaSubTypeClip},
        {"edit", MediaSubTypeEdit},   {"export", MediaSubTypeExport}};
    for (const auto& entry : kSubtypes) {
        if (text == entry.first) {
            subtype = entry.second;
            return true;
        }
    }
    return false;
}

// The files after the first of a grouped item, or nothing when the first
// file's name does not have the form folder/prefix + digits + extension.
void expandGroupedItem(MediaShareInfo& item, double itemCount) {
    if (item.files.empty() || !(itemCount > 1) || itemCount > QtShareServiceMsgBusProxy::kMaxGroupedItems)
        return;
    const long count = static_cast<long>(itemCount);
    const std::string first = item.files.front();
    const size_t slash = first.rfind('/');
    const size_t dot = first.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash)
        return;
    // The name runs from the last "/" to four characters before the end (a
    // three-letter extension and its dot).
    if (first.size() < slash + 4)
        return;
    const std::string name = first.substr(slash, first.size() - 4 - slash);
    size_t digitsAt = 0;
    while (digitsAt < name.size() && !std::isdigit(static_cast<unsigned char>(name[digitsAt])))
        ++digitsAt;
    const std::string digits = name.substr(digitsAt);
    if (digits.empty() || digits.size() > kMaxNumberDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return;
    const std::string folder = first.substr(0, slash);
    const std::string prefix = name.substr(0, digitsAt);
    const std::string extension = first.substr(dot);
    const unsigned long long number = std::stoull(digits);
    for (long i = 1; i < count; ++i) {
        std::string text = std::to_string(number + static_cast<unsigned long long>(i));
        if (text.size() < digits.size())
            text.insert(0, digits.size() - text.size(), '0');
        item.files.push_back(folder + prefix + text + extension);
    }
}

// A size in bytes: 0 for a value that is negative, not a number or not
// below 2^64.
uint64_t bytesOf(double value) {
    if (!(value >= 0) || value >= 18446744073709551616.0)
        return 0;
    return static_cast<uint64_t>(value);
}
uint64_t sizeOf(const cJSON* number) {
    return isNumber(number) ? bytesOf(number->valuedouble) : 0;
}

}  // namespace

QtShareServiceMsgBusProxy::QtShareServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroShareService") {
    for (const char* name : {kFacebook, kYouTube, kPrivateLink, kKavro})
        mTokenFlags[name] = false;
    mPollWorker.moveToThread(&mPollThread);
    connect(&mPollWorker, &QtShareServicePollAuthWorker::authorizationReady, this,
            &QtShareServiceMsgBusProxy::AuthReady);
    connect(&mPollWorker, &QtShareServicePollAuthWorker::workRequested, &mPollThread,
            [this] { mPollThread.start(); });
    connect(&mPollThread, &QThread::started, &mPollWorker, &QtShareServicePollAuthWorker::doWork);
    connect(&mPollWorker, &QtShareServicePollAuthWorker::finished, &mPollThread, &QThread::quit,
            Qt::DirectConnection);
    connect(&mPollWorker, &QtShareServicePollAuthWorker::stopPolling, this, &QtShareServiceMsgBusProxy::StopPoll);
    mIdentity = std::make_unique<IdentityMsgBusProxy>(bus, *this);
    mAnalytics = std::make_unique<AnalyticsMsgBusProxy>(bus, "mediaanalytics", this);
    mSequenceId = mAnalytics->getUuid();
}

QtShareServiceMsgBusProxy::~QtShareServiceMsgBusProxy() {
    stopPolling();
    // The identity client's event thread stops here: no status reaches this
    // object once it is being destroyed.
    mIdentity.reset();
    mAnalytics.reset();
}

void QtShareServiceMsgBusProxy::stopPolling() {
    mPollWorker.abort();
    mPollThread.wait();
}

void QtShareServiceMsgBusProxy::FillShareMediaItem(const cJSON* media, MediaShareInfo& item) {
    if (const char* kumi = stringMember(media, "kumi"))
        item.kumi = kumi;
    bool subtypeGiven = false;
    if (const char* subtype = stringMember(media, "subtype"))
        subtypeGiven = parseSubtype(subtype, item.mediaSubtype);
    if (const char* type = stringMember(media, "type")) {
        parseMediaType(type, item.mediaType);
        if (!subtypeGiven)
            item.mediaSubtype = DefaultSubtypeFor(item.mediaType);
    }
    if (const char* path = stringMember(media, "path"))
        item.files.push_back(path);
    else if (const char* filePath = stringMember(media, "file_path"))
        item.files.push_back(filePath);
    if (const char* rotation = stringMember(media, "rotation"))
        item.rotation = rotation;
    const cJSON* itemCount = member(media, "item_count");
    if (isNumber(itemCount))
        expandGroupedItem(item, itemCount->valuedouble);
    if (isTrue(member(media, "has_telemetry")))
        item.hasTelemetry = true;
}

void QtShareServiceMsgBusProxy::ProcessShareMedia(QString media) {
    if (media.isEmpty())
        return;
    Parsed requests(utf8(media));
    if (!isArray(requests.root))
        return;

    ShareServiceType shareType = ShareServiceKavro;
    int analyticsShareType = kAnalyticsShareTypeUnset;
    SharingLevel level = SharingLevelPublic;
    std::string title, description, activities, origin, analyticsKumi;
    std::vector<MediaShareInfo> items;
    MediaShareInfo defaultItem({}, MediaTypePhoto, "", "");
    MediaCounts counts;
    uint64_t totalSize = 0;
    bool telemetry = false;

    auto account = [&](const cJSON* element, const MediaShareInfo& item) {
        const cJSON* size = member(element, "file_size_bytes");
        totalSize += sizeOf(size ? size : member(element, "file_size"));
        if (isTrue(member(element, "has_telemetry")))
            telemetry = true;
        counts.add(item.mediaType, item.mediaSubtype);
    };

    for (const cJSON* request = requests.root->child; request; request = request->next) {
        if (const char* originId = stringMember(member(request, "analyticsInfo"), "action_origin_id"))
            origin = originId;
        if (const char* type = stringMember(request, "shareType")) {
            const std::string name = type;
            if (name == kKavro || name == kYouTube || name == kFacebook) {
                shareType = name == kKavro ? ShareServiceKavro
                                           : name == kYouTube ? ShareServiceYouTube : ShareServiceFacebook;
                analyticsShareType = shareType;
            }
        }
        if (const char* text = stringMember(request, "title"))
            title = text;
        if (const char* text = stringMember(request, "description"))
            description = text;
        if (const char* text = stringMember(request, "activities"))
            activities = std::string(text) + " ";
        if (const char* access = stringMember(request, "accessLevel")) {
            const std::string name = access;
            if (name == "public")
                level = SharingLevelPublic;
            else if (name == "friends-only" || name == "unlisted")
                level = SharingLevelFriendsOrUnlisted;
            else if (name == "private")
                level = SharingLevelPrivate;
        }
        const cJSON* tags = member(request, "tags");
        if (isArray(tags)) {
            for (const cJSON* tag = tags->child; tag; tag = tag->next) {
                if (typeOf(tag) != cJSON_String || !tag->valuestring)
                    continue;
                activities += shareType == ShareServiceYouTube ? std::string(tag->valuestring) + ","
                                                               : "#" + std::string(tag->valuestring) + " ";
            }
            if (shareType == ShareServiceFacebook)
                description += " " + activities;
        }
        const cJSON* mediaMember = member(request, "media");
        if (isArray(mediaMember)) {
            int index = 0;
            for (const cJSON* element = mediaMember->child; element; element = element->next, ++index) {
                MediaShareInfo item({}, MediaTypeVideo, "", "");
                FillShareMediaItem(element, item);
                if (index == 0) {
                    const char* kumi = stringMember(element, "kumi");
                    analyticsKumi = kumi ? kumi : "";
                }
                account(element, item);
                items.push_back(std::move(item));
            }
        } else if (isObject(mediaMember)) {
            FillShareMediaItem(mediaMember, defaultItem);
            const char* kumi = stringMember(mediaMember, "kumi");
            analyticsKumi = kumi ? kumi : "";
            account(mediaMember, defaultItem);
        }
        const cJSON* entry = member(member(request, "telemetryEntry"), "telemetry_entry");
        if (isObject(entry)) {
            defaultItem.telemetryJSON = utf8(printed(entry, true));
            if (!items.empty())
                items.front().telemetryJSON = defaultItem.telemetryJSON;
        }
    }

    mAnalytics->reportHalvaneShareStart(origin, mSequenceId, analyticsKumi, analyticsShareType, counts.pictures,
                                        counts.videos, counts.timeLapses, counts.bursts, 0, 0, counts.clips,
                                        counts.edits, counts.exports, counts.extracts, totalSize, telemetry);
    if (!mShareInterface)
        return;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mShareStarted = true;
    }
    if (items.size() >= 2) {
        mShareInterface->enqueueCollectionForShare(shareType, items, title, description, activities, level,
                                                   UploadCallbacks());
    } else {
        mShareInterface->enqueueFileForShare(shareType, items.empty() ? defaultItem : items.front(), title,
                                             description, activities, "", "", level, UploadCallbacks(),
                                             kDefaultSharePriority);
    }
}

void QtShareServiceMsgBusProxy::ProcessPrivateLink(QString media) {
    qDebug() << media;
    Parsed request(utf8(media));
    std::string title;
    if (const char* text = stringMember(request.root, "title"))
        title = text;
    std::vector<MediaShareInfo> items;
    const cJSON* list = member(request.root, "media");
    if (isArray(list)) {
        for (const cJSON* element = list->child; element; element = element->next) {
            MediaShareInfo item({}, MediaTypeVideo, "", "");
            FillShareMediaItem(element, item);
            items.push_back(std::move(item));
        }
    }
    if (!mShareInterface)
        return;
    std::string result;
    mShareInterface->createCollection(ShareServiceKavro, items, title, result);
}

void QtShareServiceMsgBusProxy::SetCredentials(QString shareType, QString accessToken, QString refreshToken) {
    const std::string name = utf8(shareType);
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mTokenFlags[name] = true;
    }
    if (mIdentity) {
        PVSerializableExternCredentials credentials;
        credentials.SetServiceName(name);
        credentials.SetAccessToken(utf8(accessToken));
        credentials.SetRefreshToken(utf8(refreshToken));
        credentials.SetUserID("");
        mIdentity->setExternalCredentials(credentials);
    }
    cJSON* answer = cJSON_CreateObject();
    cJSON_AddItemToObject(answer, "shareType", cJSON_CreateString(name.c_str()));
    cJSON_AddItemToObject(answer, "hasAccessToken", cJSON_CreateTrue());
    const QString text = printed(answer, true);
    cJSON_Delete(answer);
    emit HasAccessTokenCallback(text);
}

void QtShareServiceMsgBusProxy::ClearCredentials(QString shareType) {
    if (!mIdentity)
        return;
    const std::string name = utf8(shareType);
    mIdentity->clearExternalCredentials(name);
    std::lock_guard<std::mutex> lock(mStateMutex);
    mTokenFlags[name] = false;
}

bool QtShareServiceMsgBusProxy::HasAccessToken(QString shareType) {
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mTokenFlags[utf8(shareType)];
}

void QtShareServiceMsgBusProxy::CopyToClipboard(QString text) {
    if (QGuiApplication::instance())
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void QtShareServiceMsgBusProxy::PauseUploads() {
    qDebug() << "Pause uploads call";
    if (mShareInterface)
        mShareInterface->pauseUploads();
}

void QtShareServiceMsgBusProxy::ResumeUploads(QString immediate) {
    bool now = false;
    if (!immediate.isEmpty()) {
        Parsed request(utf8(immediate));
        const cJSON* flag = member(request.root, "immediate");
        now = isTrue(flag) || (isNumber(flag) && flag->valuedouble == 1);
    }
    qDebug() << "Resume uploads called";
    if (mShareInterface)
        mShareInterface->resumeUploads(now);
}

void QtShareServiceMsgBusProxy::ResumeUploads() {
    ResumeUploads(QString());
}

void QtShareServiceMsgBusProxy::CancelAllUploads() {
    if (mShareInterface)
        mShareInterface->cancelAllUploads(static_cast<ShareServiceType>(4));
}

void QtShareServiceMsgBusProxy::onCollectionCreated(PVMsgCollectionCreated& created) {
    emit CollectionCreated(QString::fromStdString(created.collectionURL.getVal()));
}

void QtShareServiceMsgBusProxy::onUploadStatus(PVMsgUploadStatus& status) {
    const std::vector<ShareItemStatus>& entries = status.shareItemList.getVal();
    const std::string firstKumi = entries.empty() ? std::string() : entries.front().getKumi();
    const int service = status.getShareService();
    auto countOf = [&](bool finishedOnly, bool& telemetry) {
        MediaCounts counts;
        telemetry = false;
        for (const ShareItemStatus& entry : entries) {
            if (entry.getHasTelemetry())
                telemetry = true;
            if (!finishedOnly || entry.getUploadStatus() == kUploadFinished)
                counts.add(entry.getMediaType(), entry.getMediaSubtype());
        }
        return counts;
    };
    const int upload = status.getUploadStatus();
    if (upload == kUploadFailed) {
        mAnalytics->reportHalvaneShareFail(mSequenceId, firstKumi, service,
                                           std::to_string(static_cast<int>(status.getUploadErrorState())));
    } else if (upload == kUploadFinished || upload == kUploadEnded) {
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            if (!mShareStarted)
                return;
            mShareStarted = false;
        }
        bool telemetry = false;
        const MediaCounts c = countOf(true, telemetry);
        mAnalytics->reportHalvaneShareFinish(mSequenceId, firstKumi, service, c.pictures, c.videos, c.timeLapses,
                                             c.bursts, 0, c.looping, c.clips, c.edits, c.exports, c.extracts,
                                             bytesOf(status.progress.getNumerator()), telemetry);
    } else if (upload == kUploadStarted) {
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            if (mShareStarted)
                return;
            mShareStarted = true;
        }
        if (service != ShareServiceKavro)
            return;
        bool telemetry = false;
        const MediaCounts c = countOf(false, telemetry);
        mAnalytics->reportHalvaneShareStart("", mSequenceId, firstKumi, ShareServiceKavro, c.pictures, c.videos,
                                            c.timeLapses, c.bursts, 0, c.looping, c.clips, c.edits, c.exports,
                                            c.extracts, bytesOf(status.progress.getDenominator()),
                                            telemetry);
    }
}

void QtShareServiceMsgBusProxy::onAuthenticationStatus(PVMsgAuthenticationResp& status) {
    std::vector<std::string> linked;
    for (const auto& info : status.externalServicesCredentialsInfo.getVal()) {
        if (info.externalCredentials.GetAccessToken().empty())
            continue;
        std::string name = info.GetServiceName();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        linked.push_back(name);
    }
    std::lock_guard<std::mutex> lock(mStateMutex);
    mTokenFlags.clear();
    for (const std::string& name : linked)
        mTokenFlags[name] = true;
    mTokenFlags[kKavro] = true;
    mTokenFlags[kPrivateLink] = true;
}

void QtShareServiceMsgBusProxy::GetAccessCode(QString dest, QString url, QString postData) {
    std::string response;
    if (QtShareServiceCurlHelper::ExecuteCurlRequest(utf8(url), utf8(postData), response,
                                                     QtShareServiceCurlHelper::kMethodPost) != 0)
        return;
    std::string answer;
    if (ShareProviderAnswers::WithDestination(response, utf8(dest), answer))
        emit AccessCodeReady(QString::fromStdString(answer));
}

void QtShareServiceMsgBusProxy::PollForAuthorization(QString dest, QString url, QString postData,
                                                     int pollIntervalMs) {
    stopPolling();
    mPollWorker.setParams(dest, url, postData, pollIntervalMs);
    mPollWorker.requestWork();
}

void QtShareServiceMsgBusProxy::CancelPoll() {
    stopPolling();
}

void QtShareServiceMsgBusProxy::AuthReady(QString jsonResult) {
    emit AuthorizationReady(jsonResult);
}

void QtShareServiceMsgBusProxy::StopPoll() {
    emit StopPolling();
}

void QtShareServiceMsgBusProxy::emitAccessTokenReady(const std::string& dest, bool ready) {
    cJSON* answer = cJSON_CreateObject();
    cJSON_AddItemToObject(answer, "destination", cJSON_CreateString(dest.c_str()));
    cJSON_AddItemToObject(answer, "ready", cJSON_CreateString(ready ? "true" : "false"));
    const QString text = printed(answer, true);
    cJSON_Delete(answer);
    emit AccessTokenReady(text);
}

void QtShareServiceMsgBusProxy::GetAccessTokenFromCode(QString destText, QString code) {
    using Curl = QtShareServiceCurlHelper;
    const std::string dest = utf8(destText);
    const bool youtube = dest == kYouTube;
    const std::string tokenUrl = youtube ? ShareProviderConfiguration::YouTubeTokenUrl() : std::string();
    const auto client = providerCredentials(dest);
    if (client.first.empty() || client.second.empty()) {
        // Without the provider's credentials the exchange could only fail
        // at the provider; nothing is sent, and the page hears it is not
        // ready.
        emitAccessTokenReady(dest, false);
        return;
    }
    // Every value is percent-encoded: a "+", "&" or "=" in a code or secret
    // must arrive as it is.
    std::string body = "code=" + Curl::Escape(utf8(code)) + "&client_id=" + Curl::Escape(client.first) +
                       "&client_secret=" + Curl::Escape(client.second);
    if (youtube)
        body += "&redirect_uri=" + Curl::Escape(ShareProviderConfiguration::YouTubeRedirectUrl()) +
                "&grant_type=authorization_code";
    std::string response;
    if (Curl::ExecuteCurlRequest(tokenUrl, body, response, Curl::kMethodPost) != 0)
        return;
    bool ready = false;
    std::string accessToken, refreshToken;
    if (ShareProviderAnswers::ReadTokens(response, accessToken, refreshToken)) {
        bool linked = true;
        if (youtube) {
            const std::string query = "part=status&mine=true&key=" +
                                      Curl::Escape(ShareProviderConfiguration::YouTubeApiKey()) +
                                      "&access_token=" + Curl::Escape(accessToken);
            std::string channels;
            Curl::ExecuteCurlRequest(ShareProviderConfiguration::YouTubeChannelsUrl() + "?" + query, "", channels,
                                     Curl::kMethodHttpGet);
            linked = ShareProviderAnswers::ChannelLinked(channels);
        }
        if (!linked) {
            mPendingAccessToken = accessToken;
            mPendingRefreshToken = refreshToken;
            emit CreateChannelRequired();
            return;
        }
        if (!accessToken.empty() && !refreshToken.empty()) {
            ready = true;
            SetCredentials(destText, QString::fromStdString(accessToken), QString::fromStdString(refreshToken));
        }
    }
    emitAccessTokenReady(dest, ready);
}

void QtShareServiceMsgBusProxy::ChannelCreated() {
    bool ready = false;
    if (!mPendingAccessToken.empty() && !mPendingRefreshToken.empty()) {
        ready = true;
        SetCredentials(kYouTube, QString::fromStdString(mPendingAccessToken),
                       QString::fromStdString(mPendingRefreshToken));
    }
    emitAccessTokenReady(kYouTube, ready);
}
