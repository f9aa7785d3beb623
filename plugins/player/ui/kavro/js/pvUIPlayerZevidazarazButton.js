// KavroUIPlayerZevidazarazButton: opens the source in the storyteller.
KavroApp.createClass("grandchild", "KavroUIPlayerZevidazarazButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "EDITOR",
        icon: "icon icon-kavromontara",
        onClick: function () {
            TKA.publish(this._k.USER_OPEN_MEDIA_IN_EDITOR, {source: "PLAYER", media: this.source});
        }
    });
});
