#include "kavro/messages/identity/PVMsgLogout.h"

#include "kavro/messages/identity/IdentityTopics.h"

namespace PVMessageBus {
namespace Authentication {

const char* const PVMsgLogout::msgGUID = "Authentication::PVMsgLogout";

std::string PVMsgLogout::GetMsgGuid() {
    return msgGUID;
}

std::string PVMsgLogout::Topic() {
    return kavro::topics::identity::kLogout;
}

}  // namespace Authentication
}  // namespace PVMessageBus
