// KavroUIFacebookSignup: the social button of the account-creation screen;
// the sign-in screen's social button runs the flow.
KavroApp.createClass("child", "KavroUIFacebookSignup", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({LABEL: "BUTTON_LABELS.FACEBOOK", ALT: "BUTTON_LABELS.FACEBOOK_ALT"}, null,
                       C.FACEBOOK_LOGIN_BUTTON_CLICK, {});
});
