#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <utility>

#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/compat/Locale.h"
#include "kavro/json/cJSON.h"
#include "kavro/proxies/ProxyLog.h"

using Kavro::Analytics::Desktop::AnalyticsMsgBusProxy;
using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using PVMessageBus::Authentication::LastActionExternalCredentialsLogin;
using PVMessageBus::Authentication::PVMsgAuthenticationResp;
using PVMessageBus::Authentication::PVMsgCreateUserStatus;

namespace {

const char* const kKavroAccount = "kavro";
const char* const kFacebookAccount = "facebook";
// The header "id" of the statuses the identity service sends before it
// knows of any stored credentials.
const char* const kPreInitCredentialsId = "IdentityPreInitCredentials";
const char* const kNetworkDisconnected = "Network is disconnected.";

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The "login_errors" text of an authentication status.
std::string loginErrorText(int code, bool networkConnected) {
    if (code == -17)
        return "Either username or password are incorrect.";
    if (code == -21 || !networkConnected)
        return kNetworkDisconnected;
    switch (code) {
        case -38:
            return "Account has not been verified. Please verify your account.";
        case -39:
            return "Account has been suspended.";
        case -40:
            return "Invalid email or password.";
        case -51:
            return "This account is locked.";
        default:
            return std::string();
    }
}

// The "create_user_errors" text of an account-creation status.
std::string createUserErrorText(int code, bool networkConnected, const std::string& debugMessage) {
    switch (code) {
        case -19:
            return "An account with this email already exists.";
        case -21:
            return kNetworkDisconnected;
        case -39:
            return "Account already exists and is suspended.";
        case -41:
            return "You have entered an invalid email.";
        case -42:
            return "Account with that email already exists.";
        case -51:
            return "Account already exists and is blocked.";
        case -52:
            return "Please enter an email address.";
        case -53:
            return "Password needs to be at least 8 characters long.";
        case -54:
            return "Password cannot contain email.";
        case -55:
            return "Password confirmation does not match.";
        case -56:
            return "Country is Invalid.";
        case -57:
            return "Language is Invalid.";
        default:
            return networkConnected ? debugMessage : kNetworkDisconnected;
    }
}

// The language of a new account: the first two word characters of the
// system's first user-interface language ("en" of "en-US"), or "".
std::string uiLanguageCode() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty())
        return std::string();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\w{2})")).match(languages.first());
    return match.hasMatch() ? utf8(match.captured(1)) : std::string();
}

// A JSON object built member by member, printed compactly.
class CompactObject {
public:
    CompactObject() : mObject(cJSON_CreateObject()) {}
    ~CompactObject() { cJSON_Delete(mObject); }
    CompactObject(const CompactObject&) = delete;
    CompactObject& operator=(const CompactObject&) = delete;

    void add(const char* key, const std::string& text) {
        cJSON_AddItemToObject(mObject, key, cJSON_CreateString(text.c_str()));
    }
    void add(const char* key, bool value) { cJSON_AddItemToObject(mObject, key, cJSON_CreateBool(value)); }
    void add(const char* key, int number) { cJSON_AddItemToObject(mObject, key, cJSON_CreateNumber(number)); }
    QString text() const {
        char* printed = cJSON_PrintUnformatted(mObject);
        const QString result = QString::fromUtf8(printed ? printed : "");
        cJSON_free(printed);
        return result;
    }

private:
    cJSON* mObject;
};

bool reportedAccountType(const std::string& type) {
    return type == kFacebookAccount || type == kKavroAccount;
}

}  // namespace

QtIdentityMsgBusProxy::QtIdentityMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroIdentityService"),
      mAnalytics(std::make_unique<AnalyticsMsgBusProxy>(bus, "identityanalytics", this)),
      mProxy(std::make_unique<IdentityMsgBusProxy>(bus, *this)) {}

QtIdentityMsgBusProxy::~QtIdentityMsgBusProxy() {
    // The proxy's event thread stops first: no callback reaches this object
    // or the analytics client afterwards.
    mProxy.reset();
    mAnalytics.reset();
}

std::string QtIdentityMsgBusProxy::sequenceOrNew(std::string& sequence) {
    const std::string fresh = mAnalytics->getUuid();
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (sequence.empty())
        sequence = fresh;
    return sequence;
}

int QtIdentityMsgBusProxy::LoginSkip() {
    mAnalytics->reportLogInSkipped("log_in_skip_button_click");
    return 0;
}

int QtIdentityMsgBusProxy::ForgotPassword() {
    mAnalytics->reportForgotPassword("forgot_password_button_click");
    return 0;
}

template <typename Send>
int QtIdentityMsgBusProxy::startLogin(const char* accountType, Send send) {
    const std::string sequence = sequenceOrNew(mLoginSequence);
    mAnalytics->reportLogInStart(sequence, "log_in_button_click", accountType);
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mSigningIn = true;
    }
    const int result = send();
    if (result != 0)
        mAnalytics->reportLogInError(sequence, std::to_string(result), accountType);
    return result;
}

int QtIdentityMsgBusProxy::Login(QString username, QString password) {
    return startLogin(kKavroAccount, [&] { return mProxy->login(utf8(username), utf8(password)); });
}

int QtIdentityMsgBusProxy::LoginViaSocial(QString provider, QString token, QString expire) {
    return startLogin(kFacebookAccount,
                      [&] { return mProxy->loginViaSocial(utf8(provider), utf8(token), utf8(expire)); });
}

int QtIdentityMsgBusProxy::Logout() {
    const std::string sequence = mAnalytics->getUuid();
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mLogoutSequence = sequence;
    }
    mAnalytics->reportLogOutStart(sequence, "log_out_button_click", kKavroAccount);
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mSigningIn = false;
    }
    const int result = mProxy->logout();
    if (result != 0)
        mAnalytics->reportLogOutError(sequence, std::to_string(result));
    else
        mAnalytics->reportLogOutFinish(sequence, "", kKavroAccount);
    return result;
}

template <typename Send>
int QtIdentityMsgBusProxy::startCreation(const char* accountType, const QString& username, const QString& password,
                                         Send send) {
    const std::string sequence = sequenceOrNew(mCreateSequence);
    mAnalytics->reportCreateAccountCreateStart(sequence, "create_account_button_click", accountType);
    // Remembered before the request goes out: the service may answer before
    // send() has returned.
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mRememberedUserName = username;
        mRememberedPassword = password;
    }
    const int result = send(kavro::compat::CurrentLocaleCountryCode(), uiLanguageCode());
    if (result != 0) {
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            mRememberedUserName.clear();
            mRememberedPassword.clear();
        }
        mAnalytics->reportCreateAccountError(sequence, std::to_string(result), accountType);
    }
    return result;
}

int QtIdentityMsgBusProxy::CreateUser(QString firstname, QString lastname, QString username, QString password,
                                      bool newslettersingup) {
    return startCreation(kKavroAccount, username, password, [&](std::string country, std::string language) {
        return mProxy->createUser(utf8(firstname), utf8(lastname), utf8(username), utf8(password), newslettersingup,
                                  std::move(country), std::move(language));
    });
}

int QtIdentityMsgBusProxy::CreateUserViaSocial(QString firstname, QString lastname, QString username,
                                               QString password, bool newslettersingup, QString provider,
                                               QString token, QString expire) {
    return startCreation(kFacebookAccount, username, password, [&](std::string country, std::string language) {
        return mProxy->createUserViaSocial(utf8(firstname), utf8(lastname), utf8(username), utf8(password),
                                           utf8(provider), utf8(token), utf8(expire), newslettersingup,
                                           std::move(country), std::move(language));
    });
}

void QtIdentityMsgBusProxy::CreateUserError(QString errorDescription) {
    const std::string sequence = sequenceOrNew(mCreateSequence);
    mAnalytics->reportCreateAccountCreateStart(sequence, "create_account_button_click", kKavroAccount);
    mAnalytics->reportCreateAccountError(sequence, utf8(errorDescription), kKavroAccount);
}

QString QtIdentityMsgBusProxy::SessionStatus() {
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mSession;
}

int QtIdentityMsgBusProxy::LoginShowPage() {
    const std::string sequence = mAnalytics->getUuid();
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mLoginSequence = sequence;
    }
    mAnalytics->reportLogInShowPage(sequence);
    return 0;
}

int QtIdentityMsgBusProxy::CreateUserShowPage() {
    const std::string sequence = mAnalytics->getUuid();
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mCreateSequence = sequence;
    }
    mAnalytics->reportCreateAccountShowPage(sequence);
    return 0;
}

int QtIdentityMsgBusProxy::LoginShowVerificationPrompt() {
    mAnalytics->reportLogInVerificationPrompt();
    return 0;
}

int QtIdentityMsgBusProxy::ResendVerificationClicked() {
    mAnalytics->reportResendVerificationEmail();
    return 0;
}

void QtIdentityMsgBusProxy::onSocialLinkStatus(PVMsgAuthenticationResp& status) {
    CompactObject result;
    result.add("return_code", status.ReturnCode.Code());
    emit SocialLinkCallback(result.text());
}

void QtIdentityMsgBusProxy::onAuthenticationStatus(PVMsgAuthenticationResp& status) {
    const std::string email = DecryptString(status.GetEmail());
    const std::string firstName = DecryptString(status.GetFirstName());
    const std::string lastName = DecryptString(status.GetLastName());
    const std::string nickName = DecryptString(status.GetNickName());
    const std::string avatar = DecryptString(status.GetAvatarPhotoURL());
    const std::string accountType = DecryptString(status.GetAccountType());
    const bool loggedIn = status.GetLoggedIn();
    if (!loggedIn && status.GetMsgId() == kPreInitCredentialsId)
        return;

    // The pending sign-in, if any, ends with this status.
    bool signingIn;
    bool networkConnected;
    std::string loginSequence;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        signingIn = mSigningIn;
        networkConnected = mNetworkConnected;
        loginSequence = mLoginSequence;
        mSigningIn = false;
    }
    const int code = status.ReturnCode.Code();
    CompactObject result;
    result.add("email", email);
    result.add("first_name", firstName);
    result.add("last_name", lastName);
    result.add("nick_name", nickName);
    result.add("logged_in", loggedIn);
    result.add("avatar_photo_url", avatar);
    result.add("login_errors", loginErrorText(code, networkConnected));
    if (code != 0)
        result.add("error_code", code);
    const QString text = result.text();

    if (status.GetLastAction() != LastActionExternalCredentialsLogin && (loggedIn || code == 0)) {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mSession = loggedIn ? text : QString();
    }
    if (status.GetLastAction() == LastActionExternalCredentialsLogin) {
        ProxyLog(kProxyLogInfo, "   [INFO]: %s: External Credentials Login\n", "onAuthenticationStatus");
    } else if (loggedIn) {
        emit LoginCallback(text);
        ProxyLog(kProxyLogInfo, "   [INFO]: %s: Login Success\n", "onAuthenticationStatus");
    } else if (signingIn && code != 0) {
        emit LoginCallback(text);
        ProxyLog(kProxyLogInfo, "   [INFO]: %s: Login Fail\n", "onAuthenticationStatus");
    } else if (!signingIn && code == 0) {
        emit LogoutCallback(text);
        ProxyLog(kProxyLogInfo, "   [INFO]: %s: Logout Success\n", "onAuthenticationStatus");
    }

    if (signingIn) {
        const char* type = accountType == kFacebookAccount ? kFacebookAccount : kKavroAccount;
        if (loggedIn)
            mAnalytics->reportLogInFinish(loginSequence, "", type);
        else
            mAnalytics->reportLogInError(loginSequence, std::to_string(code), type);
    }
}

void QtIdentityMsgBusProxy::onCreateUserStatus(PVMsgCreateUserStatus& status) {
    const int code = status.ReturnCode.Code();
    const std::string accountType = status.GetAccountType();
    // The remembered account serves one automatic sign-in after a success,
    // and is forgotten in either case.
    bool networkConnected;
    std::string createSequence;
    QString username;
    QString password;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        networkConnected = mNetworkConnected;
        createSequence = mCreateSequence;
        username = std::exchange(mRememberedUserName, QString());
        password = std::exchange(mRememberedPassword, QString());
    }
    CompactObject result;
    result.add("CreateUserSuccess", code == 0);
    result.add("FirstName", status.GetFirstName());
    result.add("LastName", status.GetLastName());
    result.add("UserName", status.GetUserName());
    result.add("NewsLetterSignup", status.GetNewsLetterSignUp());
    result.add("create_user_errors", createUserErrorText(code, networkConnected, status.ReturnCode.DebugMessage()));
    emit CreateUserCallback(result.text());

    if (code != 0) {
        if (!createSequence.empty() && reportedAccountType(accountType))
            mAnalytics->reportCreateAccountError(createSequence, std::to_string(code), accountType);
        return;
    }
    if (username.size() < 2 || password.size() < 2)
        return;
    if (reportedAccountType(accountType))
        mAnalytics->reportCreateAccountFinish(createSequence, "", accountType);
    startLogin(kKavroAccount, [&] { return mProxy->login(utf8(username), utf8(password)); });
}

void QtIdentityMsgBusProxy::onNetworkConnectionStatus(bool connected) {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mNetworkConnected = connected;
}
