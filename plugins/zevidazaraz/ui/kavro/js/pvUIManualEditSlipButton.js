// KavroUIManualEditSlipButton: the moment editor's slip tool button, not
// offered for still photos nor for a moment that cannot be slipped.
KavroApp.createClass("child", "KavroUIManualEditSlipButton", function (TKA) {
    var ToolButton = TKA.KavroUIManualEditToolButton;
    return ToolButton.extend({
        icon: "icon-slipmode",
        labelKey: "BUTTON_LABELS.SLIP",
        tipKey: "BUTTON_LABELS.SLIP_TOOL_TIP",
        switchName: "slip",
        action: "manualEditSlip",
        hiddenForStills: true,
        offeredFor: function (moment) {
            return !ToolButton.isStill(moment) && TKA.KavroUIManualEditSlipBoard.canSlip(moment);
        }
    });
});
