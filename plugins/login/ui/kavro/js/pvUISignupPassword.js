// KavroUISignupPassword: the account-creation password with its live
// requirement list (a letter, a number, 8 or more characters); every key
// stroke reports the value and whether all three are met.
KavroApp.createClass("child", "KavroUISignupPassword", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    var rules = {
        letter: function (v) { return /[A-Za-z]/.test(v); },
        number: function (v) { return /[0-9]/.test(v); },
        length: function (v) { return v.length >= 8; }
    };
    return TKA.KavroUIBaseComponent.extend({
        fieldKey: "password",
        eventsOfInterest: ["keyup", "click"],
        template: function () {
            var t = C().text;
            return {
                ID: "kavro-signup-password", LABEL: t("LOGIN.PASSWORD"), REQUIREMENTS: t("SIGNUP.PASSWORD.REQUIREMENT_LABEL"),
                LENGTH: t("SIGNUP.PASSWORD.LENGTH"), LETTER: t("SIGNUP.PASSWORD.LETTER"), NUMBER: t("SIGNUP.PASSWORD.NUMBER")
            };
        },
        input: function () { return $(this._element).find("input"); },
        value: function () { return String(this.input().val() || ""); },
        panel: function () { return $(this._element).find(".password-requirements"); },
        // Puts the rule's row to met (true), unmet (false) or neutral.
        mark: function (rule, met) {
            var row = $(this._element).find('.password-requirement[data-rule="' + rule + '"]');
            var icon = row.find(".icon");
            row.toggleClass("password-requirements--met", met === true);
            row.toggleClass("password-requirements--error", met === false);
            icon.attr("class", met === true ? "icon icon-done" : met === false ? "icon icon-exit" : "icon icon-stopglyph");
            icon.attr("title", met === undefined ? "" : C().text(met ? "SIGNUP.PASSWORD.MET" : "SIGNUP.PASSWORD.UNMET"));
        },
        neutral: function () {
            Object.keys(rules).forEach(function (r) { this.mark(r, undefined); }, this);
        },
        onClick: function (e) {
            if (!$(e.target).is("input") || this.value() !== "") return;
            this.neutral();
            this.panel().removeClass("hidden");
        },
        onKeyup: function (e) {
            var c = C();
            if (e.keyCode === c.KEY_ENTER) {
                TKA.publish(c.USER_SUBMIT_SIGNUP, {submit: true}, true);
                return;
            }
            var value = this.value();
            if (value === "") {
                this.panel().addClass("hidden");
                TKA.publish(c.PROVIDE_SIGNUP_FIELD, {password: "", password_complex: false}, true);
                return;
            }
            this.panel().removeClass("hidden");
            var all = true;
            Object.keys(rules).forEach(function (r) {
                var met = rules[r](value);
                all = all && met;
                this.mark(r, met);
            }, this);
            TKA.publish(c.PROVIDE_SIGNUP_FIELD, {password: value, password_complex: all}, true);
        },
        clear: function () {
            this.input().val("");
            this.clearFieldError();
            this.neutral();
            this.panel().addClass("hidden");
        },
        initializeListeners: function () {
            var c = C();
            this.subscribe(c.PROVIDE_SIGNUP_FIELD, function (data) {
                if (data && data.submit === true) TKA.publish(c.PROVIDE_SIGNUP_FIELD, {password: this.value()}, true);
            });
            [c.USER_END_SESSION, c.MODEL_END_SESSION, TKA._k.SWITCH_APP].forEach(function (topic) {
                this.subscribe(topic, this.clear);
            }, this);
            this.subscribe(c.FAIL_SIGNUP, function (record) {
                this.showFieldError(record);
                TKA.publish(c.PROVIDE_SIGNUP_FIELD, {password: this.value()}, true);
                this.neutral();
            });
        }
    });
});
