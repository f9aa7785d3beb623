// KavroUIPlayerSpotmarkButton: sets a spotmark at the play head of the
// video view's source. KavroUIPlayerSpotmarkButton.spotmarkButton(forPhoto)
// makes the class of a spotmark button that the host menu's SPOTMARK item
// clicks for a photo (forPhoto) or for any other source.
KavroApp.createClass("grandchild", "KavroUIPlayerSpotmarkButton", function (TKA) {
    var spotmarkButton = function (forPhoto) {
        return TKA.KavroUIPlayer.control({
            labelKey: "SPOTMARK",
            icon: "icon icon-spotmarkglyph",
            listen: function (k) {
                this.subscribe(k.CLICK_MENU, function (data) {
                    var s = this.source;
                    if (!s || !data || !data.action || data.action.objectName !== "SPOTMARK") return;
                    if (TKA.KavroUIPlayer.isPhoto(s) === forPhoto) this.onClick();
                });
            },
            onClick: function () {
                if (this.source) this.publish(this._k.USER_SET_SPOTMARK, this.source, true);
            }
        });
    };
    var Component = spotmarkButton(false);
    Component.spotmarkButton = spotmarkButton;
    return Component;
});
