// KavroUIManualEditEnhanceButton: the moment editor's colour tool button.
KavroApp.createClass("child", "KavroUIManualEditEnhanceButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-adjustment",
        labelKey: "BUTTON_LABELS.ENHANCE",
        tipKey: "BUTTON_LABELS.ENHANCE_TOOL_TIP",
        switchName: "enhance",
        action: "manualEditEnhance",
        hiddenForStills: false
    });
});
