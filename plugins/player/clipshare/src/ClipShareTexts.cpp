#include "kavro/player/clipshare/ClipShareTexts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "kavro/json/cJSON.h"

namespace clipshare {

using namespace PVMessageBus::ShareService;

namespace {

struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

int kindOf(const cJSON* item) {
    return item == nullptr ? -1 : (item->type & 0xFF);
}

const cJSON* member(const cJSON* object, const char* key) {
    return kindOf(object) == cJSON_Object ? cJSON_GetObjectItem(object, key) : nullptr;
}

std::string text(const cJSON* item) {
    return kindOf(item) == cJSON_String && item->valuestring != nullptr ? item->valuestring : std::string();
}

std::string printed(const cJSON* item) {
    if (item == nullptr) {
        return std::string();
    }
    char* out = cJSON_PrintUnformatted(item);
    std::string result = out != nullptr ? out : "";
    cJSON_free(out);
    return result;
}

int whole(const cJSON* item) {
    if (kindOf(item) != cJSON_Number || !std::isfinite(item->valuedouble) || item->valuedouble < INT_MIN ||
        item->valuedouble > INT_MAX) {
        return 0;
    }
    return static_cast<int>(item->valuedouble);
}

// A number written as text by the page: empty or not a number counts as 0.
long long numberText(const std::string& value) {
    if (value.empty()) {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    return end == value.c_str() || errno == ERANGE ? 0 : v;
}

int intText(const std::string& value) {
    const long long v = numberText(value);
    return v < INT_MIN || v > INT_MAX ? 0 : static_cast<int>(v);
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool serviceOf(const std::string& name, ShareServiceType* service) {
    if (name == "kavro") {
        *service = ShareServiceKavro;
    } else if (name == "youtube") {
        *service = ShareServiceYouTube;
    } else if (name == "facebook") {
        *service = ShareServiceFacebook;
    } else {
        return false;
    }
    return true;
}

SharingLevel levelOf(const std::string& name) {
    if (name == "friendsOnly" || name == "unlisted") {
        return SharingLevelFriendsOrUnlisted;
    }
    return name == "private" ? SharingLevelPrivate : SharingLevelPublic;
}

// "type" words; others leave the code as it was.
void readMediaType(const std::string& word, MediaType* type) {
    if (word == "video") {
        *type = MediaTypeVideo;
    } else if (word == "photo" || word == "still") {
        *type = MediaTypePhoto;
    } else if (word == "burst") {
        *type = MediaTypeBurst;
    } else if (word == "timelapse") {
        *type = MediaTypeTimeLapse;
    }
}

void readMediaSubtype(const std::string& word, MediaSubTypeForDesktop* subtype) {
    static const std::pair<const char*, MediaSubTypeForDesktop> kWords[] = {
        {"video", MediaSubTypeVideo}, {"photo", MediaSubTypePhoto},         {"still", MediaSubTypePhoto},
        {"burst", MediaSubTypeBurst}, {"timelapse", MediaSubTypeTimeLapse}, {"clip", MediaSubTypeClip},
        {"edit", MediaSubTypeEdit},   {"export", MediaSubTypeExport}};
    for (const auto& w : kWords) {
        if (word == w.first) {
            *subtype = w.second;
        }
    }
}

}  // namespace

ClipShareRequest readClipShareRequest(const std::string& json) {
    ClipShareRequest request;
    Json root(cJSON_Parse(json.c_str()));
    const cJSON* exportInfo = member(root.get(), "exportInfo");
    const cJSON* analytics = member(root.get(), "analyticsInfo");
    request.record.exportInfo = printed(exportInfo);
    request.record.shareInfo = printed(member(root.get(), "shareInfo"));
    request.record.analyticsInfo = printed(analytics);
    request.record.exportSource = text(member(root.get(), "exportSource"));
    request.record.sourceKumi = text(member(root.get(), "sourceKumi"));
    request.record.sourcePath = readExportFacts(request.record.exportInfo).sourcePath;
    request.actionOrigin = text(member(analytics, "action_origin_id"));
    request.sessionId = text(member(analytics, "session_id"));
    return request;
}

ExportFacts readExportFacts(const std::string& exportInfo) {
    ExportFacts facts;
    Json root(cJSON_Parse(exportInfo.c_str()));
    const cJSON* entries = member(member(member(member(root.get(), "playlist"), "video_tracks"), "0"), "entries");
    const cJSON* entry = kindOf(entries) == cJSON_Array ? cJSON_GetArrayItem(entries, 0) : nullptr;
    const cJSON* path = member(entry, "file_path");
    facts.sourcePath = kindOf(path) == cJSON_String
                           ? text(path)
                           : text(member(member(entry, "file_path_sequence_implicit"), "initial_file_path"));
    const cJSON* duration = member(entry, "playback_duration_seconds");
    if (kindOf(duration) == cJSON_Number && std::isfinite(duration->valuedouble)) {
        facts.durationSeconds = duration->valuedouble;
    }
    facts.exportPath = text(member(root.get(), "export_file_path"));
    const cJSON* preset = member(root.get(), "export_preset");
    facts.format = text(member(preset, "export_format"));
    facts.width = whole(member(preset, "width"));
    facts.height = whole(member(preset, "height"));
    facts.frameRate = whole(member(preset, "frame_rate"));
    facts.frameScale = whole(member(preset, "frame_scale"));
    facts.videoBitRate = whole(member(member(preset, "export_format_properties"), "video_bit_rate"));
    facts.currentDate = kindOf(member(preset, "current_date")) == cJSON_True;
    return facts;
}

std::string durationText(double seconds) {
    // Beyond about 3000 years the text stops meaning anything; keep the
    // arithmetic in range.
    const long long total =
        std::isfinite(seconds) && seconds > 0 && seconds < 1e11 ? static_cast<long long>(seconds) : 0;
    const long long hours = total / 3600;
    const long long minutes = (total - hours * 3600) / 60;
    const long long secs = total - hours * 3600 - minutes * 60;
    const std::string two = (secs < 10 ? "0" : "") + std::to_string(secs);
    if (hours > 0) {
        return std::to_string(hours) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":" + two;
    }
    return std::to_string(minutes) + ":" + two;
}

std::string frameRateText(int frameRate, int frameScale) {
    if (frameRate == 0) {
        return "0.00";
    }
    // Hundredths rounded as printf rounds them, without the locale's point.
    const long long hundredths = std::llround(static_cast<double>(frameScale) * 100.0 / frameRate);
    const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
    const std::string cents = std::to_string(magnitude % 100);
    return (hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

std::string bitRateText(int videoBitRate) {
    return videoBitRate > 0 ? std::to_string(videoBitRate) : std::string();
}

std::string megapixelText(int width, int height) {
    return std::to_string(static_cast<int64_t>(width) * static_cast<int64_t>(height) / 1000000) + "MP";
}

std::string dimensionsText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

uint64_t estimatedBytes(double seconds, int videoBitRate) {
    const double bits = std::trunc(seconds * (static_cast<double>(videoBitRate) + 150000.0));
    if (!std::isfinite(bits) || bits < 0 || bits >= 18446744073709551616.0) {
        return 0;
    }
    return static_cast<uint64_t>(bits) >> 3;
}

AnalyticsFacts readAnalyticsFacts(const std::string& analyticsInfo) {
    AnalyticsFacts facts;
    Json root(cJSON_Parse(analyticsInfo.c_str()));
    const cJSON* origin = member(root.get(), "action_origin_id");
    const cJSON* session = member(root.get(), "session_id");
    facts.hasActionOrigin = origin != nullptr;
    facts.hasSessionId = session != nullptr;
    facts.actionOrigin = text(origin);
    facts.sessionId = text(session);
    const cJSON* telemetry = member(root.get(), "telemetry");
    const std::pair<const char*, std::string*> gauges[] = {{"telemetry_enabled_flag", &facts.telemetry.enabledFlag},
                                                           {"kavro_speedometer", &facts.telemetry.speedometer},
                                                           {"kavro_gplot", &facts.telemetry.gplot},
                                                           {"kavro_speed_chart", &facts.telemetry.speedChart},
                                                           {"small_white_map", &facts.telemetry.smallWhiteMap},
                                                           {"kavro_stat_box", &facts.telemetry.statBox},
                                                           {"kavro_logo", &facts.telemetry.logo}};
    for (const auto& g : gauges) {
        const cJSON* value = member(telemetry, g.first);
        if (kindOf(value) == cJSON_String) {
            *g.second = text(value);
        }
    }
    facts.musicTitle = text(member(root.get(), "music_title"));
    facts.musicDuration = text(member(root.get(), "music_duration"));
    facts.totalMoments = intText(text(member(root.get(), "total_moments")));
    facts.outroUsed = text(member(root.get(), "outro_used"));
    return facts;
}

std::vector<StorySource> readStorySources(const std::string& analyticsInfo) {
    std::vector<StorySource> sources;
    Json root(cJSON_Parse(analyticsInfo.c_str()));
    const cJSON* list = member(root.get(), "sources");
    if (kindOf(list) != cJSON_Array) {
        return sources;
    }
    for (const cJSON* e = list->child; e != nullptr; e = e->next) {
        StorySource s;
        s.mediaId = text(member(e, "media_id"));
        s.resolution = text(member(e, "height")) + "P";
        s.duration = text(member(e, "duration"));
        const long long size = numberText(text(member(e, "file_size")));
        s.fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
        s.fps = text(member(e, "fps"));
        s.momentCount = intText(text(member(e, "moment_count")));
        s.type = text(member(e, "type"));
        sources.push_back(std::move(s));
    }
    return sources;
}

std::string withSessionId(const std::string& analyticsInfo, const std::string& sessionId) {
    Json root(cJSON_Parse(analyticsInfo.c_str()));
    if (kindOf(root.get()) != cJSON_Object) {
        return analyticsInfo;
    }
    cJSON_DeleteItemFromObject(root.get(), "session_id");
    cJSON_AddItemToObject(root.get(), "session_id", cJSON_CreateString(sessionId.c_str()));
    return printed(root.get());
}

bool readShareList(const std::string& text_, ShareRequest* out) {
    Json root(cJSON_Parse(text_.c_str()));
    if (kindOf(root.get()) != cJSON_Array) {
        return false;
    }
    ShareRequest request;
    bool any = false;
    for (const cJSON* item = root->child; item != nullptr; item = item->next) {
        ShareServiceType service;
        if (!serviceOf(text(member(item, "shareType")), &service)) {
            continue;  // no destination named: nothing to send it to
        }
        any = true;
        request.service = service;
        request.title = text(member(item, "title"));
        request.description = text(member(item, "description"));
        const cJSON* activities = member(item, "activities");
        if (kindOf(activities) == cJSON_String) {
            request.tags = text(activities) + " ";
        }
        request.level = levelOf(text(member(item, "accessLevel")));
        const cJSON* tags = member(item, "tags");
        if (kindOf(tags) == cJSON_Array) {
            const bool youtube = service == ShareServiceYouTube;
            for (const cJSON* tag = tags->child; tag != nullptr; tag = tag->next) {
                if (kindOf(tag) == cJSON_String) {
                    request.tags += (youtube ? "" : "#") + text(tag) + (youtube ? "," : " ");
                }
            }
            if (service == ShareServiceFacebook) {
                request.description += " " + request.tags;
            }
        }
        const cJSON* media = member(item, "media");
        if (kindOf(media) == cJSON_Object) {
            request.info.kumi = text(member(media, "guid"));
            readMediaType(text(member(media, "type")), &request.info.mediaType);
            readMediaSubtype(text(member(media, "subtype")), &request.info.mediaSubtype);
            const cJSON* path = member(media, "path");
            request.info.files.push_back(kindOf(path) == cJSON_String ? text(path) : text(member(media, "file_path")));
            if (request.info.files.size() == 1 && endsWithMp4(request.info.files.front())) {
                request.info.mediaType = MediaTypeVideo;
            }
        }
    }
    if (any) {
        *out = std::move(request);
    }
    return any;
}

bool endsWithMp4(const std::string& path) {
    const std::string low = lowered(path);
    return low.size() >= 3 && low.compare(low.size() - 3, 3, "mp4") == 0;
}

}  // namespace clipshare
