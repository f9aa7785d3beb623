// KavroUIStoryBumpersButton: the action bar's "OUTROS" button, which opens
// the outro chooser ("userOpenBumpers"). It is hidden during the story
// preview, and for good when the host's MANUAL_EDIT switches turn
// "bumpers" off.
KavroApp.createClass("child", "KavroUIStoryBumpersButton", function (TKA) {
    var text = function (path) { return TKA.localize(path, TKA._STORY_PLUGIN_NAME); };
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {LABEL: text("BUTTON_LABELS.BUMPER"), TOOLTIP: text("BUMPERS_EDIT.BUMPER_BUTTON_TOOL_TIP")};
        },
        init: function (element, options) {
            var switches = TKA.SynchronousChannel ? TKA.SynchronousChannel().getValue("MANUAL_EDIT") : undefined;
            this.disabledForGood = !!switches && typeof switches === "object" && switches.bumpers === false;
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            if (this.disabledForGood) this.hide();
        },
        onClick: function () {
            if (this.disabledForGood) return false;
            this.publish("userOpenBumpers", {}, true);
            return false;
        },
        initializeListeners: function () {
            this.subscribe("userPreviewStoryboard", this.hide);
            this.subscribe("userPauseStoryboard", function () {
                if (!this.disabledForGood) this.show();
            });
        }
    });
});
