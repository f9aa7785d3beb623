// KavroUISignupUsername: the account-creation e-mail field; the name fields
// are its kind. Key strokes report the value (Enter asks to submit); a
// submit request asks for the value again and greys the text while the
// request is out; the social profile fills it.
KavroApp.createClass("child", "KavroUISignupUsername", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        fieldKey: "username",
        // The member of the social profile that fills the field.
        profileKey: function () { return "email"; },
        inputType: "email",
        labelPath: function () { return "LOGIN.EMAIL"; },
        eventsOfInterest: ["keyup"],
        template: function () {
            return {ID: "kavro-signup-" + this.fieldKey, LABEL: C().text(this.labelPath()), TYPE: this.inputType};
        },
        input: function () { return $(this._element).find("input"); },
        value: function () { return String(this.input().val() || ""); },
        report: function () {
            var data = {};
            data[this.fieldKey] = this.value();
            TKA.publish(C().PROVIDE_SIGNUP_FIELD, data, true);
        },
        onKeyup: function (e) {
            var c = C();
            if (e.keyCode === c.KEY_ENTER) {
                TKA.publish(c.USER_SUBMIT_SIGNUP, {submit: true}, true);
                return;
            }
            this.report();
        },
        clear: function () {
            this.input().val("").removeClass("input-gray");
            this.clearFieldError();
        },
        initializeListeners: function () {
            var c = C();
            this.subscribe(c.PROVIDE_SIGNUP_FIELD, function (data) {
                if (!data || data.submit !== true) return;
                this.input().addClass("input-gray");
                this.report();
            });
            [c.USER_END_SESSION, c.MODEL_END_SESSION, TKA._k.SWITCH_APP].forEach(function (topic) {
                this.subscribe(topic, this.clear);
            }, this);
            this.subscribe(c.FAIL_SIGNUP, function (record) {
                this.showFieldError(record);
                this.input().removeClass("input-gray");
                this.show();
            });
            this.subscribe(c.APPROVE_SIGNUP, function () { this.input().removeClass("input-gray"); });
            this.subscribe(c.FACEBOOK_SIGNUP_FIELD, function (profile) {
                var key = this.profileKey();
                if (!profile || typeof profile[key] !== "string") return;
                this.input().val(profile[key]);
                this.report();
            });
        }
    });
});
