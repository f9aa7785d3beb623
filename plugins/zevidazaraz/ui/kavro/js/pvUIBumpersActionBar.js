// KavroUIBumpersActionBar: the chooser's "Cancel" and "Apply".
KavroApp.createClass("child", "KavroUIBumpersActionBar", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
        }
    });
});
