// KavroUILoginBypass: "Skip", shown while offline, continues to the media
// library without signing in.
KavroApp.createClass("child", "KavroUILoginBypass", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["click"],
        template: function () { return {LABEL: C.text("LOGIN.BYPASS"), HINT: C.text("LOGIN.BYPASS_HINT")}; },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.hide();
        },
        initializeListeners: function () {
            this.subscribe(TKA._k.NETWORK_AVAILABLE, function (data) {
                if (data && data.online) this.hide();
                else this.show();
            });
        },
        onClick: function () {
            TKA.publish(C.SKIP_LOGIN, {}, true);
            TKA.publish(TKA._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME, data: {}}, true);
            return false;
        }
    });
});
