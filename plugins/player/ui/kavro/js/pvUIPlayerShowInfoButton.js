// KavroUIPlayerShowInfoButton: opens the media library's info modal on the
// source. Hidden until the first source.
KavroApp.createClass("grandchild", "KavroUIPlayerShowInfoButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "INFO",
        icon: "icon icon-info",
        startHidden: true,
        onSource: "show",
        onClick: function () {
            TKA.publish(this._k.SHOW_INFO, {caller: "KavroUIPlayerShowInfoButton", media: this.source});
        }
    });
});
