// KavroUISignupContainer: the account-creation screen. Hidden until a
// screen change asks for it; after a social sign-in without a linked
// account it shows only what completes the account: the password heading,
// the password fields, the check boxes and the button.
KavroApp.createClass("child", "KavroUISignupContainer", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    // The parts a social sign-up hides.
    var full = ".KavroSignupHeader, .kavro-signup-identity, .KavroUISocialSignup";
    return TKA.KavroUIBaseComponent.extend({
        template: function () {
            var t = C().text;
            return {
                HEADER: t("SIGNUP.HEADER"), SUB_HEADER: t("SIGNUP.SUB_HEADER"),
                PASSWORD_HEADER: t("SIGNUP.PASSWORD_HEADER"), PASSWORD_PROMPT: t("SIGNUP.SOCIAL_SIGNUP_PASSWORD_PROMPT"),
                OR: t("OR")
            };
        },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.hide();
            TKA.createComponents(this._element);
        },
        showFull: function (full_) {
            $(this._element).find(full).toggleClass("hidden", !full_);
            $(this._element).find(".KavroSignupPasswordHeader").toggleClass("hidden", full_);
        },
        initializeListeners: function () {
            var c = C();
            this.subscribe(c.TOGGLE_LOGIN_VIEW, function (data) {
                if (data && data.signup) {
                    this.show();
                    this.showFull(true);
                } else {
                    this.hide();
                }
            });
            this.subscribe(c.SOCIAL_SIGNUP_PASSWORD_REQUEST, function () { this.showFull(false); });
            // A failed creation shows every field again.
            this.subscribe(c.FAIL_SIGNUP, function () { this.showFull(true); });
        }
    });
});
