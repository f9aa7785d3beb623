// Reading what the pages hand the clip export object: the save request, the
// export description inside it, the analytics information and the share
// list, and the texts derived from them for analytics and for the share
// service. No Qt and no bus: the page object calls these, and so does the
// fuzz target.
//
// Every reader takes arbitrary text: text that is not JSON, or lacks a
// member, gives empty texts and zero numbers; nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/proxies/ShareServiceInterface.h"

namespace clipshare {

// What the object keeps of one running job, in this order.
struct ShareObj {
    std::string exportInfo;     // "exportInfo" printed back to JSON text
    std::string sourcePath;     // from the export description
    std::string sourceKumi;     // "sourceKumi"
    std::string shareInfo;      // "shareInfo" printed back to JSON text
    std::string analyticsInfo;  // "analyticsInfo" printed back to JSON text
    std::string exportSource;   // "exportSource"
};

// The save request of the page as the object reads it.
struct ClipShareRequest {
    ShareObj record;
    std::string actionOrigin;  // "analyticsInfo" / "action_origin_id"
    std::string sessionId;     // "analyticsInfo" / "session_id"
};

// Returns: the request read from the page's text; members that are missing
// or not of their kind are empty texts.
ClipShareRequest readClipShareRequest(const std::string& json);

// The members of the export description that the object itself reads.
struct ExportFacts {
    std::string sourcePath;  // first entry's "file_path", else its implicit sequence's first file
    std::string exportPath;  // "export_file_path"
    std::string format;      // "export_preset" / "export_format"
    double durationSeconds = 0;
    int width = 0, height = 0;
    int frameRate = 0;   // time units per frame
    int frameScale = 0;  // time units per second
    int videoBitRate = 0;
    bool currentDate = false;  // "export_preset" / "current_date" is true
};

// Returns: the facts of the export description text; numbers that are
// absent, not finite or outside int are 0.
ExportFacts readExportFacts(const std::string& exportInfo);

// Returns: "H:MM:SS" with hours, else "M:SS" (3725.9 gives "1:02:05", 65
// gives "1:05"); a duration that is negative or not finite counts as 0.
std::string durationText(double seconds);
// Returns: scale / rate with two decimals and a point ("29.97"); "0.00" for
// a rate of 0.
std::string frameRateText(int frameRate, int frameScale);
// Returns: the bit rate in decimal, or empty when it is not above 0.
std::string bitRateText(int videoBitRate);
// Returns: width times height in whole millions followed by "MP", counted in
// 64 bits.
std::string megapixelText(int width, int height);
// Returns: width "x" height.
std::string dimensionsText(int width, int height);
// Returns: the export's size estimate in bytes: the whole part of seconds
// times (bit rate + 150000), divided by 8; 0 when that is not a size.
uint64_t estimatedBytes(double seconds, int videoBitRate);

// The seven gauge values of the analytics information's "telemetry", in
// attribute order.
struct Telemetry {
    std::string enabledFlag = "false";
    std::string speedometer = "disabled";
    std::string gplot = "disabled";
    std::string speedChart = "disabled";
    std::string smallWhiteMap = "disabled";
    std::string statBox = "disabled";
    std::string logo = "disabled";
};

// The analytics information of a job as the reports read it.
struct AnalyticsFacts {
    std::string actionOrigin;
    std::string sessionId;
    bool hasActionOrigin = false;  // "action_origin_id" is present
    bool hasSessionId = false;     // "session_id" is present
    Telemetry telemetry;
    std::string musicTitle;
    std::string musicDuration;
    int totalMoments = 0;
    std::string outroUsed;
};

// One element of a story's "sources".
struct StorySource {
    std::string mediaId;
    std::string resolution;  // "height" followed by "P"
    std::string duration;
    uint64_t fileSize = 0;
    std::string fps;
    int momentCount = 0;
    std::string type;
};

AnalyticsFacts readAnalyticsFacts(const std::string& analyticsInfo);
std::vector<StorySource> readStorySources(const std::string& analyticsInfo);
// Returns: the analytics information with "session_id" set to the id, printed
// again; the text unchanged when it is not a JSON object.
std::string withSessionId(const std::string& analyticsInfo, const std::string& sessionId);

// The one share request that a share list asks for.
struct ShareRequest {
    PVMessageBus::ShareService::ShareServiceType service = PVMessageBus::ShareService::ShareServiceKavro;
    MediaShareInfo info{{}, PVMessageBus::ShareService::MediaTypePhoto, "", ""};
    std::string title;
    std::string description;
    std::string tags;
    PVMessageBus::ShareService::SharingLevel level = PVMessageBus::ShareService::SharingLevelPublic;
};

// Reads a share list. Items whose "shareType" is missing or not "kavro",
// "youtube" or "facebook" are skipped; scalar values come from the last item
// read, files and tags accumulate. Returns: whether any item was read (then
// *out holds the request).
bool readShareList(const std::string& text, ShareRequest* out);

// Returns: whether the path, lower-cased, ends with "mp4".
bool endsWithMp4(const std::string& path);

}  // namespace clipshare
