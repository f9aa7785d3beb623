// KavroUILoginFlashMessage: the warning banner of an unverified account,
// with a call to action that opens the resend-verification page.
KavroApp.createClass("grandchild", "KavroUILoginFlashMessage", function (TKA) {
    var Base = TKA.KavroUIBaseFlashMessage;
    var C = TKA.KavroLoginConstants;
    return Base.extend({
        initializeListeners: function () {
            this.subscribe(C.FAIL_LOGIN, function (record) {
                if (!record || record.error_code !== -38) return;
                this.flash(C.text("LOGIN.VERIFY_MESSAGE"), "warning",
                           [{label: C.text("LOGIN.CTA_MESSAGE"), topic: C.OPEN_RESEND_EMAIL, data: {}}]);
                TKA.publish(C.VERIFY_ACCOUNT, undefined, true);
            });
            this.subscribe(C.OPEN_RESEND_EMAIL, function () {
                C.openUrl(C.text("LOGIN.RESEND_EMAIL_URL"));
                TKA.publish(C.REQUEST_EMAIL, {}, true);
            });
            [C.SUBMIT_LOGIN, C.APPROVE_LOGIN, C.USER_END_SESSION, C.MODEL_END_SESSION].forEach(function (topic) {
                this.subscribe(topic, this.hide);
            }, this);
            this.subscribe(C.TOGGLE_LOGIN_VIEW, function (data) {
                if (data && data.signup) this.hide();
            });
        }
    });
});
