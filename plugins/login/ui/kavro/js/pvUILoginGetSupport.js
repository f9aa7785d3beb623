// KavroUILoginGetSupport: opens the account help page.
KavroApp.createClass("child", "KavroUILoginGetSupport", function (TKA) {
    var C = TKA.KavroLoginConstants;
    return C.linkClass({LABEL: "LOGIN.GET_SUPPORT"}, "LOGIN.GET_SUPPORT_URL");
});
