// KavroUILoginToggle: the switch from sign-in to account creation.
KavroApp.createClass("child", "KavroUILoginToggle", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({PROMPT: "LOGIN.TOGGLE_PROMPT", CTA: "LOGIN.TOGGLE_CTA"}, null, C.TOGGLE_LOGIN_VIEW,
                       {login: false, signup: true});
});
