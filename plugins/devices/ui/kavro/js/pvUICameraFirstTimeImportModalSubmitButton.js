// KavroUICameraFirstTimeImportModalSubmitButton: "Always Import" of the
// first-time import question: as "No", with automatic import turned on.
KavroApp.createClass("grandchild", "KavroUICameraFirstTimeImportModalSubmitButton", function (TKA) {
    return TKA.KavroUICameraFirstTimeImportModalCancelButton.extend({
        autoImport: true,
        labelPath: "BUTTON_LABELS.ALWAYS_IMPORT"
    });
});
