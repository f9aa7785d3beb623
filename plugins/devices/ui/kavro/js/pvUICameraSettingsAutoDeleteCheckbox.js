// KavroUICameraSettingsAutoDeleteCheckbox: the settings modal's box for automatic deletion after import
// (see KavroUICameraSettingsSwitch).
KavroApp.createClass("child", "KavroUICameraSettingsAutoDeleteCheckbox", function (TKA) {
    return TKA.KavroUIBaseComponent.extend(TKA.KavroUICameraSettingsSwitch.make({
        member: "auto_delete",
        box: "auto-delete-checkbox",
        cameraText: "CHECK_BOX_LABELS.AUTO_DELETE_CAMERA",
        cardText: "CHECK_BOX_LABELS.AUTO_DELETE_CARD",
        event: "PREF_AUTO_DELETE"
    }));
});
