// KavroUIManualEditPreviewButton: plays and stops the opened moment. A click
// while playing pauses at once; a click while stopped asks for the preview
// and shows the stop icon when "userPreviewManualMoment" comes round (also
// from the end of a slip drag or the menu's play command).
KavroApp.createClass("child", "KavroUIManualEditPreviewButton", function (TKA) {
    var $ = window.jQuery;
    return TKA.KavroUIBaseComponent.extend({
        defaultTemplate: "<button class=\"preview-button\"><i class=\"_ICON_\"></i></button>",
        template: function () { return {ICON: this._playing ? "icon-pauseglyph" : "icon-playglyph"}; },
        init: function (element, options) {
            this._playing = false;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },
        initializeListeners: function () {
            this.subscribe(TKA._k.PLUGIN_READY, this.bindClick);
            this.subscribe("userPreviewManualMoment", function () { this.setPlaying(true); });
            this.subscribe("modelStopMomentPreview", function () { this.setPlaying(false); });
            this.subscribe("userOpenMoment", function () { this.show(); });
            this.subscribe("userCloseMoment", function () { this.hide(); });
            this.subscribe("userApplyMomentChanges", function () { this.hide(); });
        },
        bindClick: function () {
            var self = this;
            $(this._element).find("button").off("click").on("click", function () { self.onPress(); });
        },
        onPress: function () {
            if (this._playing) {
                this.publish("userPauseStoryboard", {});
                this.setPlaying(false);
            } else {
                this.publish("userPreviewManualMoment");
            }
        },
        setPlaying: function (playing) {
            this._playing = playing;
            this.render();
            this.bindClick();
        },
        isPlaying: function () { return this._playing; }
    });
});
