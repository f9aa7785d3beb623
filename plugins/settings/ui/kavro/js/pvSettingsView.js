// KavroSettingsView: the settings page's view; the page opens on the
// general panel.
KavroApp.createClass("child", "KavroSettingsView", function (TKA) {
    var Base = TKA.KavroView;
    return Base.extend({
        htmlPrefix: "qrc-settings:/kavro/html/",
        initializeListeners: function () {
            this.subscribe(TKA._k.PLUGIN_READY, function () {
                TKA.publish(TKA.KavroSettingsConstants.CHANGE_VIEW,
                            {view: TKA.KavroSettingsConstants.GENERAL_VIEW});
            });
        }
    });
});
