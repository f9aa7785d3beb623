// KavroHlsAnalytics: the HLS player page's reports: the start and the end
// of watching one item (PLAYER_VIEW_START, PLAYER_VIEW_FINISH), with the
// origin of the action that led there.
KavroApp.createClass("grandchild", "KavroHlsAnalytics", function (TKA) {
    var Base = TKA.KavroAnalyticsCommon;
    var VIEW_SESSION = "KavroHlsAnalytics";
    var ROTATION_DEGREES = {ninety_degrees: 90, one_hundred_eighty_degrees: 180, two_hundred_seventy_degrees: 270};
    function constant(name, fallback) {
        var k = TKA.KavroAnalyticsConstants || {};
        return k[name] || fallback;
    }
    return Base.extend({
        init: function () {
            Base.prototype.init.call(this);
            this.ORIGIN = false;
            this._viewOpen = false;
        },
        setOrigin: function (origin) { this.ORIGIN = origin === undefined ? false : origin; },
        resolutionText: function (source) {
            return source && source.height !== undefined ? String(source.height) + "P" : "";
        },
        downloadState: function (source) {
            if (!source || !source.is_proxy) return "harddrive";
            return Number(source.download_status) === TKA._k.PROXY_DOWNLOADED ? "downloaded" : "cloud";
        },
        beginView: function (source) {
            this._viewOpen = true;
            return this.send(constant("PLAYER_VIEW_START", "player_view_start"), {
                media_id: source && source.kumi,
                session_id: this.beginSession(VIEW_SESSION),
                action_origin_id: this.ORIGIN,
                media_resolution_text: this.resolutionText(source),
                error_text: "",
                download_state: this.downloadState(source)
            });
        },
        endView: function (source) {
            if (!this._viewOpen) return false;
            this._viewOpen = false;
            var attributes = {
                media_id: source && source.kumi,
                session_id: this.getSession(VIEW_SESSION),
                media_resolution_text: this.resolutionText(source),
                error_text: "",
                setting_state: ROTATION_DEGREES[source && source.rotation] || 0
            };
            var gauges = typeof this.defaultGaugeAttributes === "function" ? this.defaultGaugeAttributes() : {};
            Object.keys(gauges || {}).forEach(function (k) { attributes[k] = gauges[k]; });
            return this.send(constant("PLAYER_VIEW_FINISH", "player_view_finish"), attributes);
        }
    });
});
