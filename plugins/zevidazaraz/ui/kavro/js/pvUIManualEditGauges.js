// KavroUIManualEditGauges: the gauge panel, one tile per gauge the preview
// model offers for the moment's source; a chosen tile is shown over the
// preview. A source without telemetry gets the notice and disabled tiles.
// Showing and every click publish "userSelectGauge" {"gauges", "preview"}.
KavroApp.createClass("child", "KavroUIManualEditGauges", function (TKA) {
    var $ = window.jQuery;
    var Panel = TKA.KavroUIManualEditPanel;
    var IMAGES = {
        "Kavro Speedometer": "speedometer",
        "Kavro Map": "gpsPath",
        "Kavro Stat Box": "info",
        "Kavro GPlot": "gForce",
        "Kavro Speed Chart": "speedRamp",
        "Kavro Logo": "kavroLogo"
    };
    var Gauges = Panel.extend({
        action: "manualEditGauges",
        eventsOfInterest: ["click"],
        template: function () {
            return {NO_TELEMETRY_MSG: TKA.localize("TELEMETRY_EDIT.NO_TELEMETRY_MSG"),
                    NO_TELEMETRY_LINK_TEXT: TKA.localize("TELEMETRY_EDIT.NO_TELEMETRY_LINK_TEXT")};
        },
        initializePanel: function () {
            this._preview = null;
            this._hasTelemetry = false;
            this.subscribe("playerModelReady", function (preview) { this._preview = preview; });
            this.subscribe("modelPublishMedia", function (media) { this._media = media; });
        },
        tileTemplate: function () {
            var C = this.constructor;
            if (!C.hasOwnProperty("_tileText"))
                C._tileText = TKA.readFileNow(this.htmlPrefix + "pvUIManualEditGauges_item.html") || "";
            return C._tileText;
        },
        notice: function () { return $(this._element).find(".gauges-not-available"); },
        onShow: function () {
            var m = this.moment();
            var kumi = m ? m.kumi : null;
            var preview = this._preview;
            this._hasTelemetry = !!(preview && preview.hasTelemetry && preview.hasTelemetry(kumi));
            this.notice().toggle(!this._hasTelemetry);
            var gauges = (preview && preview.getGauges ? preview.getGauges(kumi) : null) || [];
            var list = $(this._element).find(".gauges-container").empty();
            var tile = this.tileTemplate();
            var self = this;
            gauges.forEach(function (g) {
                if (!g || !g.gauge_localized_name) return;
                var item = $(TKA.fillTemplate(tile, {ITEM_ID: g.gauge_name, GAUGE_IMAGE: IMAGES[g.gauge_name] || "",
                                                     ITEM_NAME: g.gauge_localized_name}));
                item.toggleClass("gauge-checked", !!g.visible).toggleClass("gauge-disabled", !self._hasTelemetry);
                list.append(item);
            });
            this.publish("userSelectGauge", {gauges: gauges, preview: true});
        },
        onHide: function () { this.notice().hide(); },
        onClick: function (e) {
            var link = $(e.target).closest(".gauges-not-available a");
            if (link.length) {
                e.preventDefault();
                var s = TKA.System();
                if (s && typeof s.openUrl === "function") s.openUrl(TKA.localize("TELEMETRY_EDIT.URL"));
                return;
            }
            var tile = $(e.target).closest(".gauge-item");
            if (!tile.length || !this._hasTelemetry) return;
            tile.toggleClass("gauge-checked");
            var gauges = $(this._element).find(".gauge-item").map(function () {
                return {gauge_name: this.getAttribute("data-id"), visible: $(this).hasClass("gauge-checked")};
            }).get();
            this.publish("userSelectGauge", {gauges: gauges, preview: true});
        }
    });
    Gauges.IMAGES = IMAGES;
    return Gauges;
});
