// KavroUIManualEditActionBar: the moment editor's bar holding Cancel and
// Apply on its right.
KavroApp.createClass("child", "KavroUIManualEditActionBar", function (TKA) {
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        initializeListeners: function () { TKA.createComponents(this._element); }
    });
});
