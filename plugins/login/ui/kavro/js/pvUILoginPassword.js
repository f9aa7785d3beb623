// KavroUILoginPassword: the sign-in password field, of the e-mail field's
// kind. Enter submits the form; other key strokes report the value. Emptied
// after every answer and at the end of a session.
KavroApp.createClass("grandchild", "KavroUILoginPassword", function (TKA) {
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUILoginUsername.extend({
        fieldKey: "password",
        template: function () { return {ID: "kavro-login-password", LABEL: C().text("LOGIN.PASSWORD")}; },
        onKeyup: function (e) {
            var c = C();
            if (e.keyCode === c.KEY_ENTER) TKA.publish(c.PROVIDE_LOGIN_FIELD, {submit: true}, true);
            else TKA.publish(c.PROVIDE_LOGIN_FIELD, {submit: false, password: this.value()}, true);
        },
        // Emptied on a failure too; field marks are the e-mail field's.
        clearTopics: function () {
            var c = C();
            return [c.USER_END_SESSION, c.MODEL_END_SESSION, c.APPROVE_LOGIN, c.FAIL_LOGIN];
        },
        markOnFailure: false
    });
});
