// KavroUIBumpersEditView: the outro chooser, hidden until "userOpenBumpers"
// and again on "userCloseBumpers" or "userOpenMoment". It holds the tiles,
// the frame (its "#BumpersOpenGLContainer" placeholder in front of the
// "No outro selected." background), the video bar and the action bar.
KavroApp.createClass("child", "KavroUIBumpersEditView", function (TKA) {
    var text = function (path) { return TKA.localize(path, TKA._STORY_PLUGIN_NAME); };
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        template: function () {
            return {SOURCELABEL: text("BUMPERS_EDIT.SOURCE_LABEL"), NOPREVIEW: text("BUMPERS_EDIT.NO_BUMPER_PREVIEW_TEXT")};
        },
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
            this.hide();
        },
        initializeListeners: function () {
            this.subscribe("userOpenBumpers", this.show);
            this.subscribe("userCloseBumpers", this.hide);
            this.subscribe("userOpenMoment", this.hide);
        }
    });
});
