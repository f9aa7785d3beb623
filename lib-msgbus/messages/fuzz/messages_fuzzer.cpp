// Arbitrary text read into every message class of the services' message
// libraries; an accepted message is written out again and read back, and the
// locations it carries are rebuilt from their bookmark bytes, and its log
// form is made. The identity records that stand as texts of their own read
// the text as well, and an object's members read together must read what
// each reads alone.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavro/messages/identity/PVMsgAccountAndCredentials.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/messages/identity/PVMsgLogout.h"
#include "kavro/messages/identity/PVSerializableExternCredentials.h"
#include "kavro/messages/launcher/PVMsgLaunchServices.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"
#include "kavro/messages/share/ShareMessages.h"
#include "kavro/messages/sync/PVMsgSyncService.h"
#include "kavro/messages/system/PVMsgSystemStatus.h"
#include "kavro/messages/update/PVMsgUpdateService.h"
#include "kavro/msgbus/SerializableObj.h"

namespace {

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;
using namespace PVMessageBus::MediaFolderService;
using namespace PVMessageBus::ShareService;

// Gives every message class a factory with the same signature, returning the object through its
// base pointer, so that different classes fit in one list. It default-constructs the message, so a
// class can be listed only if it has a default constructor.
template <typename Message>
std::unique_ptr<PVMsgBase> make() {
    return std::make_unique<Message>();
}

// The list decides what is fuzzed: a message class that is not entered here is never tried by the
// main loop.
const std::vector<std::function<std::unique_ptr<PVMsgBase>()>>& classes() {
    // Being static, the list is built on the first call and kept, so it is not rebuilt for each
    // input, and the returned reference stays valid between calls.
    static const std::vector<std::function<std::unique_ptr<PVMsgBase>()>> all = {
        make<PVMsgMediaRequest>,
        make<PVMsgRecentMediaRequest>,
        make<PVMsgExportMediaRequest>,
        make<PVMsgMediaSetRequest>,
        make<PVMsgMediaInfoReq>,
        make<PVMsgMediaDeleteRequest>,
        make<PVMsgMediaRemoveRequest>,
        make<PVMsgSetMediaDriveStatus>,
        make<PVMsgFolderContentsReq>,
        make<PVMsgFolderContentsRemoveFromLibrary>,
        make<PVMsgMoveLibraryFolder>,
        make<PVMsgChangeMediaDateTime>,
        make<PVMsgAddMediaReq>,
        make<PVMsgUpdateMediaReq>,
        make<PVMsgAddCloudMediaReq>,
        make<PVMsgUpdateCloudMediaReq>,
        make<PVMsgUpdateCloudMediaURLReq>,
        make<PVMsgSwapPhotoThumbReq>,
        make<PVMsgAddSpotmarkReq>,
        make<PVMsgDeleteSpotmarkReq>,
        make<PVMsgReplacePhotoThumbnail>,
        make<PVMsgMediaInfo>,
        make<PVMsgRecentlyAddedInfo>,
        make<PVMsgExportedMediaInfo>,
        make<PVMsgMediaSet>,
        make<PVMsgMediaAdded>,
        make<PVMsgMediaDeleted>,
        make<PVMsgMediaRemoved>,
        make<PVMsgMediaUpdated>,
        make<PVMsgFolderContentsResponseInfo>,
        make<PVMsgMoveFolderResponseInfo>,
        make<Authentication::PVMsgLogout>,
        make<Authentication::PVMsgAuthentication>,
        make<Authentication::PVMsgTokenRefresh>,
        make<Authentication::PVMsgAuthenticationResp>,
        make<Authentication::PVMsgAuthenticationCredentialsStored>,
        make<Authentication::PVMsgCreateUser>,
        make<Authentication::PVMsgCreateUserStatus>,
        make<Authentication::SetExternalCredentials::PVMsgSetExternalCredentials>,
        make<ClearExternalCredentials::PVMsgClearExternalCredentials>,
        make<PVWatchFolderListMsg>,
        make<PVWatchFolderListResponseMsg>,
        make<PVAddWatchFolderMsg>,
        make<PVDeleteWatchFolderMsg>,
        make<PVIndexFolderMsg>,
        make<PVIndexFolderStartMsg>,
        make<PVIndexFolderProgressMsg>,
        make<PVIndexFolderFinishMsg>,
        make<PVMsgShareFile>,
        make<PVMsgShareCollection>,
        make<PVMsgCreateCollection>,
        make<PVMessageShareCredentials>,
        make<PVMsgCancelJob>,
        make<PVMsgRetryJob>,
        make<PVMsgFailKavroUploads>,
        make<PVMsgControlUploads>,
        make<LogItemsMsg>,
        make<PVMsgUploadStatus>,
        make<PVMessageShareServiceState>,
        make<PVMsgShareServicePauseState>,
        make<PVMsgCollectionCreated>,
        make<Launcher::PVMsgLaunchServices>,
        make<Launcher::PVMsgLaunchServicesResp>,
        make<UpdateService::PVMsgUpdateTKACheckNowRequest>,
        make<UpdateService::PVMsgUpdateTKACheckNowResponse>,
        make<UpdateService::PVMsgFetchRemoteSettingsRequest>,
        make<UpdateService::PVMsgFetchRemoteSettingsResponse>,
        make<PVMsgSystemLocation>,
        make<PVMsgSystemPowerSource>,
        make<PVMsgInternetConnected>,
        make<PVMsgSleepStateChanged>,
        make<PVMsgSystemLanguage>,
        make<SyncMsgs::PVMsgCloudSettingsChanged>,
        make<SyncMsgs::PVMsgMediaSyncUpdate>,
        make<SyncMsgs::PVMsgDownloadCloudMedia>,
        make<SyncMsgs::PVMsgControlSync>,
        make<SyncMsgs::PVMsgCheckCloudMedia>,
    };
    return all;
}

// Rebuilds the locations of the media-folder messages (the bookmark decoder
// reads their "FileURI" and "ParentURI" bytes) and reads the derived values
// of the share messages.
void readDerived(PVMsgBase* message) {
    // The casts pick out the classes that have derived values; for other messages they give null
    // and nothing happens. The results are dropped on purpose, as the aim is to run the decoding
    // on whatever bytes the text supplied.
    if (auto* m = dynamic_cast<PVAddWatchFolderMsg*>(message))
        m->GetWatchFolder();
    if (auto* m = dynamic_cast<PVIndexFolderMsg*>(message))
        m->GetIndexFolder();
    if (auto* m = dynamic_cast<PVIndexFolderFinishMsg*>(message))
        m->GetFolderURI();
    if (auto* m = dynamic_cast<PVWatchFolderListResponseMsg*>(message))
        m->GetWatchFolderList();
    // The counts are worked out from what the message read, so they are asked for only after the
    // text was accepted.
    if (auto* m = dynamic_cast<PVMsgUploadStatus*>(message)) {
        m->getNumSuccessfulUploads();
        m->getNumFailedUploads();
    }
}

// A record that also stands as a text of its own: read, copied, written.
template <typename Record>
void readRecord(const std::string& text) {
    // A fresh record for each input, so nothing read from an earlier text can affect this one.
    Record record;
    // The text is written from a temporary copy, not from the record itself, so the copy
    // constructor is run with real content as well. Refused text ends here.
    if (record.DeserializeString(text))
        Record(record).SerializeAsString();
}

// Members read together (deserializeMembers) hold what each holds read alone
// by its own lookup: string members named after the object's keys, every
// second one in other case, repeated past 254 members when the text's first
// byte is odd.
void matchMembers(const std::string& text) {
    // Parses up to the first zero byte, because c_str() carries no length. Input with a zero byte
    // in the middle is thus judged by its front part only.
    cJSON* root = cJSON_Parse(text.c_str());
    // Text that is not JSON yields null, and there is no tree to release.
    if (!root)
        return;
    // The low byte of a cJSON type holds the kind of value, and higher bits are flags such as "is
    // a reference". Without the mask a flagged object would not compare equal.
    if ((root->type & 0xFF) == cJSON_Object) {
        std::vector<std::string> names;
        for (const cJSON* c = root->child; c; c = c->next) {
            std::string name = c->string;
            // The size is taken before the name is added, so the second, fourth and later names
            // are changed: keys a, b, c become a, B, c. This makes the two ways of reading agree
            // on letter case too. The cast to unsigned char is required, since toupper is
            // undefined for negative char values.
            if (names.size() % 2)
                for (char& ch : name)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            names.push_back(name);
        }
        // Taken before the list grows. The loop below needs the original number of keys to cycle
        // through, and a changing divisor would not repeat them evenly.
        const size_t keys = names.size();
        // Repeats the names in turn up to 300: with 3 keys, entry 3 is entry 0 again. An object
        // text starting with "{" (123, odd) takes this path, while one with a leading space (32,
        // even) does not, so the fuzzer can reach both the short and the long list. Testing keys
        // keeps the remainder from dividing by zero for an empty object.
        while (!text.empty() && (text[0] & 1) && keys && names.size() < 300)
            names.push_back(names[names.size() % keys]);
        // Two separate sets with the same names in the same order, so that entry i of one can be
        // compared with entry i of the other.
        std::vector<StringValueObj> together, alone;
        for (const std::string& n : names) {
            together.emplace_back(n);
            alone.emplace_back(n);
        }
        // The pointers are collected only after the vector is complete. Taking them while it was
        // still growing would leave them dangling after a reallocation.
        std::vector<SerializableObj*> members;
        for (auto& m : together)
            members.push_back(&m);
        deserializeMembers(root, members);
        for (size_t i = 0; i < names.size(); ++i) {
            alone[i].deserialize(root);
            // Compares the set state as well as the value, since an unset member and one set to an
            // empty string can hold the same value. A difference calls abort, which works in every
            // build type and makes the fuzzer save the input.
            if (together[i].isSet() != alone[i].isSet() || together[i].getVal() != alone[i].getVal())
                std::abort();
        }
    }
    // Reached for arrays and plain values too, so whatever parsed is released.
    cJSON_Delete(root);
}

}  // namespace

// libFuzzer looks this function up by its unmangled name and calls it many times in one process,
// so objects are made anew for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The data has no terminating zero, so the length is passed explicitly; this also keeps zero
    // bytes inside the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Inside the loop the name make refers to the list entry and hides the template above.
    for (const auto& make : classes()) {
        std::unique_ptr<PVMsgBase> message = make();
        // Most input fits few classes or none, so a refusal is a normal outcome and the next class
        // is tried.
        if (!message->DeserializeString(text))
            continue;
        // Runs before writing, on the message exactly as it was read.
        readDerived(message.get());
        const std::string written = message->SerializeAsString();
        message->LogString();
        // The written text goes into a new object, so members left from the first read cannot hide
        // or add to what the second one finds. Its result is not checked: the second read only has
        // to finish without a crash.
        std::unique_ptr<PVMsgBase> again = make();
        again->DeserializeString(written);
    }
    // From here on the raw text is used whether or not a class accepted it, so these readers also
    // meet input that every message refused.
    ReadMediaInfoMessage(text);
    matchMembers(text);
    readRecord<Authentication::PVSerializableExternCredentials>(text);
    readRecord<Authentication::PVSerializableDeviceCredentials>(text);
    readRecord<Authentication::PVSerializableExtCredArray>(text);
    return 0;
}
