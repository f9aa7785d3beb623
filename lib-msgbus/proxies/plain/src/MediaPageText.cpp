#include "kavro/proxies/MediaPageText.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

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

// Writes compact JSON text exactly as the JSON layer's unformatted printer
// prints the same tree, without building the tree: a page media text holds
// some forty values per item, and lists of thousands of items.
class CompactWriter {
public:
    explicit CompactWriter(size_t expectedSize) { mOut.reserve(expectedSize); }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(const char* name) {
        separate();
        appendString(name, std::char_traits<char>::length(name));
        mOut += ':';
        mAfterKey = true;
    }
    void string(const std::string& value) {
        separate();
        // The layer's strings end at their first NUL.
        appendString(value.c_str(), std::char_traits<char>::length(value.c_str()));
    }
    void number(double value) {
        separate();
        if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0 && !(value == 0 && std::signbit(value))) {
            char digits[24];
            const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
            mOut.append(digits, static_cast<size_t>(n));
            return;
        }
        // Beyond whole numbers a double holds exactly: the layer's own form.
        cJSON* item = cJSON_CreateNumber(value);
        mOut += printed(item);
        cJSON_Delete(item);
    }
    void boolean(bool value) {
        separate();
        mOut += value ? "true" : "false";
    }
    std::string take() { return std::move(mOut); }

private:
    void open(char bracket) {
        separate();
        mOut += bracket;
        mFirst = true;
    }
    void close(char bracket) {
        mOut += bracket;
        mFirst = false;
    }
    void separate() {
        if (mAfterKey)
            mAfterKey = false;
        else if (!mFirst)
            mOut += ',';
        mFirst = false;
    }
    void appendString(const char* text, size_t length) {
        mOut += '"';
        size_t plain = 0;
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 32 && c != '"' && c != '\\')
                continue;
            mOut.append(text + plain, i - plain);
            plain = i + 1;
            switch (c) {
                case '"': mOut += "\\\""; break;
                case '\\': mOut += "\\\\"; break;
                case '\b': mOut += "\\b"; break;
                case '\f': mOut += "\\f"; break;
                case '\n': mOut += "\\n"; break;
                case '\r': mOut += "\\r"; break;
                case '\t': mOut += "\\t"; break;
                default: {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    mOut += escaped;
                }
            }
        }
        mOut.append(text + plain, length - plain);
        mOut += '"';
    }

    std::string mOut;
    bool mFirst = true;
    bool mAfterKey = false;
};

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

void writeMedia(CompactWriter& w, const PVSerializableMedia& media, const std::string& accessToken) {
    const std::string url = media.URL();
    w.beginObject();
    w.key("guid");
    w.string(media.Kumi());
    w.key("thumb_url");
    w.string(fileAddress(media.Thumbnail.getURL()));
    w.key("thumbs");
    w.beginArray();
    for (size_t i = 0; i < media.Thumbnails.size(); ++i)
        w.string(fileAddress(media.Thumbnails[i].getURL()));
    w.endArray();
    w.key("type");
    w.string(media.MediaType());
    w.key("subtype");
    w.string(media.Subtype());
    w.key("date");
    w.string(FixDate(media.CreationDate()));
    w.key("import_date");
    w.string(FixDate(media.ImportDate()));
    w.key("state");
    w.string(stateText(media.State()));
    w.key("duration");
    w.number(static_cast<double>(media.Duration()));
    w.key("width");
    w.number(media.Width());
    w.key("height");
    w.number(media.Height());
    w.key("spotmark_count");
    w.number(media.SpotmarkCount());
    w.key("file_path");
    w.string(filePath(media, accessToken));
    w.key("file_name");
    w.string(fileName(url));
    w.key("file_size");
    w.number(static_cast<double>(media.Size()));
    w.key("total_size");
    w.number(static_cast<double>(media.TotalSize()));
    const std::pair<const char*, std::string> texts[] = {
        {"parent_guid", media.ParentKumi()}, {"activity", media.Activity()}, {"title", media.Title()},
        {"location", media.Location()},      {"equipment", media.Equipment()}, {"rotation", media.Rotation()},
    };
    for (const auto& t : texts) {
        w.key(t.first);
        w.string(t.second);
    }
    w.key("frame_scale");
    w.number(media.FrameScale());
    w.key("frame_rate");
    w.number(media.FrameRate());
    w.key("bitrate");
    w.number(static_cast<double>(media.BitrateBitsPerSecond()));
    const std::pair<const char*, std::string> bounds[] = {
        {"latMin", media.LatMin()}, {"latMax", media.LatMax()},
        {"lonMin", media.LonMin()}, {"lonMax", media.LonMax()},
        {"telemetry_metadata", media.TelemetryMetadata()},
    };
    for (const auto& t : bounds) {
        w.key(t.first);
        w.string(t.second);
    }
    w.key("localid");
    w.number(media.LocalID());
    w.key("item_count");
    w.number(media.ChildCount());
    w.key("is_proxy");
    w.boolean(media.isProxy());
    w.key("is_spanvue");
    w.boolean(media.SpanVue() != 0);
    w.key("download_status");
    w.number(media.isLocal() ? 2 : 0);
    w.key("spotmarks");
    w.beginArray();
    for (size_t i = 0; i < media.Spotmarks.size(); ++i)
        w.number(media.Spotmarks[i]);
    w.endArray();
    w.endObject();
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
    // A media object takes some 700 bytes.
    CompactWriter w(128 + 768 * list.size());
    w.beginObject();
    w.key("request_id");
    w.string(requestId);
    w.key("total_items");
    w.number(static_cast<double>(list.size()));
    w.key("item_index");
    w.number(0);
    w.key("media");
    w.beginArray();
    for (const PVSerializableMedia& record : list)
        writeMedia(w, record, accessToken);
    w.endArray();
    w.endObject();
    return w.take();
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
