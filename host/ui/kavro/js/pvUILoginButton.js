// Asks for the sign-in page.
KavroApp.createClass("child", "KavroUILoginButton", function (TKA) {
    return TKA.KavroUIBaseComponent.labelledButton("HEADER.LOGIN", "USER_LOGIN");
});
