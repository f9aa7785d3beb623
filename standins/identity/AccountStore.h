// The identity stand-in's accounts: e-mail accounts with salted PBKDF2
// password hashes, provider links (the provider's name and a salted hash of
// its token), the user's credentials at outside services, and the signed-in
// session. Kept in the service's state file:
//   {"accounts": [{"id", "email", "first_name", "last_name", "account_type",
//                  "newsletter", "country", "language",
//                  "password": {"salt", "iterations", "hash"} (absent without one),
//                  "providers": [{"provider", "salt", "iterations", "hash"}],
//                  "external": [{"serviceName", "UserID", "access_token",
//                                "refresh_token", "CredentialUsage", "clientSecret"}]}],
//    "session": {"account", "access_token", "refresh_token"}}
// Names, e-mail addresses, provider names, tokens and secrets are stored as
// EncryptString's output; salts and hashes as lower-case hex of PBKDF2-HMAC-
// SHA256 (32 bytes) over a 16-byte random salt. No password or token is
// stored or logged in clear.
//
// Threads: not thread-safe; its owner serialises calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/services/ServiceShell.h"

namespace kavro::services::identity {

// Result codes of the identity service, as the page tells them apart.
enum IdentityCode : int {
    kIdentityOk = 0,
    kBadCredentials = -17,
    kAccountExists = -19,
    kNoNetwork = -21,
    kNotVerified = -38,
    kSuspended = -39,
    kInvalidEmailOrPassword = -40,
    kInvalidEmail = -41,
    kNoEmail = -52,
    kPasswordTooShort = -53,
    kPasswordContainsEmail = -54,
    kInvalidCountry = -56,
    kInvalidLanguage = -57,
    kInvalidName = -58,
    kLocked = -51,
};
// Returns: a short English text for logs and "DebugMessage".
const char* IdentityCodeText(int code);

struct ExternalCredentials {
    std::string serviceName;
    std::string userId;
    std::string accessToken;
    std::string refreshToken;
    std::string usage;
    std::string clientSecret;  // made by the service when first stored
};

struct Secret {
    std::string salt;  // hex
    long iterations = 0;
    std::string hash;  // hex
};

struct Account {
    std::string id;
    std::string email;
    std::string firstName;
    std::string lastName;
    std::string accountType = "kavro";
    bool newsletter = false;
    std::string country;
    std::string language;
    bool hasPassword = false;
    Secret password;
    std::vector<std::pair<std::string, Secret>> providers;  // provider name, token hash
    std::vector<ExternalCredentials> external;
};

struct NewAccount {
    std::string firstName, lastName, email, password;
    bool newsletter = false;
    std::string country, language;
    std::string provider, token;  // both empty for a plain account
};

class AccountStore {
public:
    // Reads the accounts from the shell's state file; iterations is the
    // PBKDF2 count for new hashes.
    AccountStore(ServiceShell& shell, long iterations);

    // Returns: the account, or null.
    const Account* signIn(const std::string& email, const std::string& password, int* code);
    const Account* signInWithProvider(const std::string& provider, const std::string& token, int* code);
    // Returns: kIdentityOk or the validation code; *created the new account.
    int create(const NewAccount& request, const Account** created);
    // The signed-in account (null when none) and its tokens.
    const Account* sessionAccount() const;
    const std::string& accessToken() const { return mAccessToken; }
    const std::string& refreshToken() const { return mRefreshToken; }
    // Starts a session with fresh tokens for account id.
    void startSession(const std::string& accountId);
    // New tokens when refresh matches the session's refresh token.
    // Returns: whether it matched.
    bool refresh(const std::string& refreshToken);
    void endSession();
    // Keeps credentials for the session's account (replacing those of the
    // same service). Returns: false without a session.
    bool storeExternal(const ExternalCredentials& credentials);
    bool clearExternal(const std::string& serviceName);

    // Writes the state file. Returns: the shell's result.
    int save();

    // Makes the account unless one with its e-mail address exists.
    // Returns: kIdentityOk (also when it existed) or the validation code.
    int ensureAccount(const NewAccount& request);

private:
    Account* find(const std::string& email);
    Secret hashOf(const std::string& secret) const;

    ServiceShell& mShell;
    long mIterations;
    std::vector<Account> mAccounts;
    std::string mSessionAccount;
    std::string mAccessToken;
    std::string mRefreshToken;
};

// Returns: n random bytes as lower-case hex (OpenSSL's RAND_bytes).
std::string RandomHex(size_t n);
// Returns: PBKDF2-HMAC-SHA256 of secret with the hex salt, 32 bytes as hex.
std::string Pbkdf2Hex(const std::string& secret, const std::string& saltHex, long iterations);

}  // namespace kavro::services::identity
