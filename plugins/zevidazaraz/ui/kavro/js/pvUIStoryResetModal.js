// KavroUIStoryResetModal: before the storyboard is cleared. It keeps the
// payload of "userResetZevidazarazConfirm" (the storyboard's Clear link:
// confirmed and storyboard_only) and "Clear" publishes it on
// "userResetZevidazaraz" with "confirmed" true.
KavroApp.createClass("grandchild", "KavroUIStoryResetModal", function (TKA) {
    var $ = window.jQuery;
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        template: true,
        opensOn: {userResetZevidazarazConfirm: function (data) { this._request = $.extend({}, data); }},
        values: function () {
            return {HEADER: N.text("RESET.HEADER"), SUBHEADER1: N.text("RESET.SUBHEADER_1"),
                    SUBHEADER2: N.text("RESET.SUBHEADER_2"), CANCEL: N.text("BUTTON_LABELS.CANCEL"),
                    CLEAR: N.text("BUTTON_LABELS.CLEAR")};
        },
        buttons: {
            ".story-notice-cancel": function () {},
            ".story-notice-clear": function () {
                var request = $.extend({}, this._request, {confirmed: true});
                this.close();
                this.publish("userResetZevidazaraz", request, true);
                return true;
            }
        }
    });
});
