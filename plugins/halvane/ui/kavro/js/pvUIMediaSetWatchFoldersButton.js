// KavroUIMediaSetWatchFoldersButton: "Add Folder" in the watch-folder
// modal. It asks the host to let the user choose a folder, which the host
// adds as a watch folder without indexing it; the media-folder service
// then reports the new list. A failing request is logged and published on
// "watchFolderError".
KavroApp.createClass("child", "KavroUIMediaSetWatchFoldersButton", function (TKA) {
    var Base = TKA.KavroUIBaseComponent;
    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () { return {ADD_FOLDER: TKA.localize("BUTTON_LABELS.ADD_FOLDER", TKA._MEDIA_PLUGIN_NAME)}; },
        onClick: function (e) {
            if (!window.jQuery(e.target).closest("#add-watch-folder").length) return;
            var k = TKA.KavroMediaConstants;
            this.publish(k.USER_ADD_WATCH_FOLDER, {}, true);
            try {
                TKA.System().getWatchFolder(false);
            } catch (err) {
                console.error("ERROR! cannot add a watch folder: " + err);
                this.publish(k.WATCH_FOLDER_ERROR, {error: String(err)}, true);
            }
        }
    });
});
