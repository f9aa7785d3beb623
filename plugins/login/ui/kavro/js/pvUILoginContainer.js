// KavroUILoginContainer: the sign-in screen. Hidden until a screen change
// asks for the sign-in form; it makes the components of its template.
KavroApp.createClass("child", "KavroUILoginContainer", function (TKA) {
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        template: function () {
            var t = C().text;
            return {
                LOGO_ALT: t("LOGIN.LOGO_ALT"), HEADER: t("LOGIN.HEADER"), OR: t("OR"),
                FACEBOOK: t("BUTTON_LABELS.FACEBOOK"), FACEBOOK_ALT: t("BUTTON_LABELS.FACEBOOK_ALT")
            };
        },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.hide();
            TKA.createComponents(this._element);
        },
        initializeListeners: function () {
            this.subscribe(C().TOGGLE_LOGIN_VIEW, function (data) {
                if (data && data.login) this.show();
                else this.hide();
            });
        }
    });
});
