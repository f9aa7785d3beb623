#include "kavro/messages/identity/PVMsgLogout.h"

namespace PVMessageBus {
namespace Authentication {

const char* const PVMsgLogout::msgGUID = "Authentication::PVMsgLogout";

std::string PVMsgLogout::GetMsgGuid() {
    return msgGUID;
}

std::string PVMsgLogout::Topic() {
    return "kavro/identity/command/logout";
}

}  // namespace Authentication
}  // namespace PVMessageBus
