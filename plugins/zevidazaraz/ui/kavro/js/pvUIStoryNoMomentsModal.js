// KavroUIStoryNoMomentsModal: the music library needs moments first; it
// opens when the music view is asked for with an empty storyboard.
KavroApp.createClass("grandchild", "KavroUIStoryNoMomentsModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        opensOn: {userSelectTrack: function (data) { return !!data && data.view === "YSNoMomentsView"; }},
        values: function () {
            return {HEADER: N.text("NO_MOMENTS.HEADER"), BODY: N.text("NO_MOMENTS.BODY"),
                    FOOTER: TKA.markup(N.button("story-notice-ok", "BUTTON_LABELS.GOT_IT", "blue"))};
        },
        buttons: {".story-notice-ok": function () {}}
    });
});
