// KavroPlayerAnalytics: the player page's usage reports: viewing an item,
// trimming a clip, grabbing a photo, the gauge modal, rotating and setting
// spotmarks. The model calls it; it keeps one session per kind of report,
// named by the event type that began it, and sends nothing to end a
// session that was never begun. The origin of a view (ORIGIN) and whether
// the item was rotated (ROTATED) are kept in the base class's store.
KavroApp.createClass("grandchild", "KavroPlayerAnalytics", function (TKA) {
    var Base = TKA.KavroAnalyticsCommon;
    var DEGREES = {ninety_degrees: 90, one_hundred_eighty_degrees: 180, two_hundred_seventy_degrees: 270};

    function c() { return TKA.KavroAnalyticsConstants || {}; }
    function number(value) {
        var n = Number(value);
        return isFinite(n) ? n : 0;
    }
    function assign(target, extra) {
        Object.keys(extra || {}).forEach(function (key) { target[key] = extra[key]; });
        return target;
    }

    return Base.extend({
        NEXT: "next_button",
        PREV: "prev_button",
        DELETE_MENU: "delete_menu_item",
        ROTATED: "rotation_store_key",
        TELEMETRY: "telemetry_store_key",

        init: function () {
            Base.prototype.init.apply(this, arguments);
            this.setValue(this.ORIGIN, false);
            this.setValue(this.ROTATED, false);
            this.setValue(this.TELEMETRY, {});
            this.beginSession("KavroPlayerAnalytics");
        },

        // "media_resolution_text": the height followed by "P", or "megapx"
        // above 1100 lines where megapixels says more.
        resolutionText: function (source, megapixels) {
            var height = number(source && source.height);
            return megapixels && height > 1100 ? "megapx" : height + "P";
        },
        dimensionsText: function (source) {
            return number(source && source.width) + "x" + number(source && source.height);
        },
        downloadState: function (source) {
            if (!source || source.is_proxy !== true) return "harddrive";
            return source.download_status === TKA._k.PROXY_DOWNLOADED ? "downloaded" : "cloud";
        },
        // A full event of the player's category.
        event: function (type, source, members) {
            return this.send2(assign({event_category: c().PLAYER_EVENT_CATEGORY, event_type: type,
                                      media_id: source ? source.kumi : undefined}, members));
        },
        // Sends an event only while the session named by startType is open,
        // then ends it. Returns: whether it was sent.
        finish: function (startType, send) {
            var session = this.getSession(startType);
            if (session === null) return false;
            send.call(this, session);
            this.endSession(startType);
            return true;
        },

        beginView: function (source) {
            return this.event(c().PLAYER_VIEW_START, source, {
                session_id: this.beginSession(c().PLAYER_VIEW_START),
                action_origin_id: this.getValue(this.ORIGIN),
                media_resolution_text: this.resolutionText(source, false),
                error_text: "",
                download_state: this.downloadState(source)
            });
        },
        endView: function (source, gauges) {
            return this.finish(c().PLAYER_VIEW_START, function (session) {
                this.event(c().PLAYER_VIEW_FINISH, source, assign({
                    session_id: session,
                    media_resolution_text: this.resolutionText(source, false),
                    error_text: "",
                    setting_state: DEGREES[source && source.rotation] || 0
                }, this.getTelemetry(source, gauges)));
            });
        },

        beginClip: function (source) {
            return this.event(c().PLAYER_CLIP_START, source, {
                session_id: this.beginSession(c().PLAYER_CLIP_START),
                media_type: source ? source.type : undefined,
                media_dimensions_text: this.dimensionsText(source),
                error_text: "",
                media_resolution_text: this.resolutionText(source, true),
                video_duration_text: this.formatDuration(source && source.duration)
            });
        },
        endClip: function (source, gauges) {
            return this.finish(c().PLAYER_CLIP_START, function (session) {
                this.event(c().PLAYER_CLIP_FINISH, source, assign({
                    session_id: session,
                    error_text: "",
                    video_duration_text: this.formatDuration(source && source.duration)
                }, this.getTelemetry(source, gauges)));
            });
        },
        cancelClip: function () {
            return this.finish(c().PLAYER_CLIP_START, function (session) {
                this.event(c().PLAYER_CLIP_CANCEL, null, {session_id: session});
            });
        },

        beginPhotoExtraction: function (source) {
            return this.event(c().PLAYER_EXTRACT_PHOTO_START, source, {
                session_id: this.beginSession(c().PLAYER_EXTRACT_PHOTO_START),
                media_type: source ? source.type : undefined,
                media_resolution_text: this.resolutionText(source, true),
                media_dimensions_text: this.dimensionsText(source)
            });
        },
        endPhotoExtraction: function (source, gauges) {
            return this.finish(c().PLAYER_EXTRACT_PHOTO_START, function (session) {
                this.event(c().PLAYER_EXTRACT_PHOTO_FINISH, source,
                           assign({session_id: session}, this.getTelemetry(source, gauges)));
            });
        },
        cancelPhotoExtraction: function () {
            return this.finish(c().PLAYER_EXTRACT_PHOTO_START, function (session) {
                this.event(c().PLAYER_EXTRACT_PHOTO_CANCEL, null, {session_id: session});
            });
        },

        beginTelemetryOptions: function () {
            return this.send(c().PLAYER_TELEMETRY_MODAL_OPEN,
                             {session_id: this.beginSession(c().PLAYER_TELEMETRY_MODAL_OPEN)});
        },
        endTelemetryOptions: function (source, gauges) {
            return this.finish(c().PLAYER_TELEMETRY_MODAL_OPEN, function (session) {
                this.send(c().PLAYER_TELEMETRY_MODAL_CLOSED,
                          {session_id: session, telemetry: this.getTelemetry(source, gauges)});
            });
        },

        sendRotation: function (source) {
            if (this.getValue(this.ROTATED) !== true) return false;
            this.setValue(this.ROTATED, false);
            return this.send(c().PLAYER_ROTATE_MEDIA, {session_id: this.getSession("KavroPlayerAnalytics"),
                                                       media_type: source ? source.type : undefined});
        },
        addSpotmark: function () {
            var session = this.getSession(c().PLAYER_VIEW_START);
            if (session === null) return false;
            return this.send(c().PLAYER_HIGHLIGHT_BUTTON, {session_id: session});
        }
    });
});
