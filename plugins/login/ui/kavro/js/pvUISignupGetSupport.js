// KavroUISignupGetSupport: opens the account-creation help page.
KavroApp.createClass("child", "KavroUISignupGetSupport", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({LABEL: "SIGNUP.GET_SUPPORT"}, "SIGNUP.GET_SUPPORT_URL");
});
