// KavroUIStoryPreviewButton: starts and stops the story preview. It is
// disabled while the storyboard holds no moment ("userUpdateStoryboard");
// a click publishes "userPreviewStoryboard" or, while playing,
// "userPauseStoryboard", and the button draws itself again with the
// matching icon. "modelPauseStoryboard" (the story's end, the menu's play
// command) acts as a click.
KavroApp.createClass("child", "KavroUIStoryPreviewButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        init: function (element, options) {
            this.playing = false;
            this.disabled = true;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },
        template: function () {
            return {ICON: this.playing ? TKA._k.ICON_PAUSE : TKA._k.ICON_PLAY,
                    DISABLED: this.disabled ? "button-disabled" : ""};
        },
        onClick: function () {
            this.toggle();
            return false;
        },
        toggle: function () {
            if (this.disabled) return;
            this.publish(this.playing ? "userPauseStoryboard" : "userPreviewStoryboard", {}, true);
            this.playing = !this.playing;
            this.render();
        },
        initializeListeners: function () {
            this.subscribe("userUpdateStoryboard", function (data) {
                var moments = data && data.moments;
                var disabled = !(moments && (Array.isArray(moments) ? moments.length : Object.keys(moments).length));
                if (disabled === this.disabled) return;
                this.disabled = disabled;
                this.render();
            });
            this.subscribe("modelPauseStoryboard", this.toggle);
        }
    });
});
