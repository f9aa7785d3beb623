// KavroAnalyticsCommon: the reports every page makes: page views, switches
// between plug-ins (SWITCH_APP) and menu clicks; and what the pages' own
// analytics classes build on:
//  - a value store (setValue, getValue) and named sessions (beginSession
//    gives a new id and keeps it under the name, getSession reads it back);
//  - media-type counters: an object of counts per media subtype, in which
//    "photo" counts as "still";
//  - send(eventName, attributes), and send2(event), which sends an event
//    record under its "event_type";
//  - the usage reports of deleting, downloading, showing media in the file
//    browser, opening and leaving the storyteller and starting a share;
//  - the origin of the page's current action (the store key ORIGIN), the
//    duration text of a number of seconds and the gauge attributes of a
//    source and its gauge list.
KavroApp.createClass("child", "KavroAnalyticsCommon", function (TKA) {
    var Base = TKA.KavroAnalytics;
    var SUBTYPES = ["still", "video", "timelapse", "burst", "chaptered", "looping", "clip", "edit", "export"];
    var SUBTYPE_ALIASES = {photo: "still"};
    function constants() { return TKA.KavroAnalyticsConstants || {}; }
    // Gauge names of the overlay templates and their event attributes.
    var GAUGE_ATTRIBUTES = [
        ["Kavro Speedometer", "kavro_speedometer"],
        ["Kavro GPlot", "kavro_gplot"],
        ["Kavro Speed Chart", "kavro_speed_chart"],
        ["Kavro Map", "small_white_map"],
        ["Kavro Stat Box", "kavro_stat_box"],
        ["Kavro Logo", "kavro_logo"]
    ];
    function pad2(n) { return (n < 10 ? "0" : "") + n; }
    function newId() {
        return window.uuid && typeof window.uuid.v4 === "function" ? window.uuid.v4()
                                                                    : String(Date.now()) + "-" + Math.random();
    }
    return Base.extend({
        init: function () {
            var self = this;
            var k = constants();
            this._values = {};
            this._sessions = {};
            this._handles = [
                TKA.subscribe(TKA._k.SWITCH_APP, function (data) {
                    self.send(k.APP_SWITCH || "app_switch", {from: TKA.getPluginName(), target: data && data.target});
                }),
                TKA.subscribe(TKA._k.CLICK_MENU, function (data) {
                    self.send(k.MENU_CLICK || "menu_click", {item: data && data.action && data.action.objectName});
                })
            ];
        },
        pageView: function (page) {
            this.send(constants().PAGE_VIEW || "page_view", {page: page || TKA.getPluginName()});
        },

        setValue: function (key, value) { this._values[key] = value; },
        getValue: function (key) { return this._values[key]; },

        // Returns: the new session's id, kept under name.
        beginSession: function (name) {
            var id = newId();
            this._sessions[name] = id;
            return id;
        },
        // Returns: the id of the session begun last under name, or null.
        getSession: function (name) {
            return this._sessions.hasOwnProperty(name) ? this._sessions[name] : null;
        },
        endSession: function (name) { delete this._sessions[name]; },
        // Makes id the session of that name (one handed over by another
        // plug-in).
        setSession: function (name, id) { this._sessions[name] = id; },

        // The store key of the origin of the page's current action.
        ORIGIN: "origin_store_key",

        // A duration in seconds as "HH:MM:SS" (rounded to the second; a
        // value that is no number, or negative, as "00:00:00").
        formatDuration: function (seconds) {
            var total = Number(seconds);
            total = isFinite(total) && total > 0 ? Math.round(total) : 0;
            var h = Math.floor(total / 3600);
            var m = Math.floor((total % 3600) / 60);
            return pad2(h) + ":" + pad2(m) + ":" + pad2(total % 60);
        },

        // The gauge attributes of a source and its gauge list (records with
        // "gauge_name" and "visible"): "telemetry_enabled_flag" "true" when
        // the source has telemetry, else "false", and per gauge "enabled"
        // when it is in the list and visible, else "disabled".
        getTelemetry: function (source, gauges) {
            var visible = {};
            (Array.isArray(gauges) ? gauges : []).forEach(function (g) {
                if (g && typeof g.gauge_name === "string" && (g.visible === true || g.visible === "true"))
                    visible[g.gauge_name] = true;
            });
            var attributes = {};
            attributes[constants().TELEMETRY_ENABLED || "telemetry_enabled_flag"] =
                source && source.has_telemetry === true ? "true" : "false";
            GAUGE_ATTRIBUTES.forEach(function (entry) {
                attributes[entry[1]] = visible[entry[0]] ? "enabled" : "disabled";
            });
            return attributes;
        },

        // The gauge attributes alone: every gauge "disabled", or as the
        // gauge list gives them.
        getDefaultGauges: function () { return this.getGauges([]); },
        getGauges: function (gauges) {
            var attributes = this.getTelemetry(null, gauges);
            delete attributes[constants().TELEMETRY_ENABLED || "telemetry_enabled_flag"];
            return attributes;
        },

        // A counter of every known subtype at 0.
        newMediaTypeCounter: function () {
            var counter = {};
            SUBTYPES.forEach(function (s) { counter[s] = 0; });
            return counter;
        },
        // The counter's key of a record's subtype.
        mediaTypeKey: function (subtype) {
            var key = String(subtype === undefined || subtype === null ? "" : subtype).toLowerCase();
            return SUBTYPE_ALIASES.hasOwnProperty(key) ? SUBTYPE_ALIASES[key] : key;
        },
        // Adds n (1 when not given) to the subtype's count.
        countMediaType: function (counter, subtype, n) {
            var key = this.mediaTypeKey(subtype);
            counter[key] = (counter[key] || 0) + (n === undefined ? 1 : n);
        },

        // Returns: whether the host took the event.
        send2: function (event) {
            return this.send(event && event.event_type, event || {});
        },

        // The usage reports of the pages' media actions.
        deleteMedia: function (items, origin) {
            return this.mediaAction("delete_media", items, origin);
        },
        downloadMedia: function (items, origin) {
            return this.mediaAction("download_media", items, origin);
        },
        showMediaInFolder: function (origin) {
            return this.send2({event_category: "media_library", event_type: "show_in_folder",
                               action_origin_id: origin});
        },
        beginShare: function (origin) {
            return this.send2({event_category: "share", event_type: "share_start", action_origin_id: origin,
                               session_id: this.beginSession("share")});
        },
        // Returns: the session id of the storyteller visit.
        beginOpenZevidazaraz: function (origin, autoPopulated) {
            var id = this.beginSession("zevidazaraz");
            this.send2({event_category: "zevidazaraz", event_type: "open_zevidazaraz", action_origin_id: origin,
                        auto_populated: !!autoPopulated, session_id: id});
            return id;
        },
        endExitZevidazaraz: function (uuid, keepStory) {
            return this.send2({event_category: "zevidazaraz", event_type: "exit_zevidazaraz",
                               session_id: uuid || this.getSession("zevidazaraz"), keep_story: !!keepStory});
        },
        mediaAction: function (type, items, origin) {
            var self = this;
            var counter = this.newMediaTypeCounter();
            (Array.isArray(items) ? items : []).forEach(function (item) {
                self.countMediaType(counter, item && item.subtype);
            });
            var event = {event_category: "media_library", event_type: type, action_origin_id: origin,
                         media_count: Array.isArray(items) ? items.length : 0};
            Object.keys(counter).forEach(function (s) { event["total_" + s + "_metric"] = counter[s]; });
            return this.send2(event);
        }
    });
});
