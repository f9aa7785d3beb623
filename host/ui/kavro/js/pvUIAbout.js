// KavroUIAbout: the about box (host menu ABOUT or USER_SHOW_ABOUT), with the
// application's version as text.
KavroApp.createClass("grandchild", "KavroUIAbout", function (TKA) {
    var Base = TKA.KavroUIBaseModal;
    return Base.extend({
        templateFile: false,
        defaultTemplate: '<div class="modal-body"><h2>_TITLE_</h2><p class="about-version"></p>' +
            '<button class="modal-close">_CLOSE_</button></div>',
        template: function () {
            return {TITLE: TKA.localize("ABOUT.TITLE", TKA.className), CLOSE: TKA.localize("BUTTON_LABELS.CLOSE", TKA.className)};
        },
        initializeListeners: function () {
            this.subscribe(TKA._k.USER_SHOW_ABOUT, function () { this.open(); });
            this.subscribe(TKA._k.CLICK_MENU, function (d) {
                if (d && d.action && d.action.objectName === TKA._k.MENU.ABOUT) this.open();
            });
        },
        onOpen: function () {
            var s = TKA.Settings();
            this.setText(".about-version", s && s.GetAppVersString ? s.GetAppVersString() : "");
        }
    });
});
