// KavroUIStoryMomentLimitModal: the storyboard holds as many moments as
// the song has marks.
KavroApp.createClass("grandchild", "KavroUIStoryMomentLimitModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        opensOn: {momentLimit: function () {}},
        values: function () {
            return {HEADER: N.text("MOMENTS_LIMIT.HEADER"), BODY: N.text("MOMENTS_LIMIT.BODY"),
                    FOOTER: TKA.markup(N.button("story-notice-ok", "BUTTON_LABELS.GOT_IT", "blue"))};
        },
        buttons: {".story-notice-ok": function () {}}
    });
});
