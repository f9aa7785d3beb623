// The identity service's sign-out command: the header alone, on
// "kavro/identity/command/logout".
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"

namespace PVMessageBus {
namespace Authentication {

class PVMsgLogout : public PVMsgBase {
public:
    static const char* const msgGUID;  // "Authentication::PVMsgLogout"

    std::string GetMsgGuid() override;
    std::string Topic() override;
};

}  // namespace Authentication
}  // namespace PVMessageBus
