// Protection of personal and secret texts (user names, passwords, tokens)
// before they are published on the bus, and their recovery on the other side.
//
// Format (shared by every component on the bus): AES-256 in CBC mode with
// PKCS#7 padding, the cipher bytes in Base64 with a carriage return and line
// feed after every 64 characters. The key and IV are built on every call from
// two byte tables kept in a per-user file (see KeyTables.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Returns the protected (Base64) form of `text` up to its first NUL byte; an
// empty input is returned unchanged. Empty text when the text is 2,048 bytes
// or longer or the key tables cannot be read.
std::string EncryptString(const std::string& text);

// Returns the plain text of a protected form; an empty input is returned
// unchanged. Empty text for input that does not decode or decrypt.
std::string DecryptString(const std::string& text);

namespace KavroEncryption {

// Size of the cipher buffers: a plain text must be shorter than this.
constexpr size_t kCryptBufferSize = 2048;

// Base64 with "\r\n" after every 64 characters (none after the last line).
std::string Base64Encode(const unsigned char* bytes, size_t length);
// Decodes Base64, skipping every character outside the alphabet (line
// breaks, blanks, padding). A lone trailing character is dropped.
std::vector<unsigned char> Base64Decode(const std::string& text);

// AES-256-CBC with PKCS#7 padding into `out` of `capacity` bytes. Return the
// output length, or 0 on any failure (including output that would not fit).
int encrypt(const unsigned char* plaintext, int plaintextLength, const unsigned char* key, const unsigned char* iv,
            unsigned char* out, int capacity);
int decrypt(const unsigned char* ciphertext, int ciphertextLength, const unsigned char* key, const unsigned char* iv,
            unsigned char* out, int capacity);

// Cipher failures are reported through the zero length; nothing else happens.
void handleErrors();

}  // namespace KavroEncryption
