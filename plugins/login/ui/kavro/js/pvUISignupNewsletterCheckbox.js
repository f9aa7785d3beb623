// KavroUISignupNewsletterCheckbox: the newsletter choice, ticked when the
// form is first shown. The box's state is what the account request sends:
// it reports itself on every change and whenever the form is submitted.
KavroApp.createClass("child", "KavroUISignupNewsletterCheckbox", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["change"],
        template: function () { return {ID: "kavro-signup-newsletter", LABEL: C().text("SIGNUP.NEWSLETTER")}; },
        box: function () { return $(this._element).find("input"); },
        report: function () {
            TKA.publish(C().PROVIDE_SIGNUP_FIELD, {newsletter: this.box().prop("checked") === true}, true);
        },
        onChange: function () { this.report(); },
        initializeListeners: function () {
            var c = C();
            this.subscribe(TKA._k.PLUGIN_READY, this.report);
            this.subscribe(c.PROVIDE_SIGNUP_FIELD, function (data) {
                if (data && data.submit === true) this.report();
            });
        }
    });
});
