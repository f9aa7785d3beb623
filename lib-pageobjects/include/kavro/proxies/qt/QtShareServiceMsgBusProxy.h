// QtShareServiceMsgBusProxy: the page object "KavroShareService". Through it
// the media-library page shares media: share requests (JSON text) become
// share-service operations on a ShareServiceInterface, provider tokens are
// stored through the identity service, share analytics are reported, and the
// page hears when a private-link collection exists. It also signs the user
// in to the share providers: the device-login code, the polling for its
// authorisation (on a worker thread), the YouTube code exchange and the
// channel check, all as HTTPS requests (no other scheme, redirects
// included) to configured addresses (ShareProviderConfiguration).
//
// Ownership: made by the media-library plug-in's view (createServices) and
// deleted by it. It owns the poll thread and its worker, the identity client
// and the analytics client ("mediaanalytics"), both on the view's bus with
// this object as their callback. The share interface is set from outside
// and not owned. The destructor stops the polling, then the identity client
// (no identity status reaches this object afterwards), then the analytics
// client. The bus is the view's and must outlive the object.
// Threads: slots run on the GUI thread; onUploadStatus and
// onCollectionCreated on the share proxy's event thread,
// onAuthenticationStatus on the identity client's; signals emitted there
// reach the page queued. The token flags and the share-started flag are
// guarded by one lock, never held while a signal is emitted or a client is
// called. The sign-in requests block the GUI thread for at most one
// transfer's time limit each (QtShareServiceCurlHelper).
#pragma once

#include <QtCore/QString>
#include <QtCore/QThread>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"
#include "kavro/proxies/IdentityServiceInterface.h"
#include "kavro/proxies/ShareServiceInterface.h"
#include "kavro/proxies/qt/QtShareServicePollAuthWorker.h"

struct cJSON;
class QWebFrame;

class QtShareServiceMsgBusProxy : public KavroJSInteropQt,
                                  public ShareServiceCallbackInterface,
                                  public IdentityServiceCallbackInterface,
                                  public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    // The most files a grouped item expands to.
    static const long kMaxGroupedItems = 100000;

    // Added to the frame's window as "KavroShareService" (never, when frame
    // is null); the identity and analytics clients join the bus at once (bus
    // may be null: nothing is then sent).
    QtShareServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    ~QtShareServiceMsgBusProxy() override;

    ShareServiceInterface* GetShareServiceInterface() const { return mShareInterface; }
    // Called on the GUI thread, before the page shares anything.
    void SetShareServiceInterface(ShareServiceInterface* shareInterface) { mShareInterface = shareInterface; }

    // Fills the item from one media object of a page request. A grouped
    // item ("item_count" above 1) is expanded from its first file only when
    // that file has a folder, an extension and a number of 1 to 18 digits
    // before the extension, and for at most kMaxGroupedItems files;
    // otherwise it keeps its one file. Without "subtype" the item takes its
    // media type's (DefaultSubtypeFor).
    static void FillShareMediaItem(const cJSON* media, MediaShareInfo& item);

    // Analytics only.
    void onUploadStatus(PVMessageBus::ShareService::PVMsgUploadStatus& status) override;
    void onShareServiceState(PVMessageBus::ShareService::PVMessageShareServiceState&) override {}
    void onSharePauseState(PVMessageBus::ShareService::PVMsgShareServicePauseState&) override {}
    // CollectionCreated with the collection's address.
    void onCollectionCreated(PVMessageBus::ShareService::PVMsgCollectionCreated& created) override;
    // Rebuilds the token flags from the linked services.
    void onAuthenticationStatus(PVMessageBus::Authentication::PVMsgAuthenticationResp& status) override;

public slots:
    // A JSON array of share requests: one item shares a file, several a
    // collection; reported as a share start.
    void ProcessShareMedia(QString media);
    // A JSON object with "title" and "media": asks for a private-link
    // collection.
    void ProcessPrivateLink(QString media);
    void SetCredentials(QString shareType, QString accessToken, QString refreshToken);
    void ClearCredentials(QString shareType);
    // The token flag of the destination (a new name is entered as false).
    bool HasAccessToken(QString shareType);
    // POSTs postData to url; AccessCodeReady with the answer and "dest".
    void GetAccessCode(QString dest, QString url, QString postData);
    // Stops any polling, then polls url on the worker thread.
    void PollForAuthorization(QString dest, QString url, QString postData, int pollIntervalMs);
    // Stops any polling and waits for the poll thread to end.
    void CancelPoll();
    // Exchanges a YouTube authorisation code for tokens and checks the
    // account's channel; AccessTokenReady or CreateChannelRequired. The
    // provider's client id and secret come from the configuration; without
    // both nothing is sent and AccessTokenReady says "ready" "false".
    void GetAccessTokenFromCode(QString dest, QString code);
    // Stores the tokens kept while the account had no channel.
    void ChannelCreated();
    void CopyToClipboard(QString text);
    void AuthReady(QString jsonResult);
    void StopPoll();
    void PauseUploads();
    // immediate: a JSON object whose "immediate" is 1 (or true).
    void ResumeUploads(QString immediate);
    void ResumeUploads();
    void CancelAllUploads();

signals:
    void HasAccessTokenCallback(QString json);
    void AccessCodeReady(QString jsonResult);
    void AuthorizationReady(QString jsonResult);
    void StopPolling();
    void AccessTokenReady(QString jsonResult);
    void CreateChannelRequired();
    void CollectionCreated(QString url);

private:
    void stopPolling();
    void emitAccessTokenReady(const std::string& dest, bool ready);

    ShareServiceInterface* mShareInterface = nullptr;
    QThread mPollThread;
    QtShareServicePollAuthWorker mPollWorker;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
    std::unique_ptr<IdentityMsgBusProxy> mIdentity;
    std::string mSequenceId;

    std::mutex mStateMutex;
    std::map<std::string, bool> mTokenFlags;  // guarded by mStateMutex
    bool mShareStarted = false;               // guarded by mStateMutex

    // GUI thread only.
    std::string mPendingAccessToken;
    std::string mPendingRefreshToken;
};
