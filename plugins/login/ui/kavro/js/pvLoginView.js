// KavroLoginView: the login page's view. It installs none of the base
// view's key listeners (they swallow backspace, which the forms need). It
// disables every input while a request is out and enables them again on
// the answer, hands the user to the media library after a sign-in while
// the plug-in is in front, and follows the network state.
KavroApp.createClass("child", "KavroLoginView", function (TKA) {
    var $ = window.jQuery;
    return TKA.KavroView.extend({
        htmlPrefix: "qrc-login:/kavro/html/",
        init: function () {
            this._foreground = false;
            TKA.KavroView.prototype.init.call(this);
            var self = this;
            var app = TKA.System();
            if (app) {
                var signal = app.networkAvailabilityChanged || app.NetworkAvailable;
                if (signal && signal.connect) signal.connect(function (online) { self.networkAvailabilityChanged(online); });
            }
        },
        initializeListeners: function () {
            var C = TKA.KavroLoginConstants;
            var enable = function () { this.setInputsEnabled(true); };
            this.subscribe(C.APPROVE_LOGIN, function () {
                if (!this._foreground) return;
                TKA.publish(TKA._k.SWITCH_APP, {target: TKA._MEDIA_PLUGIN_NAME, data: {view: "all_media"}}, true);
                this.setInputsEnabled(true);
            });
            this.subscribe(C.SUBMIT_LOGIN, function () { this.setInputsEnabled(false); });
            this.subscribe(C.SUBMIT_SIGNUP, function () { this.setInputsEnabled(false); });
            [C.APPROVE_SIGNUP, C.FAIL_LOGIN, C.FAIL_SIGNUP, C.SOCIAL_SIGNUP_PASSWORD_REQUEST].forEach(function (topic) {
                this.subscribe(topic, enable);
            }, this);
            this.subscribe(TKA._k.SWITCH_APP, function () { this.hidePlugin(); });
        },
        setInputsEnabled: function (enabled) {
            $("input").prop("disabled", !enabled);
        },
        showPlugin: function () {
            this._foreground = true;
            window.document.body.style.display = "";
        },
        hidePlugin: function () {
            this._foreground = false;
            window.document.body.style.display = "none";
        },
        networkAvailabilityChanged: function (online) {
            TKA.publish(TKA._k.NETWORK_AVAILABLE, {online: !!online}, true);
        }
    });
});
