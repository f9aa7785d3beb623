// KavroUIStoryNoInternetModal: a feature that needs the network was asked
// for while offline.
KavroApp.createClass("grandchild", "KavroUIStoryNoInternetModal", function (TKA) {
    var N = TKA.KavroUIStoryNotice;
    return N.modal({
        opensOn: {noInternet: function () {}},
        values: function () {
            return {HEADER: N.text("NO_INTERNET.HEADER"), BODY: N.text("NO_INTERNET.BODY"),
                    FOOTER: TKA.markup(N.button("story-notice-ok", "BUTTON_LABELS.GOT_IT", "blue"))};
        },
        buttons: {".story-notice-ok": function () {}}
    });
});
