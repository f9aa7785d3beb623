#include "kavro/proxies/ShareServiceInterface.h"

using namespace PVMessageBus::ShareService;

MediaSubTypeForDesktop DefaultSubtypeFor(MediaType type) {
    switch (type) {
        case MediaTypePhoto:
            return MediaSubTypePhoto;
        case MediaTypeBurst:
            return MediaSubTypeBurst;
        case MediaTypeTimeLapse:
            return MediaSubTypeTimeLapse;
        default:
            return MediaSubTypeVideo;
    }
}

MediaShareInfo::MediaShareInfo(std::vector<std::string> files_, MediaType type, std::string kumi_,
                               std::string parentKumi_)
    : files(std::move(files_)),
      mediaType(type),
      mediaSubtype(DefaultSubtypeFor(type)),
      kumi(std::move(kumi_)),
      parentKumi(std::move(parentKumi_)),
      rotation("none"),
      hasTelemetry(false) {}

namespace {

// A copy of the callback when it is of the slot's kind, else nothing.
template <typename Kind>
std::unique_ptr<GlobalCallerCallType> copyOfKind(const std::unique_ptr<GlobalCallerCallType>& from) {
    if (!from)
        return nullptr;
    std::unique_ptr<GlobalCallerCallType> copy = from->clone();
    if (!dynamic_cast<Kind*>(copy.get()))
        return nullptr;
    return copy;
}

}  // namespace

void UploadCallbacks::duplicateFrom(const UploadCallbacks& other) {
    progress = copyOfKind<GlobalCallerCallType_uint32_uint32_string>(other.progress);
    rate = copyOfKind<GlobalCallerCallType_double_double_string>(other.rate);
    completion = copyOfKind<GlobalCallerCallType_double_string>(other.completion);
}
