// KavroUIPlayerShareButton: starts sharing the source. Hidden while
// trimming.
KavroApp.createClass("grandchild", "KavroUIPlayerShareButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "SHARE_BUTTON_LABEL",
        onSource: "show",
        showOn: ["STOP_EDIT"],
        hideOn: ["START_EDIT"],
        onClick: function () { TKA.publish(this._k.START_SHARE, {media: [this.source], origin: "player"}); }
    });
});
