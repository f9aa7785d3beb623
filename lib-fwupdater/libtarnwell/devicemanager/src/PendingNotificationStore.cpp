#include "PendingNotificationStore.h"

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {

void PendingNotificationStore::addNotification(const DeviceInfo& info) {
    ScopeTrace trace("PendingNotificationStore::addNotification");
    auto held = byId_.find(info.identifier);
    if (held != byId_.end() && held->second.type != info.type) {
        byType_[held->second.type].erase(info.identifier);
    }
    byId_[info.identifier] = info;
    byType_[info.type].insert(info.identifier);
}

void PendingNotificationStore::removeNotification(const std::shared_ptr<DeviceIdentifier>& identifier) {
    ScopeTrace trace("PendingNotificationStore::removeNotification");
    auto held = byId_.find(identifier);
    if (held == byId_.end()) {
        return;
    }
    auto set = byType_.find(held->second.type);
    if (set != byType_.end()) {
        set->second.erase(identifier);
    }
    byId_.erase(held);
}

void PendingNotificationStore::launchNotifications(DeviceType type, const std::function<void(DeviceInfo)>& replay) {
    ScopeTrace trace("PendingNotificationStore::launchNotifications");
    auto set = byType_.find(type);
    if (set == byType_.end()) {
        return;
    }
    // Take the type's set out first: the replay may add arrivals again.
    auto identifiers = std::move(set->second);
    byType_.erase(set);
    for (const auto& identifier : identifiers) {
        auto held = byId_.find(identifier);
        if (held == byId_.end()) {
            continue;
        }
        DeviceInfo info = held->second;
        byId_.erase(held);
        replay(info);
    }
}

}  // namespace kavro::tarnwell
