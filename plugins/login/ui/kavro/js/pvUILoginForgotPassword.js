// KavroUILoginForgotPassword: opens the forgot-password page in the system
// browser and tells the model.
KavroApp.createClass("child", "KavroUILoginForgotPassword", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({LABEL: "LOGIN.FORGOT_PASSWORD"}, "LOGIN.FORGOT_PASSWORD_URL", C.FORGOT_PASSWORD);
});
