// QtIdentityMsgBusProxy: the page object "KavroIdentityService". Through it a
// plug-in page signs the user in and out and creates cloud accounts: the
// slots hand the form fields (UTF-8) to a plain identity proxy and report
// each step to the analytics client; the identity service's statuses come
// back as compact JSON texts in the four signals. It keeps the computer's
// internet state, so that a failure for want of a network reads as such; the
// state counts as connected until the first internet status says otherwise.
//
// Once an account was created, it signs in with that account's user name and
// password, which it keeps from the creation request until that sign-in has
// been sent or the creation has failed, and no longer.
//
// Ownership: made by the plug-in's view (createServices) and deleted by it.
// It owns the analytics client ("identityanalytics") and the identity proxy,
// both on the view's bus with this object as their callback; the destructor
// deletes the proxy, then the analytics client. The bus is the view's and
// must outlive the object.
// Threads: the slots run on the GUI thread; the identity callbacks on the
// proxy's event thread, which emits the signals (queued to the page). The
// state both sides use is guarded by one lock, never held while a signal is
// emitted or the proxy or the analytics client is called.
#pragma once

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <string>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/proxies/IdentityMsgBusProxy.h"
#include "kavro/proxies/IdentityServiceInterface.h"

class QWebFrame;

class QtIdentityMsgBusProxy : public KavroJSInteropQt,
                              public IdentityServiceCallbackInterface,
                              public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    // Added to the frame's window as "KavroIdentityService" (never, when
    // frame is null); the proxy and the analytics client join the bus at
    // once (bus may be null: nothing is then sent).
    QtIdentityMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    ~QtIdentityMsgBusProxy() override;

    // SocialLinkCallback {"return_code": code}.
    void onSocialLinkStatus(PVMessageBus::Authentication::PVMsgAuthenticationResp& status) override;
    // LoginCallback or LogoutCallback (or nothing) with the deciphered
    // account, "login_errors" and "error_code"; finishes a pending sign-in.
    void onAuthenticationStatus(PVMessageBus::Authentication::PVMsgAuthenticationResp& status) override;
    // CreateUserCallback; on success the automatic sign-in.
    void onCreateUserStatus(PVMessageBus::Authentication::PVMsgCreateUserStatus& status) override;
    void onNetworkConnectionStatus(bool connected) override;

public slots:
    // Each returns 0.
    int LoginSkip();
    int ForgotPassword();
    // Returns: the proxy's result (0, or 1 when the request was not sent).
    int Login(QString username, QString password);
    int LoginViaSocial(QString provider, QString token, QString expire);
    int Logout();
    int CreateUser(QString firstname, QString lastname, QString username, QString password, bool newslettersingup);
    int CreateUserViaSocial(QString firstname, QString lastname, QString username, QString password,
                            bool newslettersingup, QString provider, QString token, QString expire);
    // A validation error the page found: reported, nothing sent.
    void CreateUserError(QString errorDescription);
    // The session as the identity service last reported it: the text of
    // the last LoginCallback that was signed in, empty once signed out or
    // before any report. A page that starts after the service's report
    // (a retained status can reach the object before the page listens)
    // learns the session from it.
    QString SessionStatus();
    // Each returns 0.
    int LoginShowPage();
    int CreateUserShowPage();
    int LoginShowVerificationPrompt();
    int ResendVerificationClicked();

signals:
    void LoginCallback(QString jsonResult);
    void LogoutCallback(QString jsonResult);
    void CreateUserCallback(QString jsonResult);
    void SocialLinkCallback(QString jsonResult);

private:
    // Starts a sign-in: the sequence, its start report, the flag, then
    // send(); a request not sent is reported as an error. Returns: send()'s
    // result.
    template <typename Send>
    int startLogin(const char* accountType, Send send);
    // Starts an account creation the same way; the user name and password
    // are remembered for the automatic sign-in before send() runs, and
    // forgotten when it fails.
    template <typename Send>
    int startCreation(const char* accountType, const QString& username, const QString& password, Send send);
    // The sequence in `sequence`, set to a fresh id first when empty.
    std::string sequenceOrNew(std::string& sequence);

    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
    std::unique_ptr<IdentityMsgBusProxy> mProxy;

    std::mutex mStateMutex;
    std::string mLoginSequence;     // guarded by mStateMutex
    std::string mLogoutSequence;    // guarded by mStateMutex
    std::string mCreateSequence;    // guarded by mStateMutex
    QString mRememberedUserName;    // guarded by mStateMutex
    QString mRememberedPassword;    // guarded by mStateMutex
    bool mSigningIn = false;        // guarded by mStateMutex
    bool mNetworkConnected = true;  // guarded by mStateMutex
    QString mSession;               // guarded by mStateMutex
};
