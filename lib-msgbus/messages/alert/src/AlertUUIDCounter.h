// The process-wide counter that gives each new alert its UUID. Its start
// value is made once, when the program is loaded: the low 32 bits of the
// counter's own address (which differ from process to process) above the
// current time in seconds cut to 32 bits. Each UUID is the counter's value,
// taken and advanced by one in a single atomic step, so no two alerts of a
// process share one. Private to the alert records; the tests read it.
#pragma once

#include <atomic>

namespace PVMessageBus {

extern std::atomic<long long> gAlertUUIDHackValue;

}  // namespace PVMessageBus
