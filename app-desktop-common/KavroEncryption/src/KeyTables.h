// The two byte tables from which the bus secrets' key and IV are built.
//
// They are deployment configuration shared by every component of one user:
// a per-user file of exactly 80 bytes (the 32-byte first table, then the
// 48-byte second table), mode 0600, in the settings folder. The default file
// is created with random bytes on first use; KAVRO_SECRET_TABLES_FILE may name
// another file, which is then only read.
#pragma once

#include <cstdint>
#include <string>

namespace KavroEncryption {

constexpr const char* kKeyTablesEnv = "KAVRO_SECRET_TABLES_FILE";
constexpr const char* kKeyTablesFileName = "secret-tables.bin";

struct KeyTables {
    uint8_t first[32];
    uint8_t second[48];
};

// The path of the tables file in use.
std::string KeyTablesPath();

// Reads (creating the default file when missing) the tables. On failure
// returns false and sets `error` to a text that names the file and the cause
// but no table bytes.
bool LoadKeyTables(KeyTables& tables, std::string& error);

// key[i] = first[i] ^ second[i] (32 bytes); iv[i] = first[i] ^ second[32 + i]
// (16 bytes, then one terminating zero byte).
void BuildKeyMaterial(const KeyTables& tables, uint8_t key[32], uint8_t iv[17]);

}  // namespace KavroEncryption
