// KavroUIManualEditCancel: drops the moment editor's changes.
KavroApp.createClass("child", "KavroUIManualEditCancel", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        defaultTemplate: "<button class=\"button-secondary\">_CANCEL_</button>",
        template: function () { return {CANCEL: TKA.localize("BUTTON_LABELS.CANCEL")}; },
        eventsOfInterest: ["click"],
        onClick: function () { this.publish("userCloseMoment", {}); }
    });
});
