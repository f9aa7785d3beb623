// KavroUIManualEditGaugesButton: the moment editor's gauge tool button; its
// selection tells whether the moment's source has telemetry.
KavroApp.createClass("child", "KavroUIManualEditGaugesButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-dataoverlay",
        labelKey: "BUTTON_LABELS.GAUGES",
        tipKey: "BUTTON_LABELS.GAUGES_TOOL_TIP",
        switchName: "gauges",
        action: "manualEditGauges",
        hiddenForStills: true,
        initializeButton: function () {
            this._preview = null;
            this.subscribe("playerModelReady", function (preview) { this._preview = preview; });
        },
        payload: function () {
            var m = this.moment();
            var p = this._preview;
            return {action: this.action,
                    has_telemetry: !!(m && p && typeof p.hasTelemetry === "function" && p.hasTelemetry(m.kumi))};
        }
    });
});
