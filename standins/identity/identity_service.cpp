// The identity stand-in. It serves the identity requests on
// "kavro/identity/command/..." and answers with statuses on the fixed topics
// under "kavro/identity/status/":
//  - sign-in by e-mail and password ("login" with "Username"/"Password"):
//    an authentication status, signed in with fresh tokens and code 0, or
//    not signed in with -40 (a member missing) or -17 (no such account or a
//    wrong password);
//  - sign-in by provider token ("login" with "Provider"/"Token"/"Expire"):
//    the outcome on "socialLink" (-40 when no account is linked to the
//    token); on success also the authentication status (the token is
//    matched against the hash kept at account creation; "Expire" is not
//    checked);
//  - an account whose e-mail address "--account-status" names
//    ("a@x.com=unverified,b@x.com=suspended,c@x.com=locked") is refused
//    after its password or token matched, with -38, -39 or -51;
//  - while the file that "--offline-marker" names exists, the service
//    cannot reach its cloud: sign-ins and account creations answer -21;
//  - token refresh: new tokens when the refresh token is the session's, else
//    a status with -17;
//  - sign-out: the session ends; a status not signed in with code 0;
//  - account creation: a creation status with code 0 or the first failed
//    check of -52, -41, -56, -57, -58 (a name with markup characters; the
//    debug message quotes the name), -53, -54, -19;
//  - external credentials kept (replaced per service) or cleared for the
//    signed-in account: an authentication status with last action 4 that
//    lists them (each with a client id and secret of the service's own).
// Every change of the session is followed by the retained credentials-stored
// status. At start the service announces a status not signed in with the
// header "id" "IdentityPreInitCredentials", then, when a session was kept,
// the signed-in status. The statuses of the session (signed in at start or
// by a sign-in, refreshed, signed out) are retained, so that a page that
// joins the bus later, as the pages of a host that starts again do, still
// learns whether and as whom the user is signed in; refusals and the
// external-credentials statuses are not.
//
// Secret members travel as EncryptString's output; the request's are
// deciphered with DecryptString. For tests, "--record-requests FILE"
// appends each sign-in and account request as one JSON line of what the
// service read after deciphering (the file is made for its user alone).
// Options: "--pbkdf2-iterations" (100000),
// "--server-url", "--client-id", "--demo-account FILE" (a demonstration
// account made at start when missing: the file's JSON object "account" with
// "email", "password", "firstName", "lastName"; the file must be its user's
// alone, so that the password is neither on the command line nor open to
// others). The same file's optional object "pushLink" ("device_id",
// "iot_endpoint", "iot_certificate", "iot_root_certificate",
// "private_encryption_key") is the cloud push link's material that every
// signed-in status then carries, enciphered like the other secrets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "AccountStore.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/identity/IdentityTopics.h"
#include "kavro/messages/identity/PVMsgAccountAndCredentials.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/messages/identity/PVMsgLogout.h"
#include "kavro/services/RequestRecord.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceShell.h"

namespace {

using namespace PVMessageBus::Authentication;
using namespace kavro::services::identity;
using kavro::services::RequestRecord;
using kavro::services::ServiceClient;
using kavro::services::ServiceShell;

// The actions an authentication status reports ("last_action"); only 4 is
// told apart by the components.
enum LastAction : int {
    kActionSignIn = 1,
    kActionProviderSignIn = 2,
    kActionRefresh = 3,
    kActionExternalCredentials = 4,
    kActionSignOut = 5,
};

const char* const kStatusTopic = kavro::topics::identity::kAuthentication;
const char* const kSocialLinkTopic = kavro::topics::identity::kSocialLink;
const char kPreInitId[] = "IdentityPreInitCredentials";
// A status of the session itself, kept on the broker for later listeners.
constexpr bool kRetained = true;

// The cloud push link's material of the signed-in statuses.
struct PushLink {
    std::string deviceId, endpoint, certificate, rootCertificate, privateKey;
};

// The refusal codes of "--account-status" ("a@x.com=locked,..."), by
// e-mail address; unknown states are left out.
std::map<std::string, int> ParseAccountStates(const std::string& option) {
    const std::map<std::string, int> codes = {
        {"unverified", kNotVerified}, {"suspended", kSuspended}, {"locked", kLocked}};
    std::map<std::string, int> out;
    size_t start = 0;
    while (start < option.size()) {
        size_t end = option.find(',', start);
        if (end == std::string::npos) {
            end = option.size();
        }
        const std::string item = option.substr(start, end - start);
        const size_t eq = item.rfind('=');
        if (eq != std::string::npos) {
            const auto code = codes.find(item.substr(eq + 1));
            if (code != codes.end()) {
                out[item.substr(0, eq)] = code->second;
            }
        }
        start = end + 1;
    }
    return out;
}

// Whether a name holds characters of markup.
bool HasMarkup(const std::string& name) {
    return name.find_first_of("<>") != std::string::npos;
}

class IdentityClient : public ServiceClient {
public:
    IdentityClient(ServiceShell& shell, AccountStore& store)
        : ServiceClient(&shell.bus(), shell.name()),
          mShell(shell),
          mStore(store),
          mServerUrl(shell.option("server-url", "https://127.0.0.1/cloud/v1")),
          mClientId(shell.option("client-id", "kavro-desktop")),
          mAccountStates(ParseAccountStates(shell.option("account-status"))),
          mOfflineMarker(shell.option("offline-marker")),
          mRecord(shell.option("record-requests")) {
        handle(kavro::topics::identity::kLogin, [this](const std::string&, const std::string& t) { onLogin(t); });
        handle(kavro::topics::identity::kRefreshToken,
               [this](const std::string&, const std::string& t) { onRefresh(t); });
        handle(kavro::topics::identity::kLogout, [this](const std::string&, const std::string& t) { onLogout(t); });
        handle(kavro::topics::identity::kCreateUserCommand,
               [this](const std::string&, const std::string& t) { onCreate(t); });
        handle(kavro::topics::identity::kSetExternalCredentials,
               [this](const std::string&, const std::string& t) { onSetExternal(t); });
        handle(kavro::topics::identity::kClearExternalCredentials,
               [this](const std::string&, const std::string& t) { onClearExternal(t); });
    }

    // Call before the client joins the bus.
    void setPushLink(const PushLink& link) { mPushLink = link; }

protected:
    void onReady() override {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mAnnounced) {
            mAnnounced = true;
            PVMsgAuthenticationResp preInit;
            preInit.SetMsgId(kPreInitId);
            preInit.SetLoggedIn(false);
            preInit.ReturnCode.SetCode(kIdentityOk);
            send(preInit);
            if (const Account* account = mStore.sessionAccount()) {
                publishStatus(account, kActionSignIn, kIdentityOk, kStatusTopic, kRetained);
            }
        }
        publishStored();
    }

private:
    void onLogin(const std::string& text) {
        PVMsgAuthentication request;
        if (!request.DeserializeString(text)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        int code = kBadCredentials;
        const std::string provider = DecryptString(request.Provider());
        if (!provider.empty()) {
            const std::string token = DecryptString(request.Token());
            mRecord.add("login",
                        {{"Provider", provider}, {"Token", token}, {"Expire", DecryptString(request.Expire())}});
            const Account* account = offline() ? nullptr : mStore.signInWithProvider(provider, token, &code);
            account = refused(account, &code);
            publishStatus(account, kActionProviderSignIn, code, kSocialLinkTopic);
            if (account != nullptr) {
                signedIn(account, kActionProviderSignIn);
            }
            mShell.log(8, "provider sign-in: %s", IdentityCodeText(code));
            return;
        }
        const std::string username = DecryptString(request.Username());
        const std::string password = DecryptString(request.Password());
        mRecord.add("login", {{"Username", username}, {"Password", password}});
        const Account* account = offline() ? nullptr : mStore.signIn(username, password, &code);
        account = refused(account, &code);
        mShell.log(8, "sign-in: %s", IdentityCodeText(code));
        if (account == nullptr) {
            publishStatus(nullptr, kActionSignIn, code, kStatusTopic);
            return;
        }
        signedIn(account, kActionSignIn);
    }

    // Called with mMutex held.
    void signedIn(const Account* account, int action) {
        const std::string id = account->id;
        mStore.startSession(id);
        saveOrLog();
        publishStatus(mStore.sessionAccount(), action, kIdentityOk, kStatusTopic, kRetained);
        publishStored();
    }

    void onRefresh(const std::string& text) {
        PVMsgTokenRefresh request;
        if (!request.DeserializeString(text)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mStore.refresh(request.GetRefreshToken())) {
            mShell.log(8, "token refresh refused");
            publishStatus(nullptr, kActionRefresh, kBadCredentials, kStatusTopic);
            return;
        }
        saveOrLog();
        publishStatus(mStore.sessionAccount(), kActionRefresh, kIdentityOk, kStatusTopic, kRetained);
    }

    void onLogout(const std::string& text) {
        PVMsgLogout request;
        if (!request.DeserializeString(text)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mStore.endSession();
        saveOrLog();
        mShell.log(8, "signed out");
        publishStatus(nullptr, kActionSignOut, kIdentityOk, kStatusTopic, kRetained);
        publishStored();
    }

    void onCreate(const std::string& text) {
        PVMsgCreateUser request;
        if (!request.DeserializeString(text)) {
            return;
        }
        NewAccount r;
        r.firstName = DecryptString(request.GetFirstName());
        r.lastName = DecryptString(request.GetLastName());
        r.email = DecryptString(request.GetUserName());
        r.password = DecryptString(request.GetPassword());
        r.newsletter = request.GetNewsLetterSignUp();
        r.country = request.GetCountry();
        r.language = request.GetLanguage();
        r.provider = DecryptString(request.GetProvider());
        r.token = DecryptString(request.GetToken());

        std::lock_guard<std::mutex> lock(mMutex);
        mRecord.add("createUser",
                    {{"FirstName", r.firstName},
                     {"LastName", r.lastName},
                     {"UserName", r.email},
                     {"Password", r.password},
                     {"Provider", r.provider},
                     {"Token", r.token},
                     {"Expire", DecryptString(request.GetExpire())}},
                    {{"NewsLetterSignUp", r.newsletter}});
        const Account* created = nullptr;
        int code = kIdentityOk;
        std::string debugMessage;
        if (offline()) {
            code = kNoNetwork;
        } else if (HasMarkup(r.firstName) || HasMarkup(r.lastName)) {
            code = kInvalidName;
            debugMessage = "Invalid name: " + (HasMarkup(r.firstName) ? r.firstName : r.lastName);
        } else {
            code = mStore.create(r, &created);
        }
        PVMsgCreateUserStatus status;
        status.SetFirstName(r.firstName);
        status.SetLastName(r.lastName);
        status.SetUserName(r.email);
        status.SetNewsLetterSignUp(r.newsletter);
        status.ReturnCode.SetCode(code);
        if (code != kIdentityOk) {
            status.ReturnCode.SetDebugMessage(debugMessage.empty() ? IdentityCodeText(code) : debugMessage);
        } else {
            status.SetAccountType(created->accountType);
            saveOrLog();
        }
        mShell.log(8, "account creation: %s", IdentityCodeText(code));
        send(status);
    }

    void onSetExternal(const std::string& text) {
        SetExternalCredentials::PVMsgSetExternalCredentials request;
        if (!request.DeserializeString(text)) {
            return;
        }
        const PVSerializableExternCredentials c = request.GetExternCredentials();
        std::lock_guard<std::mutex> lock(mMutex);
        if (c.GetServiceName().empty()) {
            mShell.log(4, "external credentials without a service name were dropped");
            return;
        }
        externalChanged(mStore.storeExternal(
            {c.GetServiceName(), c.GetUserID(), c.GetAccessToken(), c.GetRefreshToken(), c.GetCredentialUsage(), ""}));
    }

    void onClearExternal(const std::string& text) {
        PVMessageBus::ClearExternalCredentials::PVMsgClearExternalCredentials request;
        if (!request.DeserializeString(text)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        externalChanged(mStore.clearExternal(request.GetServiceName()));
    }

    // Called with mMutex held.
    void externalChanged(bool changed) {
        if (changed) {
            saveOrLog();
        } else {
            mShell.log(4, "external credentials need a signed-in account");
        }
        publishStatus(changed ? mStore.sessionAccount() : nullptr, kActionExternalCredentials,
                      changed ? kIdentityOk : kBadCredentials, kStatusTopic);
    }

    // An authentication status for account (signed in) or for nobody,
    // retained on the broker when retain says so. Called with mMutex held.
    void publishStatus(const Account* account, int action, int code, const char* topic, bool retain = false) {
        PVMsgAuthenticationResp status;
        status.SetTopic(topic);
        status.SetLastAction(action);
        status.ReturnCode.SetCode(code);
        if (code != kIdentityOk) {
            status.ReturnCode.SetDebugMessage(IdentityCodeText(code));
        }
        const bool signedIn = account != nullptr && account == mStore.sessionAccount();
        status.SetLoggedIn(signedIn);
        if (signedIn) {
            status.SetServerURL(EncryptString(mServerUrl));
            status.SetUserAgent(EncryptString("KavroDesktop/1.0 (Linux)"));
            status.SetClientId(EncryptString(mClientId));
            status.SetAccessToken(EncryptString(mStore.accessToken()));
            status.SetRefreshToken(EncryptString(mStore.refreshToken()));
            status.SetKavroUserId(EncryptString(account->id));
            status.SetFirstName(EncryptString(account->firstName));
            status.SetLastName(EncryptString(account->lastName));
            status.SetNickName(EncryptString(account->firstName));
            status.SetEmail(EncryptString(account->email));
            status.SetAccountType(EncryptString(account->accountType));
            if (!mPushLink.deviceId.empty()) {
                status.SetDeviceId(EncryptString(mPushLink.deviceId));
                status.SetIotEndpoint(EncryptString(mPushLink.endpoint));
                status.SetIotCertificate(EncryptString(mPushLink.certificate));
                status.SetIotRootCertificate(EncryptString(mPushLink.rootCertificate));
                status.SetPrivateEncryptionKey(EncryptString(mPushLink.privateKey));
            }
            for (const auto& e : account->external) {
                PVSerializableExternCredentialsInfo info;
                info.SetServiceName(e.serviceName);
                info.SetClientID(mClientId + "." + e.serviceName);
                info.SetClientSecret(e.clientSecret);
                info.externalCredentials.SetServiceName(e.serviceName);
                info.externalCredentials.SetUserID(e.userId);
                info.externalCredentials.SetAccessToken(e.accessToken);
                info.externalCredentials.SetRefreshToken(e.refreshToken);
                info.externalCredentials.SetCredentialUsage(e.usage);
                status.externalServicesCredentialsInfo.push_back(info);
            }
        }
        send(status, retain);
    }

    // Called with mMutex held.
    void publishStored() {
        PVMsgAuthenticationCredentialsStored stored;
        stored.setCredentialsStored(mStore.sessionAccount() != nullptr);
        send(stored, true);
    }

    bool offline() const { return !mOfflineMarker.empty() && ::access(mOfflineMarker.c_str(), F_OK) == 0; }
    // The account, or null with *code set when "--account-status" refuses
    // it.
    const Account* refused(const Account* account, int* code) const {
        if (offline()) {
            *code = kNoNetwork;
            return nullptr;
        }
        if (account == nullptr) {
            return nullptr;
        }
        const auto state = mAccountStates.find(account->email);
        if (state == mAccountStates.end()) {
            return account;
        }
        *code = state->second;
        return nullptr;
    }

    void saveOrLog() {
        if (mStore.save() != 0) {
            mShell.log(1, "the state file cannot be written");
        }
    }

    ServiceShell& mShell;
    std::mutex mMutex;     // guards mStore and mAnnounced
    AccountStore& mStore;  // guarded by mMutex
    bool mAnnounced = false;
    const std::string mServerUrl;
    const std::string mClientId;
    PushLink mPushLink;                               // fixed once the client is on the bus
    const std::map<std::string, int> mAccountStates;  // refusal code by e-mail address
    const std::string mOfflineMarker;
    const RequestRecord mRecord;
};

// Demonstration account file results.
enum DemoAccountResult : int {
    kDemoAccountRead = 0,
    kDemoAccountUnreadable = 1,  // missing, too large, or no account object
    kDemoAccountOpen = 2,        // group or others may read it
};

const char* DemoAccountText(int code) {
    switch (code) {
        case kDemoAccountRead:
            return "read";
        case kDemoAccountUnreadable:
            return "the file does not hold an account";
        case kDemoAccountOpen:
            return "the file is readable by others than its user";
        default:
            return "unknown result";
    }
}

// Reads the demonstration account of file into out, and its push link
// material (when the file has some) into link. Returns: a DemoAccountResult.
int ReadDemoAccount(const std::string& file, NewAccount* out, PushLink* link) {
    constexpr off_t kMaxBytes = 64 * 1024;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return kDemoAccountUnreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBytes) {
        ::close(fd);
        return kDemoAccountUnreadable;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        return kDemoAccountOpen;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        return kDemoAccountUnreadable;
    }
    cJSON* root = cJSON_Parse(text.c_str());
    const cJSON* account = root != nullptr ? cJSON_GetObjectItem(root, "account") : nullptr;
    const cJSON* pushLink = root != nullptr ? cJSON_GetObjectItem(root, "pushLink") : nullptr;
    auto memberOf = [](const cJSON* object, const char* key, const char* fallback) {
        const cJSON* item =
            object != nullptr && (object->type & 0xFF) == cJSON_Object ? cJSON_GetObjectItem(object, key) : nullptr;
        return item != nullptr && (item->type & 0xFF) == cJSON_String ? std::string(item->valuestring)
                                                                      : std::string(fallback);
    };
    auto member = [&](const char* key, const char* fallback) { return memberOf(account, key, fallback); };
    out->email = member("email", "");
    out->password = member("password", "");
    out->firstName = member("firstName", "Demo");
    out->lastName = member("lastName", "User");
    link->deviceId = memberOf(pushLink, "device_id", "");
    link->endpoint = memberOf(pushLink, "iot_endpoint", "");
    link->certificate = memberOf(pushLink, "iot_certificate", "");
    link->rootCertificate = memberOf(pushLink, "iot_root_certificate", "");
    link->privateKey = memberOf(pushLink, "private_encryption_key", "");
    cJSON_Delete(root);
    return out->email.empty() ? kDemoAccountUnreadable : kDemoAccountRead;
}

}  // namespace

int main(int argc, char** argv) {
    ServiceShell shell("identity", argc, argv);
    AccountStore store(shell, static_cast<long>(shell.numberOption("pbkdf2-iterations", 100000)));
    const std::string demoFile = shell.option("demo-account");
    PushLink pushLink;
    if (!demoFile.empty()) {
        NewAccount demo;
        const int read = ReadDemoAccount(demoFile, &demo, &pushLink);
        const int code = read == kDemoAccountRead ? store.ensureAccount(demo) : kIdentityOk;
        if (read != kDemoAccountRead) {
            shell.log(1, "no demonstration account: %s", DemoAccountText(read));
        } else if (code != kIdentityOk || store.save() != 0) {
            shell.log(1, "no demonstration account: %s", IdentityCodeText(code));
        }
    }
    IdentityClient client(shell, store);
    client.setPushLink(pushLink);
    return shell.run({&client});
}
