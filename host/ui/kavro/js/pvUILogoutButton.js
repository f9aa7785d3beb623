// Signs out.
KavroApp.createClass("child", "KavroUILogoutButton", function (TKA) {
    return TKA.KavroUIBaseComponent.labelledButton("HEADER.LOGOUT", "USER_LOGOUT");
});
