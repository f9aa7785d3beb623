// KavroUIPlayerRotateButton: turns the item by a quarter; the button wears
// the source's rotation class.
KavroApp.createClass("grandchild", "KavroUIPlayerRotateButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "ROTATE",
        icon: "icon icon-rotate",
        sourceChanged: function (source) {
            TKA.KavroUIPlayer.setRotation(source && source.rotation, this._element);
        },
        onClick: function () { TKA.publish(this._k.ROTATE_MEDIA, {}); }
    });
});
