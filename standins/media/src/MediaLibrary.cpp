#include "MediaLibrary.h"

#include <algorithm>
#include <sstream>

#include "kavro/json/cJSON.h"

namespace kavro::services::media {

namespace {

const char kStateKey[] = "media";

bool inList(const std::string& commaList, const std::string& value) {
    std::istringstream items(commaList);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

bool matches(const PVSerializableMedia& m, const PVMsgMediaFilter& f, const std::string& recentSince) {
    if (!f.Type().empty() && m.MediaType() != f.Type()) {
        return false;
    }
    if (!f.Subtype().empty() && !inList(f.Subtype(), m.Subtype())) {
        return false;
    }
    if (f.Spotmarks() && m.SpotmarkCount() <= 0) {
        return false;
    }
    if (!f.ParentKumi().empty() ? m.ParentKumi() != f.ParentKumi() : (!f.IgnoreParent() && !m.ParentKumi().empty())) {
        return false;
    }
    if (f.RecentlyAdded() && m.ImportDate() < recentSince) {
        return false;
    }
    if (!f.BatchId().empty() && m.BatchId() != f.BatchId()) {
        return false;
    }
    if (!f.CameraModel().empty() && m.CameraModel() != f.CameraModel()) {
        return false;
    }
    if (!f.DrivePath().empty() && !IsBelow(LocalPath(m), f.DrivePath())) {
        return false;
    }
    if ((!f.StartCreationDate().empty() && m.CreationDate() < f.StartCreationDate()) ||
        (!f.EndCreationDate().empty() && m.CreationDate() > f.EndCreationDate()) ||
        (!f.StartImportDate().empty() && m.ImportDate() < f.StartImportDate()) ||
        (!f.EndImportDate().empty() && m.ImportDate() > f.EndImportDate())) {
        return false;
    }
    if ((f.SizeLow() != 0 && m.Size() < f.SizeLow()) || (f.SizeHigh() != 0 && m.Size() > f.SizeHigh())) {
        return false;
    }
    return true;
}

}  // namespace

bool IsBelow(const std::string& path, const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') {
        f.pop_back();
    }
    if (f.empty() || path.compare(0, f.size(), f) != 0) {
        return false;
    }
    // Below it, not the folder itself: a file's own path holds no file.
    return path.size() > f.size() && (f == "/" || path[f.size()] == '/');
}

std::string LocalPath(const PVSerializableMedia& media) {
    if (media.isProxy() && media.AlternateURLS.size() > 0) {
        return media.AlternateURLS[0];
    }
    return media.URL();
}

void MediaLibrary::load(const cJSON* state) {
    PVMessageBus::PVSerializableMediaArray list(kStateKey);
    list.deserialize(const_cast<cJSON*>(state));
    mMedia = list.getVal();
    mMedia.erase(std::remove_if(mMedia.begin(), mMedia.end(),
                                [](const PVSerializableMedia& m) { return m.Kumi().empty() || m.URL().empty(); }),
                 mMedia.end());
}

void MediaLibrary::save(cJSON* state) const {
    cJSON_DeleteItemFromObject(state, kStateKey);
    PVMessageBus::PVSerializableMediaArray list(kStateKey);
    list.setVal(mMedia);
    list.serialize(state);
    if (cJSON_GetObjectItem(state, kStateKey) == nullptr) {
        cJSON_AddItemToObject(state, kStateKey, cJSON_CreateArray());
    }
}

PVSerializableMedia* MediaLibrary::find(const std::string& kumi) {
    for (auto& m : mMedia) {
        if (!kumi.empty() && m.Kumi() == kumi) {
            return &m;
        }
    }
    return nullptr;
}

PVSerializableMedia* MediaLibrary::findByPath(const std::string& path) {
    for (auto& m : mMedia) {
        if (!path.empty() && (m.URL() == path || LocalPath(m) == path)) {
            return &m;
        }
    }
    return nullptr;
}

bool MediaLibrary::erase(const std::string& kumi, PVSerializableMedia* removed) {
    for (auto it = mMedia.begin(); it != mMedia.end(); ++it) {
        if (it->Kumi() == kumi) {
            if (removed != nullptr) {
                *removed = *it;
            }
            mMedia.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<PVSerializableMedia> MediaLibrary::select(const PVMsgMediaFilter& filter,
                                                      const std::string& recentSince) const {
    std::vector<PVSerializableMedia> chosen;
    for (const auto& m : mMedia) {
        if (matches(m, filter, recentSince)) {
            chosen.push_back(m);
        }
    }
    return chosen;
}

std::vector<std::string> MediaLibrary::below(const std::string& folder) const {
    std::vector<std::string> kumis;
    for (const auto& m : mMedia) {
        if (IsBelow(LocalPath(m), folder)) {
            kumis.push_back(m.Kumi());
        }
    }
    return kumis;
}

}  // namespace kavro::services::media
