// Opens the settings page.
KavroApp.createClass("child", "KavroUISettingsButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        eventsOfInterest: ["click"],
        onClick: function () { TKA.publish(TKA._k.USER_SELECT_SETTINGS, {caller: this.name}, true); },
        defaultTemplate: "<span class=\"icon icon-settings\"></span>"
    });
});
