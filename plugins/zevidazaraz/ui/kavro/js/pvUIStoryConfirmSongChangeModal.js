// KavroUIStoryConfirmSongChangeModal: a shorter song drops moments from
// the end of the storyboard. "confirmChangeSong" {"hiddenMomentsCount"}
// opens it with the count in its body; "Yes" publishes
// "userConfirmedChangeSong" so that the music view goes on with the change.
// It stays open when the plug-in is hidden.
KavroApp.createClass("grandchild", "KavroUIStoryConfirmSongChangeModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        keepOnHide: true,
        opensOn: {
            confirmChangeSong: function (data) {
                var count = Number(data && data.hiddenMomentsCount) || 0;
                var body = count <= 1 ? N.text("TRACK_CHANGE.BODY")
                                      : N.text("TRACK_CHANGE.BODY_plural").split("{MOMENTS}").join(String(count));
                this.setText(".modal-body", body);
            }
        },
        values: function () {
            return {HEADER: N.text("TRACK_CHANGE.HEADER"), BODY: N.text("TRACK_CHANGE.BODY"),
                    FOOTER: TKA.markup(N.button("story-notice-cancel", "BUTTON_LABELS.CANCEL", "link") +
                                       N.button("story-notice-yes", "BUTTON_LABELS.YES", "blue"))};
        },
        buttons: {
            ".story-notice-cancel": function () {},
            ".story-notice-yes": function () {
                this.close();
                this.publish("userConfirmedChangeSong", undefined, true);
                return true;
            }
        }
    });
});
