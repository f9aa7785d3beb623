// Starts the software update.
KavroApp.createClass("child", "KavroUISoftwareUpdateConfirmButton", function (TKA) {
    return TKA.KavroUIBaseComponent.labelledButton("SOFTWARE_UPDATE.UPDATE_NOW", "USER_START_SOFTWARE_UPDATE");
});
