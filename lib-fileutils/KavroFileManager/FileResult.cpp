#include "kavro/fileutils/FileResult.h"

#include <cstring>

namespace fileutils {

std::string ResultText(int32_t code) {
    switch (code) {
        case kFileStatusOk:
            return "success";
        case kFileStatusFailed:
            return "failed";
        case kFileStatusNoTrash:
            return "no usable trash on the item's volume";
        default:
            break;
    }
    if (code < 0) {
        return "unknown file status";
    }
    // strerror_r in its GNU form may return a static text instead of filling
    // the buffer; either way the result is the one to use.
    char text[256] = {};
    return strerror_r(code, text, sizeof text);
}

}  // namespace fileutils
