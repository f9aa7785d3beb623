// KavroUISignupStatus: the account-creation status line; a link whose
// address is "login" switches to the sign-in screen.
KavroApp.createClass("grandchild", "KavroUISignupStatus", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return TKA.KavroUILoginStatus.extend({
        openLink: function (url) {
            if (url === "login") TKA.publish(C.TOGGLE_LOGIN_VIEW, {login: true, signup: false}, true);
            else C.openUrl(url);
        },
        initializeListeners: function () {
            this.subscribe(C.SUBMIT_SIGNUP, function () { this.set(C.text("SIGNUP.LABEL.WAIT"), "status-message"); });
            [C.APPROVE_SIGNUP, C.USER_END_SESSION, C.MODEL_END_SESSION].forEach(function (topic) {
                this.subscribe(topic, function () { this.set("", ""); });
            }, this);
            this.subscribe(C.FAIL_SIGNUP, function (record) {
                this.set(record && record.error ? record.error : "", "status-message--error");
            });
            this.followScreenAndNetwork();
        }
    });
});
