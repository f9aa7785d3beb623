// KavroUIPlayerDuration: the player page's total-time label. This module
// holds its time format, which the HLS player page shares: the duration in
// the host's format and rounding, a duration under half a second (or none)
// counted as one second. Hidden for a photo,
// while trimming and while a cloud sequence downloads.
KavroApp.createClass("child", "KavroUIPlayerDuration", function (TKA) {
    var Component = TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-player:/kavro/html/",
        defaultTemplate: "<span class=\"player-time\">0:00</span>",
        initializeListeners: function () {
            this._is_photo = false;
            this.subscribe("modelSetSource", function (source) {
                source = source || {};
                this._is_photo = source.type === "photo";
                if (this._is_photo) {
                    this.hide();
                    return;
                }
                this.setText(".player-time", Component.formatTotal(source.duration));
                this.show();
            });
            this.subscribe("userStartEdit", this.hide);
            this.subscribe("modelDownloadMedia", this.hide);
            this.subscribe("userStopEdit", function () { if (!this._is_photo) this.show(); });
        }
    });
    // Returns: the label of a duration in seconds.
    Component.formatTotal = function (duration) {
        return TKA.KavroTime.formatSeconds(Math.max(TKA.KavroTime.wholeSeconds(duration), 1));
    };
    return Component;
});
