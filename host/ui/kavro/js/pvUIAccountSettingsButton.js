// Opens the settings page.
KavroApp.createClass("child", "KavroUIAccountSettingsButton", function (TKA) {
    return TKA.KavroUIBaseComponent.labelledButton("HEADER.ACCOUNT_SETTINGS", "USER_SELECT_SETTINGS");
});
