// KavroUIManualEditTitleButton: the moment editor's title tool button.
KavroApp.createClass("child", "KavroUIManualEditTitleButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-textglyph",
        labelKey: "BUTTON_LABELS.TITLE",
        tipKey: null,
        switchName: "title",
        action: null,
        hiddenForStills: true
    });
});
