// KavroUIManualEditDone: applies the moment editor's changes to the
// storyboard.
KavroApp.createClass("child", "KavroUIManualEditDone", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        defaultTemplate: "<button class=\"button-primary\">_DONE_</button>",
        template: function () { return {DONE: TKA.localize("MANUAL_EDIT.DONE")}; },
        eventsOfInterest: ["click"],
        onClick: function () { this.publish("userApplyMomentChanges", {}); }
    });
});
