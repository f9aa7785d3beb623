// KavroUIClipCancelButton: leaves trimming without a clip; so does the host
// menu's CLIP_CANCEL item.
KavroApp.createClass("grandchild", "KavroUIClipCancelButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "CANCEL",
        listen: function (k) {
            this.subscribe(k.CLICK_MENU, function (data) {
                if (data && data.action && data.action.objectName === k.MENU.CLIP_CANCEL) this.onClick();
            });
        },
        onClick: function () { this.publish(this._k.STOP_EDIT, {cancel: true}); }
    });
});
