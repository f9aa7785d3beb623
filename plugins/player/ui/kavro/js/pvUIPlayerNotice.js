// KavroUIPlayerNotice: the notice over the video when the model finds that
// the shown file cannot be played (a damaged movie whose time base reads as
// 0): the file's name and "This file can't be played. It may be damaged."
// with an OK button. It blocks nothing: the carousel, the menu and the
// library stay usable, and the next source hides it.
KavroApp.createClass("grandchild", "KavroUIPlayerNotice", function (TKA) {
    function label(path, english) {
        var value = TKA.localize(path, TKA._PLAYER_PLUGIN_NAME);
        return value !== path ? value : english;
    }
    return TKA.KavroUIPlayer.control({
        startHidden: true,
        onSource: "hide",
        template: function () {
            return {TEXT: label("PLAYER_NOTICE.CANNOT_PLAY", "This file can't be played. It may be damaged."),
                    OK: label("PLAYER_NOTICE.OK", "OK")};
        },
        listen: function (k) {
            this.subscribe(k.MODEL_CANNOT_PLAY, function (data) {
                this.setText(".player-notice--file", (data && data.file_name) || "");
                this.show();
            });
        },
        onClick: function (event) {
            if (window.jQuery(event.target).closest(".player-notice--ok").length) this.hide();
        }
    });
});
