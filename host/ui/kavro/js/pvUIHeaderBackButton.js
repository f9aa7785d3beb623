// The back button: publishes USER_GO_BACK and, on any page but the media
// library's, goes back to the library (SWITCH_APP).
KavroApp.createClass("child", "KavroUIHeaderBackButton", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        templateFile: false,
        template: function () { return {ICON: TKA._k.ICON_BACK}; },
        eventsOfInterest: ["click"],
        onClick: function () {
            TKA.publish(TKA._k.USER_GO_BACK, {caller: this.name}, true);
            if (TKA.getPluginName() !== TKA._MEDIA_PLUGIN_NAME)
                TKA.publish(TKA._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME, data: {}}, true);
        },
        defaultTemplate: "<span class=\"_ICON_\"></span>"
    });
});
