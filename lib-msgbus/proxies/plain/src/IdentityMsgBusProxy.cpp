#include "kavro/proxies/IdentityMsgBusProxy.h"

#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/messages/identity/IdentityTopics.h"
#include "kavro/messages/identity/PVMsgLogout.h"
#include "kavro/messages/launcher/LauncherTopics.h"
#include "kavro/messages/launcher/PVMsgLaunchServices.h"
#include "kavro/messages/system/PVMsgSystemStatus.h"
#include "kavro/messages/system/SystemTopics.h"
#include "kavro/proxies/ProxyLog.h"

using kavro::proxies::kProxyLogError;
using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus;
using namespace PVMessageBus::Authentication;

const char* const IdentityMsgBusProxy::kClientMessageId = "IdentityProxy";

namespace {

const PVMsgBusQos kQos2 = 2;
const PVMsgBusRetain kNotRetained = 0;

const char* const kSocialLinkTopic = kavro::topics::identity::kSocialLink;
const char* const kAuthenticationTopic = kavro::topics::identity::kAuthentication;
const char* const kCreateUserTopic = kavro::topics::identity::kCreateUserStatus;
const char* const kCredentialsStoredTopic = kavro::topics::identity::kIsCredentialsStored;
const char* const kServicesRequiredTopic = kavro::topics::launcher::kServicesRequired;
const char* const kLauncherReadyTopic = kavro::topics::launcher::kReady;
const char* const kInternetTopic = kavro::topics::system::kInternet;

// The launch request's header "id" and the one service it names.
const char* const kLaunchRequestId = "login";
const char* const kIdentityServiceName = "identity";

// Enciphers the secrets of one request and remembers whether any of them
// failed: EncryptString gives an empty text for a failure, and only an
// empty text for an empty one.
class Secrets {
public:
    std::string operator()(const std::string& plain) {
        std::string enciphered = EncryptString(plain);
        if (!plain.empty() && enciphered.empty())
            mFailed = true;
        return enciphered;
    }
    bool failed() const { return mFailed; }

private:
    bool mFailed = false;
};

// Reads the payload into a message of the given class and, when it reads,
// hands it on.
template <typename Message, typename Use>
void readAndUse(const std::string& text, Use use) {
    Message message;
    if (message.DeserializeString(text))
        use(message);
}

}  // namespace

IdentityMsgBusProxy::IdentityMsgBusProxy(PVMsgBus* bus, IdentityServiceCallbackInterface& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    setName(bus ? bus->getClientId() : std::string());
    init(nullptr, std::string());
}

IdentityMsgBusProxy::~IdentityMsgBusProxy() {
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

int IdentityMsgBusProxy::publishRequest(PVMsgBase& message) {
    return publish(&message, kNotRetained, kQos2, nullptr);
}

namespace {

// Sends a request that carries secrets, unless one failed to encipher.
template <typename Publish>
int sendWithSecrets(const Secrets& secrets, const char* operation, Publish publish) {
    if (secrets.failed()) {
        ProxyLog(kProxyLogError, "  [ERROR]: %s - a member could not be enciphered; the request was not sent\n",
                 operation);
        return kIdentityRequestNotSent;
    }
    return publish() == 0 ? kIdentityRequestSent : kIdentityRequestNotSent;
}

}  // namespace

int IdentityMsgBusProxy::login(std::string username, std::string password) {
    Secrets secret;
    PVMsgAuthentication request;
    request.SetMsgId(kClientMessageId);
    request.SetUsername(secret(username));
    request.SetPassword(secret(password));
    return sendWithSecrets(secret, "login", [&] { return publishRequest(request); });
}

int IdentityMsgBusProxy::loginViaSocial(std::string provider, std::string token, std::string expire) {
    Secrets secret;
    PVMsgAuthentication request;
    request.SetMsgId(kClientMessageId);
    request.SetProvider(secret(provider));
    request.SetToken(secret(token));
    request.SetExpire(secret(expire));
    return sendWithSecrets(secret, "loginViaSocial", [&] { return publishRequest(request); });
}

int IdentityMsgBusProxy::refreshAuthTokens(std::string refreshToken) {
    PVMsgTokenRefresh request;
    request.SetMsgId(kClientMessageId);
    request.SetRefreshToken(std::move(refreshToken));
    return publishRequest(request) == 0 ? kIdentityRequestSent : kIdentityRequestNotSent;
}

int IdentityMsgBusProxy::logout() {
    PVMsgLogout request;
    request.SetMsgId(kClientMessageId);
    return publishRequest(request) == 0 ? kIdentityRequestSent : kIdentityRequestNotSent;
}

namespace {

// The members of a plain account.
void fillAccount(PVMsgCreateUser& request, Secrets& secret, const std::string& firstName,
                 const std::string& lastName, const std::string& username, const std::string& password,
                 bool newsletter, std::string country, std::string language) {
    request.SetMsgId(IdentityMsgBusProxy::kClientMessageId);
    request.SetFirstName(secret(firstName));
    request.SetLastName(secret(lastName));
    request.SetUserName(secret(username));
    request.SetPassword(secret(password));
    request.SetNewsLetterSignUp(newsletter);
    request.SetCountry(std::move(country));
    request.SetLanguage(std::move(language));
}

}  // namespace

int IdentityMsgBusProxy::createUser(std::string firstName, std::string lastName, std::string username,
                                    std::string password, bool newsletter, std::string country,
                                    std::string language) {
    Secrets secret;
    PVMsgCreateUser request;
    fillAccount(request, secret, firstName, lastName, username, password, newsletter, std::move(country),
                std::move(language));
    return sendWithSecrets(secret, "createUser", [&] { return publishRequest(request); });
}

int IdentityMsgBusProxy::createUserViaSocial(std::string firstName, std::string lastName, std::string username,
                                             std::string password, std::string provider, std::string token,
                                             std::string expire, bool newsletter, std::string country,
                                             std::string language) {
    Secrets secret;
    PVMsgCreateUser request;
    fillAccount(request, secret, firstName, lastName, username, password, newsletter, std::move(country),
                std::move(language));
    request.SetProvider(secret(provider));
    request.SetToken(secret(token));
    request.SetExpire(secret(expire));
    return sendWithSecrets(secret, "createUserViaSocial", [&] { return publishRequest(request); });
}

int IdentityMsgBusProxy::setExternalCredentials(PVSerializableExternCredentials credentials) {
    SetExternalCredentials::PVMsgSetExternalCredentials request;
    request.SetExternCredentials(credentials);
    return publishRequest(request) == 0 ? kIdentityRequestSent : kIdentityCredentialsNotSent;
}

int IdentityMsgBusProxy::clearExternalCredentials(std::string serviceName) {
    ClearExternalCredentials::PVMsgClearExternalCredentials request;
    request.SetServiceName(std::move(serviceName));
    return publishRequest(request) == 0 ? kIdentityRequestSent : kIdentityCredentialsNotSent;
}

void IdentityMsgBusProxy::onConnect(int) {
    for (const char* topic : {kSocialLinkTopic, kAuthenticationTopic, kCreateUserTopic, kCredentialsStoredTopic,
                              kServicesRequiredTopic, kLauncherReadyTopic, kInternetTopic})
        subscribe(topic, kQos2);
}

void IdentityMsgBusProxy::onLauncherReady(const std::string& text) {
    if (text.compare(0, 4, "true") != 0 || servicesLaunched())
        return;
    Launcher::PVMsgLaunchServices request;
    request.SetMsgId(kLaunchRequestId);
    request.AddService(kIdentityServiceName);
    publishRequest(request);
    setServicesLaunched(true);
}

void IdentityMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - topic: %s\n", "onMessageReceipt", topic.c_str());
    const std::string text = message.getMessageAsString();
    if (topic == kAuthenticationTopic) {
        readAndUse<PVMsgAuthenticationResp>(text, [&](PVMsgAuthenticationResp& m) { mCallback.onAuthenticationStatus(m); });
    } else if (topic == kSocialLinkTopic) {
        readAndUse<PVMsgAuthenticationResp>(text, [&](PVMsgAuthenticationResp& m) { mCallback.onSocialLinkStatus(m); });
    } else if (topic == kCreateUserTopic) {
        readAndUse<PVMsgCreateUserStatus>(text, [&](PVMsgCreateUserStatus& m) { mCallback.onCreateUserStatus(m); });
    } else if (topic == kCredentialsStoredTopic) {
        readAndUse<PVMsgAuthenticationCredentialsStored>(
            text, [&](PVMsgAuthenticationCredentialsStored& m) { mCallback.onIsCredentialsStored(m); });
    } else if (topic == kServicesRequiredTopic) {
        readAndUse<Launcher::PVMsgLaunchServicesResp>(text, [](Launcher::PVMsgLaunchServicesResp&) {});
    } else if (topic == kLauncherReadyTopic) {
        onLauncherReady(text);
    } else if (topic == kInternetTopic) {
        readAndUse<PVMsgInternetConnected>(
            text, [&](PVMsgInternetConnected& m) { mCallback.onNetworkConnectionStatus(m.InternetConnected.getVal()); });
    }
}
