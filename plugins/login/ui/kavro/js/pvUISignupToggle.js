// KavroUISignupToggle: the switch from account creation back to sign-in.
KavroApp.createClass("child", "KavroUISignupToggle", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({PROMPT: "SIGNUP.TOGGLE_PROMPT", CTA: "SIGNUP.TOGGLE_CTA"}, null, C.TOGGLE_LOGIN_VIEW,
                       {login: true, signup: false});
});
