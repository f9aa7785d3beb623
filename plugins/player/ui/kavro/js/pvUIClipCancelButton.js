// KavroUIClipCancelButton: leaves trimming without a clip.
KavroApp.createClass("grandchild", "KavroUIClipCancelButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "CANCEL",
        onClick: function () { this.publish(this._k.STOP_EDIT, {cancel: true}); }
    });
});
