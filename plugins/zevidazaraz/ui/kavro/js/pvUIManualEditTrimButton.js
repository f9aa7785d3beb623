// KavroUIManualEditTrimButton: the moment editor's trim tool button.
KavroApp.createClass("child", "KavroUIManualEditTrimButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-clip",
        labelKey: "BUTTON_LABELS.TRIM",
        tipKey: null,
        switchName: "trim",
        action: null,
        hiddenForStills: true
    });
});
