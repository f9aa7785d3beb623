// KavroUIBumpersVideoBar: under the chooser's frame, the selected outro's
// title (as text) and what choosing it means, with the preview button,
// which the no-outro entry hides.
KavroApp.createClass("child", "KavroUIBumpersVideoBar", function (TKA) {
    var H = TKA.KavroUIBumpersHelpers;
    var text = function (path) { return TKA.localize(path, TKA._STORY_PLUGIN_NAME); };
    return TKA.KavroUIBaseComponent.extend({
        htmlPrefix: "qrc-storyteller:/kavro/html/",
        init: function (element, options) {
            TKA.KavroUIBaseComponent.prototype.init.call(this, element, options);
            TKA.createComponents(this._element);
        },
        previewButton: function () {
            var holder = this._element.querySelector(".KavroUIBumpersPreviewButton");
            return holder ? holder.kavroComponent : null;
        },
        selected: function (item) {
            if (!item || item.type !== "outro") return;
            this.setText(".bumper-file-name", H.localText(item.display_title));
            var none = Number(item.id) === H.NO_BUMPER_ID;
            var button = this.previewButton();
            if (button) {
                if (none) button.hide();
                else button.show();
            }
            this.setText(".bumper-display-desc",
                         text(none ? "BUMPERS_EDIT.NO_BUMPER_DESC" : "BUMPERS_EDIT.ADD_BUMPER_DESC"));
        },
        initializeListeners: function () {
            this.subscribe("userSelectBumper", this.selected);
            this.subscribe("modelSelectBumper", this.selected);
        }
    });
});
