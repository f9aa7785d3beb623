// Arbitrary page text into the share object's request slots, which read the
// JSON, fill and expand the items, count them for the reports and hand them
// to the share interface. The first byte picks the slot; the rest is the
// text. No bus: the reports go nowhere; the share interface is a plain
// recorder that checks what it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"

namespace {

// Takes every operation; an item never holds more files than a grouped
// item may expand to.
class Checker : public ShareServiceInterface {
public:
    void setCredentials(PVMessageBus::ShareService::ShareServiceType, std::string, std::string, std::string,
                        bool) override {}
    void enqueueFileForShare(PVMessageBus::ShareService::ShareServiceType, MediaShareInfo item, std::string,
                             std::string, std::string, std::string, std::string,
                             PVMessageBus::ShareService::SharingLevel, UploadCallbacks, int) override {
        check(item);
    }
    void enqueueCollectionForShare(PVMessageBus::ShareService::ShareServiceType, std::vector<MediaShareInfo> items,
                                   std::string, std::string, std::string, PVMessageBus::ShareService::SharingLevel,
                                   UploadCallbacks) override {
        for (const MediaShareInfo& item : items)
            check(item);
    }
    int createCollection(PVMessageBus::ShareService::ShareServiceType, std::vector<MediaShareInfo> items,
                         std::string, std::string&) override {
        for (const MediaShareInfo& item : items)
            check(item);
        return 0;
    }
    int cancelUpload(std::string) override { return 0; }
    void cancelAllUploads(PVMessageBus::ShareService::ShareServiceType) override {}
    int retryUpload(std::string) override { return 0; }
    void pauseUploads() override {}
    void resumeUploads(bool) override {}
    void stop() override {}

private:
    static void check(const MediaShareInfo& item) {
        // A "path" or "file_path" per item, expanded to at most the bound
        // (several requests may fill the one default item).
        if (item.files.size() > 64 * static_cast<size_t>(QtShareServiceMsgBusProxy::kMaxGroupedItems))
            std::abort();
    }
};

struct Target {
    Target() { object.SetShareServiceInterface(&checker); }
    Checker checker;
    QtShareServiceMsgBusProxy object{nullptr, nullptr};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Target* target = new Target;
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 3) {
        case 0:
            target->object.ProcessShareMedia(text);
            break;
        case 1:
            target->object.ProcessPrivateLink(text);
            break;
        default:
            target->object.ResumeUploads(text);
            break;
    }
    return 0;
}
