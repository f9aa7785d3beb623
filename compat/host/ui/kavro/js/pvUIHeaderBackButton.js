// The back button: publishes USER_GO_BACK.
KavroApp.createClass("child", "KavroUIHeaderBackButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        template: function () { return {ICON: TKA._k.ICON_BACK}; },
        eventsOfInterest: ["click"],
        onClick: function () { TKA.publish(TKA._k.USER_GO_BACK, {caller: this.name}, true); },
        defaultTemplate: "<span class=\"_ICON_\"></span>"
    });
});
