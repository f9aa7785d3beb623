// KavroUIStoryConfirmClearModal: before a full reset. An unconfirmed
// "userResetZevidazaraz" (the story model's start over with a storyboard
// that holds moments) opens it; "Clear" publishes the reset confirmed,
// which clears sources, moments, song, length and undo history.
KavroApp.createClass("grandchild", "KavroUIStoryConfirmClearModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        template: true,
        opensOn: {userResetZevidazaraz: function (data) { return !(data && data.confirmed === true); }},
        values: function () {
            return {HEADER: N.text("CLEAR_STORY.HEADER"), SUBHEADER: N.text("CLEAR_STORY.SUBHEADER"),
                    CANCEL: N.text("BUTTON_LABELS.CANCEL"), CLEAR: N.text("BUTTON_LABELS.CLEAR")};
        },
        buttons: {
            ".story-notice-cancel": function () {},
            ".story-notice-clear": function () {
                this.close();
                this.publish("userResetZevidazaraz", {confirmed: true}, true);
                return true;
            }
        }
    });
});
