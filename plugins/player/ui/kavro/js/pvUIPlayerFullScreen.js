// KavroUIPlayerFullScreen: the transport bar's full-screen control. Hidden
// while trimming and while a cloud sequence downloads.
KavroApp.createClass("grandchild", "KavroUIPlayerFullScreen", function (TKA) {
    return TKA.KavroUIPlayer.control({
        icon: "icon icon-fullscreen",
        onSource: "show",
        showOn: ["STOP_EDIT"],
        hideOn: ["START_EDIT", "MODEL_DOWNLOAD_MEDIA"],
        onClick: function () { TKA.publish(this._k.ENABLE_FULLSCREEN, {}); }
    });
});
