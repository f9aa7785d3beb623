// KavroUIMediaDeleteButton: stops playback, then asks the media library's
// delete modal to confirm deleting the source.
KavroApp.createClass("grandchild", "KavroUIMediaDeleteButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        labelKey: "DELETE",
        icon: "icon icon-delete",
        onClick: function () {
            TKA.publish(this._k.STOP_VIDEO, {}, true);
            TKA.publish(this._k.CLICK_DELETE_MENU, {media: this.source, action_origin_id: "player_delete_button"});
        }
    });
});
