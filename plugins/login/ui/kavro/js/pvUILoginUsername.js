// KavroUILoginUsername: the sign-in e-mail field (the password field is
// its kind). Every key stroke reports the value; a submit request asks it
// for its value again.
KavroApp.createClass("child", "KavroUILoginUsername", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        fieldKey: "username",
        eventsOfInterest: ["keyup"],
        template: function () { return {ID: "kavro-login-username", LABEL: C().text("LOGIN.EMAIL")}; },
        value: function () { return String($(this._element).find("input").val() || ""); },
        onKeyup: function () {
            TKA.publish(C().PROVIDE_LOGIN_FIELD, {submit: false, username: this.value()}, true);
        },
        clear: function () {
            $(this._element).find("input").val("");
            this.clearFieldError();
        },
        clearTopics: function () {
            var c = C();
            return [c.USER_END_SESSION, c.MODEL_END_SESSION, c.APPROVE_LOGIN];
        },
        markOnFailure: true,
        initializeListeners: function () {
            var c = C();
            this.subscribe(c.PROVIDE_LOGIN_FIELD, function (data) {
                if (!data || data.submit !== true) return;
                var answer = {};
                answer[this.fieldKey] = this.value();
                TKA.publish(c.PROVIDE_LOGIN_FIELD, answer, true);
            });
            this.clearTopics().forEach(function (topic) { this.subscribe(topic, this.clear); }, this);
            if (this.markOnFailure) this.subscribe(c.FAIL_LOGIN, function (record) { this.showFieldError(record); });
        }
    });
});
