// KavroUICameraSettingsAutoImportCheckbox: the settings modal's box for automatic import
// (see KavroUICameraSettingsSwitch).
KavroApp.createClass("child", "KavroUICameraSettingsAutoImportCheckbox", function (TKA) {
    return TKA.KavroUIBaseComponent.extend(TKA.KavroUICameraSettingsSwitch.make({
        member: "auto_import",
        box: "auto-import-checkbox",
        cameraText: "CHECK_BOX_LABELS.AUTO_IMPORT_CAMERA",
        cardText: "CHECK_BOX_LABELS.AUTO_IMPORT_CARD",
        event: "PREF_AUTO_IMPORT"
    }));
});
