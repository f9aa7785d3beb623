// KavroUISettingsRemoveFolderModal: "Are You Sure?" before a media folder
// is removed; confirming removes the selected folder.
KavroApp.createClass("grandchild", "KavroUISettingsRemoveFolderModal", function (TKA) {
    var Base = TKA.KavroUIBaseModal;
    return Base.extend({
        htmlPrefix: "qrc-settings:/kavro/html/",
        template: function () {
            var s = function (p) { return TKA.localize(p, TKA._SETTINGS_PLUGIN_NAME); };
            return {HEADER: s("REMOVE_FOLDER.ARE_YOU_SURE"), WARNING: s("REMOVE_FOLDER.REMOVE_WARNING_CLOUD"),
                    CANCEL: s("REMOVE_FOLDER.REMOVE_CANCEL"), CONFIRM: s("REMOVE_FOLDER.REMOVE_CONFIRM")};
        },
        initializeListeners: function () {
            this.subscribe(TKA.KavroSettingsConstants.REMOVE_WATCH_FOLDER_WARNING, function () { this.open(); });
        },
        wireEvents: function () {
            Base.prototype.wireEvents.call(this);
            var self = this;
            window.jQuery(this._element).on("click", ".remove-folder-confirm", function () {
                TKA.publish(TKA.KavroSettingsConstants.REMOVE_FOLDER, {}, true);
                self.close();
            });
        }
    });
});
