// KavroUIManualEditFramingButton: the moment editor's framing tool button.
KavroApp.createClass("child", "KavroUIManualEditFramingButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-transform",
        labelKey: "BUTTON_LABELS.FRAMING",
        tipKey: null,
        switchName: "framing",
        action: "manualEditFraming",
        hiddenForStills: false
    });
});
