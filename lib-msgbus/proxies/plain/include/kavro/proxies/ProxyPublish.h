// The QoS and retain values the service proxies publish with: QoS 2 for
// everything, not retained unless a request must outlive its sender's
// connection (a service started later still learns it).
#pragma once

#include "kavro/msgbus/PVMsgBusMessage.h"

namespace kavro {
namespace proxies {

const PVMsgBusQos kProxyQos = 2;
const PVMsgBusRetain kProxyNotRetained = 0;
const PVMsgBusRetain kProxyRetained = 1;

}  // namespace proxies
}  // namespace kavro
