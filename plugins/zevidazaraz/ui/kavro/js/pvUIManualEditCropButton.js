// KavroUIManualEditCropButton: the moment editor's crop tool button.
KavroApp.createClass("child", "KavroUIManualEditCropButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-crop",
        labelKey: "BUTTON_LABELS.CROP",
        tipKey: null,
        switchName: "crop",
        action: null,
        hiddenForStills: true
    });
});
