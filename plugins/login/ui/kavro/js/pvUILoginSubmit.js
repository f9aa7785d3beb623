// KavroUILoginSubmit: the sign-in button, enabled while the form is ready.
KavroApp.createClass("child", "KavroUILoginSubmit", function (TKA) {
    var $ = window.jQuery;
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        eventsOfInterest: ["click"],
        labelPath: "LOGIN.SUBMIT",
        fieldTopic: function () { return C().PROVIDE_LOGIN_FIELD; },
        template: function () { return {LABEL: C().text(this.labelPath)}; },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.setEnabled(false);
        },
        setEnabled: function (enabled) {
            $(this._element).find("button").toggleClass("button-disabled", !enabled).prop("disabled", !enabled);
        },
        isEnabled: function () { return !$(this._element).find("button").hasClass("button-disabled"); },
        onClick: function () {
            if (this.isEnabled()) TKA.publish(this.fieldTopic(), {submit: true}, true);
        },
        initializeListeners: function () {
            var c = C();
            this.subscribe(c.LOGIN_READY, function () { this.setEnabled(true); });
            this.subscribe(c.LOGIN_NOT_READY, function () { this.setEnabled(false); });
            this.subscribe(c.FAIL_LOGIN, function () { this.setEnabled(false); });
        }
    });
});
