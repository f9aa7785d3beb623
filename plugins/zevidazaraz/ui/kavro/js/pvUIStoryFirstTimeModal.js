// KavroUIStoryFirstTimeModal: the welcome over the whole window, once per
// user settings file ("story_tutorial_first_time" in the settings' local
// storage), on the first loading overlay's closing that finds a source in
// the story. "WATCH TUTORIAL" opens the tutorials page in the user's
// browser and publishes "userViewTutorials"; "SKIP" only closes.
KavroApp.createClass("grandchild", "KavroUIStoryFirstTimeModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    var KEY = "story_tutorial_first_time";
    var storage = function () {
        var s = TKA.Settings();
        return s && typeof s.localStorage_getItem === "function" ? s : null;
    };
    return N.modal({
        template: true,
        opensOn: {
            closeModal: function (data) {
                if (!data || data["class"] !== "KavroUIStoryLoadingOverlay") return false;
                var s = storage();
                if (!s || String(s.localStorage_getItem(KEY)) === "NO") return false;
                var state = TKA.KavroStoryState;
                var sources = state && typeof state.getSourceKumis === "function" ? state.getSourceKumis() : [];
                if (!sources || !sources.length) return false;
                s.localStorage_setItem(KEY, "NO");
            }
        },
        values: function () {
            return {HEADER: N.text("FIRST_TIME_MODAL.HEADER"), BODY: N.text("FIRST_TIME_MODAL.BODY_TEXT"),
                    ACTIONBAR: N.text("FIRST_TIME_MODAL.ACTION_BAR_TEXT"), TUTORIAL: N.text("BUTTON_LABELS.TUTORIAL"),
                    SKIP: N.text("BUTTON_LABELS.SKIP")};
        },
        buttons: {
            ".story-first-time-skip": function () {},
            ".story-first-time-tutorial": function () {
                this.close();
                TKA.Interop().openUrl(N.text("FIRST_TIME_MODAL.TUTORIALS_URL"));
                this.publish("userViewTutorials", {}, true);
                return true;
            }
        }
    });
});
