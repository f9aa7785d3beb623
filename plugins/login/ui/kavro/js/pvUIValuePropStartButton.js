// KavroUIValuePropStartButton: "Get Started" leads from the welcome screen
// to account creation.
KavroApp.createClass("child", "KavroUIValuePropStartButton", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({LABEL: "BUTTON_LABELS.CONTINUE"}, null, C.TOGGLE_LOGIN_VIEW, {login: false, signup: true});
});
