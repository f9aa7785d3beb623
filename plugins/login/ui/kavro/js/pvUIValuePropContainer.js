// KavroUIValuePropContainer: the first-run welcome screen with the
// application's version, shown only when a screen change asks for it.
KavroApp.createClass("child", "KavroUIValuePropContainer", function (TKA) {
    var C = function () { return TKA.KavroLoginConstants; };
    return TKA.KavroUIBaseComponent.extend({
        template: function () {
            var t = C().text;
            var version = TKA.SynchronousChannel().getValue("APP_VERSION");
            return {
                LOGO_ALT: t("VAL_PROP.LOGO_ALT"), VERSION_LABEL: t("VAL_PROP.VERSION_LABEL"),
                VERSION: version === undefined || version === null ? "" : String(version),
                HEADER: t("VAL_PROP.HEADER"), IMPORT_TITLE: t("VAL_PROP.IMPORT_MEDIA_TITLE"),
                IMPORT_TEXT: t("VAL_PROP.IMPORT_MEDIA_TEXT"), EDIT_TITLE: t("VAL_PROP.EDIT_TITLE"),
                EDIT_TEXT: t("VAL_PROP.EDIT_TEXT")
            };
        },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            this.hide();
            TKA.createComponents(this._element);
        },
        initializeListeners: function () {
            this.subscribe(C().TOGGLE_LOGIN_VIEW, function (data) {
                if (data && data.value_prop === true) this.show();
                else this.hide();
            });
        }
    });
});
