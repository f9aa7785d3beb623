// KavroUIManualEditBumperButton: an outro button of the moment editor that
// no template places; its click does nothing.
KavroApp.createClass("child", "KavroUIManualEditBumperButton", function (TKA) {
    return TKA.KavroUIManualEditToolButton.extend({
        icon: "icon-shaka",
        labelKey: "BUTTON_LABELS.BUMPER",
        tipKey: "BUMPERS_EDIT.BUMPER_BUTTON_TOOL_TIP"
    });
});
