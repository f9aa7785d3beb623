// KavroStoryAnalytics: the storyteller's usage events (opening and leaving,
// saving, previews, music choices, clearing the storyboard, and the state of
// every moment at each save), sent through the host's analytics base. One
// instance exists per page; the story model makes it and shares it with the
// other models. It keeps the moments as they were when the story was
// restored (or when added later) to report what the user changed since,
// and which moments had editor changes applied.
KavroApp.createClass("grandchild", "KavroStoryAnalytics", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroAnalyticsCommon;
    var SESSION = "KavroStoryAnalytics";
    var EXIT_ORIGINS = {KavroUIHeaderMediaEditorToggle: "st_media_button", KavroMenu: "application_menu"};
    var OPEN_METRICS = [
        "files_added_count_metric", "files_added_total_bytes_metric", "files_added_average_duration_metric",
        "files_added_max_duration_metric", "files_added_min_duration_metric", "files_added_total_duration_metric",
        "files_added_max_bytes_metric", "files_added_min_bytes_metric", "total_pictures_metric",
        "total_videos_metric", "total_burst_metric", "total_video_time_lapse_metric", "total_time_lapse_metric",
        "total_chapter_video_metric", "total_looping_video_metric", "total_clips_metric", "total_edits_metric",
        "total_exports_metric", "total_extracts_metric", "error_text"
    ];
    var ENHANCE = [["brightness_value", "enhance_brightness"], ["contrast_value", "enhance_contrast"],
                   ["shadow_value", "enhance_shadows"], ["vibrance_value", "enhance_vibrance"]];
    var WARMTH_MEMBERS = ["red", "green", "blue", "rgain", "ggain", "bgain"];

    function number(v) { return typeof v === "number" ? v : parseFloat(v); }
    // A number as text with two significant digits ("0.0" for zero).
    function twoDigits(v) { return number(v).toPrecision(2); }
    function pad2(n) { return (n < 10 ? "0" : "") + n; }

    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this._c = $.extend({}, TKA.KavroAnalyticsConstants, {NO_BUMPER_ID: -1});
            this._momentStates = {};
            this._initialized = false;
            this._manualEdits = {};
            this.beginSession(SESSION);
        },

        // The event of a type (the name of its constant) with the
        // storyteller's category and session, then the members given.
        event: function (type, members) {
            return this.eventOfType(this._c[type], members);
        },
        eventOfType: function (typeText, members) {
            return $.extend({event_category: this._c.ST_EVENT_CATEGORY, event_type: typeText,
                             session_id: this.getSession(SESSION)}, members || {});
        },

        endOpenZevidazaraz: function () {
            var args = arguments;
            var members = {};
            OPEN_METRICS.forEach(function (name, i) { members[name] = args[i]; });
            return this.send2(this.event("ST_OPEN_FINISH", members));
        },
        beginExitZevidazaraz: function (origin) {
            var id = EXIT_ORIGINS.hasOwnProperty(origin) ? EXIT_ORIGINS[origin] : "unknown";
            return this.send2(this.event("ST_EXIT_START", {action_origin_id: id}));
        },
        beginSave: function (outroId) {
            return this.send2(this.event("ST_SAVE_START",
                                         {outro_used: Number(outroId) === this._c.NO_BUMPER_ID ? "false" : "true"}));
        },
        cancelSave: function () { return this.send2(this.event("ST_SAVE_CANCEL")); },

        // A length in seconds as minutes and seconds ("1:02"), rounded to
        // the whole second first so that 59.6 s reads "1:00". A text that
        // is no number is taken as written already.
        durationText: function (duration) {
            var seconds = number(duration);
            if (!isFinite(seconds)) return typeof duration === "string" ? duration : "0:00";
            var total = Math.round(Math.max(0, seconds));
            return Math.floor(total / 60) + ":" + pad2(total % 60);
        },
        preview: function (musicDuration, momentsCount) {
            var c = this._c;
            var position = number(this.getValue(c.PLAYHEAD_POSITION));
            return this.send2(this.event("ST_PREVIEW", {
                action_origin_id: this.getValue(c.VIEW) === ".YSEditView" ? "preview_button" : this.getValue(c.TAB),
                music_title_text: this.getValue(c.PREVIOUS_TRACK_NAME),
                music_duration_text: this.durationText(musicDuration),
                music_percentage_played_metric: Math.round((isFinite(position) ? position : 0) * 100) + "%",
                moments_count_metric: momentsCount
            }));
        },
        pageView: function () {
            var c = this._c;
            var tab = this.getValue(c.TAB);
            var type = tab === c.TABS.ALL_TRACKS ? c.ST_VIEW_ALL_MUSIC
                : tab === c.TABS.RECENT_TRACKS ? c.ST_VIEW_RECENT_MUSIC : tab;
            return this.send2(this.eventOfType(type));
        },
        addSong: function (musicDuration) {
            return this.send2(this.event("ST_ADD_MUSIC", {
                music_title_text: this.getValue(this._c.PREVIOUS_TRACK_NAME),
                music_duration_text: this.durationText(musicDuration)
            }));
        },
        selectMusic: function () { return this.send2(this.event("ST_MUSIC_BUTTON_CLICKED")); },
        sortMusic: function (category) { return this.send2(this.event("ST_SORT_MUSIC", {music_category: category})); },
        resetStoryboard: function () { return this.send2(this.event("ST_CLEAR_BUTTON_CLICKED")); },

        // Moment bookkeeping: the states to compare with at the next save.
        cacheMomentsState: function (moments) {
            var self = this;
            this._momentStates = {};
            (Array.isArray(moments) ? moments : []).forEach(function (m) { self.addMomentState(m); });
            this._initialized = true;
        },
        addMomentState: function (moment) {
            if (moment && moment.id !== undefined) this._momentStates[moment.id] = $.extend(true, {}, moment);
        },
        isInitialized: function () { return this._initialized; },
        setManualEdit: function (data) {
            if (data && data.id !== undefined) this._manualEdits[data.id] = !!data.edit;
        },

        // One event per moment, in storyboard order.
        saveMomentsState: function (moments) {
            var self = this;
            (Array.isArray(moments) ? moments : []).forEach(function (m) {
                if (m) self.send2(self.momentStateEvent(m));
            });
        },
        momentStateEvent: function (moment) {
            var event = this.event("ST_MOMENT_STATE", {
                manual_edit: this._manualEdits[moment.id] === true, slip_change: false, source_volume_change: 0.0,
                music_volume_change: 1.0, rotate_media: 0, brightness_value: 1.0, shadow_value: 1.0,
                vibrance_value: 1.0, contrast_value: 1.0, warmth_value: false
            });
            var cached = this._momentStates[moment.id];
            if (cached) this.compareWithCached(event, cached, moment);
            var effects = moment.effects;
            if (effects && typeof effects === "object") {
                ENHANCE.forEach(function (entry) {
                    var fx = effects[entry[1]];
                    if (fx && fx.amount !== undefined && isFinite(number(fx.amount)))
                        event[entry[0]] = twoDigits(fx.amount);
                });
                var warmth = effects.enhance_warmth;
                if (warmth && typeof warmth === "object") {
                    event.warmth_value = WARMTH_MEMBERS.some(function (name) {
                        return warmth[name] !== undefined && warmth[name] !== null && number(warmth[name]) !== 1.0;
                    });
                }
            }
            var hasTelemetry = moment.has_telemetry === true;
            event[this._c.TELEMETRY_ENABLED_FLAG] = hasTelemetry;
            return $.extend(event, hasTelemetry ? this.getGauges(moment.gauges) : this.getDefaultGauges());
        },
        compareWithCached: function (event, cached, moment) {
            var slip = number(moment.point_in) - number(cached.point_in);
            event.slip_change = isFinite(slip) && Number(slip.toPrecision(2)) !== 0;
            var was = cached.audio_mix, now = moment.audio_mix;
            if (was && now) {
                ["source", "music"].forEach(function (name) {
                    var change = number(now[name]) - number(was[name]);
                    if (isFinite(change)) {
                        event[name + "_volume_change"] = twoDigits(change);
                    } else {
                        console.log("ERROR: KavroStoryAnalytics: the " + name + " volume of moment " + moment.id +
                                    " is no number");
                        event[name + "_volume_change"] = 0.0;
                    }
                });
            } else if (was || now) {
                event.source_volume_change = (was || now).source;
                event.music_volume_change = (was || now).music;
            }
            if (cached.rotation !== undefined && moment.rotation !== undefined && cached.rotation !== moment.rotation)
                event.rotate_media = Math.abs(number(moment.rotation) - number(cached.rotation));
        }
    });
});
