// The result codes that the bus library's int-returning operations give
// (PVMsgBus, PVMsgBusClient, the session behind a bus), and their names for
// logs. Plain constants: no ownership, usable from any thread.
#pragma once

namespace PVMessageBus {

enum MsgBusResult : int {
    kMsgBusSuccess = 0,
    kMsgBusFailure = 1,  // no session, bus or client, or the MQTT library refused the call
};

// Returns: the name of a result code ("success", "failure"), or "unknown
// result" for any other number. The text is static.
const char* ResultText(int code);

}  // namespace PVMessageBus
