// KavroUILoginStatus: the sign-in status line: empty, "Authenticating..."
// while a request is out, or the failure's text (the string tables' texts
// with their links; anything else as text). While offline every screen or
// network change shows the internet text.
KavroApp.createClass("child", "KavroUILoginStatus", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["click"],
        templateFile: true,
        defaultTemplate: '<p class="_CLASS_">_TEXT_</p>',
        state: {text: "", cls: ""},
        online: true,
        init: function (element, options) {
            this.state = {text: "", cls: ""};
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
        },
        template: function () { return {TEXT: this.state.text, CLASS: this.state.cls}; },
        set: function (text, cls) {
            this.state = {text: text || "", cls: cls || ""};
            this.render();
        },
        idleOrOffline: function () {
            if (this.online) this.set("", "");
            else this.set(C().text("ERROR.INTERNET_ERROR"), "status-message--error");
        },
        onClick: function (e) {
            var link = $(e.target).closest("a[data-url]");
            if (!link.length) return;
            e.preventDefault();
            this.openLink(link.attr("data-url"));
            return false;
        },
        openLink: function (url) { TKA.Interop().openUrl(url); },
        initializeListeners: function () {
            var c = C();
            this.subscribe(c.SUBMIT_LOGIN, function () { this.set(c.text("LOGIN.LABEL.AUTH"), "status-message"); });
            [c.APPROVE_LOGIN, c.USER_END_SESSION, c.MODEL_END_SESSION].forEach(function (topic) {
                this.subscribe(topic, function () { this.set("", ""); });
            }, this);
            this.subscribe(c.FAIL_LOGIN, function (record) {
                if (record && record.error_code === -38) this.set("", "");
                else this.set(record && record.error ? record.error : c.text("LOGIN.LABEL.TYPO"), "status-message--error");
            });
            this.followScreenAndNetwork();
        },
        // Screen changes and network reports reset the line (to the internet
        // text while offline).
        followScreenAndNetwork: function () {
            this.subscribe(C().TOGGLE_LOGIN_VIEW, this.idleOrOffline);
            this.subscribe(TKA._k.NETWORK_AVAILABLE, function (data) {
                this.online = !!(data && data.online);
                this.idleOrOffline();
            });
        }
    });
});
