#include "kavro/appcommon/KavroEncryption.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

#include "KeyTables.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/kcore/KCoreLogger.h"

namespace KavroEncryption {

namespace {

// Serialises every protect and recover call of the process.
kcore::Mutex cryptLock;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetIndex(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

void logError(const char* caller, const std::string& cause) {
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
        logger->log(3, 1, "  [ERROR]: %s: key tables unavailable: %s\n", caller, cause.c_str());
    }
}

// Key material that wipes itself when it goes out of scope.
struct KeyMaterial {
    uint8_t key[32];
    uint8_t iv[17];
    ~KeyMaterial() { OPENSSL_cleanse(this, sizeof *this); }
};

bool buildKey(KeyMaterial& km, const char* caller) {
    KeyTables tables;
    std::string error;
    if (!LoadKeyTables(tables, error)) {
        logError(caller, error);
        return false;
    }
    BuildKeyMaterial(tables, km.key, km.iv);
    OPENSSL_cleanse(&tables, sizeof tables);
    return true;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

int runCipher(bool encrypting, const unsigned char* in, int inLength, const unsigned char* key, const unsigned char* iv,
              unsigned char* out, int capacity) {
    if (in == nullptr || key == nullptr || iv == nullptr || out == nullptr || inLength < 0 || capacity < 0) {
        return 0;
    }
    // Encrypting pads up to the next whole block; OpenSSL asks for one block
    // of slack beyond the input when decrypting.
    const long worst = encrypting ? (static_cast<long>(inLength) / 16 + 1) * 16 : static_cast<long>(inLength) + 16;
    if (worst > capacity) {
        return 0;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        handleErrors();
        return 0;
    }
    int len = 0;
    int total = 0;
    const int init = encrypting ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv)
                                : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv);
    if (init != 1) {
        handleErrors();
        return 0;
    }
    const int update = encrypting ? EVP_EncryptUpdate(ctx.get(), out, &len, in, inLength)
                                  : EVP_DecryptUpdate(ctx.get(), out, &len, in, inLength);
    if (update != 1) {
        handleErrors();
        return 0;
    }
    total = len;
    const int final = encrypting ? EVP_EncryptFinal_ex(ctx.get(), out + total, &len)
                                 : EVP_DecryptFinal_ex(ctx.get(), out + total, &len);
    if (final != 1) {
        handleErrors();
        return 0;
    }
    return total + len;
}

}  // namespace

std::string Base64Encode(const unsigned char* bytes, size_t length) {
    std::string out;
    if (bytes == nullptr) {
        return out;
    }
    const size_t chars = (length + 2) / 3 * 4;
    out.reserve(chars + chars / 64 * 2);
    size_t onLine = 0;
    auto put = [&](char c) {
        if (onLine == 64) {
            out += "\r\n";
            onLine = 0;
        }
        out += c;
        ++onLine;
    };
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < length ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < length ? bytes[i + 2] : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=');
        put(i + 2 < length ? kAlphabet[v & 63] : '=');
    }
    return out;
}

std::vector<unsigned char> Base64Decode(const std::string& text) {
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        const int v = alphabetIndex(c);
        if (v < 0) {
            continue;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

int encrypt(const unsigned char* plaintext, int plaintextLength, const unsigned char* key, const unsigned char* iv,
            unsigned char* out, int capacity) {
    return runCipher(true, plaintext, plaintextLength, key, iv, out, capacity);
}

int decrypt(const unsigned char* ciphertext, int ciphertextLength, const unsigned char* key, const unsigned char* iv,
            unsigned char* out, int capacity) {
    return runCipher(false, ciphertext, ciphertextLength, key, iv, out, capacity);
}

void handleErrors() {}

}  // namespace KavroEncryption

using namespace KavroEncryption;

std::string EncryptString(const std::string& text) {
    kcore::AutoLock hold(&cryptLock);
    if (text.empty()) {
        return text;
    }
    KeyMaterial km;
    if (!buildKey(km, "EncryptString")) {
        return std::string();
    }
    const size_t plainLength = std::strlen(text.c_str());
    if (plainLength >= kCryptBufferSize) {
        return std::string();
    }
    unsigned char cipher[kCryptBufferSize];
    const int n = encrypt(reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<int>(plainLength), km.key,
                          km.iv, cipher, sizeof cipher);
    std::string result = Base64Encode(cipher, n > 0 ? static_cast<size_t>(n) : 0);
    OPENSSL_cleanse(cipher, sizeof cipher);
    return result;
}

std::string DecryptString(const std::string& text) {
    kcore::AutoLock hold(&cryptLock);
    if (text.empty()) {
        return text;
    }
    KeyMaterial km;
    if (!buildKey(km, "DecryptString")) {
        return std::string();
    }
    std::vector<unsigned char> cipher = Base64Decode(text);
    // Anything longer than the buffer, or not whole cipher blocks, cannot be
    // one of ours: refuse it rather than overrun the buffer.
    if (cipher.empty() || cipher.size() > kCryptBufferSize || cipher.size() % 16 != 0) {
        return std::string();
    }
    // One block of slack for the cipher and room for the terminating NUL.
    unsigned char plain[kCryptBufferSize + 16 + 1];
    std::memset(plain, 0, sizeof plain);
    const int n = decrypt(cipher.data(), static_cast<int>(cipher.size()), km.key, km.iv, plain, kCryptBufferSize + 16);
    plain[n > 0 ? n : 0] = 0;
    std::string result(reinterpret_cast<const char*>(plain));
    OPENSSL_cleanse(plain, sizeof plain);
    return result;
}
