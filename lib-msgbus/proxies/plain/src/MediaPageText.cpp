#include "kavro/proxies/MediaPageText.h"

#include <strings.h>

#include <memory>

#include "kavro/json/cJSON.h"

using PVMessageBus::PVSerializableMedia;

namespace kavro {
namespace proxies {

const char* const kAutomaticRequestId = "automatic";

namespace {

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

int kindOf(const cJSON* json) {
    return json ? (json->type & 0xFF) : -1;
}

std::string printed(const cJSON* json) {
    char* text = cJSON_PrintUnformatted(json);
    std::string out = text ? text : "";
    cJSON_free(text);
    return out;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Keys are literals: added without a copy.
void addString(cJSON* object, const char* key, const std::string& value) {
    cJSON_AddItemToObjectCS(object, key, cJSON_CreateString(value.c_str()));
}
void addNumber(cJSON* object, const char* key, double value) {
    cJSON_AddItemToObjectCS(object, key, cJSON_CreateNumber(value));
}
void addBool(cJSON* object, const char* key, bool value) {
    cJSON_AddItemToObjectCS(object, key, cJSON_CreateBool(value ? 1 : 0));
}

// A thumbnail's address: backslashes made slashes, behind "file:///".
std::string fileAddress(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return "file:///" + path;
}

const char* stateText(int state) {
    switch (state) {
        case PVMessageBus::MediaStateUnavailable:
            return "unavailable";
        case PVMessageBus::MediaStateDeleted:
            return "deleted";
        case PVMessageBus::MediaStateDuplicated:
            return "duplicated";
        default:
            return "available";
    }
}

std::string filePath(const PVSerializableMedia& media, const std::string& accessToken) {
    std::string url = media.URL();
    if (!startsWithNoCase(url, "http") || media.MediaType() != "photo")
        return url;
    const std::string subtype = media.Subtype();
    if (subtype == "photo" || subtype == "still")
        url += "?access_token=" + accessToken;
    return url;
}

std::string fileName(const std::string& url) {
    const size_t slash = url.find_last_of("/\\");
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

cJSON* mediaObject(const PVSerializableMedia& media, const std::string& accessToken) {
    cJSON* o = cJSON_CreateObject();
    const std::string url = media.URL();
    addString(o, "guid", media.Kumi());
    addString(o, "thumb_url", fileAddress(media.Thumbnail.getURL()));
    cJSON* thumbs = cJSON_CreateArray();
    for (size_t i = 0; i < media.Thumbnails.size(); ++i)
        cJSON_AddItemToArray(thumbs, cJSON_CreateString(fileAddress(media.Thumbnails[i].getURL()).c_str()));
    cJSON_AddItemToObjectCS(o, "thumbs", thumbs);
    addString(o, "type", media.MediaType());
    addString(o, "subtype", media.Subtype());
    addString(o, "date", FixDate(media.CreationDate()));
    addString(o, "import_date", FixDate(media.ImportDate()));
    cJSON_AddItemToObjectCS(o, "state", cJSON_CreateString(stateText(media.State())));
    addNumber(o, "duration", static_cast<double>(media.Duration()));
    addNumber(o, "width", media.Width());
    addNumber(o, "height", media.Height());
    addNumber(o, "spotmark_count", media.SpotmarkCount());
    addString(o, "file_path", filePath(media, accessToken));
    addString(o, "file_name", fileName(url));
    addNumber(o, "file_size", static_cast<double>(media.Size()));
    addNumber(o, "total_size", static_cast<double>(media.TotalSize()));
    addString(o, "parent_guid", media.ParentKumi());
    addString(o, "activity", media.Activity());
    addString(o, "title", media.Title());
    addString(o, "location", media.Location());
    addString(o, "equipment", media.Equipment());
    addString(o, "rotation", media.Rotation());
    addNumber(o, "frame_scale", media.FrameScale());
    addNumber(o, "frame_rate", media.FrameRate());
    addNumber(o, "bitrate", static_cast<double>(media.BitrateBitsPerSecond()));
    addString(o, "latMin", media.LatMin());
    addString(o, "latMax", media.LatMax());
    addString(o, "lonMin", media.LonMin());
    addString(o, "lonMax", media.LonMax());
    addString(o, "telemetry_metadata", media.TelemetryMetadata());
    addNumber(o, "localid", media.LocalID());
    addNumber(o, "item_count", media.ChildCount());
    addBool(o, "is_proxy", media.isProxy());
    addBool(o, "is_spanvue", media.SpanVue() != 0);
    addNumber(o, "download_status", media.isLocal() ? 2 : 0);
    cJSON* spotmarks = cJSON_CreateArray();
    for (size_t i = 0; i < media.Spotmarks.size(); ++i)
        cJSON_AddItemToArray(spotmarks, cJSON_CreateNumber(media.Spotmarks[i]));
    cJSON_AddItemToObjectCS(o, "spotmarks", spotmarks);
    return o;
}

// The string member `key` of an object, when it is one.
bool stringMember(const cJSON* object, const char* key, std::string& out) {
    const cJSON* member = cJSON_GetObjectItem(object, key);
    if (kindOf(member) != cJSON_String)
        return false;
    out = member->valuestring;
    return true;
}

JsonPtr parse(const std::string& text) {
    return JsonPtr(cJSON_Parse(text.c_str()));
}

}  // namespace

std::string PageMediaJSON(const std::vector<PVSerializableMedia>& list, const std::string& requestId,
                          const std::string& accessToken) {
    JsonPtr envelope(cJSON_CreateObject());
    addString(envelope.get(), "request_id", requestId);
    addNumber(envelope.get(), "total_items", static_cast<double>(list.size()));
    addNumber(envelope.get(), "item_index", 0);
    cJSON* media = cJSON_CreateArray();
    for (const PVSerializableMedia& record : list)
        cJSON_AddItemToArray(media, mediaObject(record, accessToken));
    cJSON_AddItemToObjectCS(envelope.get(), "media", media);
    return printed(envelope.get());
}

std::string FixDate(const std::string& text) {
    const size_t space = text.find(' ');
    if (space == std::string::npos)
        return text;
    std::string first = text.substr(0, space);
    for (char& c : first)
        if (c == ':')
            c = '-';
    const size_t end = text.find(' ', space + 1);
    return first + "T" + text.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
}

std::string SyncStatusJSON(const PVMessageBus::SyncMsgs::PVMsgMediaSyncUpdate& update) {
    JsonPtr o(cJSON_CreateObject());
    addString(o.get(), "guid", update.kumi.getVal());
    addString(o.get(), "kumi", update.kumi.getVal());
    addNumber(o.get(), "download_status", update.syncStatus.getVal());
    addString(o.get(), "path", update.path.getVal());
    addNumber(o.get(), "count", update.count.getVal());
    addNumber(o.get(), "file_count", update.filecount.getVal());
    addNumber(o.get(), "file_total", update.filetotal.getVal());
    addNumber(o.get(), "progress", update.progress.getVal());
    addNumber(o.get(), "error", update.errorNumber.getVal());
    return printed(o.get());
}

std::vector<std::string> StringsOfJSONArray(const std::string& text) {
    std::vector<std::string> out;
    JsonPtr json = parse(text);
    if (kindOf(json.get()) != cJSON_Array)
        return out;
    for (const cJSON* item = json->child; item; item = item->next)
        if (kindOf(item) == cJSON_String)
            out.push_back(item->valuestring);
    return out;
}

std::vector<std::string> KumisToDelete(const std::string& text) {
    std::vector<std::string> out;
    JsonPtr json = parse(text);
    auto named = [&out](const cJSON* object) {
        if (kindOf(object) != cJSON_Object)
            return;
        std::string kumi;
        const char* key = cJSON_GetObjectItem(object, "guid") ? "guid" : "kumi";
        if (stringMember(object, key, kumi))
            out.push_back(kumi);
    };
    if (kindOf(json.get()) == cJSON_Array) {
        for (const cJSON* item = json->child; item; item = item->next)
            named(item);
    } else {
        named(json.get());
    }
    return out;
}

bool ReadMediaUpdate(const std::string& text, PVMessageBus::MediaService::PVMsgUpdateMediaReq& request) {
    JsonPtr json = parse(text);
    if (!json)
        return false;
    if (kindOf(json.get()) != cJSON_Object)
        return true;
    const cJSON* o = json.get();
    std::string value;
    if (stringMember(o, "file_path", value))
        request.SetPath(startsWithNoCase(value, "file:///") ? value.substr(8) : value);
    if (stringMember(o, "activity", value))
        request.setActivity(value);
    if (stringMember(o, "title", value))
        request.setTitle(value);
    if (stringMember(o, "location", value))
        request.setLocation(value);
    if (stringMember(o, "equipment", value))
        request.setEquipment(value);
    if (stringMember(o, "rotation", value))
        request.setRotation(value);
    if (stringMember(o, "kumi", value) || stringMember(o, "guid", value))
        request.kumi.setVal(value);
    if (stringMember(o, "telemetry_metadata", value))
        request.telemetry.setVal(value);
    const cJSON* thumbs = cJSON_GetObjectItem(o, "generateThumbs");
    if (kindOf(thumbs) == cJSON_True || (kindOf(thumbs) == cJSON_Number && thumbs->valuedouble == 1))
        request.generateThumbs.setVal(true);
    return true;
}

}  // namespace proxies
}  // namespace kavro
