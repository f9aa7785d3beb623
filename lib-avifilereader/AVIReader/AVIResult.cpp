/*
 * Turns the reader's status and getter codes into fixed English texts; a code outside the switch
 * gets a general text, so the result is never null.
 */
#include "kavro/avireader/AVIResult.h"

namespace avireader {

const char* ResultText(int32_t code) {
    switch (code) {
        case AVI_S_OK:
            return "success";
        case kAVIGetterNullOutput:
            return "null output";
        case AVI_E_POINTER:
            return "a needed object is absent";
        case AVI_E_FAIL:
            return "failure";
        case AVI_E_INVALIDARG:
            return "bad argument";
        default:
            return "unknown AVI reader result";
    }
}

}  // namespace avireader
