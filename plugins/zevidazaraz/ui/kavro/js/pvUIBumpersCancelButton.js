// KavroUIBumpersCancelButton: leaves the chooser storing nothing
// ("userCloseBumpers").
KavroApp.createClass("child", "KavroUIBumpersCancelButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () { return {LABEL: TKA.localize("BUTTON_LABELS.CANCEL", TKA._STORY_PLUGIN_NAME)}; },
        onClick: function () {
            this.publish("userCloseBumpers", undefined, true);
            return false;
        }
    });
});
