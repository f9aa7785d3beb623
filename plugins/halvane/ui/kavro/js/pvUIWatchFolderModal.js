// KavroUIWatchFolderModal: "LET'S FIND YOUR KAVRO MEDIA", where the user
// adds watch folders (through the host's folder chooser) and keeps or drops
// them. It lists the folders of the last watch list received
// ("modelPublishWatchFolderData"), folders whose drive is not connected
// marked "Not Connected", and compares that list with the baseline, the
// list as it was before the user added anything:
//  - every list received while the modal is closed becomes the baseline;
//  - while it is open, a list becomes the baseline too as long as none is
//    known or the user has not added a folder since opening (the model asks
//    for the list as the modal opens, so the first list of a page often
//    arrives while it is open);
//  - Save indexes each new, connected folder and shows the recently added
//    media, and the shown list becomes the baseline;
//  - Cancel removes each new folder again ("userCancelAddMedia"); a folder
//    of the service's list from before the user's first addition is never
//    new;
//  - the close cross only closes.
// A failure of the folder chooser shows an error stripe instead of the
// sub-header.
KavroApp.createClass("grandchild", "KavroUIWatchFolderModal", function (TKA) {
    var $ = window.jQuery;
    var Base = TKA.KavroUIBaseModal;
    var text = function (path) { return TKA.localize(path, TKA._MEDIA_PLUGIN_NAME); };

    function folders(list) {
        return list && Array.isArray(list.watch_folder_list) ? list.watch_folder_list : [];
    }

    return Base.extend({
        htmlPrefix: "qrc-media:/kavro/html/",
        eventsOfInterest: ["click"],
        template: function () {
            return {HEADER: text("PLUGIN_LABELS.FIND_MEDIA"), SUBHEADER: text("PLUGIN_LABELS.CHOOSE_FOLDER_PROMPT"),
                    MANAGE: text("PLUGIN_LABELS.MANAGE_FOLDERS"), CANCEL: text("BUTTON_LABELS.CANCEL"),
                    SAVE: text("BUTTON_LABELS.SAVE")};
        },
        initializeListeners: function () {
            var k = this._k = $.extend({}, TKA._k, TKA.KavroMediaConstants);
            this._shown = null;
            this._baseline = null;
            this._added = false;
            this.appendChildMolecule("KavroUIMediaSetWatchFoldersButton",
                                     $(this._element).find(".KavroUIMediaSetWatchFoldersButton")[0]);
            this.subscribe(k.USER_EDIT_WATCH_FOLDERS, function () { this.open(); });
            this.subscribe(k.MODEL_PUBLISH_WATCH_FOLDER_DATA, this.showList);
            this.subscribe(k.WATCH_FOLDER_ERROR, this.showError);
            // The add button's request: later lists hold the user's folder.
            this.subscribe(k.USER_ADD_WATCH_FOLDER, function () { this._added = true; });
        },

        onOpen: function () {
            this._added = false;
            $(this._element).find("#watch-folder-error").empty();
            $(this._element).find(".watch-folder-subheader").show();
        },

        showList: function (list) {
            this._shown = list;
            if (!this.isOpen() || this._baseline === null || !this._added) this._baseline = list;
            var $e = $(this._element);
            $e.find(".watch-folder-subheader").show();
            var element = $e.find("#watch-folder-list").empty();
            folders(list).forEach(function (folder) {
                if (!folder || typeof folder.watch_path !== "string" || folder.watch_path === "") return;
                var item = $("<li>").addClass("watch-folders--listitem").attr("id", "folder-" + folder.watch_reference_number);
                if (folder.missing === true) {
                    item.addClass("watch-folder-missing");
                    item.append($("<span>").addClass("watch-folder-path").text(folder.watch_path));
                    item.append($("<span>").addClass("drive-disconnected").html(TKA.toMarkup(text("WATCH_FOLDER_MODAL.NOT_CONNECTED"))));
                } else {
                    item.append($("<label>").addClass("watch-folder-path").text(folder.watch_path));
                }
                element.append(item);
            });
        },

        showError: function () {
            var message = text("WATCH_FOLDER_MODAL.ERROR_CANNOT_ADD_DIR_AS_WATCHFOLDER").replace("{DIR} ", "").replace("{DIR}", "");
            var $e = $(this._element);
            $e.find("#watch-folder-error").empty().append(
                $("<div>").addClass("watch-folder-error-stripe").html(TKA.toMarkup(message)));
            $e.find(".watch-folder-subheader").hide();
        },

        // The folders of the shown list whose path the baseline lacks.
        newFolders: function () {
            var known = {};
            folders(this._baseline).forEach(function (f) {
                if (f && typeof f.watch_path === "string") known[f.watch_path] = true;
            });
            return folders(this._shown).filter(function (f) {
                return f && typeof f.watch_path === "string" && !Object.prototype.hasOwnProperty.call(known, f.watch_path);
            });
        },

        onClick: function (e) {
            var target = $(e.target);
            var k = this._k;
            if (target.closest(".KavroJSWatchFolderManage").length) {
                e.preventDefault();
                this.publish(k.SWITCH_APP, {target: TKA._SETTINGS_PLUGIN_NAME}, true);
            } else if (target.closest(".KavroJSWatchFolderCancel").length) {
                var added = this.newFolders();
                this.close();
                added.forEach(function (folder) { this.publish(k.USER_CANCEL_ADD_MEDIA, folder, true); }, this);
            } else if (target.closest(".KavroJSWatchFolderSave").length) {
                var fresh = this.newFolders();
                this.close();
                fresh.forEach(function (folder) {
                    if (folder.missing === true) return;
                    this.publish(k.USER_START_INDEXING_WATCH_FOLDERS, folder.watch_path, true);
                    this.publish(k.USER_CHANGE_VIEW, {view: k.RECENTLY_ADDED}, true);
                }, this);
                this._baseline = this._shown;
            }
        }
    });
});
