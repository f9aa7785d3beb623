// The media service's answers and notifications on
// "kavro/media/command/mediainfo" (media lists, added, deleted, removed and
// updated items) and its answers on a request's reply topic (folder contents,
// a moved library folder).
//
// A text without "msgGUID" is accepted by every class; on
// "kavro/media/command/mediainfo" the receipt order makes it a PVMsgMediaInfo.
#pragma once

#include <memory>
#include <string>

#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

namespace PVMessageBus {
namespace MediaService {

// The media that match a list request's filter.
class PVMsgMediaInfo : public PVMsgBase {
public:
    PVMsgMediaInfo();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    // Media records without "Url" are left out of the text.
    PVSerializableMediaArray Media;
    // The answered request's filter "filterID" (or a set request's
    // "requestid"); empty for an update that no request asked for.
    StringValueObj requestid;
    StringValueObj KavroUserID;
    PVMsgReturnCode ReturnCode;
};

class PVMsgRecentlyAddedInfo : public PVMsgMediaInfo {
public:
    std::string GetMsgGuid() override;
};

class PVMsgExportedMediaInfo : public PVMsgMediaInfo {
public:
    std::string GetMsgGuid() override;
};

class PVMsgMediaSet : public PVMsgMediaInfo {
public:
    std::string GetMsgGuid() override;
};

// One item entered the library (also the answer to an add request).
class PVMsgMediaAdded : public PVMsgBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVSerializableMedia Media;  // absent from the text without its "Url"
    PVMsgReturnCode ReturnCode;
};

// One item was deleted; "forceWebDelete" as in the delete request.
class PVMsgMediaDeleted : public PVMsgMediaAdded {
public:
    PVMsgMediaDeleted();
    std::string GetMsgGuid() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    BoolValueObj forceWebDelete;
};

// One item was removed from the library.
class PVMsgMediaRemoved : public PVMsgMediaAdded {
public:
    std::string GetMsgGuid() override;
};

// Items changed. An "UpdateReason" of "noUIUpdate" asks the plug-ins not to
// refresh their pages.
class PVMsgMediaUpdated : public PVMsgBase {
public:
    PVMsgMediaUpdated();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVSerializableMediaArray Media;
    StringValueObj UpdateReason;
    PVMsgReturnCode ReturnCode;
};

// The media of a folder, on the request's reply topic.
class PVMsgFolderContentsResponseInfo : public PVMsgReplyBase {
public:
    PVMsgFolderContentsResponseInfo();
    std::string GetMsgGuid() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVSerializableMediaArray Media;
    PVMsgReturnCode ReturnCode;
};

// The result of a library-folder move, on the request's reply topic.
class PVMsgMoveFolderResponseInfo : public PVMsgReplyBase {
public:
    std::string GetMsgGuid() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVMsgReturnCode ReturnCode;
};

// Reads a text received on "kavro/media/command/mediainfo": tries
// PVMsgMediaInfo, PVMsgRecentlyAddedInfo, PVMsgExportedMediaInfo,
// PVMsgMediaAdded, PVMsgMediaDeleted, PVMsgMediaRemoved, PVMsgMediaUpdated and
// PVMsgMediaSet in that order, each on a fresh instance. Returns: the first
// that accepts the text, or null when none does (the text is dropped).
std::unique_ptr<PVMsgBase> ReadMediaInfoMessage(const std::string& text);
// The same for a text already parsed (a cJSON*), which it only reads.
std::unique_ptr<PVMsgBase> ReadMediaInfoTree(const void* jsonTree);

}  // namespace MediaService
}  // namespace PVMessageBus
