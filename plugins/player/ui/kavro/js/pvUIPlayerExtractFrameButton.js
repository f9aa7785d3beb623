// KavroUIPlayerExtractFrameButton: "Grab a Photo": pauses the video and
// starts the photo grab of the frame under the play head; the host menu's
// EXTRACT item does the same.
KavroApp.createClass("grandchild", "KavroUIPlayerExtractFrameButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "EXTRACT",
        icon: "icon icon-camera",
        listen: function (k) {
            this.subscribe(k.CLICK_MENU, function (data) {
                if (data && data.action && data.action.objectName === (k.MENU.EXTRACT || "EXTRACT")) this.onClick();
            });
        },
        onClick: function () {
            this.publish(this._k.STOP_VIDEO, {caller: this.name}, true);
            this.publish(this._k.START_EXTRACT_FRAME, {_ui_initiated: true});
        }
    });
});
