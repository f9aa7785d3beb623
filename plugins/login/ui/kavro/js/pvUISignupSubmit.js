// KavroUISignupSubmit: the create button, enabled while the form is ready;
// a failure leaves it as it is.
KavroApp.createClass("grandchild", "KavroUISignupSubmit", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return TKA.KavroUILoginSubmit.extend({
        labelPath: "SIGNUP.SUBMIT",
        fieldTopic: function () { return C.PROVIDE_SIGNUP_FIELD; },
        initializeListeners: function () {
            this.subscribe(C.SIGNUP_READY, function () { this.setEnabled(true); });
            this.subscribe(C.SIGNUP_NOT_READY, function () { this.setEnabled(false); });
        }
    });
});
