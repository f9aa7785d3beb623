// Test helper: messages as the bus carries them, for tests that play a
// service's peers with a plain MQTT client.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"

namespace kavro::services::testing {

// The message's text followed by one NUL byte, as a bus client publishes it.
inline std::string Wire(PVMessageBus::PVMsgBase& message) {
    return message.SerializeAsString() + std::string(1, '\0');
}

// Reads a received payload (up to its first NUL) into a fresh message of
// class M. Returns: whether M read it (the class-identity check included).
template <class M>
bool ReadAs(const std::string& payload, M* out) {
    return out->DeserializeString(std::string(payload.c_str()));
}

}  // namespace kavro::services::testing
