/*
 * Creates the Linux file manager behind the general interface, lists the entry names of a zip
 * through minizip, and reports one fixed drive type for every volume.
 */
#include "kavro/fileutils/KavroFileManager.h"

#include <minizip/unzip.h>

#include <cstring>

#include "kavro/fileutils/KavroFileManager_Linux.h"

std::unique_ptr<KavroFileManager> KavroFileManager::CreateFileManager() {
    return std::make_unique<KavroFileManager_Linux>();
}

// The result is never a null pointer: a null reference or an unreadable zip gives an empty list.
std::unique_ptr<std::vector<std::string>> KavroFileManager::ContentsOfZip(const KavroFileURIRef& zip) {
    auto names = std::make_unique<std::vector<std::string>>();
    if (!zip) {
        return names;
    }
    unzFile uf = unzOpen64(zip->Path().c_str());
    if (uf == nullptr) {
        return names;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(uf, &global) != UNZ_OK) {
        unzClose(uf);
        return names;
    }
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        char name[256];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) {
            // minizip adds no terminator when a name fills the buffer, so longer names are cut to
            // 255 bytes.
            name[sizeof name - 1] = '\0';
            names->emplace_back(name);
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(uf) != UNZ_OK) {
            break;
        }
    }
    unzClose(uf);
    return names;
}

std::string KavroFileManager::VolumeDriveType(const KavroFileURIRef&) {
    return "boot";
}
