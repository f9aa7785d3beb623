/*
 * Keeps accounts and one signed-in session in memory, loaded from the service's state file by the
 * constructor and written back by save(). Sign-in, account creation and the session calls work on
 * the memory copy only, so a caller has to call save() for a change to last. Passwords and
 * provider tokens are checked by deriving a hash again with the stored salt and count, whereas
 * session tokens are compared directly. The session refers to its account by id and is looked up
 * on each use. Account pointers handed out point into a vector and hold only until an account is
 * added.
 */
#include "AccountStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/json/cJSON.h"

namespace kavro::services::identity {

namespace {

// In hex these take twice the room: a salt has 32 digits, a hash or a session token 64. Another
// kHashBytes would make stored hashes fail to match, since sameSecret() compares lengths first.
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr size_t kTokenBytes = 32;

std::string hexOf(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // High half first: byte 175 gives 175 >> 4 = 10 and 175 & 15 = 15, thus "af".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Reads only what hexOf() writes: upper-case digits and odd lengths are refused. "0aff" gives the
// bytes 10 and 255. After a failure *out may hold the bytes read so far, so it counts only when
// the result is true.
bool bytesOfHex(const std::string& hex, std::vector<unsigned char>* out) {
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    if (hex.size() % 2 != 0) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]);
        const int lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out->push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// Equal texts, compared in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b) {
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    // Two empty texts do not match: an empty string is what a failed derivation and an ended
    // session leave behind, and neither may let a caller in.
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string text(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(object, key);
    // The low byte of a cJSON type holds the kind and the higher bits hold flags, hence the mask.
    // A missing member and one of another kind both read as empty. The value is copied, so it
    // outlives the JSON tree.
    return item != nullptr && (item->type & 0xFF) == cJSON_String ? item->valuestring : "";
}

// An enciphered member, deciphered.
std::string secretText(const cJSON* object, const char* key) {
    const std::string stored = text(object, key);
    // A missing member stays empty and is not handed to DecryptString.
    return stored.empty() ? stored : DecryptString(stored);
}

void addSecret(cJSON* object, const char* key, const std::string& value) {
    cJSON_AddStringToObject(object, key, EncryptString(value).c_str());
}

Secret secretOf(const cJSON* object) {
    Secret s;
    s.salt = text(object, "salt");
    s.hash = text(object, "hash");
    const cJSON* n = cJSON_GetObjectItem(object, "iterations");
    // A missing count becomes 0, which matches() turns down, so a damaged record refuses every
    // candidate.
    s.iterations = n != nullptr && (n->type & 0xFF) == cJSON_Number ? static_cast<long>(n->valuedouble) : 0;
    return s;
}

void addHash(cJSON* object, const Secret& s) {
    cJSON_AddStringToObject(object, "salt", s.salt.c_str());
    cJSON_AddNumberToObject(object, "iterations", static_cast<double>(s.iterations));
    cJSON_AddStringToObject(object, "hash", s.hash.c_str());
}

bool matches(const Secret& s, const std::string& candidate) {
    // Uses the count stored with the hash, not the store's current one, so hashes made under
    // another setting go on working after mIterations changes.
    return s.iterations > 0 && sameSecret(Pbkdf2Hex(candidate, s.salt, s.iterations), s.hash);
}

bool validEmail(const std::string& email) {
    const size_t at = email.find('@');
    if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) {
        return false;
    }
    // The search starts two places after the '@', so at least one character lies between it and
    // the dot: with '@' at index 1 it begins at index 3, and a dot at index 2 is not found. The
    // next test wants something after the dot.
    const size_t dot = email.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= email.size()) {
        return false;
    }
    return std::none_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
}

// Countries are asked for in upper case ("DE"), languages in lower case ("de"); the other case is
// refused, not converted.
bool twoLetters(const std::string& code, bool upper) {
    return code.size() == 2 && std::all_of(code.begin(), code.end(), [upper](unsigned char c) {
               return upper ? std::isupper(c) : std::islower(c);
           });
}

}  // namespace

// The texts are string literals: they stay valid for the whole run and are not to be freed.
const char* IdentityCodeText(int code) {
    switch (code) {
        case kIdentityOk:
            return "success";
        case kBadCredentials:
            return "unknown account or wrong password";
        case kAccountExists:
            return "an account with this e-mail address exists";
        case kInvalidEmailOrPassword:
            return "e-mail address or password missing";
        case kInvalidEmail:
            return "invalid e-mail address";
        case kNoEmail:
            return "no e-mail address";
        case kPasswordTooShort:
            return "password shorter than 8 characters";
        case kPasswordContainsEmail:
            return "password contains the e-mail address";
        case kInvalidCountry:
            return "invalid country";
        case kInvalidLanguage:
            return "invalid language";
        case kInvalidName:
            return "invalid name";
        case kNoNetwork:
            return "no connection to the cloud";
        case kNotVerified:
            return "account not verified";
        case kSuspended:
            return "account suspended";
        case kLocked:
            return "account locked";
        default:
            return "unknown code";
    }
}

std::string RandomHex(size_t n) {
    std::vector<unsigned char> bytes(n);
    // RAND_bytes returns 1 on success only; any other result gives an empty string, so a caller
    // can tell failure by emptiness.
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) {
        return std::string();
    }
    return hexOf(bytes.data(), n);
}

std::string Pbkdf2Hex(const std::string& secret, const std::string& saltHex, long iterations) {
    std::vector<unsigned char> salt;
    unsigned char out[kHashBytes];
    // The upper limit bounds the time a count read from the state file can cost and keeps the cast
    // to int in range. A bad salt, a bad count and an OpenSSL failure all end in an empty string,
    // which sameSecret() does not accept as a match.
    if (!bytesOfHex(saltHex, &salt) || iterations <= 0 || iterations > 10000000 ||
        PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), sizeof out, out) != 1) {
        return std::string();
    }
    return hexOf(out, sizeof out);
}

AccountStore::AccountStore(ServiceShell& shell, long iterations) : mShell(shell), mIterations(iterations) {
    cJSON* state = shell.loadState();
    const cJSON* accounts = cJSON_GetObjectItem(state, "accounts");
    // A state without an account list, or with something else under that name, counts as no
    // accounts.
    const int n = accounts != nullptr && (accounts->type & 0xFF) == cJSON_Array ? cJSON_GetArraySize(accounts) : 0;
    for (int i = 0; i < n; ++i) {
        const cJSON* a = cJSON_GetArrayItem(accounts, i);
        Account account;
        account.id = text(a, "id");
        account.email = secretText(a, "email");
        // An account needs both its id, by which the session finds it, and its address, by which
        // sign-in does. A record lacking either is left out, and as save() writes only the loaded
        // accounts, the next save drops it from the file.
        if (account.id.empty() || account.email.empty()) {
            continue;
        }
        account.firstName = secretText(a, "first_name");
        account.lastName = secretText(a, "last_name");
        account.accountType = text(a, "account_type");
        const cJSON* newsletter = cJSON_GetObjectItem(a, "newsletter");
        account.newsletter = newsletter != nullptr && (newsletter->type & 0xFF) == cJSON_True;
        account.country = text(a, "country");
        account.language = text(a, "language");
        // The mere presence of the object marks an account with a password; save() leaves it out
        // for the others, so the two sides must keep to this together.
        if (const cJSON* pw = cJSON_GetObjectItem(a, "password")) {
            account.hasPassword = true;
            account.password = secretOf(pw);
        }
        const cJSON* providers = cJSON_GetObjectItem(a, "providers");
        for (int j = 0; providers != nullptr && j < cJSON_GetArraySize(providers); ++j) {
            const cJSON* p = cJSON_GetArrayItem(providers, j);
            account.providers.emplace_back(secretText(p, "provider"), secretOf(p));
        }
        const cJSON* external = cJSON_GetObjectItem(a, "external");
        for (int j = 0; external != nullptr && j < cJSON_GetArraySize(external); ++j) {
            const cJSON* e = cJSON_GetArrayItem(external, j);
            // Filled by position, so the order here must follow the fields of ExternalCredentials;
            // since all are strings, a swap would still compile.
            account.external.push_back({text(e, "serviceName"), secretText(e, "UserID"), secretText(e, "access_token"),
                                        secretText(e, "refresh_token"), text(e, "CredentialUsage"),
                                        secretText(e, "clientSecret")});
        }
        mAccounts.push_back(std::move(account));
    }
    const cJSON* session = cJSON_GetObjectItem(state, "session");
    if (session != nullptr) {
        mSessionAccount = text(session, "account");
        mAccessToken = secretText(session, "access_token");
        mRefreshToken = secretText(session, "refresh_token");
        // Has to come after the accounts are loaded, as it searches them. A session whose account
        // is gone is dropped along with its tokens.
        if (sessionAccount() == nullptr) {
            endSession();
        }
    }
    cJSON_Delete(state);
}

int AccountStore::save() {
    // Starts from the stored state and replaces just the two members this class owns, so whatever
    // else the file holds is kept. They are deleted first because cJSON appends without replacing,
    // which would leave two members of the same name.
    cJSON* state = mShell.loadState();
    cJSON_DeleteItemFromObject(state, "accounts");
    cJSON_DeleteItemFromObject(state, "session");
    cJSON* accounts = cJSON_CreateArray();
    for (const Account& account : mAccounts) {
        cJSON* a = cJSON_CreateObject();
        cJSON_AddStringToObject(a, "id", account.id.c_str());
        addSecret(a, "email", account.email);
        addSecret(a, "first_name", account.firstName);
        addSecret(a, "last_name", account.lastName);
        cJSON_AddStringToObject(a, "account_type", account.accountType.c_str());
        cJSON_AddBoolToObject(a, "newsletter", account.newsletter);
        cJSON_AddStringToObject(a, "country", account.country.c_str());
        cJSON_AddStringToObject(a, "language", account.language.c_str());
        if (account.hasPassword) {
            cJSON* pw = cJSON_CreateObject();
            addHash(pw, account.password);
            cJSON_AddItemToObject(a, "password", pw);
        }
        cJSON* providers = cJSON_CreateArray();
        for (const auto& p : account.providers) {
            cJSON* o = cJSON_CreateObject();
            addSecret(o, "provider", p.first);
            addHash(o, p.second);
            cJSON_AddItemToArray(providers, o);
        }
        cJSON_AddItemToObject(a, "providers", providers);
        cJSON* external = cJSON_CreateArray();
        for (const auto& e : account.external) {
            cJSON* o = cJSON_CreateObject();
            cJSON_AddStringToObject(o, "serviceName", e.serviceName.c_str());
            addSecret(o, "UserID", e.userId);
            addSecret(o, "access_token", e.accessToken);
            addSecret(o, "refresh_token", e.refreshToken);
            cJSON_AddStringToObject(o, "CredentialUsage", e.usage.c_str());
            addSecret(o, "clientSecret", e.clientSecret);
            cJSON_AddItemToArray(external, o);
        }
        cJSON_AddItemToObject(a, "external", external);
        cJSON_AddItemToArray(accounts, a);
    }
    cJSON_AddItemToObject(state, "accounts", accounts);
    // Without a session the member is left out, and the next load then starts signed out.
    if (!mSessionAccount.empty()) {
        cJSON* session = cJSON_CreateObject();
        cJSON_AddStringToObject(session, "account", mSessionAccount.c_str());
        addSecret(session, "access_token", mAccessToken);
        addSecret(session, "refresh_token", mRefreshToken);
        cJSON_AddItemToObject(state, "session", session);
    }
    const int result = mShell.saveState(state);
    // Each object added above belongs to the tree by now, so this one call frees them all.
    cJSON_Delete(state);
    return result;
}

// Ignores case on both sides, so addresses differing only in case are one account, both for
// sign-in and for the duplicate check in create().
Account* AccountStore::find(const std::string& email) {
    const std::string wanted = lower(email);
    for (Account& a : mAccounts) {
        if (lower(a.email) == wanted) {
            return &a;
        }
    }
    return nullptr;
}

Secret AccountStore::hashOf(const std::string& secret) const {
    Secret s;
    s.salt = RandomHex(kSaltBytes);
    s.iterations = mIterations;
    // Salt and count are stored beside the hash because matches() needs both to derive it again.
    // As the salt is fresh each time, hashing one password twice gives two different hashes.
    s.hash = Pbkdf2Hex(secret, s.salt, s.iterations);
    return s;
}

const Account* AccountStore::signIn(const std::string& email, const std::string& password, int* code) {
    if (email.empty() || password.empty()) {
        *code = kInvalidEmailOrPassword;
        return nullptr;
    }
    const Account* account = find(email);
    // An unknown address, an account with only a provider link and a wrong password all give the
    // same code, so the answer does not tell which it was.
    if (account == nullptr || !account->hasPassword || !matches(account->password, password)) {
        *code = kBadCredentials;
        return nullptr;
    }
    *code = kIdentityOk;
    return account;
}

const Account* AccountStore::signInWithProvider(const std::string& provider, const std::string& token, int* code) {
    // No account is linked to this provider token.
    *code = kInvalidEmailOrPassword;
    if (provider.empty() || token.empty()) {
        *code = kInvalidEmailOrPassword;
        return nullptr;
    }
    for (const Account& a : mAccounts) {
        for (const auto& p : a.providers) {
            // Each hash has its own salt, so a token cannot be looked up; it is derived anew for
            // each link tried. Comparing the provider name first limits that cost: with three
            // links to the same provider, up to three derivations run.
            if (lower(p.first) == lower(provider) && matches(p.second, token)) {
                *code = kIdentityOk;
                return &a;
            }
        }
    }
    return nullptr;
}

// The order of the checks decides which code a request with several faults gets: address, country,
// language, password, and last whether the account exists. Nothing is stored until all have
// passed.
int AccountStore::create(const NewAccount& r, const Account** created) {
    *created = nullptr;
    // Both parts are needed; a provider name without a token is treated as a plain account and
    // must have a password.
    const bool social = !r.provider.empty() && !r.token.empty();
    if (r.email.empty()) {
        return kNoEmail;
    }
    if (!validEmail(r.email)) {
        return kInvalidEmail;
    }
    if (!r.country.empty() && !twoLetters(r.country, true)) {
        return kInvalidCountry;
    }
    if (!r.language.empty() && !twoLetters(r.language, false)) {
        return kInvalidLanguage;
    }
    // A provider's account may do without a password; one that is given
    // follows the rules.
    if (!social || !r.password.empty()) {
        if (r.password.size() < 8) {
            return kPasswordTooShort;
        }
        const std::string password = lower(r.password);
        const std::string local = lower(r.email.substr(0, r.email.find('@')));
        // Compared in lower case: for the local part "sunny", "MySunny123" is refused. Local parts
        // under three characters are not looked for on their own, as they turn up in ordinary
        // words: "ab" does not rule out "cabbage99".
        if (password.find(lower(r.email)) != std::string::npos ||
            (local.size() >= 3 && password.find(local) != std::string::npos)) {
            return kPasswordContainsEmail;
        }
    }
    if (find(r.email) != nullptr) {
        return kAccountExists;
    }
    Account account;
    // 8 random bytes make 16 digits, so an id is 18 characters long.
    account.id = "u-" + RandomHex(8);
    account.email = r.email;
    account.firstName = r.firstName;
    account.lastName = r.lastName;
    account.newsletter = r.newsletter;
    account.country = r.country;
    account.language = r.language;
    account.accountType = social ? lower(r.provider) : "kavro";
    if (!r.password.empty()) {
        account.hasPassword = true;
        account.password = hashOf(r.password);
    }
    if (social) {
        account.providers.emplace_back(lower(r.provider), hashOf(r.token));
    }
    // Adding may move the whole vector, which ends the life of account pointers given out earlier.
    // *created is therefore taken afterwards, and holds until the next account is added.
    mAccounts.push_back(std::move(account));
    *created = &mAccounts.back();
    return kIdentityOk;
}

int AccountStore::ensureAccount(const NewAccount& request) {
    const Account* created = nullptr;
    // An existing account is left as it is: a different password or name in the request is not
    // applied, nor is the request validated.
    return find(request.email) != nullptr ? kIdentityOk : create(request, &created);
}

const Account* AccountStore::sessionAccount() const {
    for (const Account& a : mAccounts) {
        // Searched by id each time, since a kept pointer would not survive the vector's growth. An
        // empty id means signed out and matches nothing.
        if (!mSessionAccount.empty() && a.id == mSessionAccount) {
            return &a;
        }
    }
    return nullptr;
}

void AccountStore::startSession(const std::string& accountId) {
    mSessionAccount = accountId;
    // Both tokens are replaced together, so those of an earlier session stop matching at once. The
    // id is not checked here: for an unknown one, sessionAccount() returns null.
    mAccessToken = RandomHex(kTokenBytes);
    mRefreshToken = RandomHex(kTokenBytes);
}

bool AccountStore::refresh(const std::string& refreshToken) {
    // A refresh token works once: success replaces it along with the access token. After
    // endSession() there is neither an account nor a token to match.
    if (sessionAccount() == nullptr || !sameSecret(refreshToken, mRefreshToken)) {
        return false;
    }
    startSession(mSessionAccount);
    return true;
}

void AccountStore::endSession() {
    mSessionAccount.clear();
    mAccessToken.clear();
    mRefreshToken.clear();
}

bool AccountStore::storeExternal(const ExternalCredentials& credentials) {
    const Account* session = sessionAccount();
    if (session == nullptr) {
        return false;
    }
    // sessionAccount() gives a const pointer; its distance from the start of the vector is the
    // index of the same account in writable form. For the third account that is 2.
    Account& account = mAccounts[static_cast<size_t>(session - mAccounts.data())];
    ExternalCredentials kept = credentials;
    for (auto it = account.external.begin(); it != account.external.end(); ++it) {
        if (it->serviceName == credentials.serviceName) {
            // The client secret outlives new tokens: the one already stored for this service wins
            // over the one passed in, and only if neither exists is a new one made, 32 hex digits
            // long.
            kept.clientSecret = it->clientSecret;
            account.external.erase(it);
            // erase() invalidates the iterator, so the loop must end here. One removal is enough,
            // because each store replaces the entry of the same name.
            break;
        }
    }
    if (kept.clientSecret.empty()) {
        kept.clientSecret = RandomHex(16);
    }
    account.external.push_back(std::move(kept));
    return true;
}

bool AccountStore::clearExternal(const std::string& serviceName) {
    const Account* session = sessionAccount();
    if (session == nullptr) {
        return false;
    }
    auto& list = mAccounts[static_cast<size_t>(session - mAccounts.data())].external;
    // remove_if moves the kept entries to the front and erase cuts off the rest. The client secret
    // goes with the entry, so storing the service again without one makes a new secret. The result
    // is true even if there was nothing to remove.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ExternalCredentials& e) { return e.serviceName == serviceName; }),
               list.end());
    return true;
}

}  // namespace kavro::services::identity
