// KavroUIPlaylistPrevButton: the carousel button that moves to the previous item
// of the context. Hidden while trimming.
KavroApp.createClass("grandchild", "KavroUIPlaylistPrevButton", function (TKA) {
    return TKA.KavroUIPlayer.control({
        icon: "icon icon-backarrow",
        onSource: "show",
        showOn: ["STOP_EDIT"],
        hideOn: ["START_EDIT"],
        onClick: function () { TKA.publish(this._k.TRAVERSE_PLAYLIST, {increment: -1}, true); }
    });
});
