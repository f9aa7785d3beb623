#include "KeyTables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kavro/compat/FileIO.h"
#include "kavro/compat/Folders.h"

namespace KavroEncryption {

namespace {

constexpr size_t kTablesSize = sizeof(KeyTables::first) + sizeof(KeyTables::second);

// Makes the default tables file with fresh random bytes. Two processes may
// race here: the file is written under a temporary name and linked into
// place, so the loser simply reads the winner's file.
bool createTablesFile(const std::string& path, std::string& error) {
    const std::string folder = kavro::compat::SettingsFolder();
    if (!kavro::compat::MakeFolders(folder, 0700)) {
        error = "cannot create folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::string tmpl = path + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t bytes[kTablesSize];
    bool ok = RAND_bytes(bytes, sizeof bytes) == 1;
    if (!ok) {
        error = "no random bytes for " + path;
    } else {
        ok = fchmod(fd, 0600) == 0 && kavro::compat::WriteAll(fd, bytes, sizeof bytes) && fsync(fd) == 0;
        if (!ok) {
            error = "cannot write " + path + ": " + std::strerror(errno);
        }
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    close(fd);
    if (ok && link(tmpl.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        ok = false;
    }
    unlink(tmpl.c_str());
    return ok;
}

}  // namespace

std::string KeyTablesPath() {
    const char* p = std::getenv(kKeyTablesEnv);
    if (p != nullptr && p[0] != '\0') {
        return p;
    }
    return kavro::compat::SettingsFolder() + "/" + kKeyTablesFileName;
}

bool LoadKeyTables(KeyTables& tables, std::string& error) {
    const std::string path = KeyTablesPath();
    const char* env = std::getenv(kKeyTablesEnv);
    const bool isDefault = env == nullptr || env[0] == '\0';
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && isDefault) {
        if (!createTablesFile(path, error)) {
            return false;
        }
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kTablesSize)) {
        close(fd);
        error = "key tables file " + path + " is not a regular file of 80 bytes";
        return false;
    }
    uint8_t bytes[kTablesSize];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t r = read(fd, bytes + got, sizeof bytes - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    close(fd);
    if (got != sizeof bytes) {
        OPENSSL_cleanse(bytes, sizeof bytes);
        error = "cannot read " + path;
        return false;
    }
    std::memcpy(tables.first, bytes, sizeof tables.first);
    std::memcpy(tables.second, bytes + sizeof tables.first, sizeof tables.second);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return true;
}

void BuildKeyMaterial(const KeyTables& tables, uint8_t key[32], uint8_t iv[17]) {
    for (int i = 0; i < 32; ++i) {
        key[i] = tables.first[i] ^ tables.second[i];
    }
    for (int i = 0; i < 16; ++i) {
        iv[i] = tables.first[i] ^ tables.second[32 + i];
    }
    iv[16] = 0;
}

}  // namespace KavroEncryption
