// Arbitrary page text into the media page object's slots that read JSON:
// deleteMedia, updateMedia, getMediaSet, changeMediaDateTime and
// downloadCloudMedia. The media interface writes every request it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QtCore/QString>

#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;

// Overrides that build or receive a request the slots can fill serialise it and discard the
// string, so the field writing itself runs on parsed input; the others do nothing.
class WritingMediaInterface : public PVMediaServiceInterface {
public:
    void AddMedia(PVMsgAddMediaReq& r) override { r.SerializeAsString(); }
    PVMsgReturnCode AddMediaSynchronous(PVMsgAddMediaReq& r) override {
        r.SerializeAsString();
        // The code returned is default-constructed, whatever the request held.
        return PVMsgReturnCode();
    }
    void UpdateMedia(PVMsgUpdateMediaReq& r) override { r.SerializeAsString(); }
    // The date arrives bare, so it is wrapped in its request message before being serialised.
    void ChangeMediaDateTime(PVSerializableMediaDateTime& d) override {
        PVMsgChangeMediaDateTime r;
        r.MediaDateTime = d;
        r.SerializeAsString();
    }
    // The loose arguments are put back into a request, so arbitrary kumi text reaches the writer
    // too.
    void DeleteMedia(std::string kumi, bool force) override {
        PVMsgMediaDeleteRequest r;
        r.SetKumi(kumi);
        r.forceWebDelete.setVal(force);
        r.SerializeAsString();
    }
    void ShowMedia(PVMsgMediaFilter&) override {}
    void ShowRecentlyAddedMedia(PVMsgMediaFilter&) override {}
    void ShowExportedMedia(PVMsgMediaFilter&) override {}
    void GetMediaSet(PVMsgMediaSetRequest& r) override { r.SerializeAsString(); }
    void AddMediaSpotmark(std::string, unsigned int) override {}
    void DeleteMediaSpotmark(std::string, unsigned int) override {}
    void FolderMediaRequest(PVMsgFolderContentsReq&) override {}
    void FolderMoveReq(PVMsgMoveLibraryFolder&) override {}
    void RemoveMedia(std::string) override {}
    void SetMediaDriveStatus(PVMsgSetMediaDriveStatus&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static because the object below is given its address once and is then reused for every later
    // input; this also lets the lambda name it without a capture.
    static WritingMediaInterface media;
    // No frame and no bus: the sync proxy writes its requests and drops them.
    static QtMediaServiceMsgBusProxy* object = [] {
        auto* o = new QtMediaServiceMsgBusProxy(nullptr, nullptr);
        o->SetMediaServiceInterface(&media);
        return o;
    }();
    // The explicit length is needed because the input has no terminator; a zero byte inside it
    // does not end the text.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    object->deleteMedia(text);
    object->updateMedia(text);
    object->getMediaSet("R", text);
    // One text fills both arguments, so they never differ within a run.
    object->changeMediaDateTime(text, text);
    object->downloadCloudMedia(text);
    return 0;
}
