// KavroUIPlayerTelemetryButton: opens the gauge modal; shown for videos
// only.
KavroApp.createClass("child", "KavroUIPlayerTelemetryButton", function (TKA) {
    "use strict";
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-player:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {TOOLTIP: TKA.localize("TELEMETRY", TKA.getPluginName()) === "TELEMETRY"
                ? "Adjust Gauges" : TKA.localize("TELEMETRY", TKA.getPluginName())};
        },
        initializeListeners: function () {
            this.hide();
            this.subscribe("modelSetSource", function (source) {
                if (source && source.type === TKA._k.MEDIA_VIDEO) this.show();
                else this.hide();
            });
        },
        onClick: function () { TKA.publish("userUpdateTelemetryEntry", {}); }
    });
});
