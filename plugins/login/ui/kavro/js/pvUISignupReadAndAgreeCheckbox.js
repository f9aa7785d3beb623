// KavroUISignupReadAndAgreeCheckbox: the terms box, unticked at first and
// after every screen change; its links open the terms and privacy pages.
KavroApp.createClass("child", "KavroUISignupReadAndAgreeCheckbox", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["change", "click"],
        template: function () { return {ID: "kavro-signup-agree", LABEL: C().text("SIGNUP.ACKNOWLEDGE")}; },
        box: function () { return $(this._element).find("input"); },
        onChange: function () {
            TKA.publish(C().PROVIDE_SIGNUP_FIELD, {agree: this.box().prop("checked") === true}, true);
        },
        onClick: function (e) {
            var link = $(e.target).closest("a[data-url]");
            if (!link.length) return undefined;
            e.preventDefault();
            C().openUrl(link.attr("data-url"));
            return false;
        },
        initializeListeners: function () {
            this.subscribe(C().TOGGLE_LOGIN_VIEW, function () {
                this.box().prop("checked", false);
                TKA.publish(C().PROVIDE_SIGNUP_FIELD, {agree: false}, true);
            });
        }
    });
});
