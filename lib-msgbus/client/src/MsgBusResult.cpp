#include "kavro/msgbus/MsgBusResult.h"

namespace PVMessageBus {

const char* ResultText(int code) {
    switch (code) {
        case kMsgBusSuccess:
            return "success";
        case kMsgBusFailure:
            return "failure";
        default:
            return "unknown result";
    }
}

}  // namespace PVMessageBus
