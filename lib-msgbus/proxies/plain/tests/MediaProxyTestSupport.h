// What the media proxy tests share: a media callback that records every call
// as one line (the operation, its return code and Python's reading of the
// media it got), and the media service's reply texts as the service writes
// them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/proxies/PVMediaServiceInterface.h"

namespace mediatest {

// {"name": value} as the JSON layer writes a member; {} when it is not set.
inline std::string recordText(PVMessageBus::SerializableObj& member) {
    cJSON* root = cJSON_CreateObject();
    member.serialize(root);
    char* printed = cJSON_PrintUnformatted(root);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(root);
    return text;
}

using PVMessageBus::PVMsgReturnCode;
using PVMessageBus::PVSerializableMedia;
using PVMessageBus::PVSerializableMediaArray;

// One callback call: its name and arguments as text, the media as the JSON
// text they write (read by Python when the calls are collected).
struct Call {
    std::string what;
    std::string media;
};

class RecordingMediaCallback : public PVMediaServiceCallback {
public:
    void MediaServiceReady() override { add({"ready", ""}); }
    void MediaAdded(PVMsgReturnCode& code, PVSerializableMedia& media) override {
        add({"added " + codeText(code), one(media)});
    }
    void MediaUpdated(PVMsgReturnCode& code, MediaList& media) override {
        add({"updated " + codeText(code), list(media)});
    }
    void MediaDeleted(PVMsgReturnCode& code, PVSerializableMedia& media, bool force) override {
        add({"deleted " + codeText(code) + (force ? " force" : " keep"), one(media)});
    }
    void MediaRemoved(PVMsgReturnCode& code, PVSerializableMedia& media) override {
        add({"removed " + codeText(code), one(media)});
    }
    void MediaInformation(PVMsgReturnCode& code, MediaList& media, std::string requestId, std::string text) override {
        add({"info " + codeText(code) + " [" + requestId + "][" + text + "]", list(media)});
    }
    void RecentlyAddedMedia(PVMsgReturnCode& code, MediaList& media, std::string requestId) override {
        add({"recent " + codeText(code) + " [" + requestId + "]", list(media)});
    }
    void ExportedMedia(PVMsgReturnCode& code, MediaList& media, std::string requestId) override {
        add({"exported " + codeText(code) + " [" + requestId + "]", list(media)});
    }
    void MediaSet(PVMsgReturnCode& code, MediaList& media, std::string requestId) override {
        add({"set " + codeText(code) + " [" + requestId + "]", list(media)});
    }
    void SetAccessToken(std::string& token) override { add({"token [" + token + "]", ""}); }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }
    // Each call as its text, then Python's reading of its media when it got
    // any.
    std::vector<std::string> readCalls() {
        const std::vector<Call> all = calls();
        std::vector<std::string> texts;
        for (const Call& c : all)
            texts.push_back(c.media.empty() ? "null" : c.media);
        const std::vector<std::string> pairs = msgtest::jsonPairsEach(texts);
        std::vector<std::string> out;
        for (size_t i = 0; i < all.size() && i < pairs.size(); ++i)
            out.push_back(all[i].media.empty() ? all[i].what : all[i].what + " " + pairs[i]);
        return out;
    }

protected:
    void add(Call call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }

private:
    static std::string codeText(PVMsgReturnCode& code) {
        return code.isSet() ? std::to_string(code.Code()) : "-";
    }
    static std::string one(PVSerializableMedia& media) { return recordText(media); }
    static std::string list(MediaList& media) {
        PVSerializableMediaArray array("Media");
        array.setVal(media);
        return recordText(array);
    }
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// A reply of the media service: {"msgGUID": guid, ...members} with the
// trailing NUL of a text payload; an empty guid leaves "msgGUID" out.
inline std::string reply(const std::string& guid, const std::string& members) {
    std::string text = "{";
    if (!guid.empty())
        text += R"("msgGUID":"MediaService::)" + guid + "\"" + (members.empty() ? "" : ",");
    return text + members + "}" + std::string(1, '\0');
}

// A media-added reply for the item at `url` with the return code given.
inline std::string addedReply(const std::string& url, int code, const std::string& debug = "") {
    return reply("MediaAdded", R"("Media":{"Url":")" + url + R"(","Kumi":"K-)" + url + R"("},)" +
                                   R"("ReturnCode":{"Code":)" + std::to_string(code) + R"(,"DebugMessage":")" +
                                   debug + R"(","CallStack":"cs"}})");
}

}  // namespace mediatest
