// KavroUILoginRequestConfirm: opens the verification page and asks the
// model to report the resend request.
KavroApp.createClass("child", "KavroUILoginRequestConfirm", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({LABEL: "LOGIN.REQUEST_EMAIL"}, "LOGIN.VERIFY_URL", C.REQUEST_EMAIL, {});
});
