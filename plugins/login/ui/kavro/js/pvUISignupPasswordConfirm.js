// KavroUISignupPasswordConfirm: the password confirmation.
KavroApp.createClass("child", "KavroUISignupPasswordConfirm", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        fieldKey: "password_confirm",
        eventsOfInterest: ["keyup"],
        template: function () { return {ID: "kavro-signup-confirm", LABEL: C().text("SIGNUP.CONFIRM_PASSWORD")}; },
        input: function () { return $(this._element).find("input"); },
        report: function () {
            TKA.publish(C().PROVIDE_SIGNUP_FIELD, {password_confirm: String(this.input().val() || "")}, true);
        },
        onKeyup: function (e) {
            var c = C();
            if (e.keyCode === c.KEY_ENTER) TKA.publish(c.USER_SUBMIT_SIGNUP, {submit: true}, true);
            else this.report();
        },
        clear: function () {
            this.input().val("");
            this.clearFieldError();
        },
        initializeListeners: function () {
            var c = C();
            this.subscribe(c.PROVIDE_SIGNUP_FIELD, function (data) {
                if (data && data.submit === true) this.report();
            });
            [c.USER_END_SESSION, c.MODEL_END_SESSION, TKA._k.SWITCH_APP].forEach(function (topic) {
                this.subscribe(topic, this.clear);
            }, this);
            this.subscribe(c.FAIL_SIGNUP, function (record) {
                this.showFieldError(record);
                this.report();
            });
        }
    });
});
