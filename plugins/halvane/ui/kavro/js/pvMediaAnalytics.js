// KavroMediaAnalytics: the media library's usage reports (the media-library,
// player and storyteller pages load it).
//  - The library's size and make-up: incrementCounters takes one page media
//    record at a time into counters kept per location (a record is "cloud"
//    when "is_proxy" is true, else "local") in the value store:
//    "byte_count" {cloud, local}, "type_count" and "spotmark_count" (media-
//    type counters per location). beginHalvane and endHalvane send the
//    library summary made from them when the page starts and ends.
//  - The private-link share steps, each with the share summary of the media
//    shared, and the copy-link click.
// A size or Spotmark count that is missing or no number counts as 0, so one
// such record never spoils the totals.
KavroApp.createClass("grandchild", "KavroMediaAnalytics", function (TKA) {
    var Base = TKA.KavroAnalyticsCommon;
    var LOCATIONS = ["cloud", "local"];
    // Summary key stems per counter subtype: pictures, videos, ... (the cloud
    // count of looping videos is named in the plural).
    var COUNTS = [
        ["still", "totalPictures", "totalCloudPictures", "Picture"],
        ["video", "totalVideos", "totalCloudVideos", "Video"],
        ["timelapse", "totalTimeLapse", "totalCloudTimeLapse", "TimeLapse"],
        ["burst", "totalBurst", "totalCloudBurst", "Burst"],
        ["chaptered", "totalChapterVideo", "totalCloudChapterVideo", "ChapterVideo"],
        ["looping", "totalLoopingVideo", "totalCloudLoopingVideos", "LoopingVideo"]
    ];

    // A count from outside data: finite numbers and numeric texts as they
    // are, anything else 0.
    function amount(value) {
        if (typeof value === "number") return isFinite(value) ? value : 0;
        if (typeof value === "string" && /^\s*\d+(\.\d+)?\s*$/.test(value)) return Number(value);
        return 0;
    }

    function lower(value) {
        return typeof value === "string" ? value.toLowerCase() : "";
    }

    return Base.extend({
        init: function () {
            Base.prototype.init.apply(this, arguments);
            this.resetCounters();
            this.beginSession("KavroMediaAnalytics");
        },

        constants: function () { return TKA.KavroAnalyticsConstants || {}; },

        resetCounters: function () {
            var types = {}, spotmarks = {};
            LOCATIONS.forEach(function (where) {
                types[where] = this.newMediaTypeCounter();
                spotmarks[where] = this.newMediaTypeCounter();
            }, this);
            this.setValue("byte_count", {cloud: 0, local: 0});
            this.setValue("type_count", types);
            this.setValue("spotmark_count", spotmarks);
        },

        incrementCounters: function (record) {
            if (!record || typeof record !== "object") return;
            var where = record.is_proxy === true ? "cloud" : "local";
            this.getValue("byte_count")[where] += amount(record.file_size);
            this.countMediaType(this.getValue("type_count")[where], record.subtype, 1);
            this.countMediaType(this.getValue("spotmark_count")[where], record.subtype, amount(record.spotmark_count));
        },

        // The library summary from the counters, with the session id.
        librarySummary: function (sessionId) {
            var bytes = this.getValue("byte_count");
            var types = this.getValue("type_count");
            var spotmarks = this.getValue("spotmark_count");
            var summary = {totalBytes: bytes.local, totalCloudBytes: bytes.cloud};
            COUNTS.forEach(function (c) {
                summary[c[1]] = types.local[c[0]] || 0;
                summary[c[2]] = types.cloud[c[0]] || 0;
                summary["total" + c[3] + "Highlights"] = spotmarks.local[c[0]] || 0;
                summary["totalCloud" + c[3] + "Highlights"] = spotmarks.cloud[c[0]] || 0;
            });
            summary.session_id = sessionId;
            return summary;
        },

        beginHalvane: function () {
            var name = this.constants().HALVANE_START;
            var summary = this.librarySummary(this.beginSession(name));
            this.send(name, summary);
            return summary;
        },

        endHalvane: function () {
            var k = this.constants();
            var summary = this.librarySummary(this.getSession(k.HALVANE_START));
            this.send(k.HALVANE_FINISH, summary);
            return summary;
        },

        // The share summary of a media list (selection entries or media
        // records). A photo whose subtype is a burst or a time lapse counts
        // as that kind.
        shareSummary: function (media) {
            var list = Array.isArray(media) ? media : [];
            var s = {total_pictures_metric: 0, total_extracts_metric: 0, total_videos_metric: 0,
                     total_clips_metric: 0, total_edits_metric: 0, total_exports_metric: 0, total_burst_metric: 0,
                     total_time_lapse_metric: 0, total_looping_video_metric: 0, total_chapter_video_metric: 0,
                     files_uploaded_count_metric: list.length, total_upload_size_bytes_metric: 0};
            var telemetry = false;
            list.forEach(function (item) {
                if (!item || typeof item !== "object") return;
                var type = lower(item.type), subtype = lower(item.subtype);
                if (type === "photo" && (subtype === "burst" || subtype === "timelapse")) type = subtype;
                var is = function (word) { return type === word || subtype === word; };
                if (type === "photo") {
                    if (subtype === "export") s.total_extracts_metric++;
                    else s.total_pictures_metric++;
                } else if (type === "burst") {
                    if (amount(item.item_count) === 1) s.total_pictures_metric++;
                    else if (amount(item.item_count) > 1) s.total_burst_metric++;
                } else if (type === "video") {
                    if (subtype === "clip") s.total_clips_metric++;
                    else if (subtype === "edit") s.total_edits_metric++;
                    else if (subtype === "export") s.total_exports_metric++;
                    else s.total_videos_metric++;
                }
                if (is("timelapse")) s.total_time_lapse_metric++;
                if (is("looping")) s.total_looping_video_metric++;
                if (is("chaptered")) s.total_chapter_video_metric++;
                var bytes = item.file_size_bytes !== undefined && item.file_size_bytes !== null ? item.file_size_bytes
                                                                                                 : item.file_size;
                s.total_upload_size_bytes_metric += amount(bytes);
                if (item.has_telemetry === true) telemetry = true;
            });
            s[this.constants().TELEMETRY_ENABLED] = telemetry;
            return s;
        },

        firstKumi: function (media) {
            var first = Array.isArray(media) && media.length ? media[0] : null;
            return first && typeof first === "object" ? first.kumi || first.guid || null : null;
        },

        beginPrivateLinkShare: function (share) {
            var media = share && share.media;
            var event = this.shareSummary(media);
            event.event_category = "media_library";
            event.event_type = "share_private_link_start";
            event.action_origin_id = share ? share.origin : undefined;
            event.media_id = this.firstKumi(media);
            this.send2(event);
            return event;
        },

        endPrivateLinkShare: function (media) {
            var event = this.shareSummary(media);
            event.event_category = "media_library";
            event.event_type = "share_private_link_finish";
            event.media_id = this.firstKumi(media);
            this.send2(event);
            return event;
        },

        clickCopyPrivateLink: function () {
            var event = {event_category: "media_library", event_type: "copy_private_link_click"};
            this.send2(event);
            return event;
        }
    });
});
