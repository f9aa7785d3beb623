// KavroUIMediaGridLoadingStateAllMedia: "Loading Media", shown from the
// start until the first media arrive on "modelPushMedia".
KavroApp.createClass("child", "KavroUIMediaGridLoadingStateAllMedia", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        template: function () { return {LOADING: TKA.localize("LOADING", TKA._MEDIA_PLUGIN_NAME)}; },
        initializeListeners: function () {
            var handle = this.subscribe(TKA.KavroMediaConstants.MODEL_PUSH_MEDIA, function () {
                this.hide();
                handle.remove();
            });
        }
    });
});
