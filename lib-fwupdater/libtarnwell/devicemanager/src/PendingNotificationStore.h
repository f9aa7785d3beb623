// Arrivals held until the client registers a callback for their type. Replay
// goes in identifier order, at most once per identifier.
//
// Ownership: holds copies of the records. Threading: no lock of its own; the
// manager calls it under its lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "kavro/tarnwell/DeviceManager.h"

namespace kavro::tarnwell {

class PendingNotificationStore {
public:
    // Holds the arrival, replacing one held for the same identifier.
    void addNotification(const DeviceInfo& info);
    // Forgets a held arrival (the device left before its type was registered).
    void removeNotification(const std::shared_ptr<DeviceIdentifier>& identifier);
    // Hands every held arrival of `type` to `replay`, in identifier order, and
    // forgets them.
    void launchNotifications(DeviceType type, const std::function<void(DeviceInfo)>& replay);

private:
    std::map<DeviceType, std::set<std::shared_ptr<DeviceIdentifier>, IdentifierLess>> byType_;
    std::map<std::shared_ptr<DeviceIdentifier>, DeviceInfo, IdentifierLess> byId_;
};

}  // namespace kavro::tarnwell
