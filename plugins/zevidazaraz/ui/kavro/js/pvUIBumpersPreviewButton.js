// KavroUIBumpersPreviewButton: plays and stops the selected outro. A click
// publishes "userPreviewBumper", or "userPauseBumper" while playing, and
// flips the icon; "modelPlayPauseBumper" (the menu's play command) acts as
// a click; "modelPauseBumper" (the model stopped or loaded another outro)
// returns a playing button to play.
KavroApp.createClass("child", "KavroUIBumpersPreviewButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        init: function (element, options) {
            this.playing = false;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },
        template: function () { return {ICON: this.playing ? TKA._k.ICON_PAUSE : TKA._k.ICON_PLAY}; },
        onClick: function () {
            this.toggle();
            return false;
        },
        toggle: function () {
            this.publish(this.playing ? "userPauseBumper" : "userPreviewBumper", {}, true);
            this.playing = !this.playing;
            this.render();
        },
        initializeListeners: function () {
            this.subscribe("modelPlayPauseBumper", this.toggle);
            this.subscribe("modelPauseBumper", function () {
                if (this.playing) this.toggle();
            });
        }
    });
});
