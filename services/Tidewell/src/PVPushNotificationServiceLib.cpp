// The push engine: link files, the cloud link and its subscriptions.
#include "kavro/tidewell/PVPushNotificationServiceLib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TidewellLog.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/fileutils/KavroFileManager.h"

using tidewell_log::kError;
using tidewell_log::kInfo;
using tidewell_log::say;

const char* const kNotification_class_billing = "BILLING";
const char* const kNotification_class_media_sync = "media_sync";

std::atomic<bool> PVPushNotificationServiceLib::sListeningStarted{false};
std::atomic<bool> PVPushNotificationServiceLib::sPublishUnreadNotificationsThreadAbort{false};

namespace {

const char* const kRootCertificateName = "PVNS_root_cert.crt";
const char* const kCertificateName = "PVNS_cert.crt";
const char* const kKeyName = "cache.ssy";

// "Certificates" of the application-data folder, made (or narrowed to)
// 0700; empty when it cannot be made.
std::string certificatesFolder() {
    auto manager = KavroFileManager::CreateFileManager();
    KavroFileURIRef appData = manager->AppDataLocalDirectory();
    if (!appData)
        return "";
    manager->CreateDirectoryAt(appData);
    const std::string folder = appData->Path() + "/Certificates";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "";
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || chmod(folder.c_str(), 0700) != 0)
        return "";
    return folder;
}

KavroFileURIRef locationOf(const std::string& path) {
    return KavroFileURIObj::CreateKavroFileURI(path, nullptr);
}

// Writes the text into the file, created 0600 in the same step (an existing
// file is narrowed before it is written); never through a link.
// Returns: the file's location, or null.
KavroFileURIRef writePrivateFile(const std::string& name, const std::string& text) {
    const std::string folder = certificatesFolder();
    if (folder.empty())
        return nullptr;
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    bool ok = fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(path.c_str());
        return nullptr;
    }
    return locationOf(path);
}

// The file written from a non-empty text, else an existing readable one.
KavroFileURIRef certificateFile(const std::string& name, const std::string& text) {
    if (!text.empty())
        return writePrivateFile(name, text);
    auto manager = KavroFileManager::CreateFileManager();
    KavroFileURIRef appData = manager->AppDataLocalDirectory();
    if (!appData)
        return nullptr;
    const std::string path = appData->Path() + "/Certificates/" + name;
    return access(path.c_str(), R_OK) == 0 ? locationOf(path) : nullptr;
}

void removeFile(KavroFileURIRef& file) {
    if (file) {
        KavroFileManager::CreateFileManager()->RemoveItem(file);
        file.reset();
    }
}

}  // namespace

PVPushNotificationServiceLib::PVPushNotificationServiceLib(PVPushNotificationCallback& callback,
                                                           const std::string& deviceId,
                                                           const std::string& rootCertificate,
                                                           const std::string& certificate, const std::string& endpoint,
                                                           const std::string& userId, const std::string& privateKey,
                                                           int port)
    : mDeviceId(deviceId),
      mRootCertificate(rootCertificate),
      mCertificate(certificate),
      mEndpoint(endpoint),
      mPort(port),
      mCallback(&callback) {
    mTopics.push_back("user/" + userId + "/#");
    mRootCertificateFile = certificateFile(kRootCertificateName, rootCertificate);
    mCertificateFile = certificateFile(kCertificateName, certificate);
    if (!privateKey.empty())
        mKeyFile = writePrivateFile(kKeyName, privateKey);
    if (mRootCertificateFile && mCertificateFile && mKeyFile) {
        mTlsData.mCAFile = mRootCertificateFile->Path();
        mTlsData.mCertFile = mCertificateFile->Path();
        mTlsData.mKeyFile = mKeyFile->Path();
        createLink(userId);
        mInitialized = true;
    }
    if (!mFetchThreadStarted) {
        sPublishUnreadNotificationsThreadAbort = false;
        // A wake-up left by an earlier engine's destructor is not this
        // engine's listening start.
        sListeningStarted = false;
        mFetchThread = std::thread(PublishUnreadNotificationsThread, this);
        mFetchThreadStarted = true;
    }
}

void PVPushNotificationServiceLib::createLink(const std::string& userId) {
    mLink.reset(new PVPushNotificationMsgBus(userId, mEndpoint, mPort, mTlsData));
    mLink->addConnectCallback(on_connect, this);
    mLink->addDisconnectCallback(on_disconnect, this);
}

PVPushNotificationServiceLib::~PVPushNotificationServiceLib() {
    if (mFetchThreadStarted) {
        sPublishUnreadNotificationsThreadAbort = true;
        {
            std::lock_guard<std::mutex> lock(mFetchMutex);
            sListeningStarted = true;
        }
        mFetchCondition.notify_all();
        mFetchThread.join();
    }
    StopListening();
    mLink.reset();
    removeFile(mCertificateFile);
    removeFile(mKeyFile);
}

void PVPushNotificationServiceLib::SetMeroviaSettings(PVSDKMerovia::Settings* settings) {
    std::lock_guard<std::mutex> lock(mSdkMutex);
    mSettings = settings;
    if (mSettings && mSettings->getHttpConnectionTimeout() <= 0)
        mSettings->setHttpConnectionTimeout(kRequestTimeoutSeconds);
}

void PVPushNotificationServiceLib::SetiOTCert(const std::string&) {
    say(kInfo, "   [INFO]: %s", "SetiOTCert");
}

void PVPushNotificationServiceLib::Reconnect(const std::string& certificate, const std::string& userId) {
    say(kInfo, "   [INFO]: %s", __PRETTY_FUNCTION__);
    if (!certificate.empty()) {
        mCertificateFile = writePrivateFile(kCertificateName, certificate);
        if (mCertificateFile)
            mTlsData.mCertFile = mCertificateFile->Path();
    }
    if (!mCertificateFile)
        return;
    if (mLink)
        mLink->disconnect();
    mLink.reset();
    mTopics.assign(1, "user/" + userId + "/#");
    createLink(userId);
}

void PVPushNotificationServiceLib::StartListening(bool wakeFetch) {
    say(kInfo, "   [INFO]: %s", __PRETTY_FUNCTION__);
    mStopped = false;
    if (mLink) {
        // Set first: the connect handler, which may run before connect()
        // returns, subscribes once the broker accepts the session.
        const bool wasListening = mListening.exchange(true);
        if (!mLink->connected()) {
            mLink->connect();
        } else if (!wasListening) {
            for (const std::string& topic : mTopics)
                mLink->subscribe(topic, on_message, this, 1);
        }
    }
    if (wakeFetch) {
        {
            std::lock_guard<std::mutex> lock(mFetchMutex);
            sListeningStarted = true;
        }
        mFetchCondition.notify_all();
    }
}

void PVPushNotificationServiceLib::StopListening() {
    mStopped = true;
    if (mLink) {
        if (mLink->connected()) {
            for (const std::string& topic : mTopics)
                mLink->unsubscribe(topic, this, 1);
        }
        if (mLink->connected() || mLink->networkThreadStarted())
            mLink->disconnect();
    }
    mListening = false;
}

void PVPushNotificationServiceLib::MarkNotificationHandled(const std::string& notificationClass,
                                                           const std::string& date) {
    PVUserSettingsObj::DefaultSettings()->SetValueForKey(HandledTimeKey(notificationClass), date);
}

std::string PVPushNotificationServiceLib::HandledTimeKey(const std::string& notificationClass) {
    return "com.kavro.Last" + notificationClass + "NotificationHandledTime";
}

void PVPushNotificationServiceLib::RemovePrivateKeyFile() {
    removeFile(mKeyFile);
}

void PVPushNotificationServiceLib::onConnect(int result) {
    say(kInfo, "   [INFO]: %s result %d", __PRETTY_FUNCTION__, result);
    if (result != 0 || !mListening || !mLink)
        return;
    for (const std::string& topic : mTopics) {
        say(kInfo, "   [INFO]: %s Subscribe to %s", __PRETTY_FUNCTION__, topic.c_str());
        mLink->subscribe(topic, on_message, this, 1);
    }
}

void PVPushNotificationServiceLib::onDisconnect(int) {
    say(kInfo, "   [INFO]: %s terminated %s\n", __PRETTY_FUNCTION__, mStopped ? "true" : "false");
    if (mListening && mLink) {
        for (const std::string& topic : mTopics)
            say(kInfo, "   [INFO]: %s Unsubscribe %s", __PRETTY_FUNCTION__, topic.c_str());
    }
}

void PVPushNotificationServiceLib::onPublish(int) {}

void PVPushNotificationServiceLib::onMessageReceipt(std::string& topic, PVMsgBusMessage& message, int) {
    say(kInfo, "   [INFO]: %s Topic %s", __PRETTY_FUNCTION__, topic.c_str());
    const uint8_t* bytes = message.getMessageBytes();
    std::string text =
        bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(message.getMessageLength()))
              : std::string();
    // A text payload may carry its NUL byte.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    mCallback->PushNotification(topic, text, false, 4);
}

namespace {
PVPushNotificationServiceLib* engineOf(void* userData) {
    if (!userData)
        say(kError, "  [ERROR]: %s userdata is NULL\n", "PVPushNotificationServiceLib");
    return static_cast<PVPushNotificationServiceLib*>(userData);
}
}  // namespace

void PVPushNotificationServiceLib::on_connect(void* userData, int result) {
    if (auto* engine = engineOf(userData))
        engine->onConnect(result);
}
void PVPushNotificationServiceLib::on_disconnect(void* userData, int result) {
    if (auto* engine = engineOf(userData))
        engine->onDisconnect(result);
}
void PVPushNotificationServiceLib::on_publish(void* userData, int mid) {
    if (auto* engine = engineOf(userData))
        engine->onPublish(mid);
}
void PVPushNotificationServiceLib::on_message(void* userData, std::string& topic, PVMsgBusMessage& message, int mid) {
    if (auto* engine = engineOf(userData))
        engine->onMessageReceipt(topic, message, mid);
}
